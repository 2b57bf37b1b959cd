// Fast fingers: presses and button taps at the wrong moment on the real game scene. Every case
// here was a way to break a level, the end screen or the offers with a finger alone: a press
// between a verdict and the next obstacle, taps on a card that is still changing, a control
// pressed after the level end was committed, a restart in the middle of the star reveal,
// the last pack control of the gallery.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/Particles.h"
#include "core/PrefStore.h"
#include "core/Services.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "model/ParticleFallSimulation.h"
#include "platform/HeadlessRuntime.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"
#include "screens/GaleryItem.h"
#include "screens/GalleryGroup.h"
#include "screens/LevelProgress.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"
#include "support/GameRig.h"
#include "support/GameScene.h"
#include "support/ScriptedAdService.h"
#include "tuning/DynamicVariable.h"
#include "tuning/Settings.h"

using namespace ng;

namespace {

using testing_support::Game;
using testing_support::kLevelBirdhouse;
using testing_support::kLevelStool;
using testing_support::kLevelWallShelf;

// What an obstacle looked like at its verdict.
struct Judged {
  Ref<Obstacle> obstacle;
  int remaining;
  Vector3 pivot;
};

Vector3 PivotOf(Obstacle* o) {
  auto* nail = dynamic_cast<NailLevel*>(o);
  return nail && nail->pivot ? nail->pivot->localPosition() : Vector3{};
}

}  // namespace

// Between a verdict and the next obstacle a fast finger keeps tapping: no tap may reach the
// judged obstacle (nails and screws), and input is never open while the judged one is current.
class JudgedObstacles : public testing::TestWithParam<int> {};

TEST_P(JudgedObstacles, TapsBetweenAVerdictAndTheNextObstacleNeverDriveTheJudgedOne) {
  Game g;
  ASSERT_TRUE(g.Start(GetParam(), false, 4));
  std::vector<Judged> judged;
  auto check = [&] {
    for (const Judged& j : judged) {
      Obstacle* o = j.obstacle.get();
      if (!o) continue;  // removed at the level end
      ASSERT_EQ(o->RemainingHits(), j.remaining) << "a judged obstacle was driven";
      Vector3 p = PivotOf(o);
      ASSERT_NEAR(p.y, j.pivot.y, 1e-5f) << "a judged obstacle moved";
    }
  };
  while (!g.Ended()) {
    Obstacle* o = g.PlayMark();
    ASSERT_NE(o, nullptr);
    judged.push_back({Ref<Obstacle>(o), o->RemainingHits(), PivotOf(o)});
    // The window: the judged obstacle is still the current one.
    bool down = false;
    int frame = 0;
    while (g.model()->CurrentObstacle.get() == o && !g.Ended() && frame < 600) {
      if (!g.arena->haltedInteraction) {
        ADD_FAILURE() << "input open while the judged obstacle is current";
      }
      // Down for two frames, up for one.
      if (frame % 3 == 2 && down) {
        g.rt.FingerUp();
        down = false;
      } else if (!down) {
        g.rt.FingerDown();
        down = true;
      }
      g.rt.Step();
      ++frame;
      ASSERT_NO_FATAL_FAILURE(check());
    }
    if (down) g.rt.FingerUp();
    // The tool settles before the next mark's press, whatever the taps did.
    for (int i = 0; i < 90; ++i) {
      g.rt.Step();
      ASSERT_NO_FATAL_FAILURE(check());
    }
    if (HasFailure()) return;
  }
  EXPECT_EQ(static_cast<int>(judged.size()), g.model()->TotalNails);
}

INSTANTIATE_TEST_SUITE_P(Levels, JudgedObstacles, testing::Values(kLevelBirdhouse, kLevelStool));

