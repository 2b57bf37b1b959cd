// Level play end to end: the real game scene on the headless runtime, the first level played
// from its first mark to the star rating with finger presses alone.
#include <gtest/gtest.h>

#include <string>

#include "ads/AdsManager.h"
#include "core/Content.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "screens/LevelProgress.h"
#include "screens/ScreensTypes.h"
#include "support/GameScene.h"
#include "tuning/DVR.h"

using namespace ng;

namespace {
// The real game scene on `rt`, as the game binary loads it.
void LoadGame(HeadlessRuntime& rt) {
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
}
}  // namespace

TEST(LevelPlay, FirstLevelPlayedWithTheFingerEndsWithThreeStarsStored) {
  HeadlessRuntime rt;
  ASSERT_NO_FATAL_FAILURE(LoadGame(rt));
  rt.Step();  // start-up: progress loaded, level 0 started

  Arena* arena = Arena::Instance();
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(arena, nullptr);
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(arena->levelProgress.get(), nullptr);
  ProgressBar* bar = arena->levelProgress->slider.get();
  ASSERT_NE(bar, nullptr);
  Model* model = arena->CurrentModel.get();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(gm->State().CurrentLevel, 0);
  const int total = model->TotalNails;
  ASSERT_GT(total, 0);

  auto open = [&] { return !arena->haltedInteraction && arena->CurrentTool && model->CurrentObstacle; };
  auto ended = [&] {
    const LevelInfoBuySell* info = nullptr;
    return gm->State().GetLevelFinishedInfo(0, info);
  };
  for (int mark = 0; mark < total; ++mark) {
    SCOPED_TRACE(testing::Message() << "mark " << mark);
    ASSERT_TRUE(rt.RunUntil(open, 600));
    EXPECT_FLOAT_EQ(bar->value, static_cast<float>(mark) / static_cast<float>(total));
    Obstacle* o = model->CurrentObstacle.get();
    // Hold until the nail is in, then release.
    rt.FingerDown();
    ASSERT_TRUE(rt.RunUntil([&] { return o->RemainingHits() <= 0; }, 600));
    rt.FingerUp();
    ASSERT_TRUE(rt.RunUntil([&] { return model->CurrentObstacle.get() != o || ended(); }, 600));
  }
  ASSERT_TRUE(rt.RunUntil(ended, 60));
  EXPECT_EQ(bar->value, 1.0f);
  EXPECT_TRUE(arena->haltedInteraction);
  EXPECT_EQ(model->NailsProgressPerfect, total);
  EXPECT_EQ(arena->GetCurrentLevelStatus(), 3);
  EXPECT_TRUE(arena->CanGoToNextLevel());

  // The stored document has the stars of level 0.
  PlayerState stored;
  std::string error;
  ASSERT_TRUE(PlayerState::FromJson(Prefs::Get().GetString("save"), stored, error)) << error;
  ASSERT_GE(stored.levelsInfo.size(), 1u);
  ASSERT_TRUE(stored.levelsInfo[0].has_value());
  EXPECT_EQ(stored.levelsInfo[0]->Stars, 3);
  EXPECT_FALSE(stored.IsFirstLevelEver());

  // The model stays, presented, without its nails.
  rt.Advance(1.1f);
  EXPECT_EQ(model->obstaclesHolder->gameObject()->GetComponentInChildren<Obstacle>(), nullptr);
  EXPECT_TRUE(IsAlive(model));
  Scene::SetActive(nullptr);
}

// A tap shorter than a frame (down and up delivered together) must not leave the tool busy:
// the next hold still drives the nail.
TEST(LevelPlay, AQuickTapLeavesTheToolReadyForTheNextPress) {
  HeadlessRuntime rt;
  ASSERT_NO_FATAL_FAILURE(LoadGame(rt));
  rt.Step();
  Arena* arena = Arena::Instance();
  ASSERT_NE(arena, nullptr);
  Model* model = arena->CurrentModel.get();
  ASSERT_NE(model, nullptr);
  auto open = [&] {
    return !arena->haltedInteraction && !arena->toolIsMoving && arena->CurrentTool && model->CurrentObstacle;
  };
  ASSERT_TRUE(rt.RunUntil(open, 600));
  Obstacle* o = model->CurrentObstacle.get();
  const int hits = o->RemainingHits();
  rt.FingerDown();
  rt.FingerUp();
  rt.Step();
  EXPECT_TRUE(rt.RunUntil(open, 120)) << "the tool stayed busy after a tap";
  rt.FingerDown();
  EXPECT_TRUE(rt.RunUntil([&] { return model->CurrentObstacle.get() != o || o->RemainingHits() < hits; }, 600));
  rt.FingerUp();
}
