// Panel sliders and the bubble floater on the 1/60 s clock: where the panels park and come
// back, how long each slide takes and with which easing, and when the floater's bob starts,
// stops and restarts.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Easing.h"
#include "core/Engine.h"
#include "core/TimedCalls.h"
#include "core/UI.h"
#include "screens/AnchorHider.h"
#include "screens/VerticalBubbleFloater.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

struct Sliders : ::testing::Test {
  TestScene ts;
  Canvas* canvas = GameObject::Create("HUD")->AddComponent<Canvas>();

  RectTransform* MakeRect(const char* name, Vector2 pos) {
    auto* rt = GameObject::Create(name, &canvas->transform())->AddComponent<RectTransform>();
    rt->SetAnchoredPosition(pos);
    return rt;
  }
};

// Walks a slide frame by frame: the axis follows from + (to - from) * ease(k / frames) and
// lands exactly on `to` at the last frame, not before.
void ExpectSlide(TestScene& ts, RectTransform& rt, bool vertical, float from, float to, float seconds, Ease ease) {
  const int frames = static_cast<int>(std::lround(seconds * 60));
  auto axis = [&] { return vertical ? rt.anchoredPosition().y : rt.anchoredPosition().x; };
  for (int k = 1; k <= frames; ++k) {
    ts.Step();
    float want = from + (to - from) * EaseValue(ease, static_cast<float>(k) / frames);
    ASSERT_NEAR(axis(), want, 0.05f) << "frame " << k << " of " << frames;
    if (k == frames - 1) {
      EXPECT_GT(std::fabs(axis() - to), 0.5f) << "arrived a frame early";
    }
  }
  EXPECT_FLOAT_EQ(axis(), to);
  ts.Step(10);
  EXPECT_FLOAT_EQ(axis(), to) << "moved after the slide ended";
}

TEST_F(Sliders, PanelsParkAtStartAndSlideWithTheirTimesAndEasings) {
  struct Case {
    const char* name;
    bool vertical;
    bool quick;
    float hideOffset;  // NAN: the class default
    Vector2 authored;
    float hidden;  // the parked value of the sliding axis
    float hideTime;
  } cases[] = {
      {"vertical, default offset", true, false, NAN, {15, 100}, 500, 0.7f},
      {"vertical, authored offset", true, false, 250, {0, -30}, 220, 0.7f},
      {"horizontal, default offset", false, false, NAN, {-420, 60}, -820, 0.7f},
      {"horizontal, quick", false, true, NAN, {60, -700}, -340, 0.35f},
      {"horizontal, quick, authored offset", false, true, -300, {-420, 0}, -720, 0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* rt = MakeRect(c.name, c.authored);
    Component* hider = nullptr;
    if (c.vertical) {
      auto* v = rt->gameObject()->AddComponent<VerticalAnchorHider>();
      if (!std::isnan(c.hideOffset)) v->hideOffset = c.hideOffset;
      hider = v;
    } else {
      auto* h = rt->gameObject()->AddComponent<HorizontalAnchorHider>();
      if (!std::isnan(c.hideOffset)) h->hideOffset = c.hideOffset;
      h->quick = c.quick;
      hider = h;
    }
    const float shown = c.vertical ? c.authored.y : c.authored.x;
    const float other = c.vertical ? c.authored.x : c.authored.y;
    auto otherAxis = [&] { return c.vertical ? rt->anchoredPosition().x : rt->anchoredPosition().y; };

    EXPECT_FLOAT_EQ(c.vertical ? rt->anchoredPosition().y : rt->anchoredPosition().x, shown);  // until Start
    ts.Step();
    EXPECT_FLOAT_EQ(c.vertical ? rt->anchoredPosition().y : rt->anchoredPosition().x, c.hidden);

    // Hiding a hidden panel shows nothing moving.
    ASSERT_TRUE(CallOperation(*hider, "Hide"));
    for (int k = 0; k < 45; ++k) {
      ts.Step();
      ASSERT_FLOAT_EQ(c.vertical ? rt->anchoredPosition().y : rt->anchoredPosition().x, c.hidden);
    }

    ASSERT_TRUE(CallOperation(*hider, "Show"));
    ExpectSlide(ts, *rt, c.vertical, c.hidden, shown, 0.4f, Ease::OutBack);
    ASSERT_TRUE(CallOperation(*hider, "Hide"));
    ExpectSlide(ts, *rt, c.vertical, shown, c.hidden, c.hideTime, Ease::InBack);
    EXPECT_FLOAT_EQ(otherAxis(), other) << "a slide moved the other axis";
  }
}

TEST_F(Sliders, ShowBeforeStartSlidesFromTheParkedPositionToTheAuthoredOne) {
  // A level start can ask for the bar before the bar's own Start has run.
  RectTransform* rt = MakeRect("Bar", {0, 100});
  auto* hider = rt->gameObject()->AddComponent<VerticalAnchorHider>();
  hider->Show();
  EXPECT_FLOAT_EQ(hider->startY, 100);
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 500);             // parked at once
  ExpectSlide(ts, *rt, true, 500, 100, 0.4f, Ease::OutBack);  // Start did not park it again
}