// A fast hammer breaks a nail; a press right after the tool is back up must not shatter the
// judged nail again, and input stays halted from that tool-up until the next obstacle is out.
TEST(FastFingers, APressAfterABrokenNailNeverReachesIt) {
  Game g;
  ASSERT_TRUE(g.Start(0, false, 2, 6.0));
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600));
  Obstacle* o = g.model()->CurrentObstacle.get();
  g.rt.FingerDown();
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.arena->toolBroke; }, 600));
  const int broken = o->RemainingHits();
  g.rt.FingerUp();
  ASSERT_TRUE(g.rt.RunUntil([&] { return !g.arena->toolBroke; }, 600));  // the tool-up
  EXPECT_EQ(g.Verdicts(), 1);
  EXPECT_EQ(g.model()->NailsProgressBad, 1);
  for (int frame = 0; g.model()->CurrentObstacle.get() == o && frame < 120; ++frame) {
    EXPECT_TRUE(g.arena->haltedInteraction) << "input open after the tool-up, frame " << frame;
    if (frame % 2 == 0)
      g.rt.FingerDown();
    else
      g.rt.FingerUp();
    g.rt.Step();
    ASSERT_EQ(o->RemainingHits(), broken) << "the broken nail was driven again";
  }
  g.rt.FingerUp();
  // The next nail gets its own press: it is not judged untouched.
  Obstacle* next = g.PlayMark();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, o);
  EXPECT_EQ(g.model()->NailsProgressBad, 1);
}

// The nail is judged and the next mark prepared 0.15 s after the tool is back up, not sooner.
TEST(FastFingers, TheNextMarkIsPreparedAJudgeDelayAfterTheToolUp) {
  Game g;
  ASSERT_TRUE(g.Start(0, false, 2));
  ProgressBar* bar = g.arena->levelProgress->slider.get();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600));
  g.rt.FingerDown();
  Obstacle* o = g.model()->CurrentObstacle.get();
  ASSERT_TRUE(g.rt.RunUntil([&] { return o->RemainingHits() <= 0; }, 600));
  g.rt.FingerUp();
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Verdicts() == 1; }, 600));  // the tool-up's frame
  const float before = bar->value;
  g.rt.Step(8);  // 0.133 s
  EXPECT_EQ(bar->value, before) << "the next mark came before 0.15 s";
  g.rt.Step(2);  // 0.167 s
  EXPECT_GT(bar->value, before) << "the next mark did not come at 0.15 s";
}

// A finger-down while the broken press is still winding down starts no press, but it still
// hides the HUD's buttons and the gallery hint.
TEST(FastFingers, AFingerDownWhileTheToolIsBrokenStillHidesTheHud) {
  Game g;
  ASSERT_TRUE(g.Start(0, false, 2, 6.0));
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600));
  g.rt.FingerDown();
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.arena->toolBroke; }, 600));
  g.rt.FingerUp();
  g.rt.Step();
  ASSERT_TRUE(g.arena->toolBroke);
  ASSERT_FALSE(g.arena->haltedInteraction);
  ScreenGame* hud = ScreenGame::Instance();
  ASSERT_TRUE(hud && hud->galleryTutorialBubble);
  hud->galleryTutorialBubble->SetActive(true);
  g.rt.FingerDown();
  g.rt.Step();
  EXPECT_FALSE(hud->galleryTutorialBubble->activeSelf());
  EXPECT_FALSE(g.arena->fingerIsDown) << "a press started on a broken tool";
  g.rt.FingerUp();
}

// ---- the offers -----------------------------------------------------------------------------

namespace {
// Plays level 0 (not the player's first) perfectly and waits for the first offer's controls.
bool ReachOffers(Game& g) {
  if (!g.Start(0, true, 2)) return false;
  g.PlayLevel();
  return g.rt.RunUntil(
      [&] {
        Button* reject = Game::ButtonOf(g.offers()->rejectButton);
        return g.offers()->gameObject()->activeInHierarchy() && reject && reject->IsInteractable() &&
               !g.offers()->generatedOffers.empty();
      },
      900);
}
}  // namespace

