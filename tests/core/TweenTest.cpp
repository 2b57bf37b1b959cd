// Tweens, easings and authored curves on the 1/60 s test clock: when a tween reads its start
// and ends, every way it stops, rotations, loops, punches, handles and allocations.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/AnimationCurve.h"
#include "core/Easing.h"
#include "core/Engine.h"
#include "core/Sequence.h"
#include "core/Tween.h"
#include "support/AllocCounter.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

namespace ng {
namespace {
using ng::testing_support::ExpectNear;

using testing_support::TestScene;

constexpr float kTol = 1e-4f;

// Runs a hook's callback, so a test can make tweens from inside Update or LateUpdate.
class TweenProbe : public Component {
  NG_COMPONENT(TweenProbe, Component)
 public:
  std::function<void()> onUpdate;
  std::function<void()> onLateUpdate;
  float value = 0;
  Color color{};

 protected:
  void Update() override {
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override {
    if (onLateUpdate) onLateUpdate();
  }
};

// A component with authored easing fields, loaded through its description like a prefab.
class CurveHolder : public Component {
  NG_COMPONENT(CurveHolder, Component)
 public:
  AnimationCurve curve;
  Ease ease = kDefaultEase;
  static void Describe(TypeBuilder<CurveHolder>& t) {
    t.Field("curve", &CurveHolder::curve).Field("ease", &CurveHolder::ease);
  }
};

class NoFiles : public LoadContext {
 public:
  NoFiles() : LoadContext("holder.json") {}
  GameObject* ResolvePath(std::string_view) override { return nullptr; }
  GameObject* LoadPrefab(std::string_view) override { return nullptr; }
};

struct TweenTest : ::testing::Test {
  TestScene ts;
  GameObject* go = GameObject::Create("Thing");
  Transform& tr = go->transform();
  TweenSystem& sys() { return ts.scene().System<TweenSystem>(); }
};

// ---- easings ---------------------------------------------------------------------------

TEST(Easing, EveryCurveStartsAtZeroEndsAtOneAndHasAName) {
  for (auto& [name, value] : EnumNames<Ease>::values) {
    Ease e = static_cast<Ease>(value);
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(EaseValue(e, 0), 0.0f);
    EXPECT_EQ(EaseValue(e, 1), 1.0f);
    EXPECT_EQ(EaseValue(e, -0.5f), 0.0f);  // clamped
    EXPECT_EQ(EaseValue(e, 1.5f), 1.0f);
    Ease parsed = Ease::Linear;
    ASSERT_TRUE(ParseEase(name, parsed));
    EXPECT_EQ(parsed, e);
    EXPECT_EQ(EaseName(e), name);
  }
  Ease untouched = Ease::OutBack;
  EXPECT_FALSE(ParseEase("OutBackk", untouched));
  EXPECT_EQ(untouched, Ease::OutBack);
}

TEST(Easing, KnownValues) {
  struct Case {
    Ease ease;
    float t, expected;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.75f, 0.9375f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::InOutQuint, 0.25f, 0.015625f},
      {Ease::InOutQuint, 0.5f, 0.5f},
      {Ease::InSine, 0.5f, 1 - std::cos(Mathf::PI / 4)},
      {Ease::OutSine, 0.5f, std::sin(Mathf::PI / 4)},
      {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
      {Ease::InCirc, 0.5f, 1 - std::sqrt(0.75f)},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutElastic, 0.5f, 1.0f + std::pow(2.0f, -5.0f) * std::sin(4.25f * 2 * Mathf::PI / 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
    EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f);
  }
  // Back overshoots the target and comes back; Out curves are ahead of linear all the way.
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, EaseValue(Ease::OutBack, i / 100.0f));
  EXPECT_GT(peak, 1.09f);
  for (int i = 1; i < 100; ++i) EXPECT_GT(EaseValue(Ease::OutCubic, i / 100.0f), i / 100.0f);
}

TEST(Easing, AuthoredEaseFieldReadsNamesAndNumbers) {
  CurveHolder h;
  const FieldInfo* f = CurveHolder::StaticType().FindField("ease");
  ASSERT_NE(f, nullptr);
  NoFiles ctx;
  EXPECT_TRUE(f->read(&h, Json("InOutQuint"), ctx));
  EXPECT_EQ(h.ease, Ease::InOutQuint);
  EXPECT_TRUE(f->read(&h, Json(23), ctx));
  EXPECT_EQ(h.ease, Ease::OutBack);
  EXPECT_FALSE(f->read(&h, Json("Wobbly"), ctx));
  EXPECT_NE(ctx.Error().find("Wobbly"), std::string::npos);
}

// ---- curves ----------------------------------------------------------------------------

TEST(AnimationCurveTest, HitsItsKeysAndFollowsTheHermiteSegmentsBetween) {
  // Flat tangents: a smooth step; slope-1 tangents: a straight line; mixed: the Hermite sum.
  AnimationCurve smooth{{0, 0, 0, 0}, {1, 1, 0, 0}};
  AnimationCurve straight = AnimationCurve::Linear(0, 0, 2, 4);
  AnimationCurve bob{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}};
  AnimationCurve steep{{0, 0, 0, 2}, {1, 1, 0, 0}};
  struct Case {
    const AnimationCurve* c;
    float t, expected;
  } cases[] = {
      {&smooth, 0, 0},       {&smooth, 1, 1},
      {&smooth, 0.5f, 0.5f}, {&smooth, 0.25f, 0.15625f},  // 3s^2 - 2s^3
      {&straight, 0.5f, 1},  {&straight, 1.5f, 3},
      {&straight, 2, 4},     {&bob, 0.5f, 1},
      {&bob, 0.25f, 0.5f},   {&bob, 0.75f, 0.5f},
      {&bob, 1, 0},          {&steep, 0.5f, 0.75f},  // 0.5 + h10 * 2 = 0.5 + 0.125 * 2
      {&smooth, -3, 0},      {&smooth, 7, 1},        // held outside the keys
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t));
    EXPECT_NEAR(c.c->Evaluate(c.t), c.expected, 1e-5f);
  }
  EXPECT_EQ(AnimationCurve{}.Evaluate(0.5f), 0.0f);
  EXPECT_EQ((AnimationCurve{{0.3f, 7, 0, 0}}).Evaluate(5), 7.0f);

  // An infinite tangent holds the left value until the next key.
  AnimationCurve step{{0, 2, 0, INFINITY}, {1, 5, INFINITY, 0}};
  EXPECT_EQ(step.Evaluate(0.99f), 2.0f);
  EXPECT_EQ(step.Evaluate(1.0f), 5.0f);

  // Keys stay sorted whatever order they come in; a key at an existing time replaces it.
  AnimationCurve built;
  built.AddKey({1, 10});
  built.AddKey({0, 0});
  EXPECT_EQ(built.AddKey({0.5f, 3}), 1);
  built.AddKey({1, 20});
  ASSERT_EQ(built.length(), 3);
  EXPECT_EQ(built.keys()[2].value, 20.0f);
  EXPECT_EQ(built.endTime(), 1.0f);
}

