// BM_GameLoopFrame: one headless frame of the whole game while the player bot plays a level: the
// game scene with its HUD, end screen and the gallery built at start-up, the services, the bot's
// look at the game and its finger.
//
// Only frames in which a level is being played are measured (from the level's first frame to
// the judgement of its last mark). Level ends, the offers and the gallery run between measured
// frames with the timer paused, so every level the bot reaches adds its frames of play; their
// allocations are not counted either. What allocations remain are the game's own: each mark's
// obstacle is cloned from its template when the mark comes up (about 80 allocations once per
// mark); the bot's look at the game and its presses allocate nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "FrameBench.h"
#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "tuning/DVR.h"

namespace {
using namespace ng;

constexpr uint64_t kSeed = 20261223;
// Levels the bot plays before measuring: pools, caches and the gallery have been used once.
constexpr int kWarmUpLevels = 2;
// Frames a level end or gallery visit may take before the benchmark calls the bot stuck.
constexpr int kMaxFramesBetweenLevels = 60 * 120;

void BM_GameLoopFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  Random::InitState(kSeed);
  std::string error;
  if (!LoadGameScene(rt, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  AutoPlayer bot(rt.scene(), kSeed);
  auto frame = [&] {
    rt.Step();
    bot.AfterFrame();
  };
  if (!bot.Play(kWarmUpLevels, frame, int64_t{kWarmUpLevels} * 60 * 600)) {
    state.SkipWithError(("warm-up: " + bot.FailureText()).c_str());
    return;
  }

  uint64_t allocs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    if (!bot.PlayingLevel()) {
      state.PauseTiming();
      int waited = 0;
      while (!bot.PlayingLevel() && !bot.Failed() && waited++ < kMaxFramesBetweenLevels) frame();
      state.ResumeTiming();
      if (!bot.PlayingLevel()) {
        state.SkipWithError(("the bot did not reach the next level: " + bot.FailureText()).c_str());
        break;
      }
    }
    uint64_t before = testing_support::AllocationCount();
    frame();
    allocs += testing_support::AllocationCount() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["levels_played"] = static_cast<double>(bot.LevelsReported());
  if (GameManager* gm = GameManager::Instance()) state.counters["money"] = gm->State().Money;
  Scene::SetActive(nullptr);
}
BENCHMARK(BM_GameLoopFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
