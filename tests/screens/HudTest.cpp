// The in-level HUD, loaded from a small authored HUD scene and driven on the 1/60 s clock:
// the money label's number format, the buttons and the gallery hint, the level bar's labels
// and value, and the verdict popup's text, colour, tilt and timed hide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Easing.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/TimedCalls.h"
#include "core/UI.h"
#include "flow/GameManager.h"
#include "screens/AnchorHider.h"
#include "screens/LevelProgress.h"
#include "screens/NailFeedbackDisplay.h"
#include "screens/ScreenGame.h"
#include "screens/ScreensTypes.h"
#include "screens/VerticalBubbleFloater.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// Counts how often the popup comes on, to see that every Show restarts it.
class EnableCounter : public Component {
  NG_COMPONENT(EnableCounter, Component)
 public:
  int enables = 0;

 protected:
  void OnEnable() override { ++enables; }
};

struct Hud : ::testing::Test {
  TestScene ts;
  ScreenGame* hud = nullptr;
  NailFeedbackDisplay* verdict = nullptr;
  LevelProgress* bar = nullptr;

  void SetUp() override {
    RegisterScreensTypes();
    Content::SetRoot(NG_TEST_DATA_DIR);
    LoadResult r = LoadScene("screens/hud.json");
    ASSERT_TRUE(r) << r.error;
    hud = ScreenGame::Instance();
    verdict = NailFeedbackDisplay::Instance();
    ASSERT_TRUE(hud && verdict);
    bar = r.root->GetComponentInChildren<LevelProgress>();
    ASSERT_TRUE(bar);
    ts.Step();  // Start: the sliders park their panels
  }
  static float X(const Component* c) { return c->GetComponent<RectTransform>()->anchoredPosition().x; }
  static float Y(const Component* c) { return c->GetComponent<RectTransform>()->anchoredPosition().y; }
  GameObject* Bubble() const { return hud->galleryTutorialBubble.get(); }
  // The tilt about z in degrees, in (-180, 180].
  float Tilt() const {
    Quaternion q = verdict->rotationPivot->localRotation();
    return 2 * std::atan2(q.z, q.w) * 180 / 3.14159265f;
  }
};

TEST_F(Hud, TheAuthoredSceneWiresEveryPiece) {
  EXPECT_EQ(hud->moneyLabel->gameObject()->name(), "Money");
  EXPECT_TRUE(hud->galleryButton->quick);
  EXPECT_FALSE(hud->shopButton->quick);
  EXPECT_FLOAT_EQ(hud->shopButton->hideOffset, -300);
  EXPECT_FALSE(Bubble()->activeSelf());
  EXPECT_FLOAT_EQ(Bubble()->GetComponent<VerticalBubbleFloater>()->offset, -35);
  EXPECT_EQ(bar->hider.get(), bar->GetComponent<VerticalAnchorHider>());
  EXPECT_EQ(verdict->label->gameObject()->name(), "Label");
  EXPECT_EQ(verdict->perfectColor, (Color{1, 1, 0, 1}));
  // Parked at Start: buttons to the left (the shop by its own offset), the bar 400 up.
  EXPECT_FLOAT_EQ(X(hud->galleryButton.get()), -820);
  EXPECT_FLOAT_EQ(X(hud->shopButton.get()), -720);
  EXPECT_FLOAT_EQ(Y(bar), 500);
}

TEST_F(Hud, MoneyLabelShowsThePlayersMoneyInTheGeneralNumberFormat) {
  hud->moneyLabel->SetText("untouched");
  hud->RefreshVisuals();  // no game manager yet: nothing to show
  EXPECT_EQ(hud->moneyLabel->text, "untouched");

  GameManager* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
  struct Case {
    float money;
    const char* text;
  } cases[] = {
      {80, "80"},
      {0, "0"},
      {1250, "1250"},
      {12.5f, "12.5"},
      {1234567, "1234567"},
      {0.1f, "0.1"},
      {999999.5f, "999999.5"},
      {12345678, "1.234568E+07"},  // past seven significant digits
  };
  for (const Case& c : cases) {
    gm->State().Money = c.money;
    ASSERT_TRUE(CallOperation(*hud, "RefreshVisuals"));
    EXPECT_EQ(hud->moneyLabel->text, c.text) << c.money;
  }
}