TEST(AnimationCurveTest, LoadsFromAComponentFieldAndClonesWithIt) {
  const FieldInfo* f = CurveHolder::StaticType().FindField("curve");
  ASSERT_NE(f, nullptr);
  struct Case {
    const char* json;
    int keys;
    float at, expected;
  } good[] = {
      {R"({"keys": [[0, 0, 0, 0], [0.5, 1, 0, 0], [1, 0, 0, 0]]})", 3, 0.25f, 0.5f},
      {R"({"keys": [[1, 4], [0, 2]]})", 2, 0.0f, 2.0f},  // unsorted, short keys
      {R"([[0, 0, 0, 2], [1, 1, 0, 0]])", 2, 0.5f, 0.75f},
      {R"({"keys": [{"time": 0, "value": 1}, {"time": 2, "value": 3, "inTangent": 1}]})", 2, 2.0f, 3.0f},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.json);
    CurveHolder h;
    NoFiles ctx;
    ASSERT_TRUE(f->read(&h, Json::parse(c.json), ctx)) << ctx.Error();
    EXPECT_EQ(h.curve.length(), c.keys);
    EXPECT_NEAR(h.curve.Evaluate(c.at), c.expected, 1e-5f);
    CurveHolder clone;
    CloneContext cc;
    f->copy(&h, &clone, cc);
    EXPECT_TRUE(clone.curve == h.curve);
  }
  const char* bad[] = {R"({"kees": []})", R"({"keys": [[0, 1, 2]]})", R"({"keys": [[0, "a"]]})",
                       R"({"keys": [{"value": 1}]})", R"("smooth")"};
  for (const char* json : bad) {
    SCOPED_TRACE(json);
    CurveHolder h;
    NoFiles ctx;
    EXPECT_FALSE(f->read(&h, Json::parse(json), ctx));
    EXPECT_EQ(ctx.Error().rfind("holder.json: ", 0), 0u) << ctx.Error();
  }
}

