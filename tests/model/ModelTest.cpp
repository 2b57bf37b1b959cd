// Model and model parts on the fixed 1/60 s clock: Reset's order and counters, the parts'
// hide and fly-in (the twice-the-rest start, the 0.55 s move and 0.3 s grow), spawning
// obstacles at the mark's pose, hits reaching the tool, verdict counting, removing the nails
// and the presentation hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/Easing.h"
#include "core/EngineTypes.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Prefab.h"
#include "core/Transform.h"
#include "flow/Arena.h"
#include "hitting/NailLevel.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "model/ModelPart.h"
#include "model/ModelVisuals.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {

// Compares by the angle between the two rotations, not component by component, so the tolerance of
// 0.05 is one angle for the whole pose.
void ExpectSameRotation(Quaternion a, Quaternion b, const std::string& what = "") {
  EXPECT_LT(Quaternion::Angle(a, b), 0.05f) << what;
}

// Model
//  ├ Graphics            (graphicsComponentsHolder)
//  │  ├ Wing   ModelPart, at (1, 2, 3)
//  │  │  └ R0  MarkRegion: 2 nails along +x
//  │  └ Tail   ModelPart (inactive)
//  ├ R1        MarkRegion: 1 screw, brings Wing in
//  └ Obstacles           (obstaclesHolder, moved and turned)
struct ModelRig {
  Model* model = nullptr;
  MarksManager* marks = nullptr;
  ModelPart* wing = nullptr;
  ModelPart* tail = nullptr;
  MarkRegion* r0 = nullptr;
  MarkRegion* r1 = nullptr;
  Transform* obstacles = nullptr;
  Transform* graphics = nullptr;
};

// Puts p1 and p2 at one third and two thirds of p3, so the points lie evenly spaced on a straight
// line from the region's own origin: p3 = (3, 0, 0) gives p1 = (1, 0, 0) and p2 = (2, 0, 0).
MarkRegion* AddRegion(const char* name, Transform* parent, MarkType type, int marks, Vector3 p3) {
  GameObject* go = GameObject::Create(name, parent);
  auto* r = go->AddComponent<MarkRegion>();
  r->RegionType = type;
  r->MarksNumber = marks;
  r->p1 = p3 * (1.0f / 3.0f);
  r->p2 = p3 * (2.0f / 3.0f);
  r->p3 = p3;
  return r;
}

// Builds the tree drawn above and wires its references, but does not call Reset. Tests that need
// templates or stale state set them first and then call Reset themselves.
ModelRig MakeModel() {
  ModelRig r;
  GameObject* root = GameObject::Create("Model");
  r.model = root->AddComponent<Model>();
  r.marks = root->AddComponent<MarksManager>();
  r.model->marksManager = r.marks;

  GameObject* graphics = GameObject::Create("Graphics", &root->transform());
  r.graphics = &graphics->transform();
  r.model->graphicsComponentsHolder = r.graphics;
  GameObject* wing = GameObject::Create("Wing", r.graphics);
  wing->transform().SetLocalPosition({1, 2, 3});
  r.wing = wing->AddComponent<ModelPart>();
  r.r0 = AddRegion("R0", &wing->transform(), MarkType::NailLevel, 2, {3, 0, 0});
  GameObject* tail = GameObject::Create("Tail", r.graphics);
  tail->transform().SetLocalPosition({0, 0, -2});
  r.tail = tail->AddComponent<ModelPart>();
  // Switched off only after the ModelPart is attached, so Reset meets a real part that it has to
  // skip for being inactive.
  tail->SetActive(false);

  r.r1 = AddRegion("R1", &root->transform(), MarkType::NailScrew, 1, {0, 1, 0});
  r.r1->transform().SetLocalPosition({0, 5, 0});
  // This ties R1's first mark to the wing: reaching it is what makes PrepareTargetPosition return
  // 0.55 instead of 0.
  r.r1->neededPart = r.wing;

  GameObject* obstacles = GameObject::Create("Obstacles", &root->transform());
  // With the holder off the origin and turned, a mark pose wrongly applied in the holder's local
  // frame would land somewhere else in the world and fail the obstacle test.
  obstacles->transform().SetLocalPosition({0, -1, 4});
  obstacles->transform().SetLocalRotation(Quaternion::Euler({0, 90, 0}));
  r.obstacles = &obstacles->transform();
  r.model->obstaclesHolder = r.obstacles;
  return r;
}