TEST_F(Hud, ButtonsSlideInTogetherAndOutEachAtItsOwnPace) {
  hud->ShowButtons();
  ts.Advance(0.4f);
  EXPECT_FLOAT_EQ(X(hud->galleryButton.get()), -420);
  EXPECT_FLOAT_EQ(X(hud->shopButton.get()), -420);

  hud->HideButtons();
  ts.Advance(0.35f);  // the gallery button is quick
  EXPECT_FLOAT_EQ(X(hud->galleryButton.get()), -820);
  EXPECT_GT(X(hud->shopButton.get()), -720);
  ts.Advance(0.35f);
  EXPECT_FLOAT_EQ(X(hud->shopButton.get()), -720);
}

TEST_F(Hud, GalleryHintSlidesTheButtonInThenShowsTheBubbleAtOneSecond) {
  hud->ShowGalleryTutorial();
  ts.Step(2);  // the 0 s step runs on the sequence's first frame; its slide moves from the next
  EXPECT_GT(X(hud->galleryButton.get()), -820) << "the button slides in at once";
  EXPECT_FLOAT_EQ(X(hud->shopButton.get()), -720) << "only the gallery button comes";
  ts.Step(57);
  EXPECT_FALSE(Bubble()->activeSelf());
  ts.Step();  // 1 s
  EXPECT_TRUE(Bubble()->activeSelf());
  EXPECT_FLOAT_EQ(X(hud->galleryButton.get()), -420);

  // The bubble bobs 0.2 s after it appears, and stays until the hint is taken down.
  ts.Advance(0.2f);
  EXPECT_FLOAT_EQ(Y(Bubble()->GetComponent<RectTransform>()), 0);
  ts.Advance(3);
  EXPECT_TRUE(Bubble()->activeSelf());
  hud->Reset();
  EXPECT_FALSE(Bubble()->activeSelf());
  EXPECT_FLOAT_EQ(X(hud->galleryButton.get()), -420) << "Reset leaves the button out";
}

TEST_F(Hud, ASecondHintKillsTheFirstBeforeItsBubble) {
  hud->ShowGalleryTutorial();
  ts.Advance(0.5f);
  hud->ShowGalleryTutorial();
  ts.Advance(0.5f);  // the first hint's bubble time
  EXPECT_FALSE(Bubble()->activeSelf());
  ts.Step(29);
  EXPECT_FALSE(Bubble()->activeSelf());
  ts.Step();  // 1 s into the second
  EXPECT_TRUE(Bubble()->activeSelf());
}

TEST_F(Hud, HideButtonsDuringTheHintSlidesTheGalleryButtonOutAndKeepsTheBubbleHidden) {
  hud->ShowGalleryTutorial();
  ts.Advance(0.2f);  // the button is still sliding in
  ASSERT_TRUE(CallOperation(*hud, "HideButtons"));
  ts.Advance(2);
  EXPECT_FLOAT_EQ(X(hud->galleryButton.get()), -820);
  EXPECT_FALSE(Bubble()->activeSelf());
  EXPECT_FALSE(hud->tutorialSeq.IsActive());
}

TEST_F(Hud, AHintWhoseScreenIsDestroyedNeverRunsItsSteps) {
  hud->ShowGalleryTutorial();
  GameObject* bubble = Bubble();
  Destroy(hud);
  ts.Advance(1.5f);
  EXPECT_FALSE(bubble->activeSelf());
  EXPECT_FLOAT_EQ(X(bubble->transform().parent()->gameObject()->GetComponent<RectTransform>()), -820);
}

TEST_F(Hud, LevelBarSetSlidesInAndMinusOneLeavesALabel) {
  struct Case {
    float progress;
    int previous, next;
    const char* previousText;
    const char* nextText;
  } cases[] = {
      {0, 4, 5, "Level 4", "5"},       // a level start, one-based
      {0.5f, -1, -1, "Level 4", "5"},  // before a mark: the bar only
      {0.75f, 12, -1, "Level 12", "5"}, {1, -1, 130, "Level 12", "130"},
      {0, 0, 0, "Level 0", "0"},  // 0 is a number, not "leave"
  };
  for (const Case& c : cases) {
    bar->Set(c.progress, c.previous, c.next);
    EXPECT_EQ(bar->previousLevel->text, c.previousText);
    EXPECT_EQ(bar->nextLevel->text, c.nextText);
    EXPECT_FLOAT_EQ(bar->slider->value, c.progress);
  }
  ts.Advance(0.4f);
  EXPECT_FLOAT_EQ(Y(bar), 100);
  ASSERT_TRUE(CallOperation(*bar, "Hide"));
  ts.Advance(0.7f);
  EXPECT_FLOAT_EQ(Y(bar), 500);
  bar->Set(0.1f, -1, -1);  // every Set brings the bar back
  ts.Advance(0.4f);
  EXPECT_FLOAT_EQ(Y(bar), 100);
}