// ---- timing ----------------------------------------------------------------------------

TEST_F(TweenTest, MovesFromTheCurrentValueAndEndsOnTheFrameItsDurationIsReached) {
  tr.SetLocalPosition({1, 0, 0});
  int completed = 0;
  TweenHandle h = Tweens::LocalMove(tr, {4, 3, 0}, 0.5f)->SetEase(Ease::Linear)->OnComplete([&] { ++completed; });
  tr.SetLocalPosition({1, 0, 6});  // still before its first update: this is where it starts
  ts.Step(15);
  ExpectNear(tr.localPosition(), {2.5f, 1.5f, 3});
  ts.Step(14);
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(h.IsActive());
  ts.Step();
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(tr.localPosition(), (Vector3{4, 3, 0}));
  ts.Step(5);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(sys().ActiveCount(), 0);
}

TEST_F(TweenTest, TheHookThatMakesATweenDoesNotChangeTheFrameItEnds) {
  // Made between frames, in Update, or in LateUpdate of the same frame N: all end on N + 30.
  auto* probe = go->AddComponent<TweenProbe>();
  std::vector<int> ends;
  auto make = [&] {
    Tweens::Float(
        probe, [] { return 0.0f; }, [](float) {}, 1.0f, 0.5f)
        ->OnComplete([&] { ends.push_back(Time::frameCount()); });
  };
  ts.Step(3);  // frame 3 done
  make();
  probe->onUpdate = [&] {
    make();
    probe->onUpdate = nullptr;
  };
  probe->onLateUpdate = [&] {
    make();
    probe->onLateUpdate = nullptr;
  };
  ts.Step(40);
  EXPECT_EQ(ends, (std::vector<int>{33, 34, 34}));
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndCurvesAndEasesShapeTheProgress) {
  auto* p = go->AddComponent<TweenProbe>();
  auto get = [p] { return p->value; };
  auto set = [p](float v) { p->value = v; };
  Tweens::Float(p, get, set, 8.0f, 1.0f);
  ts.Advance(0.5f);
  EXPECT_NEAR(p->value, 8 * 0.75f, kTol);
  ts.Advance(0.5f);

  // An authored bob (0 -> 1 -> 0) as easing: reaches the target midway and comes back.
  p->value = 2;
  AnimationCurve bob{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}};
  Tweens::Float(p, get, set, 6.0f, 2.0f)->SetEase(bob);
  ts.Advance(1.0f);
  EXPECT_NEAR(p->value, 6, kTol);
  ts.Advance(1.0f);
  EXPECT_NEAR(p->value, 2, kTol);

  // A curve keyed over 0..4 s is stretched to the tween's duration.
  p->value = 0;
  Tweens::Float(p, get, set, 10.0f, 1.0f)->SetEase(AnimationCurve::Linear(0, 0, 4, 1));
  ts.Advance(0.25f);
  EXPECT_NEAR(p->value, 2.5f, kTol);
}

