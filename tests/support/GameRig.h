// GameRig: the real game scene on the headless runtime, started from a stored document (or
// none) and tuned before start-up, with a player's presses: the rig of the tests that play the
// game scene itself (fast fingers, the fall on the real base, the analytics start-up).
//   testing_support::Game g;
//   ASSERT_TRUE(g.Start(testing_support::kLevelWallShelf, false, 2, 6.0));
//   g.PlayLevel(1000);   // every nail broken: no stars
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Object.h"
#include "core/PrefStore.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/WinningsHolder.h"
#include "support/GameScene.h"
#include "tuning/DynamicVariable.h"

namespace ng::testing_support {

constexpr int kLevelBirdhouse = 0;  // nails only, a part flies in at each region
constexpr int kLevelStool = 5;      // screws first, then nails
constexpr int kLevelWallShelf = 6;  // the fewest marks

// The real game scene, started from a stored document (or none) and tuned before start-up.
struct Game {
  HeadlessRuntime rt;
  Arena* arena = nullptr;
  GameManager* gm = nullptr;

  // `hitsNeeded` 2 makes every mark a one-hit mark, so levels are short.
  bool Start(int level = 0, bool firstLevelDone = false, int64_t hitsNeeded = 2, double hammerSpeed = 0) {
    if (level != 0 || firstLevelDone) {
      PlayerState s;
      s.CurrentLevel = level;
      if (firstLevelDone) s.CheckAndUpdateFirstLevelEver();
      s.levelsInfo.resize(20);
      s.levelsInfo[static_cast<size_t>(level)] = LevelInfoBuySell{};
      s.levelsInfo[static_cast<size_t>(level)]->Own = true;
      Prefs::Get().SetString("save", s.ToJson());
    }
    std::string error;
    if (!testing_support::LoadGameScene(rt, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", hitsNeeded);
    if (hammerSpeed > 0) DynamicVariable<double>::Update("F_HAMMER_SPEED", hammerSpeed);
    rt.Step();
    arena = Arena::Instance();
    gm = GameManager::Instance();
    return arena && gm && arena->CurrentModel;
  }

  Model* model() { return arena->CurrentModel.get(); }
  int Verdicts() {
    Model* m = model();
    return m ? m->NailsProgressBad + m->NailsProgressGood + m->NailsProgressPerfect : 0;
  }
  bool Ended() { return Verdicts() >= model()->TotalNails; }
  Ref<Obstacle> lastJudged;  // by reference: a later obstacle may take a destroyed one's memory
  // Input open on an obstacle waiting for its press.
  bool Open() {
    return !arena->haltedInteraction && !arena->toolIsMoving && arena->CurrentTool && model() &&
           model()->CurrentObstacle && model()->CurrentObstacle.get() != lastJudged.get();
  }
  // Holds the finger until the current obstacle is in (or broken, with `breakIt`), lifts it and
  // waits for the verdict. The judged obstacle.
  Obstacle* PlayMark(bool breakIt = false) {
    if (!rt.RunUntil([&] { return Open(); }, 600)) {
      ADD_FAILURE() << "input never opened";
      return nullptr;
    }
    Obstacle* o = model()->CurrentObstacle.get();
    int before = Verdicts();
    rt.FingerDown();
    bool ok = rt.RunUntil([&] { return breakIt ? arena->toolBroke : o->RemainingHits() <= 0; }, 600);
    EXPECT_TRUE(ok) << "the press never drove the obstacle in";
    rt.FingerUp();
    EXPECT_TRUE(rt.RunUntil([&] { return Verdicts() > before; }, 600)) << "no verdict";
    lastJudged = o;
    return o;
  }
  void PlayLevel(int breakFirst = 0) {
    for (int i = 0; !Ended(); ++i) {
      if (!PlayMark(i < breakFirst)) return;
    }
  }
  ScreenEnd* end() { return ScreenEnd::Instance(); }
  OffersDisplay* offers() { return end()->winningsHolder->offersPanel.get(); }
  static Button* ButtonOf(const Ref<GameObject>& go) {
    if (!go) return nullptr;
    if (Button* b = go->GetComponent<Button>()) return b;
    return go->GetComponentInChildren<Button>();
  }
};

}  // namespace ng::testing_support
