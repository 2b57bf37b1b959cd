// BM_SaveGame: one SaveGame of a 60-level document into the SQLite store.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/Engine.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/SqlitePrefStore.h"

namespace {
using namespace ng;

void BM_SaveGame(benchmark::State& state) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/ng-savebench-XXXXXX";
  // mkdtemp overwrites the six X characters inside the string's own buffer, so from here on dir
  // names the folder that was really created.
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Log::SetStderrEnabled(false);  // "Game Saved" per iteration would measure the terminal
  Prefs::Install(SqlitePrefStore::Open(dir));
  {
    // This block ends before the store is reset and its folder deleted, so the runtime, scene and
    // player state are gone by then.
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
    // Indexing does not grow the list, so it must already hold 60 entries; entry 59, for example,
    // becomes 3, 737.5 and false.
    for (int i = 0; i < 60; ++i) s->levelsInfo[static_cast<size_t>(i)] = LevelInfoBuySell{i % 4, 12.5f * i, i % 3 == 0};
    int n = 0;
    for (auto _ : state) {
      // A new amount each iteration means that consecutive saves never carry identical state.
      s->Money = static_cast<float>(n++);
      s->SaveGame();
    }
  }
  Prefs::Reset();
  Log::SetStderrEnabled(true);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}  // namespace