TEST_F(TweenTest, ScaledTimeStopsAtTimeScaleZeroAndUnscaledTweensGoOn) {
  auto* p = go->AddComponent<TweenProbe>();
  Tweens::MoveX(tr, 10, 0.5f)->SetEase(Ease::Linear);
  TweenHandle real = Tweens::Float(
                         p, [p] { return p->value; }, [p](float v) { p->value = v; }, 1.0f, 0.5f)
                         ->SetEase(Ease::Linear)
                         ->SetUnscaledTime();
  ts.Step(6);
  Time::SetTimeScale(0);
  ts.Step(30);
  EXPECT_NEAR(tr.position().x, 2, kTol);
  EXPECT_FALSE(real.IsActive());
  EXPECT_EQ(p->value, 1.0f);
  Time::SetTimeScale(2);
  ts.Step(12);
  EXPECT_EQ(tr.position().x, 10.0f);
}

TEST_F(TweenTest, ADelayedTweenReadsItsStartWhenTheDelayIsOver) {
  tr.SetLocalPosition({0, 1, 0});
  Tweens::LocalMoveY(tr, 5, 0.5f)->SetEase(Ease::Linear)->SetDelay(0.5f);
  ts.Step(10);
  EXPECT_EQ(tr.localPosition().y, 1.0f);
  tr.SetLocalPosition({7, 3, 0});  // moved during the delay: the tween starts from here
  ts.Step(20 + 15);
  ExpectNear(tr.localPosition(), {7, 4, 0});
  ts.Step(15);
  EXPECT_EQ(tr.localPosition(), (Vector3{7, 5, 0}));
}

// ---- stopping --------------------------------------------------------------------------

TEST_F(TweenTest, KillStopsWhereItIsAndKillCompleteJumpsToTheEnd) {
  int completed = 0, updates = 0;
  TweenHandle h = Tweens::LocalMoveX(tr, 10, 1)->SetEase(Ease::Linear)->OnComplete([&] { ++completed; })->OnUpdate([&] {
    ++updates;
  });
  ts.Step(30);
  h.Kill();
  float x = tr.localPosition().x;
  EXPECT_NEAR(x, 5, kTol);
  int updatesAtKill = updates;
  ts.Step(60);
  EXPECT_EQ(tr.localPosition().x, x);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(updates, updatesAtKill);
  EXPECT_FALSE(h.IsActive());
  h.Kill();  // again, and long after: nothing happens

  TweenHandle k = Tweens::Scale(tr, 3, 1)->OnComplete([&] { ++completed; });
  ts.Step(10);
  k.Kill(true);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(tr.localScale(), (Vector3{3, 3, 3}));
  ts.Step(2);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedStopsQuietly) {
  auto* p = go->AddComponent<TweenProbe>();
  GameObject* other = GameObject::Create("Other");
  int calls = 0, setterCalls = 0;
  TweenHandle moved = Tweens::LocalMove(tr, {5, 5, 5}, 1)->OnComplete([&] { ++calls; })->OnUpdate([&] { ++calls; });
  TweenHandle custom = Tweens::Float(
                           p, [p] { return p->value; },
                           [p, &setterCalls](float v) {
                             p->value = v;
                             ++setterCalls;
                           },
                           1.0f, 1.0f)
                           ->OnComplete([&] { ++calls; });
  TweenHandle linked = Tweens::LocalMoveY(other->transform(), 3, 1)->SetLink(p)->OnComplete([&] { ++calls; });
  ts.Step(10);
  calls = 0;
  int setterAtDestroy = setterCalls;
  Destroy(go);  // takes the component with it; `other` lives on but its tween is linked to p
  ts.Step(90);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(setterCalls, setterAtDestroy);
  EXPECT_FALSE(moved.IsActive());
  EXPECT_FALSE(custom.IsActive());
  EXPECT_FALSE(linked.IsActive());
  EXPECT_LT(other->transform().localPosition().y, 3.0f);
  EXPECT_EQ(sys().ActiveCount(), 0);

  // Destroyed by a callback earlier in the same tween step: the later tween on it does not
  // write again, not even in that step.
  Ref<GameObject> victim = GameObject::Create("Victim");
  int victimUpdates = 0;
  const int doom = Time::frameCount() + 20;
  Tweens::LocalMoveX(other->transform(), 9, 1)->OnUpdate([&] {
    if (Time::frameCount() == doom && victim) Destroy(victim.get());
  });
  Tweens::LocalMoveX(victim->transform(), 9, 1)->OnUpdate([&] { ++victimUpdates; })->OnComplete([&] { ++calls; });
  ts.Step(20);
  EXPECT_FALSE(victim);
  int atDestroy = victimUpdates;
  EXPECT_EQ(atDestroy, 19);
  ts.Step(60);
  EXPECT_EQ(victimUpdates, atDestroy);
  EXPECT_EQ(calls, 0);
}

