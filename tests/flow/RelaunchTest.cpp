// Progress survives a launch that ends without a clean exit.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/Engine.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "model/Model.h"
#include "platform/SqlitePrefStore.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"

using namespace ng;

namespace {
// The levels point at models that live in `templates`, so that scene must stay alive while they
// are in use.
void MakeGameManager(Scene& templates, int levels) {
  auto* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
  for (int i = 0; i < levels; ++i) {
    GameObject* t = templates.CreateObject("Level");
    t->AddComponent<Model>();
    t->AddComponent<ModelLevelCost>()->Cost = 30;
    gm->levels.emplace_back(t->GetComponent<Model>());
  }
}
}  // namespace

TEST(Relaunch, KilledLaunchKeepsEverySavedChange) {
  testing_support::TempFolder folder("ng-relaunch");
  const std::string dir = folder.Str();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The first launch: play a little, then die without any clean-up.
    Log::SetStderrEnabled(false);
    // Opened after the fork, because an SQLite connection must not be carried into a child
    // process.
    Prefs::Install(SqlitePrefStore::Open(dir));
    testing_support::TestScene ts;
    Scene templates(false);
    MakeGameManager(templates, 4);
    auto s = PlayerState::LoadGame(GameManager::DefaultPackTable());
    s->SetCurrentLevel(0);
    s->StoreCurrentLevelProgress(3);
    s->CheckAndUpdateFirstLevelEver();
    s->StoreCurrentLevelWinnings(42);
    s->BuyLevel(2);
    s->SetCurrentLevel(2);
    s->BuyCategory(1);
    // SIGKILL cannot be caught, so no destructor or exit handler runs and only what the calls
    // above already stored can survive.
    raise(SIGKILL);
    // Reached only if the raise fails; a normal exit then makes the parent's WIFSIGNALED check
    // fail.
    _exit(3);
  }
  int st = 0;
  // The child must be gone before the parent opens the same folder.
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));

  Prefs::Install(SqlitePrefStore::Open(dir));
  testing_support::TestScene ts;
  Scene templates(false);
  MakeGameManager(templates, 4);
  auto s = PlayerState::LoadGame(GameManager::DefaultPackTable());
  EXPECT_EQ(s->CurrentLevel, 2);
  // 42 won, 30 for level 2 (its Cost) and 100 for the category: 80 becomes -8.
  EXPECT_EQ(s->Money, 80.0f + 42 - 30 - 100);
  ASSERT_TRUE(s->levelsInfo[0].has_value());
  EXPECT_EQ(s->levelsInfo[0]->Stars, 3);
  EXPECT_EQ(s->levelsInfo[0]->SoldPrice, 42.0f);
  EXPECT_FALSE(s->levelsInfo[0]->Own);
  EXPECT_TRUE(s->GetLevelOwnedState(2));
  EXPECT_EQ(s->packsInfo[1]->Price, 0);
  EXPECT_EQ(s->MaxUnlockedCategory, 1);
  // The child's call already used up the first-level answer, while the gallery one was never asked
  // for.
  EXPECT_FALSE(s->CheckAndUpdateFirstLevelEver());
  EXPECT_TRUE(s->CheckAndUpdateFirstGalleryEver());
  Prefs::Reset();
}