TEST_F(Hud, VerdictShowsItsTextAndColourForTwoSeconds) {
  GameObject* popup = verdict->holder.get();
  struct Case {
    NailFeedback feedback;
    const char* text;
    Color color;
  } cases[] = {
      {NailFeedback::Broken, "Broken :(", verdict->brokenColor},
      {NailFeedback::NotEnough, "Not enough\n:(", verdict->notEnoughColor},
      {NailFeedback::Good, "Ok!", verdict->goodColor},
      {NailFeedback::Perfect, "Perfect", verdict->perfectColor},
      {static_cast<NailFeedback>(7), "Perfect", verdict->perfectColor},  // unknown: kept
      {static_cast<NailFeedback>(-1), "Perfect", verdict->perfectColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    verdict->Show(c.feedback);
    EXPECT_EQ(verdict->label->text, c.text);
    EXPECT_EQ(verdict->label->color, c.color);
    EXPECT_TRUE(popup->activeSelf());
    ts.Step(119);
    EXPECT_TRUE(popup->activeSelf());
    ts.Step();  // 2 s
    EXPECT_FALSE(popup->activeSelf());
  }
  EXPECT_EQ(verdict->label->LineCount(), 1);
}

TEST_F(Hud, ANewVerdictRestartsThePopupAndPostponesTheHide) {
  GameObject* popup = verdict->holder.get();
  auto* counter = popup->AddComponent<EnableCounter>();
  verdict->Show(NailFeedback::Good);
  EXPECT_EQ(counter->enables, 1);
  ts.Advance(1);
  verdict->Show(NailFeedback::Perfect);
  EXPECT_EQ(counter->enables, 2) << "switched off and on again";
  ts.Advance(1.5f);  // past the first hide's time
  EXPECT_TRUE(popup->activeSelf());
  ts.Advance(0.5f);
  EXPECT_FALSE(popup->activeSelf());
  EXPECT_FALSE(IsInvoking(verdict, "Hide"));

  // Reset hides at once.
  verdict->Show(NailFeedback::Broken);
  ASSERT_TRUE(CallOperation(*verdict, "Reset"));
  EXPECT_FALSE(popup->activeSelf());
}

TEST_F(Hud, EachVerdictPopsInFromSmallPastItsSizeAndSettles) {
  Transform& popup = verdict->holder->transform();
  const Vector3 rest = popup.localScale();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first verdict" : "a verdict while the last still pops");
    verdict->Show(NailFeedback::Perfect);
    EXPECT_NEAR(popup.localScale().x, rest.x * verdict->popFrom, 1e-4f) << "small the frame it appears";
    float peak = 0;
    const int frames = static_cast<int>(std::ceil(verdict->popTime * 60)) + 1;
    for (int i = 0; i < (round == 0 ? 6 : frames); ++i) {
      ts.Step();
      peak = std::max(peak, popup.localScale().x);
    }
    if (round == 0) continue;  // shown again mid-pop: it starts over from small
    EXPECT_GT(peak, rest.x * 1.02f) << "grows past its size";
    EXPECT_EQ(popup.localScale(), rest) << "and settles at it";
    EXPECT_LT(verdict->popAge(), 0);
  }
}

TEST_F(Hud, EachVerdictTiltsFromThePreviousTiltToANewRandomOne) {
  Random::InitState(20261223);
  float previous = 0;
  for (int i = 0; i < 6; ++i) {
    Rng copy = Random::Stream();
    const int angle = copy.Range(-19, 10);  // the draw Show is about to make
    ASSERT_GE(angle, -19);
    ASSERT_LE(angle, 9);
    verdict->Show(NailFeedback::Good);
    ts.Step();
    EXPECT_NEAR(Tilt(), previous + (angle - previous) * EaseValue(Ease::OutExpo, 1 / 42.0f), 0.05f)
        << "turns on from where the last popup left it";
    ts.Step(41);  // 0.7 s
    EXPECT_NEAR(Tilt(), static_cast<float>(angle), 1e-3f);
    previous = static_cast<float>(angle);
    ts.Advance(2);
  }
}

}  // namespace
}  // namespace ng