TEST_F(TweenTest, KillByTargetStopsEveryTweenOfThatObject) {
  GameObject* other = GameObject::Create("Other");
  TweenHandle a = Tweens::LocalMoveX(tr, 1, 1), b = Tweens::Scale(tr, 2, 1),
              c = Tweens::LocalMoveX(other->transform(), 1, 1);
  Sequence* s = Tweens::NewSequence();
  TweenHandle inside = Tweens::LocalMoveZ(tr, 4, 1);
  s->Append(inside.get());
  EXPECT_EQ(Tweens::Kill(go), 3);
  EXPECT_FALSE(a.IsActive());
  EXPECT_FALSE(b.IsActive());
  EXPECT_FALSE(inside.IsActive());
  EXPECT_TRUE(c.IsActive());
}

// ---- rotations -------------------------------------------------------------------------

TEST_F(TweenTest, RotationToATargetTakesTheShortWay) {
  tr.SetLocalEulerAngles({0, 10, 0});
  Tweens::LocalRotate(tr, Vector3{0, 350, 0}, 1)->SetEase(Ease::Linear);
  float worst = 0;
  for (int i = 0; i < 60; ++i) {
    ts.Step();
    // On the short way the yaw only ever lies within [-10, 10].
    worst = std::max(worst, std::fabs(Mathf::WrapAngle(tr.localEulerAngles().y)));
  }
  EXPECT_LE(worst, 10.0f + 1e-3f);
  EXPECT_LT(Quaternion::Angle(tr.localRotation(), Quaternion::Euler(0, 350, 0)), 1e-2f);

  // World rotation under a turned parent, with overshoot easing, ends exactly on the target.
  GameObject* parent = GameObject::Create("Parent");
  parent->transform().SetEulerAngles({0, 90, 0});
  GameObject* child = GameObject::Create("Child", &parent->transform());
  Quaternion target = Quaternion::Euler(30, -45, 10);
  Tweens::Rotate(child->transform(), target, 0.7f)->SetEase(Ease::OutBack);
  ts.Advance(0.7f);
  EXPECT_LT(Quaternion::Angle(child->transform().rotation(), target), 1e-2f);
}

