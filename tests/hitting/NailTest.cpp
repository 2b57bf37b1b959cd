// Nails and screws: heights, hits, the judgement, heat glow, shatter and the screw's motion.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "core/Prefab.h"
#include "core/Scene.h"
#include "core/Services.h"
#include "core/Transform.h"
#include "hitting/HittingRig.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

using namespace ng;
using namespace ng::hitting_test;
using ng::testing_support::TestScene;

namespace {

class VibrationLog : public VibrationService {
 public:
  explicit VibrationLog(std::vector<int64_t>* out) : out_(out) {}
  void Vibrate(int64_t ms) override { out_->push_back(ms); }
  void Vibrate(const std::vector<int64_t>&, int32_t) override {}

 private:
  std::vector<int64_t>* out_;
};

struct NailTest : ::testing::Test {
  TestScene ts;
  ArenaRig rig;
  std::vector<int64_t> vibrations;

  NailTest() {
    DVR::Setup();  // so the tests can tune the variables before anything reads them
    Services::Install(std::make_unique<VibrationLog>(&vibrations));
  }

  // Lands `hits` hits; the finger is held or up as told (the Arena answers the break question).
  template <class T>
  void Land(T* o, int hits, bool fingerDown) {
    rig.arena->fingerIsDown = fingerDown;
    for (int i = 0; i < hits; ++i) o->Hit();
  }
  static bool Fired(Animator* a, const char* trigger) { return a->GetBool(trigger); }
};

TEST_F(NailTest, HeightUnitFollowsTheTuning) {
  struct Row {
    int64_t maxHits;
    double maxHeight;
    float unit;
  };
  for (Row r : {Row{10, 3.0, 0.3f}, Row{4, 3.0, 0.75f}, Row{5, 2.0, 0.4f}, Row{1, 3.0, 3.0f}, Row{0, 3.0, 3.0f},
                Row{-7, 3.0, 3.0f}}) {
    SCOPED_TRACE(r.maxHits);
    DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", r.maxHits);
    DynamicVariable<double>::Update("F_NAILS_MAX_HEIGHT", r.maxHeight);
    NailLevel* nail = MakeObstacle<NailLevel>();
    EXPECT_FLOAT_EQ(nail->yUpUnit(), r.unit);
  }
}

TEST_F(NailTest, HeightsPerHit) {
  for (int hits = 1; hits <= 9; ++hits) {
    SCOPED_TRACE(hits);
    NailLevel* nail = MakeObstacle<NailLevel>();
    const float unit = nail->yUpUnit();
    ASSERT_FLOAT_EQ(unit, 0.3f);
    nail->Reset(hits);
    EXPECT_EQ(nail->RemainingHits(), hits);
    EXPECT_NEAR(nail->Y(), hits * unit, 0.5f * unit + 1e-6f);
    EXPECT_EQ(nail->pivot->localPosition(), (Vector3{0, nail->Y(), 0}));  // placed at once
    EXPECT_TRUE(nail->mesh->castShadows);
    for (int r = hits - 1; r >= 0; --r) {
      nail->Hit();
      ts.Step();  // the pivot's 0.01 s tween ends within the frame
      EXPECT_EQ(nail->RemainingHits(), r);
      if (r > 0) {
        EXPECT_NEAR(nail->Y(), r * unit, 0.5f * unit + 1e-6f);
      }
      EXPECT_NEAR(nail->pivot->localPosition().y, nail->Y(), 1e-6f);
    }
    EXPECT_EQ(nail->Y(), 0.0f);
    EXPECT_FALSE(nail->mesh->castShadows);
    // Beyond its hits the nail keeps its height and starts to glow.
    nail->Hit();
    EXPECT_EQ(nail->Y(), 0.0f);
    EXPECT_EQ(nail->targetNailHeat, 1.0f);
    Destroy(nail->gameObject());
  }
}

TEST_F(NailTest, EachStepDrawsANewOffset) {
  NailLevel* nail = MakeObstacle<NailLevel>();
  bool differs = false;
  for (int i = 0; i < 8 && !differs; ++i) {
    nail->Reset(5);
    float first = nail->Y();
    nail->Reset(5);
    differs = first != nail->Y();
  }
  EXPECT_TRUE(differs);
}

TEST_F(NailTest, HitsPlaySparksAndVibrate) {
  NailLevel* nail = MakeObstacle<NailLevel>();
  nail->Reset(1);
  ParticleSystem* sparks = nail->hitParticles.get();
  EXPECT_TRUE(nail->Hit());
  EXPECT_TRUE(sparks->isPlaying());
  EXPECT_EQ(sparks->transform().localPosition(), (Vector3{0, -0.5f * nail->yUpUnit(), 0}));
  sparks->Stop(true);
  EXPECT_TRUE(nail->Hit());  // r = -1: at the seat
  EXPECT_TRUE(sparks->isPlaying());
  EXPECT_EQ(sparks->transform().localPosition(), (Vector3{0, 0, 0}));
  EXPECT_EQ(vibrations, (std::vector<int64_t>{40, 40}));
}

// Judged after a press with the finger lifted before every hit beyond the allowance.
TEST_F(NailTest, JudgementTable) {
  struct Row {
    int hits;  // the mark's hits
    int landed;
    NailFeedback verdict;
    const char* shadow;  // null: nothing fired, nothing shown
    const char* text;
  };
  const std::vector<Row> rows = {
      {5, 0, NailFeedback::NotEnough, "ShowShadowBad", "Not enough\n:("},
      {5, 2, NailFeedback::NotEnough, "ShowShadowBad", "Not enough\n:("},
      {5, 3, NailFeedback::Good, "ShowShadowGood", "Ok!"},
      {5, 4, NailFeedback::Good, "ShowShadowGood", "Ok!"},
      {5, 5, NailFeedback::Perfect, "ShowShadowPerfect", "Perfect"},
      {5, 6, NailFeedback::Perfect, "ShowShadowPerfect", "Perfect"},
      {5, 7, NailFeedback::Good, "ShowShadowGood", "Ok!"},
      {5, 8, NailFeedback::Broken, nullptr, nullptr},
      {5, 12, NailFeedback::Broken, nullptr, nullptr},
      {1, 0, NailFeedback::Good, "ShowShadowGood", "Ok!"},
      {1, 1, NailFeedback::Perfect, "ShowShadowPerfect", "Perfect"},
      {1, 2, NailFeedback::Perfect, "ShowShadowPerfect", "Perfect"},
      {1, 3, NailFeedback::Good, "ShowShadowGood", "Ok!"},
      {1, 4, NailFeedback::Broken, nullptr, nullptr},
      {9, 6, NailFeedback::NotEnough, "ShowShadowBad", "Not enough\n:("},
      {9, 7, NailFeedback::Good, "ShowShadowGood", "Ok!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.hits << " hits, " << row.landed << " landed");
    NailLevel* nail = MakeObstacle<NailLevel>();
    nail->Reset(row.hits);
    Land(nail, row.landed, false);
    EXPECT_FALSE(nail->NailBroke());
    rig.ClearDisplay();
    NailFeedback f = NailFeedback::Perfect;
    nail->FinishedHit(f);
    EXPECT_EQ(f, row.verdict);
    Animator* a = nail->animator.get();
    for (const char* trigger : {"ShowShadowBad", "ShowShadowGood", "ShowShadowPerfect", "Shatter"})
      EXPECT_EQ(Fired(a, trigger), row.shadow && std::string(row.shadow) == trigger) << trigger;
    EXPECT_EQ(rig.DisplayShown(), row.shadow != nullptr);
    EXPECT_EQ(rig.label->text, row.text ? row.text : "<none>");
    EXPECT_EQ(nail->targetNailHeat, 0.0f);
    Destroy(nail->gameObject());
  }
}

TEST_F(NailTest, OneHitMarkShattersAtTheFourthHitWhileHeld) {
  NailLevel* nail = MakeObstacle<NailLevel>();
  Animator* a = nail->animator.get();
  nail->Reset(1);
  rig.arena->fingerIsDown = true;
  EXPECT_TRUE(nail->Hit());
  EXPECT_EQ(nail->Y(), 0.0f);
  EXPECT_TRUE(nail->Hit());
  EXPECT_EQ(nail->targetNailHeat, 1.0f);
  EXPECT_TRUE(nail->Hit());  // r = -2: still within the allowance
  EXPECT_FALSE(rig.arena->toolBroke);
  rig.ClearDisplay();
  EXPECT_FALSE(nail->Hit());
  EXPECT_TRUE(nail->NailBroke());
  EXPECT_TRUE(rig.arena->toolBroke);  // the Arena's break answer stopped the press
  EXPECT_TRUE(Fired(a, "Shatter"));
  EXPECT_TRUE(Fired(a, "ShowShadowBad"));
  EXPECT_TRUE(a->IsInState(0, "shattered_nail"));
  EXPECT_EQ(a->speed(), 0.0f);
  const float frozenAt = a->GetNormalizedTime(0);
  EXPECT_GE(frozenAt, 0.0f);
  EXPECT_LE(frozenAt, 1.0f);
  EXPECT_TRUE(rig.DisplayShown());
  EXPECT_EQ(rig.label->text, "Broken :(");
  ts.Step(30);
  EXPECT_EQ(a->GetNormalizedTime(0), frozenAt);  // frozen at that moment of the shatter
  // Its verdict reports Broken again but shows nothing more.
  rig.ClearDisplay();
  a->ResetTrigger("ShowShadowBad");
  NailFeedback f = NailFeedback::Perfect;
  nail->FinishedHit(f);
  EXPECT_EQ(f, NailFeedback::Broken);
  EXPECT_FALSE(rig.DisplayShown());
  EXPECT_FALSE(Fired(a, "ShowShadowBad"));
  // The breaking hit did not vibrate; the three before it did.
  EXPECT_EQ(vibrations.size(), 3u);
}

TEST_F(NailTest, PastTheAllowanceWithTheFingerUpDoesNotShatter) {
  NailLevel* nail = MakeObstacle<NailLevel>();
  nail->Reset(2);
  Land(nail, 2 + 3, false);
  EXPECT_FALSE(nail->NailBroke());
  EXPECT_EQ(nail->RemainingHits(), -3);
  EXPECT_FALSE(rig.arena->toolBroke);
  EXPECT_FALSE(Fired(nail->animator.get(), "Shatter"));
  EXPECT_EQ(vibrations.size(), 5u);
}

TEST_F(NailTest, WithoutAnArenaANailNeverShatters) {
  Destroy(rig.arena->gameObject());
  NailLevel* nail = MakeObstacle<NailLevel>();
  nail->Reset(1);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(nail->Hit());
  EXPECT_FALSE(nail->NailBroke());
}

TEST_F(NailTest, GlowRisesInHalfASecondAndFadesOverTwo) {
  for (bool screw : {false, true}) {
    SCOPED_TRACE(screw ? "screw" : "nail");
    NailLevel* nail = screw ? MakeObstacle<NailScrew>() : MakeObstacle<NailLevel>();
    MeshRenderer* mesh = nail->mesh.get();
    const std::shared_ptr<Material> shared = mesh->sharedMaterial;
    nail->Reset(1);
    ts.Step();
    EXPECT_EQ(mesh->EffectiveColor(), nail->idleColor);
    nail->Hit();
    ts.Step();
    EXPECT_EQ(nail->nailHeatLerp, 0.0f);  // exactly in: no glow
    nail->Hit();                          // one beyond
    ts.Step(15);
    EXPECT_NEAR(nail->nailHeatLerp, 0.5f, 1e-4f);
    EXPECT_TRUE(mesh->hasColorOverride());
    ts.Step(15);
    // Full tint at 0.5 s (float steps may need one frame more to reach exactly 1).
    if (nail->nailHeatLerp < 1.0f && nail->targetNailHeat > 0) ts.Step();
    EXPECT_EQ(nail->targetNailHeat, 0.0f);
    EXPECT_NEAR(nail->nailHeatLerp, 1.0f, 1e-4f);
    const Color tint = mesh->EffectiveColor();
    EXPECT_NEAR(tint.r, nail->heatColor.r, 1e-4f);
    EXPECT_NEAR(tint.g, nail->heatColor.g, 1e-4f);
    EXPECT_NEAR(tint.b, nail->heatColor.b, 1e-4f);
    ts.Step(60);
    EXPECT_NEAR(nail->nailHeatLerp, 0.5f, 2e-3f);
    ts.Step(61);
    EXPECT_EQ(nail->nailHeatLerp, 0.0f);
    EXPECT_EQ(mesh->EffectiveColor(), nail->idleColor);
    EXPECT_EQ(mesh->sharedMaterial, shared);  // only this renderer's override changed
    Destroy(nail->gameObject());
  }
}

TEST_F(NailTest, AnotherOverHitHeatsAgainAndAHitAtThePeakStillFades) {
  NailLevel* nail = MakeObstacle<NailLevel>();
  nail->Reset(0);
  nail->Hit();
  ASSERT_TRUE(ts.StepUntil([&] { return nail->nailHeatLerp == 1.0f; }, 40));
  nail->Hit();  // lands on the frame the glow peaked
  EXPECT_EQ(nail->targetNailHeat, 1.0f);
  ts.Step(2);
  EXPECT_EQ(nail->targetNailHeat, 0.0f);
  EXPECT_LT(nail->nailHeatLerp, 1.0f);
  ts.Step(30);
  nail->Hit();
  ts.Step(5);
  EXPECT_GT(nail->targetNailHeat, 0.0f);
}

TEST_F(NailTest, GlowWaitsWhileTheMeshIsHidden) {
  NailLevel* nail = MakeObstacle<NailLevel>();
  nail->Reset(0);
  nail->Hit();
  nail->mesh->gameObject()->SetActive(false);
  ts.Step(20);
  EXPECT_EQ(nail->nailHeatLerp, 0.0f);
  nail->mesh->gameObject()->SetActive(true);
  ts.Step(15);
  EXPECT_NEAR(nail->nailHeatLerp, 0.5f, 1e-4f);
}

TEST_F(NailTest, ScrewIsJudgedLikeANail) {
  struct Row {
    int hits, landed;
    NailFeedback verdict;
  };
  for (Row r : {Row{4, 0, NailFeedback::NotEnough}, Row{4, 3, NailFeedback::Good}, Row{4, 4, NailFeedback::Perfect},
                Row{4, 5, NailFeedback::Perfect}, Row{4, 6, NailFeedback::Good}, Row{4, 7, NailFeedback::Broken}}) {
    SCOPED_TRACE(r.landed);
    NailScrew* screw = MakeObstacle<NailScrew>();
    screw->Reset(r.hits);
    Land(screw, r.landed, false);
    NailFeedback f = NailFeedback::Perfect;
    screw->FinishedHit(f);
    EXPECT_EQ(f, r.verdict);
    EXPECT_TRUE(screw->waintsFirstHit);
    Destroy(screw->gameObject());
  }
}

TEST_F(NailTest, ScrewSinksOverFiveFramesFromThePreviousTarget) {
  NailScrew* screw = MakeObstacle<NailScrew>();
  screw->Reset(4);
  EXPECT_TRUE(screw->waintsFirstHit);
  const float start = screw->Y();
  ts.Step(3);
  EXPECT_EQ(screw->pivot->localPosition().y, start);  // idle before the first hit
  screw->Hit();
  EXPECT_FALSE(screw->waintsFirstHit);
  EXPECT_EQ(screw->oldY, start);
  const float target = screw->Y();
  EXPECT_EQ(screw->pivot->localPosition().y, start);  // no tween: the update moves it
  for (int f = 1; f <= 5; ++f) {
    ts.Step();
    EXPECT_NEAR(screw->pivot->localPosition().y, start + (target - start) * std::min(1.0f, 0.2f * f), 1e-5f) << f;
  }
  ts.Step(3);
  EXPECT_NEAR(screw->pivot->localPosition().y, target, 1e-6f);
  // A hit during a step starts the next step from that step's target, not the pivot's height.
  screw->Hit();
  ts.Step(2);
  const float second = screw->Y();
  screw->Hit();
  EXPECT_EQ(screw->oldY, second);
  EXPECT_EQ(screw->translateOffset, 0.0f);
}

TEST_F(NailTest, ScrewTurnsWithTheScrewdriverAndCarriesItUntilItsVerdict) {
  ToolScrewDriver* driver = MakeTool<ToolScrewDriver>("animators/screwdriver.json");
  rig.arena->CurrentTool = driver;
  driver->transform().SetLocalPosition({0, 2, 0});
  NailScrew* screw = MakeObstacle<NailScrew>();
  screw->Reset(6);
  // Not the model's current obstacle: the tool's impacts reach no one, only this test hits it.
  rig.model->CurrentObstacle = nullptr;

  driver->Show();
  ts.Step();
  ASSERT_TRUE(ts.StepUntil([&] { return driver->toolAnimator->IsInState(0, "Idle"); }, 120));
  ASSERT_TRUE(driver->UserStartPress());
  ts.Step(3);
  // Not hit yet: the screw ignores the tool.
  EXPECT_EQ(driver->transform().localPosition().y, 2.0f);

  screw->Hit();
  screw->Hit();
  Transform* turning = driver->toolPivot.get();
  // The screw moves in Update, before the animator turns the tool on: each frame it takes the
  // angle the tool was left at by the frame before.
  for (int f = 0; f < 40; ++f) {
    float want = turning->localEulerAngles().y + 90.0f;
    ts.Step();
    ASSERT_TRUE(driver->toolAnimator->IsInState(0, "Turn"));
    float got = screw->pivot->localEulerAngles().y;
    EXPECT_LT(std::fabs(std::remainder(got - want, 360.0f)), 0.05f)
        << "frame " << f << ": screw " << got << ", wanted " << want;
    EXPECT_EQ(driver->transform().localPosition().y, screw->pivot->localPosition().y) << "frame " << f;
  }
  // Long after the sinking step, it still copies the turning.
  driver->UpdateHeightAnimated(false);  // the model's call after a hit: the screw carries it
  ts.Step(2);
  EXPECT_NEAR(driver->transform().localPosition().y, screw->Y(), 1e-6f);

  NailFeedback f = NailFeedback::Broken;
  screw->FinishedHit(f);
  EXPECT_EQ(f, NailFeedback::NotEnough);
  EXPECT_TRUE(screw->waintsFirstHit);
  driver->transform().SetLocalPosition({0, 5, 0});
  Quaternion frozen = screw->pivot->localRotation();
  ts.Step(10);
  EXPECT_EQ(driver->transform().localPosition().y, 5.0f);  // no longer carried
  EXPECT_EQ(screw->pivot->localRotation(), frozen);
}

TEST_F(NailTest, ShatteredScrewStopsTurning) {
  ToolScrewDriver* driver = MakeTool<ToolScrewDriver>("animators/screwdriver.json");
  rig.arena->CurrentTool = driver;
  NailScrew* screw = MakeObstacle<NailScrew>();
  screw->Reset(0);
  Land(screw, 3, true);
  ASSERT_TRUE(screw->NailBroke());
  driver->transform().SetLocalPosition({0, 4, 0});
  ts.Step(5);
  EXPECT_EQ(driver->transform().localPosition().y, 4.0f);
}

TEST_F(NailTest, TurningGlowingAndHitsAllocateNothingOnceWarm) {
  ToolScrewDriver* driver = MakeTool<ToolScrewDriver>("animators/screwdriver.json");
  rig.arena->CurrentTool = driver;
  NailScrew* screw = MakeObstacle<NailScrew>();
  NailLevel* nail = MakeObstacle<NailLevel>();
  screw->Reset(40);
  nail->Reset(0);
  vibrations.reserve(100);  // the test's own recorder must not count
  ASSERT_TRUE(driver->UserStartPress());
  auto frame = [&](int i) {
    screw->Hit();
    if (i % 20 == 0) nail->Hit();  // keeps the glow going
    ts.Step();
  };
  for (int i = 0; i < 20; ++i) frame(i);  // pools and lists grow to their working size
  const uint64_t before = testing_support::AllocationCount();
  for (int i = 0; i < 20; ++i) frame(i);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  EXPECT_GT(nail->nailHeatLerp, 0.0f);
  EXPECT_FALSE(screw->waintsFirstHit);
}

TEST_F(NailTest, ClonesKeepTheirAuthoredFields) {
  Scene templates{false};
  Scene::SetActive(&templates);
  NailScrew* tmpl = MakeObstacle<NailScrew>();
  Scene::SetActive(&ts.scene());
  tmpl->safeExtraHits = 3;
  tmpl->idleColor = Color{0.1f, 0.2f, 0.3f, 1};
  tmpl->heatColor = Color{0.9f, 0.4f, 0.1f, 1};

  NailScrew* clone = Instantiate(tmpl);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->safeExtraHits, 3);
  EXPECT_EQ(clone->idleColor, tmpl->idleColor);
  EXPECT_EQ(clone->heatColor, tmpl->heatColor);
  EXPECT_TRUE(clone->waintsFirstHit);
  // References point into the clone.
  ASSERT_TRUE(clone->pivot && clone->mesh && clone->hitParticles && clone->animator);
  EXPECT_TRUE(clone->pivot->IsChildOf(&clone->transform()));
  EXPECT_TRUE(clone->mesh->transform().IsChildOf(&clone->transform()));
  EXPECT_TRUE(clone->hitParticles->transform().IsChildOf(&clone->transform()));
  EXPECT_EQ(clone->animator.get(), clone->GetComponent<Animator>());
  // Created with its override at the idle tint.
  EXPECT_TRUE(clone->mesh->hasColorOverride());
  EXPECT_EQ(clone->mesh->EffectiveColor(), tmpl->idleColor);
  // The allowance of 3 moves the judgement.
  clone->Reset(2);
  Land(clone, 5, false);
  NailFeedback f = NailFeedback::Broken;
  clone->FinishedHit(f);
  EXPECT_EQ(f, NailFeedback::Good);
}

}  // namespace