TEST_F(Sliders, ASliderWithoutARectangleDoesNothing) {
  GameObject* go = GameObject::Create("Loose");
  auto* v = go->AddComponent<VerticalAnchorHider>();
  auto* h = go->AddComponent<HorizontalAnchorHider>();
  ts.Step();
  v->Show();
  h->Hide();
  ts.Step(50);
  EXPECT_FALSE(v->rectTrans);
  EXPECT_FALSE(h->rectTrans);
}

// ---- floater -------------------------------------------------------------------------------

struct Floater : Sliders {
  RectTransform* rt = nullptr;
  VerticalBubbleFloater* floater = nullptr;

  void SetUp() override {
    rt = MakeRect("Bubble", {12, 30});
    rt->gameObject()->SetActive(false);
    floater = rt->gameObject()->AddComponent<VerticalBubbleFloater>();
  }
  float Y() const { return rt->anchoredPosition().y; }
  // The default bob: offset scaled by the curve at the loop's progress.
  float BobAt(float seconds) const {
    return floater->offset * floater->curve.Evaluate(std::fmod(seconds, 2.0f) / 2.0f);
  }
};

TEST_F(Floater, StartsBobbingFromZeroTwoTenthsOfASecondAfterEachEnable) {
  rt->gameObject()->SetActive(true);
  EXPECT_TRUE(IsInvoking(floater, "StartFloating"));
  ts.Step(11);
  EXPECT_FLOAT_EQ(Y(), 30) << "moved before 0.2 s";
  ts.Step();
  EXPECT_FLOAT_EQ(Y(), 0) << "the bob starts at y = 0";
  EXPECT_TRUE(floater->seq.IsActive());
  for (int k = 1; k <= 300; ++k) {  // two and a half loops, each starting again from 0
    ts.Step();
    ASSERT_NEAR(Y(), BobAt(k / 60.0f), 1e-3f) << "frame " << k;
  }
  EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 12);

  // Steady bobbing allocates nothing.
  uint64_t before = testing_support::AllocationCount();
  ts.Step(120);
  EXPECT_EQ(testing_support::AllocationCount(), before);
}

TEST_F(Floater, DisablingStopsTheBobOrThePendingStartAndReenablingRestartsFromZero) {
  // Disabled within 0.2 s: no bob ever starts.
  rt->gameObject()->SetActive(true);
  ts.Step(6);
  floater->SetEnabled(false);
  EXPECT_FALSE(IsInvoking(floater, "StartFloating"));
  ts.Step(60);
  EXPECT_FLOAT_EQ(Y(), 30);
  EXPECT_FALSE(floater->seq.IsActive());

  // Enabled again: the bob starts 0.2 s later.
  floater->SetEnabled(true);
  ts.Step(12);
  EXPECT_FLOAT_EQ(Y(), 0);
  ts.Step(30);
  EXPECT_NEAR(Y(), BobAt(0.5f), 1e-3f);

  // Deactivated mid-bob it freezes where it is; reactivated it waits 0.2 s, then starts over.
  rt->gameObject()->SetActive(false);
  float frozen = Y();
  EXPECT_FALSE(floater->seq.IsActive());
  rt->gameObject()->SetActive(true);
  ts.Step(11);
  EXPECT_FLOAT_EQ(Y(), frozen);
  ts.Step();
  EXPECT_FLOAT_EQ(Y(), 0);
  ts.Step(15);
  EXPECT_NEAR(Y(), BobAt(0.25f), 1e-3f);
}

TEST_F(Floater, AnAuthoredCurveAndOffsetShapeTheBob) {
  floater->offset = -35;
  floater->curve = AnimationCurve::Linear(0, 0, 1, 1);
  rt->gameObject()->SetActive(true);
  ts.Step(12 + 60);
  EXPECT_NEAR(Y(), -17.5f, 1e-3f);
  ts.Step(59);
  EXPECT_NEAR(Y(), -35 * 119 / 120.0f, 1e-3f);
  ts.Step();
  EXPECT_NEAR(Y(), 0, 1e-3f) << "each loop starts again from 0";
}

}  // namespace
}  // namespace ng