TEST_F(TweenTest, AddingAnAngleAboutTheLocalAxisTurnsTheWholeAmount) {
  // A propeller tilted on its mount turns 800 degrees about its own Z axis.
  Quaternion mount = Quaternion::Euler(30, 20, 0);
  tr.SetLocalRotation(mount);
  Tweens::LocalRotateAdd(tr, Vector3::forward(), 800, 5)->SetEase(Ease::Linear);
  float turned = 0;
  Quaternion last = tr.localRotation();
  for (int i = 0; i < 300; ++i) {
    ts.Step();
    turned += Quaternion::Angle(last, tr.localRotation());
    last = tr.localRotation();
    if (i == 149) {
      EXPECT_LT(Quaternion::Angle(tr.localRotation(), mount * Quaternion::AngleAxis(400, Vector3::forward())), 1e-2f);
    }
    // The axis of the propeller never moves.
    ExpectNear(tr.localRotation() * Vector3::forward(), mount * Vector3::forward(), 1e-4f);
  }
  EXPECT_NEAR(turned, 800, 0.5f);
  EXPECT_LT(Quaternion::Angle(tr.localRotation(), mount * Quaternion::AngleAxis(80, Vector3::forward())), 1e-2f);

  // About a world axis: the object's own tilt is turned around that axis.
  GameObject* w = GameObject::Create("World");
  w->transform().SetRotation(mount);
  Tweens::RotateAdd(w->transform(), Vector3::up(), 450, 1);
  ts.Advance(1);
  EXPECT_LT(Quaternion::Angle(w->transform().rotation(), Quaternion::AngleAxis(90, Vector3::up()) * mount), 1e-2f);
}

// ---- zero length, overlap, loops, punch ------------------------------------------------

TEST_F(TweenTest, AZeroLengthTweenAppliesInsideTheCallAndCompletesOnTheNextTick) {
  tr.SetLocalPosition({0, 9, 0});
  int completed = 0;
  TweenHandle h = Tweens::LocalMoveY(tr, 0, 0)->OnComplete([&] { ++completed; });
  EXPECT_EQ(tr.localPosition().y, 0.0f);
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(h.IsActive());
  ts.Step();
  EXPECT_EQ(completed, 1);

  // Made in Update: completes in the tween step of that same frame.
  auto* probe = go->AddComponent<TweenProbe>();
  int frameDone = -1;
  probe->onUpdate = [&] {
    Tweens::LocalMoveX(tr, 2, 0)->OnComplete([&] { frameDone = Time::frameCount(); });
    probe->onUpdate = nullptr;
  };
  ts.Step();
  EXPECT_EQ(frameDone, Time::frameCount());

  // A delay takes the at-once write back: it applies when the delay is over.
  tr.SetLocalPosition({0, 9, 0});
  Tweens::LocalMoveY(tr, 1, 0)->SetDelay(0.25f);
  EXPECT_EQ(tr.localPosition().y, 9.0f);
  ts.Step(14);
  EXPECT_EQ(tr.localPosition().y, 9.0f);
  ts.Step();
  EXPECT_EQ(tr.localPosition().y, 1.0f);

  // Relative is worked out from the value before the at-once write.
  Tweens::LocalMoveY(tr, 2, 0)->SetRelative();
  EXPECT_EQ(tr.localPosition().y, 3.0f);
}

TEST_F(TweenTest, SeveralTweensOnOneValueAllRunAndTheNewestWins) {
  // Like the camera gliding to a new mark before the last glide has ended.
  Tweens::MoveX(tr, 10, 1)->SetEase(Ease::Linear);
  ts.Step(30);
  float atSecond = tr.position().x;
  TweenHandle second = Tweens::MoveX(tr, -2, 1)->SetEase(Ease::Linear);
  ts.Step();
  // The older one moved on to 10 * 31/60 first; the newer one started from there and wrote last.
  EXPECT_LT(tr.position().x, 10.0f * 31 / 60);
  EXPECT_GT(tr.position().x, atSecond - 0.2f);
  float prev = tr.position().x;
  for (int i = 0; i < 59; ++i) {
    ts.Step();
    // Every frame the newer tween writes last: the value only ever heads for -2.
    EXPECT_LT(tr.position().x, prev);
    prev = tr.position().x;
  }
  EXPECT_FALSE(second.IsActive());
  EXPECT_EQ(tr.position().x, -2.0f);
}