// An obstacle template in the template scene (it never gets hooks), one per mark type.
Obstacle* MakeObstacleTemplate(const char* name) {
  GameObject* go = Assets::Templates().CreateObject(name);
  return go->AddComponent<Obstacle>();
}

// gtest builds a new fixture for each test, so the registrations run again each time and have to
// tolerate being repeated within one process. The scene member already exists when SetUp runs.
struct ModelTest : ::testing::Test {
  void SetUp() override {
    RegisterEngineTypes();
    RegisterModelTypes();
    RegisterHittingTypes();
  }
  // gtest calls TearDown before it destroys the fixture, so the templates are cleared while ts is
  // still alive.
  void TearDown() override { Assets::Clear(); }
  // Drives the clock by hand: Step runs one 1/60 s frame and Advance runs the given number of
  // seconds. Nothing moves between these calls.
  TestScene ts;
};

}  // namespace

// ---- Reset ----------------------------------------------------------------------------------

TEST_F(ModelTest, ResetLaysOutMarksBeforeHidingPartsAndClearsObstaclesAndCounters) {
  ModelRig r = MakeModel();
  // The leftover obstacle and the nonzero counters make the checks below meaningful: the zeros can
  // only come from Reset.
  Obstacle* stale = GameObject::Create("Stale", r.obstacles)->AddComponent<Obstacle>();
  r.model->CurrentObstacle = stale;
  r.model->CurrentObstacleIndex = 4;
  r.model->NailsProgressPerfect = 1;
  r.model->NailsProgressGood = 2;
  r.model->NailsProgressBad = 3;
  // Read before Reset because R0 is a child of the wing and moves along with it when the wing is
  // hidden.
  Vector3 r0RestPosition = r.r0->transform().position();

  r.model->Reset();

  // Two nails from R0 plus one screw from R1.
  EXPECT_EQ(r.model->TotalNails, 3);
  EXPECT_EQ(r.model->CurrentObstacleIndex, 0);
  EXPECT_EQ(r.model->NailsProgressPerfect, 0);
  EXPECT_EQ(r.model->NailsProgressGood, 0);
  EXPECT_EQ(r.model->NailsProgressBad, 0);
  // The first mark was laid out and computed while the wing (which carries R0) was still at
  // rest: hiding it afterwards moved R0, but CurrentMark keeps the resting layout.
  EXPECT_EQ(r.model->CurrentMark.Type, MarkType::NailLevel);
  ExpectNear(r.model->CurrentMark.Position, r0RestPosition, 1e-4f, "first mark at the start of R0's curve");
  EXPECT_GE(r.model->CurrentMark.Hits, 1);
  // The wing goes from (1, 2, 3) to twice that, (2, 4, 6), and carries R0 with it, so R0 ends
  // about 3.7 units from where its first mark was laid out. Hiding the parts before the layout
  // would put that mark in the wrong place.
  EXPECT_FALSE(Vector3::Distance(r.r0->transform().position(), r0RestPosition) < 1e-3f) << "the wing moved away";
  // Obstacles destroyed at once; CurrentObstacle still names the old one, which reads absent.
  EXPECT_EQ(r.model->CurrentObstacle.Raw(), stale);
  EXPECT_FALSE(r.model->CurrentObstacle);
  // Active parts hidden; the inactive tail is skipped.
  ExpectNear(r.wing->transform().localScale(), Vector3::zero(), 0, "wing hidden");
  ExpectNear(r.wing->placePosition, {1, 2, 3}, 0, "wing rest recorded");
  // Had the tail been hidden as well, its scale would be zero and it would stand at (0, 0, -4),
  // twice its rest.
  ExpectNear(r.tail->transform().localScale(), Vector3::one(), 0, "inactive tail untouched");
  ExpectNear(r.tail->transform().localPosition(), {0, 0, -2}, 0, "inactive tail untouched");
}