TEST(FastFingersOffers, QuickRejectTapsNeverMakeMoreThanThreeOffers) {
  Game g;
  ASSERT_TRUE(ReachOffers(g));
  OffersDisplay* offers = g.offers();
  Button* reject = Game::ButtonOf(offers->rejectButton);
  ASSERT_NE(reject, nullptr);
  // Five taps, two in one frame, then one a frame.
  UI::PressButton(*reject);
  UI::PressButton(*reject);
  for (int i = 0; i < 3; ++i) {
    g.rt.Step();
    UI::PressButton(*reject);
  }
  for (int i = 0; i < 120; ++i) {
    g.rt.Step();
    ASSERT_LE(offers->generatedOffers.size(), 3u);
    ASSERT_LE(offers->offerNumber, 3);
  }
  // The taps during the card change were ignored: the second card is up, not a fourth or fifth.
  EXPECT_EQ(offers->generatedOffers.size(), 2u);
  EXPECT_EQ(offers->offerNumber, 2);
  // Two more rejects, each after its card came in, reach the third offer and the best-offer control.
  ASSERT_TRUE(g.rt.RunUntil([&] { return reject->IsInteractable(); }, 60));
  UI::PressButton(*reject);
  ASSERT_TRUE(g.rt.RunUntil([&] { return offers->generatedOffers.size() == 3; }, 120));
  EXPECT_EQ(offers->offerNumber, 3);
  EXPECT_FALSE(offers->rejectButton->activeSelf());
  EXPECT_TRUE(offers->bestOfferButton->activeSelf());
}

TEST(FastFingersOffers, AnAcceptDuringACardChangeTakesThePreviousOfferAndTheLateCardAddsNothing) {
  Game g;
  ASSERT_TRUE(ReachOffers(g));
  OffersDisplay* offers = g.offers();
  const Offer first = offers->generatedOffers.back();
  ASSERT_TRUE(UI::PressButton(*Game::ButtonOf(offers->rejectButton)));
  g.rt.Step();
  ASSERT_TRUE(UI::PressButton(*Game::ButtonOf(offers->acceptButton)));
  EXPECT_EQ(offers->ChosenOffer.Price, first.Price);
  g.rt.Advance(1.0f);  // past the card's OnOfferPrepare
  EXPECT_EQ(offers->generatedOffers.size(), 1u);
  EXPECT_EQ(offers->ChosenOffer.Price, first.Price);
  EXPECT_FALSE(offers->rejectButton->activeSelf());
  EXPECT_FALSE(offers->bestOfferButton->activeSelf());
  EXPECT_FALSE(offers->acceptButton->activeSelf());
  EXPECT_TRUE(offers->soldBackground->activeSelf());
}

// After no-thanks the multiplier control is dead: it asks for no video and pays nothing more.
TEST(FastFingersOffers, TheMultiplierAsksForNoVideoOnceTheLevelEndIsCommitted) {
  auto* ads = testing_support::ScriptedAdService::Install();
  ads->rewardedAvailable = true;
  Game g;
  ASSERT_TRUE(ReachOffers(g));
  OffersDisplay* offers = g.offers();
  WinningsHolder* holder = g.end()->winningsHolder.get();
  ASSERT_TRUE(UI::PressButton(*Game::ButtonOf(offers->acceptButton)));
  Button* noThanks = Game::ButtonOf(holder->noThanksPanel);
  Button* multiplier = Game::ButtonOf(holder->multiplierPanel);
  ASSERT_TRUE(noThanks && multiplier);
  ASSERT_TRUE(g.rt.RunUntil([&] { return noThanks->IsInteractable(); }, 400));
  g.rt.Advance(0.5f);  // its animation is in
  const float money = g.gm->State().Money;
  ASSERT_TRUE(UI::PressButton(*noThanks));
  EXPECT_TRUE(holder->committed);
  UI::PressButton(*multiplier);
  g.rt.Step();
  UI::PressButton(*multiplier);
  EXPECT_TRUE(ads->rewardedShows.empty()) << "a video was asked for after the commit";
  // A reward that arrives anyway pays nothing more than the one commit.
  g.end()->rewardedVideo = RewardedVideoCases::Multiplier;
  g.end()->RewardedVideoEnded();
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.gm->State().Money != money; }, 600));
  EXPECT_FLOAT_EQ(g.gm->State().Money, money + offers->ChosenOffer.Price);
}