TEST_F(TweenTest, LoopsRestartFromTheStartOrGoBackAndForth) {
  std::vector<float> xs;
  int steps = 0, completed = 0;
  Tweens::LocalMoveX(tr, 1, 0.5f)
      ->SetEase(Ease::Linear)
      ->SetLoops(3)
      ->OnStepComplete([&] { ++steps; })
      ->OnComplete([&] { ++completed; });
  for (int f : {15, 15, 15, 15, 15}) {
    ts.Step(f);
    xs.push_back(tr.localPosition().x);
  }
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(completed, 0);
  ts.Step(15);
  xs.push_back(tr.localPosition().x);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(completed, 1);
  std::vector<float> want{0.5f, 0, 0.5f, 0, 0.5f, 1};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(xs[i], want[i], kTol) << i;

  // Yoyo, two loops: out and back, ending where it began.
  tr.SetLocalPosition({});
  Tweens::LocalMoveY(tr, 4, 0.5f)->SetEase(Ease::Linear)->SetLoops(2, LoopType::Yoyo);
  ts.Step(30);
  EXPECT_NEAR(tr.localPosition().y, 4, kTol);
  ts.Step(15);
  EXPECT_NEAR(tr.localPosition().y, 2, kTol);
  ts.Step(15);
  EXPECT_EQ(tr.localPosition().y, 0.0f);

  // Endless: still going after many loops, until killed.
  TweenHandle forever = Tweens::LocalMoveZ(tr, 1, 0.1f)->SetLoops(-1);
  ts.Step(600);
  EXPECT_TRUE(forever.IsActive());
  EXPECT_GE(forever->CompletedLoops(), 99);
  forever.Kill();
  EXPECT_FALSE(forever.IsActive());
}

TEST_F(TweenTest, PunchScaleWigglesAroundTheStartAndEndsThere) {
  // The gallery item's indicate: 0.2 over 1 s, 10 oscillations, elasticity 1.
  tr.SetLocalScale({1, 1, 1});
  int completed = 0;
  Tweens::PunchScale(tr, {0.2f, 0.2f, 0.2f}, 1, 10, 1)->OnComplete([&] { ++completed; });
  float hi = 1, lo = 1;
  int crossings = 0, lastSide = 0;
  for (int i = 0; i < 59; ++i) {
    ts.Step();
    float s = tr.localScale().x;
    hi = std::max(hi, s);
    lo = std::min(lo, s);
    int side = s > 1.001f ? 1 : (s < 0.999f ? -1 : 0);
    if (side != 0) {
      if (lastSide != 0 && side != lastSide) ++crossings;
      lastSide = side;
    }
  }
  EXPECT_GT(hi, 1.15f);
  EXPECT_LT(lo, 0.85f);
  EXPECT_GE(crossings, 15);  // about two per oscillation
  ts.Step();
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(tr.localScale(), (Vector3{1, 1, 1}));

  // No elasticity: it never dips below the start.
  tr.SetLocalScale({2, 2, 2});
  Tweens::PunchScale(tr, {0.5f, 0, 0}, 1, 4, 0);
  for (int i = 0; i < 60; ++i) {
    ts.Step();
    EXPECT_GE(tr.localScale().x, 2.0f);
    EXPECT_EQ(tr.localScale().y, 2.0f);
  }
  EXPECT_EQ(tr.localScale(), (Vector3{2, 2, 2}));
}