// The steps share one model and build on each other: the mark reached in one row is where the next
// row starts, so rows cannot be reordered or dropped.
TEST_F(ModelTest, PrepareTargetPositionWalksTheMarksAndReportsThePartsDelay) {
  ModelRig r = MakeModel();
  r.model->Reset();
  struct Step {
    bool increment;
    MarkType type;
    float delay;
    bool finished;
  };
  const Step steps[] = {
      {false, MarkType::NailLevel, 0, false},     // the first mark again, recomputed
      {true, MarkType::NailLevel, 0, false},      // second nail of R0
      {true, MarkType::NailScrew, 0.55f, false},  // R1 begins: the wing flies in
      // Nothing after the last mark; R1 has one mark, so it is mark 0 of a region with a part
      // again and the part is asked to fly in once more.
      {true, MarkType::NailScrew, 0.55f, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    // Starts as the opposite of the expected value, so the check passes only if the call really
    // writes its out parameter.
    bool finished = !steps[i].finished;
    float delay = r.model->PrepareTargetPosition(steps[i].increment, finished);
    EXPECT_EQ(r.model->CurrentMark.Type, steps[i].type) << "step " << i;
    EXPECT_FLOAT_EQ(delay, steps[i].delay) << "step " << i;
    EXPECT_EQ(finished, steps[i].finished) << "step " << i;
  }
  // No frame ran during the steps, so both fly-in requests were made at the same moment. The
  // second one must still aim at the recorded rest and not at the place where the hidden wing
  // stands.
  ts.Advance(0.55f);
  ExpectNear(r.wing->transform().localPosition(), {1, 2, 3}, 1e-4f, "the wing came home");
}

// ---- parts ----------------------------------------------------------------------------------

TEST_F(ModelTest, AnimateResetStartsAtRestPlusTheOriginSeenFromTheParent) {
  struct Case {
    const char* what;
    Vector3 rest;
    Vector3 euler;
    Vector3 scale;
    Vector3 origin;
    Vector3 parentEuler;
    Vector3 parentScale;
  };
  const Case cases[] = {
      {"zero origin: twice the rest", {1, 2, 3}, {}, {1, 1, 1}, {}, {}, {1, 1, 1}},
      {"zero origin under a turned, scaled parent", {-2, 0.5f, 1}, {10, 20, 30}, {1, 1, 1}, {}, {0, 45, 0}, {2, 2, 2}},
      {"origin in the part's turned, scaled frame",
       {0, 1, 0},
       {0, 0, 90},
       {2, 1, 3},
       {0, 1, 1},
       {30, 0, 0},
       {1, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    // The parent is moved and, in some cases, turned and scaled, so an offset left in world space
    // would differ from one brought into the parent's frame.
    GameObject* parent = GameObject::Create("Parent");
    parent->transform().SetPosition({5, -3, 2});
    parent->transform().SetLocalEulerAngles(c.parentEuler);
    parent->transform().SetLocalScale(c.parentScale);
    GameObject* go = GameObject::Create("Part", &parent->transform());
    go->transform().SetLocalPosition(c.rest);
    go->transform().SetLocalEulerAngles(c.euler);
    go->transform().SetLocalScale(c.scale);
    auto* part = go->AddComponent<ModelPart>();
    part->ShowOrigin = c.origin;
    // The definition: to world through the part, then into the parent.
    Vector3 s = parent->transform().InverseTransformPoint(go->transform().TransformPoint(c.origin));

    // The expected offset s has to be computed before this call, because the call moves the part
    // and sets its scale to zero, and TransformPoint depends on both.
    part->AnimateReset();

    ExpectNear(part->placePosition, c.rest, 0, c.what);
    // With a zero origin, s is the part's own local position, which gives twice the rest. In the
    // last case the origin (0, 1, 1) is scaled to (0, 1, 3), turned to (-1, 0, 3) and shifted by
    // the rest to s = (-1, 1, 3), so the start is (-1, 2, 3). The parent's own turn and scale
    // cancel out.
    ExpectNear(go->transform().localPosition(), c.rest + s, 1e-4f, c.what);
    ExpectNear(go->transform().localScale(), Vector3::zero(), 0, c.what);
    Destroy(parent);
  }
  // Spelled out for the plain case.
  GameObject* go = GameObject::Create("Plain");
  go->transform().SetLocalPosition({1, 2, 3});
  auto* part = go->AddComponent<ModelPart>();
  part->AnimateReset();
  ExpectNear(go->transform().localPosition(), {2, 4, 6}, 1e-5f, "twice the rest");
}

TEST_F(ModelTest, AnimatePutInPlaceMovesOver055InOutQuintAndGrowsToOneOver03OutBack) {
  GameObject* go = GameObject::Create("Part");
  go->transform().SetLocalPosition({0, 2, 0});
  go->transform().SetLocalScale({2, 2, 2});  // authored scale is not restored: it ends at one
  auto* part = go->AddComponent<ModelPart>();
  part->ShowOrigin = {4, 0, 0};
  part->AnimateReset();
  Vector3 start = go->transform().localPosition();
  // The three terms are the rest, the rest again, and the origin stretched by the authored scale
  // of 2 (4 becomes 8), so the start is (8, 4, 0).
  ExpectNear(start, Vector3{0, 2, 0} + Vector3{0, 2, 0} + Vector3{8, 0, 0}, 1e-5f, "start");

  // The return value is how long the move takes, the same 0.55 s that PrepareTargetPosition passes
  // on as its delay.
  EXPECT_FLOAT_EQ(part->AnimatePutInPlace(), 0.55f);
  const EaseFn quint = EaseFunction(Ease::InOutQuint);
  const EaseFn back = EaseFunction(Ease::OutBack);
  bool overshot = false;
  // 33 frames of 1/60 s make exactly 0.55 s, so the last pass sees the move finish. The growth is
  // already over at frame 18 (0.3 s), and the later passes check that the scale then holds at one.
  for (int frame = 1; frame <= 33; ++frame) {
    ts.Step();
    float t = frame / 60.0f;
    // The min keeps rounding in the last frame from pushing the ease input past one.
    Vector3 expected = Vector3::LerpUnclamped(start, {0, 2, 0}, quint(std::min(1.0f, t / 0.55f)));
    ExpectNear(go->transform().localPosition(), expected, 1e-4f, "move at frame " + std::to_string(frame));
    // The eased value is itself the scale, because the growth runs from zero to one. OutBack goes
    // above one before it settles, which the overshoot flag records.
    float s = back(std::min(1.0f, t / 0.3f));
    EXPECT_NEAR(go->transform().localScale().x, s, 1e-4f) << "scale at frame " << frame;
    if (go->transform().localScale().y > 1.001f) overshot = true;
  }
  EXPECT_TRUE(overshot) << "OutBack swings past one";
  // Zero tolerance: the finished move has to land on the rest itself, without leftover
  // interpolation error. The same holds for the scale.
  ExpectNear(go->transform().localPosition(), {0, 2, 0}, 0, "at rest");
  ExpectNear(go->transform().localScale(), Vector3::one(), 0, "scale one");
}

// ---- obstacles ------------------------------------------------------------------------------

TEST_F(ModelTest, AddObstacleClonesTheTemplateOfTheMarkTypeAtTheMarkPoseUnderTheHolder) {
  ModelRig r = MakeModel();
  // The mark type picks the entry: NailLevel the first, NailScrew the second. The cases ask for
  // the screw first, so picking by spawn order would fail.
  r.model->obstacleTemplates = {MakeObstacleTemplate("NailTemplate"), MakeObstacleTemplate("ScrewTemplate")};
  r.model->Reset();

  struct Case {
    MarkType type;
    Vector3 position;
    Vector3 euler;
    int hits;
    const char* name;
  };
  const Case cases[] = {
      {MarkType::NailScrew, {1, 2, 3}, {0, 0, 30}, 4, "ScrewTemplate"},
      {MarkType::NailLevel, {-5, 0, 7}, {45, 10, 0}, 1, "NailTemplate"},
  };
  // Refs instead of raw pointers, because they are tested after the obstacles are destroyed and
  // then read as absent, where a raw pointer would dangle.
  std::vector<Ref<Obstacle>> spawned;
  for (const Case& c : cases) {
    // Writes the mark directly instead of walking to it with PrepareTargetPosition. AddObstacle
    // takes the type, the pose and the hit count from CurrentMark.
    r.model->CurrentMark = MarkDetails{c.type, c.position, Quaternion::Euler(c.euler), c.hits};
    r.model->AddObstacle();
    Obstacle* o = r.model->CurrentObstacle.get();
    ASSERT_TRUE(o) << c.name;
    spawned.push_back(o);
    EXPECT_EQ(o->name(), c.name);
    EXPECT_EQ(o->transform().parent(), r.obstacles);
    // A world position, although the obstacle is a child of the moved and turned holder.
    ExpectNear(o->transform().position(), c.position, 1e-4f, c.name);
    ExpectSameRotation(o->transform().rotation(), Quaternion::Euler(c.euler), c.name);
    EXPECT_EQ(o->RemainingHits(), c.hits) << "Reset with the mark's hits";
    EXPECT_TRUE(o->gameObject()->scene()->IsLive()) << "a live clone, not a template";
  }
  // The index goes up by one with each spawned obstacle, so two spawns after Reset leave it at 2.
  EXPECT_EQ(r.model->CurrentObstacleIndex, 2);
  EXPECT_EQ(r.obstacles->childCount(), 2);

  // Both obstacles must go, not just the last one that CurrentObstacle names.
  r.model->RemoveNails();
  for (const Ref<Obstacle>& o : spawned) EXPECT_FALSE(o) << "destroyed at once";
  EXPECT_FALSE(r.model->CurrentObstacle);
  EXPECT_EQ(r.model->CurrentObstacleIndex, 2) << "only Reset clears the index";
  // The refs above already read absent without a frame passing; the holder's child list is checked
  // only after one has run.
  ts.Step();
  EXPECT_EQ(r.obstacles->childCount(), 0);
  EXPECT_EQ(r.obstacles->gameObject()->GetComponentInChildren<Obstacle>(), nullptr);
}

TEST_F(ModelTest, AddObstacleWithoutATemplateForTheTypeSpawnsNothing) {
  ModelRig r = MakeModel();
  // With a single entry in the list, NailScrew finds no template, and None has none either.
  r.model->obstacleTemplates = {MakeObstacleTemplate("NailTemplate")};
  r.model->Reset();
  for (MarkType t : {MarkType::None, MarkType::NailScrew}) {
    // A new capture for each type, so a line logged for the first cannot satisfy the check for the
    // second.
    LogCapture cap;
    r.model->CurrentMark.Type = t;
    r.model->AddObstacle();
    EXPECT_FALSE(cap.Lines().empty()) << "logged";
  }
  // A failed spawn must not advance the index, or it would count obstacles that do not exist.
  EXPECT_EQ(r.model->CurrentObstacleIndex, 0);
  EXPECT_EQ(r.obstacles->childCount(), 0);
}

TEST_F(ModelTest, HitsGoToTheCurrentObstacleAndTheToolFollowsTheNewHeight) {
  GameObject* arenaGo = GameObject::Create("Arena");
  auto* arena = arenaGo->AddComponent<Arena>();
  GameObject* toolGo = GameObject::Create("Hammer");
  auto* tool = toolGo->AddComponent<ToolHammer>();
  // The arena holds both the tool and the model, and that is how a hit on the model's obstacle
  // gets to the hammer: the test gives the model no tool directly.
  arena->CurrentTool = tool;

  ModelRig r = MakeModel();
  arena->CurrentModel = r.model;
  GameObject* nailTemplate = Assets::Templates().CreateObject("Nail");
  GameObject* pivot = Assets::Templates().CreateObject("Pivot", &nailTemplate->transform());
  auto* nail = nailTemplate->AddComponent<NailLevel>();
  nail->pivot = &pivot->transform();
  // The same nail fills both slots, so the test gets a NailLevel whichever kind of mark is
  // current.
  r.model->obstacleTemplates = {nail, nail};
  r.model->Reset();
  // Set after Reset, which computes CurrentMark anew and would overwrite it, and before
  // AddObstacle, which hands the count to the obstacle. One hit then leaves 2 of the 3.
  r.model->CurrentMark.Hits = 3;
  r.model->AddObstacle();
  // CurrentObstacle is typed as the base class, and the height Y is read through NailLevel.
  auto* live = dynamic_cast<NailLevel*>(r.model->CurrentObstacle.get());
  ASSERT_TRUE(live);
  float before = live->Y();

  EXPECT_TRUE(r.model->OnCurrentObstacleHit());
  EXPECT_EQ(live->RemainingHits(), 2);
  EXPECT_LT(live->Y(), before);
  // The hammer is moving to its new height; 0.2 s is enough for it to arrive within the tolerance.
  ts.Advance(0.2f);
  // The hammer follows at 0.7 of the nail's height.
  EXPECT_NEAR(toolGo->transform().localPosition().y, 0.7f * live->Y(), 1e-4f);

  // No obstacle left: the hit is refused, the tool still asked to follow (to height 0).
  r.model->RemoveNails();
  EXPECT_FALSE(r.model->OnCurrentObstacleHit());
  ts.Advance(0.2f);
  EXPECT_NEAR(toolGo->transform().localPosition().y, 0, 1e-4f);
}

TEST_F(ModelTest, LogNailCountsEachVerdictInItsCounter) {
  ModelRig r = MakeModel();
  struct Case {
    NailFeedback feedback;
    int perfect, good, bad;
  };
  // The expected counts are running totals. Broken and NotEnough share the bad counter, so the
  // second row expects 2, and the values 7 and -1, which are no verdict, leave the totals as they
  // were.
  const Case cases[] = {
      {NailFeedback::Broken, 0, 0, 1},         {NailFeedback::NotEnough, 0, 0, 2},
      {NailFeedback::Good, 0, 1, 2},           {NailFeedback::Perfect, 1, 1, 2},
      {static_cast<NailFeedback>(7), 1, 1, 2}, {static_cast<NailFeedback>(-1), 1, 1, 2},
      {NailFeedback::Perfect, 2, 1, 2},
  };
  for (const Case& c : cases) {
    r.model->LogNail(c.feedback);
    EXPECT_EQ(r.model->NailsProgressPerfect, c.perfect) << static_cast<int>(c.feedback);
    EXPECT_EQ(r.model->NailsProgressGood, c.good) << static_cast<int>(c.feedback);
    EXPECT_EQ(r.model->NailsProgressBad, c.bad) << static_cast<int>(c.feedback);
  }
  r.model->Reset();
  EXPECT_EQ(r.model->NailsProgressPerfect + r.model->NailsProgressGood + r.model->NailsProgressBad, 0);
}

// ---- presentation ---------------------------------------------------------------------------

TEST_F(ModelTest, PresentFinishedTriggersPresentAndSpinsThePropeller800DegreesOver5s) {
  ModelRig r = MakeModel();
  auto* anim = r.model->gameObject()->AddComponent<Animator>();
  // The checks below rely on this controller having a state named Present on layer 0 that the
  // trigger leads to.
  anim->SetController("animators/model.json");
  r.model->modelAnimator = anim;
  GameObject* prop = GameObject::Create("Propeller", r.graphics);
  // The starting tilt about x makes the order of the turns matter. Expecting startRot * turn means
  // a spin about the propeller's own z; the reverse order would give a different pose.
  Quaternion startRot = Quaternion::Euler({20, 0, 0});
  prop->transform().SetLocalRotation(startRot);
  auto* visuals = r.model->gameObject()->AddComponent<AirplaneVisuals>();
  visuals->propeller = &prop->transform();
  r.model->modelVisuals = visuals;

  r.model->PresentFinished();
  // The trigger takes effect when the animator next updates, so one frame has to run before the
  // state is read. The wait that follows is shortened by this frame to land on 2.5 s.
  ts.Step();
  EXPECT_TRUE(anim->IsInState(0, "Present"));

  // Halfway on the default easing (OutQuad) it has turned 600 degrees: an added turn about its
  // own z, not a turn to an absolute angle.
  ts.Advance(2.5f - 1.0f / 60.0f);
  // OutQuad at one half is 1 - 0.5 * 0.5 = 0.75, and 0.75 of 800 is 600.
  float half = 800 * EaseFunction(kDefaultEase)(0.5f);
  ExpectSameRotation(prop->transform().localRotation(), startRot * Quaternion::AngleAxis(half, Vector3::forward()),
                     "halfway");
  ts.Advance(2.5f);
  ExpectSameRotation(prop->transform().localRotation(), startRot * Quaternion::AngleAxis(800, Vector3::forward()),
                     "end");
  // Runs one second past the end to show that the spin does not loop. 800 degrees is two full
  // turns and 80 more, so 80 names the same pose.
  ts.Advance(1.0f);
  ExpectSameRotation(prop->transform().localRotation(), startRot * Quaternion::AngleAxis(80, Vector3::forward()),
                     "stays");

  // Without visuals only the trigger fires; the base hook does nothing.
  r.model->modelVisuals = nullptr;
  r.model->PresentFinished();
  ModelVisuals* plain = r.model->gameObject()->AddComponent<ModelVisuals>();
  r.model->modelVisuals = plain;
  r.model->PresentFinished();
  ts.Step();
  EXPECT_TRUE(anim->IsInState(0, "Present"));
}

// References to objects inside the copied tree must point at the copy's own objects, while those
// to objects outside it keep their target. Otherwise a cloned model would drive the original's
// marks and holders.
TEST_F(ModelTest, DescribedFieldsSurviveInstantiateWithReferencesRemapped) {
  ModelRig r = MakeModel();
  r.model->Group = ModelGroup::Office;
  Obstacle* tpl = MakeObstacleTemplate("NailTemplate");
  r.model->obstacleTemplates = {tpl};
  r.wing->ShowOrigin = {1, 2, 3};
  GameObject* copy = Instantiate(r.model->gameObject());
  auto* m = copy->GetComponent<Model>();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Group, ModelGroup::Office);
  // Compared with the copy's own component, so a pointer still aimed at the original would fail.
  EXPECT_EQ(m->marksManager.get(), copy->GetComponent<MarksManager>());
  EXPECT_EQ(m->obstaclesHolder.get(), copy->transform().Find("Obstacles"));
  EXPECT_EQ(m->graphicsComponentsHolder.get(), copy->transform().Find("Graphics"));
  ASSERT_EQ(m->obstacleTemplates.size(), 1u);
  EXPECT_EQ(m->obstacleTemplates[0].get(), tpl) << "templates outside the copy are kept";
  auto* wing = copy->transform().Find("Graphics/Wing")->gameObject()->GetComponent<ModelPart>();
  ASSERT_TRUE(wing);
  ExpectNear(wing->ShowOrigin, {1, 2, 3}, 0);
  // The operations are looked up by these strings, so renaming one in the registration breaks
  // whatever calls it by name.
  for (const char* op : {"Reset", "AddObstacle", "PresentFinished", "RemoveNails", "LetComponentsFall"})
    EXPECT_TRUE(Model::StaticType().FindOp(op)) << op;
  EXPECT_TRUE(AirplaneVisuals::StaticType().FindField("propeller"));
}