// ---- the star reveal and falling parts ------------------------------------------------------

namespace {
// Breaks every nail of the level (0 stars), waits for the restart panel's control.
Button* FailLevel(Game& g) {
  g.PlayLevel(1000);
  Button* restart = nullptr;
  g.rt.RunUntil(
      [&] {
        restart = Game::ButtonOf(g.end()->winningsHolder->restartPanel);
        return restart && restart->IsInteractable();
      },
      600);
  return restart;
}
int StarsShown() {
  int n = 0;
  for (const Ref<StarReward>& s : ScreenEnd::Instance()->starsDiplay->stars)
    if (s && s->gameObject()->activeSelf()) ++n;
  return n;
}
}  // namespace

TEST(FastFingersEnd, ARestartDuringTheStarRevealShowsNoStarOverTheNextLevel) {
  Game g;
  ASSERT_TRUE(g.Start(0, false, 2, 6.0));
  ASSERT_GE(g.model()->TotalNails, 4);
  Ref<Model> failed = g.model();  // by reference: the next model may take its memory
  Button* restart = FailLevel(g);
  ASSERT_NE(restart, nullptr);
  ASSERT_EQ(g.arena->GetCurrentLevelStatus(), 0);
  ASSERT_TRUE(UI::PressButton(*restart));  // the reveal's last two stars are still pending
  ASSERT_TRUE(g.rt.RunUntil([&] { return !failed && g.model(); }, 60));
  for (int i = 0; i < 90; ++i) {
    g.rt.Step();
    ASSERT_EQ(StarsShown(), 0) << "a star of the last level end showed, frame " << i;
  }
}

// ---- the gallery's last pack control --------------------------------------------------------

TEST(FastFingersGallery, TheLastPackControlSellsNothing) {
  // Every level finished and every real category bought, money to spare.
  PlayerState s;
  s.CheckAndUpdateFirstLevelEver();
  s.CheckAndUpdateFirstGalleryEver();
  s.Money = 1000;
  s.MaxUnlockedCategory = 3;
  s.levelsInfo.resize(20);
  for (auto& info : s.levelsInfo) {
    info = LevelInfoBuySell{};
    info->Stars = 3;
  }
  s.packsInfo = {PackInfo{0, -1}, PackInfo{0, 1}, PackInfo{0, -1}, PackInfo{0, -1}, PackInfo{200, -1}};
  Prefs::Get().SetString("save", s.ToJson());
  Game g;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(g.rt, error)) << error;
  g.rt.Step();  // nothing owned: the gallery opens
  ScreenGallery* gallery = ScreenGallery::Instance();
  ASSERT_NE(gallery, nullptr);
  GalleryGroupCost* nature = nullptr;
  for (const Ref<GalleryGroup>& ref : gallery->galleryCategories)
    if (auto* c = dynamic_cast<GalleryGroupCost*>(ref.get()); c && c->categoryIndex == 3) nature = c;
  ASSERT_NE(nature, nullptr);
  GameManager* gm = GameManager::Instance();
  const float money = gm->State().Money;
  // No price on the control: there is nothing to buy behind it.
  EXPECT_FALSE(nature->priceHolder && nature->priceHolder->activeInHierarchy());
  EXPECT_FALSE(nature->priceBundleHolder && nature->priceBundleHolder->activeInHierarchy());
  nature->OnNextLevelClick();
  g.rt.Advance(3.0f);
  EXPECT_EQ(gm->State().Money, money);
  EXPECT_EQ(gm->State().GetPackInfo(ModelGroup::Coming_Soon).Price, 200);
  EXPECT_EQ(gm->State().MaxUnlockedCategory, 3);
}

// ---- found by the soak ------------------------------------------------------------------------