TEST_F(TweenTest, GenericTweensCoverEveryValueKind) {
  auto* p = go->AddComponent<TweenProbe>();
  Vector2 v2{0, 0};
  Quaternion q = Quaternion::identity();
  p->color = Color::black();
  Tweens::To(
      p, [p] { return p->color; }, [p](Color c) { p->color = c; }, Color(1, 0.5f, 0, 0), 1)
      ->SetEase(Ease::Linear);
  Tweens::To(
      p, [&v2] { return v2; }, [&v2](Vector2 v) { v2 = v; }, Vector2(4, -4), 1)
      ->SetEase(Ease::Linear);
  Tweens::To(
      p, [&q] { return q; }, [&q](Quaternion r) { q = r; }, Quaternion::Euler(0, 90, 0), 1)
      ->SetEase(Ease::Linear);
  p->value = 1;
  Tweens::Float(
      p, [p] { return p->value; }, [p](float v) { p->value = v; }, 2.0f, 1)
      ->SetEase(Ease::Linear)
      ->SetRelative();
  ts.Advance(0.5f);
  EXPECT_NEAR(p->color.r, 0.5f, kTol);
  EXPECT_NEAR(p->color.g, 0.25f, kTol);
  EXPECT_NEAR(p->color.a, 0.5f, kTol);
  EXPECT_NEAR(v2.x, 2, kTol);
  EXPECT_NEAR(v2.y, -2, kTol);
  EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(0, 45, 0)), 1e-2f);
  EXPECT_NEAR(p->value, 2, kTol);
  ts.Advance(0.5f);
  EXPECT_EQ(p->color, Color(1, 0.5f, 0, 0));
  EXPECT_EQ(p->value, 3.0f);
}

// ---- handles and allocations -----------------------------------------------------------

TEST_F(TweenTest, AHandleToAnEndedTweenNeverReachesTheTweenThatReusesItsStorage) {
  TweenHandle old = Tweens::LocalMoveX(tr, 1, 0.1f);
  Tween* oldPtr = old.get();
  ts.Advance(0.2f);
  EXPECT_FALSE(old.IsActive());
  // Storage is reused: keep making tweens until one lands where the old one was.
  GameObject* other = GameObject::Create("Other");
  std::vector<TweenHandle> fresh;
  for (int i = 0; i < 256 && (fresh.empty() || fresh.back().get() != oldPtr); ++i)
    fresh.push_back(Tweens::LocalMoveY(other->transform(), 5, 1));
  ASSERT_EQ(fresh.back().get(), oldPtr);
  EXPECT_FALSE(old.IsActive());
  EXPECT_EQ(old.get(), nullptr);
  old.Kill();
  EXPECT_TRUE(fresh.back().IsActive());
  TweenHandle none;
  none.Kill();
  EXPECT_FALSE(none);
}

TEST_F(TweenTest, RunningTweensAllocateNothingPerFrame) {
  auto* p = go->AddComponent<TweenProbe>();
  std::vector<GameObject*> objects;
  for (int i = 0; i < 50; ++i) objects.push_back(GameObject::Create("T" + std::to_string(i)));
  AnimationCurve bob{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}};
  int stepCount = 0;
  for (GameObject* o : objects) {
    Transform& t = o->transform();
    Tweens::LocalMove(t, {1, 2, 3}, 0.4f)->SetLoops(-1, LoopType::Yoyo)->OnStepComplete([&stepCount] { ++stepCount; });
    Tweens::LocalRotateAdd(t, Vector3::up(), 360, 0.7f)->SetLoops(-1);
    Tweens::PunchScale(t, {0.2f, 0.2f, 0.2f}, 0.5f)->SetLoops(-1);
    Tweens::LocalMoveY(t, 3, 0.3f)->SetEase(bob)->SetLoops(-1);
  }
  Tweens::Float(
      p, [p] { return p->value; }, [p](float v) { p->value = v; }, 1.0f, 0.25f)
      ->SetLoops(-1)
      ->OnUpdate([] {});
  ts.Step(5);
  uint64_t before = testing_support::AllocationCount();
  ts.Step(120);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  EXPECT_GT(stepCount, 0);
  EXPECT_EQ(sys().ActiveCount(), 201);

  // Ended tweens hand their storage back: making the same set again costs no new storage.
  sys().KillAll();
  ts.Step();
  before = testing_support::AllocationCount();
  for (GameObject* o : objects) Tweens::LocalMoveX(o->transform(), 1, 0.2f);
  ts.Advance(0.5f);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
}

}  // namespace
}  // namespace ng
