// BM_SaveGame: one SaveGame of a 60-level document into the SQLite store (the commit, and the
// read-back from the file that must match before "Game Saved"); every few dozen saves one also
// copies the log into the file, which shows in the p99 and max.
// BM_SaveGameDurable: the same followed by the Flush that makes it survive a power cut (one sync
// of the log): what a save costs when it must be on the disk before the game goes on.
// Both time every save on its own and count its heap allocations, as the frame benchmarks do
// (save_median_us, save_p99_us, save_max_us, allocs_per_frame, allocs_max, alloc_frames).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FrameBench.h"
#include "core/Engine.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/SqlitePrefStore.h"

namespace {
using namespace ng;

void MeasureSaves(benchmark::State& state, bool durable) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/ng-savebench-XXXXXX";
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Log::SetStderrEnabled(false);  // "Game Saved" per iteration would measure the terminal
  Prefs::Install(SqlitePrefStore::Open(dir));
  {
    HeadlessRuntime rt;
    Scene templates(false);
    auto* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    for (int i = 0; i < 60; ++i) {
      GameObject* t = templates.CreateObject("Level");
      t->AddComponent<Model>();
      t->AddComponent<ModelLevelCost>()->Cost = 50 + i;
      gm->levels.emplace_back(t->GetComponent<Model>());
    }
    auto s = PlayerState::LoadGame(GameManager::DefaultPackTable());
    for (int i = 0; i < 60; ++i) s->levelsInfo[static_cast<size_t>(i)] = LevelInfoBuySell{i % 4, 12.5f * i, i % 3 == 0};
    PrefStore& prefs = Prefs::Get();
    int n = 0;
    auto save = [&] {
      s->Money = static_cast<float>(n++);
      s->SaveGame();
      if (durable) prefs.Flush();
    };
    for (int i = 0; i < 3; ++i) save();  // the document's buffer and the cached statements grow once
    FrameRecorder rec(1 << 18);
    for (auto _ : state) rec.Frame(save);
    rec.Report(state, "save_");
  }
  Prefs::Reset();
  Log::SetStderrEnabled(true);
  std::filesystem::remove_all(dir);
}

void BM_SaveGame(benchmark::State& state) { MeasureSaves(state, false); }
void BM_SaveGameDurable(benchmark::State& state) { MeasureSaves(state, true); }
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveGameDurable)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}  // namespace