// The tool's animation reporting "up" a second time for one press moves no mark on: the next
// mark is not skipped unjudged.
TEST(FastFingersSoak, ASecondToolUpForOnePressSkipsNoMark) {
  Game g;
  ASSERT_TRUE(g.Start(0, false, 2));
  Obstacle* first = g.PlayMark();
  ASSERT_NE(first, nullptr);
  g.arena->CurrentTool->ToolIsUp();  // a stray second "up" while the judged nail is current
  // Every mark still gets its obstacle and its verdict.
  g.PlayLevel();
  EXPECT_EQ(g.Verdicts(), g.model()->TotalNails);
  EXPECT_EQ(g.model()->CurrentObstacleIndex, g.model()->TotalNails) << "a mark was skipped";
}

// Two picks in one frame start one level: the first start stops, and the level plays as usual.
TEST(FastFingersSoak, TwoLevelStartsInOneFrameLeaveOneLevelThatPlays) {
  Game g;
  ASSERT_TRUE(g.Start(0, true, 2));
  g.rt.Advance(1.0f);
  g.gm->StartLevel(0);
  g.gm->StartLevel(0);
  g.rt.Advance(2.0f);
  EXPECT_EQ(g.arena->modelHolder->childCount(), 1);
  EXPECT_EQ(g.model()->CurrentObstacleIndex, 1) << "the first mark was prepared twice";
  g.lastJudged = nullptr;
  Obstacle* o = g.PlayMark();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(g.Verdicts(), 1);
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600));
  EXPECT_EQ(g.model()->CurrentObstacleIndex, 2);
}

// A level left for another while its broken press winds down: the new level's first press
// still drives its nail (the broken press does not lock the tool).
TEST(FastFingersSoak, ALevelLeftDuringABrokenPressDoesNotLockTheNext) {
  Game g;
  ASSERT_TRUE(g.Start(0, true, 2, 6.0));
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600));
  g.rt.FingerDown();
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.arena->toolBroke; }, 600));
  g.gm->StartLevel(0);  // the gallery's pick, say
  g.rt.FingerUp();
  g.lastJudged = nullptr;
  Ref<Model> fresh = g.model();
  ASSERT_TRUE(g.rt.RunUntil([&] { return fresh && g.model() == fresh.get() && g.Open(); }, 600))
      << "input never opened";
  Obstacle* o = g.model()->CurrentObstacle.get();
  g.rt.FingerDown();
  EXPECT_TRUE(g.rt.RunUntil([&] { return o->RemainingHits() <= 0; }, 600)) << "the press drove nothing";
  g.rt.FingerUp();
}

// Once a gallery pick starts a level, the gallery's other controls take no press while it
// slides away.
TEST(FastFingersSoak, TheGalleryTakesNoSecondPickWhileItGoes) {
  PlayerState s;
  s.CheckAndUpdateFirstLevelEver();
  s.CheckAndUpdateFirstGalleryEver();
  s.levelsInfo.resize(20);
  for (auto& info : s.levelsInfo) {
    info = LevelInfoBuySell{};
    info->Stars = 3;
  }
  Prefs::Get().SetString("save", s.ToJson());
  Game g;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(g.rt, error)) << error;
  g.rt.Step();
  GameManager::Instance()->OnUserGalleryClick();  // the HUD's gallery button
  g.rt.Advance(1.0f);                             // the gallery is in
  ScreenGallery* gallery = ScreenGallery::Instance();
  std::vector<Button*> items;
  for (const Ref<GaleryItem>& item : gallery->AddedModels)
    if (item)
      if (Button* b = item->gameObject()->GetComponentInChildren<Button>();
          b && b->IsInteractable() && UI::PressButton(*b)) {
        items.push_back(b);
        break;
      }
  ASSERT_EQ(items.size(), 1u) << "no item could be picked";
  g.rt.Step();
  for (const Ref<GaleryItem>& item : gallery->AddedModels)
    if (item) {
      if (Button* b = item->gameObject()->GetComponentInChildren<Button>()) {
        EXPECT_FALSE(b->IsInteractable());
      }
    }
}
