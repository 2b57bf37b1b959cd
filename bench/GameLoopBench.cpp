// BM_GameLoopFrame: every frame of the whole game while the player bot plays on: the game scene
// with its HUD, end screen and the gallery built at start-up, the services, the bot's look at the
// game and its finger. Nothing is paused: each benchmark iteration is one level as the bot
// reports it, from its first frame through its marks, the level end, the offers, adverts and
// gallery visits to the next level's start, and FrameRecorder reports the median, 99th
// percentile and largest frame and the allocations per frame (frames between levels allocate
// when a screen is built).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "FrameBench.h"
#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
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
// Frames a level with its end and gallery visit may take before the benchmark calls the bot stuck.
constexpr int64_t kMaxFramesPerLevel = 60 * 600;

void BM_GameLoopFrame(benchmark::State& state) {
  ResetProcessState();  // fresh progress: the same levels every run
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

  FrameRecorder rec;
  for (auto _ : state) {
    const int target = bot.LevelsReported() + 1;
    int64_t frames = 0;
    while (bot.LevelsReported() < target && !bot.Failed() && frames++ < kMaxFramesPerLevel) rec.Frame(frame);
    if (bot.LevelsReported() < target) {
      state.SkipWithError(("the bot did not finish the level: " + bot.FailureText()).c_str());
      break;
    }
  }
  rec.Report(state);
  state.counters["levels_played"] = static_cast<double>(bot.LevelsReported());
  if (GameManager* gm = GameManager::Instance()) state.counters["money"] = gm->State().Money;
  Scene::SetActive(nullptr);
}
BENCHMARK(BM_GameLoopFrame)->Unit(benchmark::kMillisecond)->Iterations(4);
}  // namespace
