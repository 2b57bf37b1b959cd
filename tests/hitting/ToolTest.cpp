// Tools on the real hammer and screwdriver controllers, on the 1/60 s clock.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <vector>

#include "core/Prefab.h"
#include "core/Scene.h"
#include "core/Transform.h"
#include "hitting/HittingRig.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

using namespace ng;
using namespace ng::hitting_test;
using ng::testing_support::TestScene;

namespace {

// Drives a tool together with its real animator controller frame by frame and checks when a press
// is taken, how fast it plays and where the tool stands. A press sets the animator's `Press` flag
// and `press_speed`. The states that follow report an impact and the end of the press, which the
// tests count through a NotificationProbe. The speed is state kept by the tool: exact nails raise
// it, while a mistake or a new show resets it. Animator states change only when the scene is
// stepped, so tests step once after a command before they look at the state. The last test runs
// the same cycle through the Arena and Model.
constexpr const char* kHammer = "animators/hammer.json";
constexpr const char* kScrewdriver = "animators/screwdriver.json";

// The base behaviour of Tool, which itself is never placed.
class PlainTool : public Tool {
  NG_COMPONENT(PlainTool, Tool)
};

struct ToolTest : ::testing::Test {
  TestScene ts;
  ToolTest() { DVR::Setup(); }  // so the tests can tune the variables before anything reads them

  // The default limit of 600 frames is 10 s on the 1/60 s clock; a state that is not reached gives
  // false instead of hanging the test.
  bool StepUntilState(Animator* a, const char* state, int maxFrames = 600) {
    return ts.StepUntil([&] { return a->IsInState(0, state); }, maxFrames);
  }
  // Brings a freshly made tool through its "Show" to rest.
  void ShowAndSettle(Tool* t) {
    // The step lets the animator leave Idle, where a freshly made tool already stands; without it
    // the wait for Idle could end before the show has played. A failed ASSERT here leaves only
    // this helper, and the calling test runs on.
    t->Show();
    ts.Step();
    ASSERT_TRUE(StepUntilState(t->toolAnimator.get(), "Idle"));
  }
};

TEST_F(ToolTest, PressInIdleIsAcceptedAtAnyTime) {
  for (const char* controller : {kHammer, kScrewdriver}) {
    SCOPED_TRACE(controller);
    // One tool class is run on both controllers, so the rule is checked as the tool's own and not
    // as a property of one animation set.
    Tool* tool = MakeTool<ToolHammer>(controller);
    Animator* a = tool->toolAnimator.get();
    // Idle plays on well past once through; every moment of it takes a press.
    for (int frame = 0; frame < 90; ++frame) {
      ASSERT_TRUE(a->IsInState(0, "Idle"));
      EXPECT_TRUE(tool->UserStartPress()) << "at normalised time " << a->GetNormalizedTime(0);
      EXPECT_TRUE(a->GetBool("Press"));
      // Left set, the flag would start the stroke at the next step, and the Idle check at the top
      // of the loop would fail.
      a->SetBool("Press", false);  // taken back before the animator sees it
      ts.Step();
    }
    Destroy(tool->gameObject());
  }
}

// Samples each state frame by frame and tries a press at every sample, undoing its effects so that
// the state plays on as if untouched. The limit is strict: a press at exactly 0.6 is refused.
TEST_F(ToolTest, PressInAnotherStateWaitsForSixTenthsOfIt) {
  struct Case {
    const char* controller;
    const char* state;
    std::function<void(Tool*)> enter;
  };
  const std::vector<Case> cases = {
      {kHammer, "Show", [](Tool* t) { t->Show(); }},
      {kHammer, "Mistake", [](Tool* t) { t->GoMistake(); }},
      {kHammer, "Strike", [](Tool* t) { t->UserStartPress(); }},
      {kScrewdriver, "Show", [](Tool* t) { t->Show(); }},
      {kScrewdriver, "Turn", [](Tool* t) { t->UserStartPress(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.controller) + " " + c.state);
    Tool* tool = MakeTool<ToolScrewDriver>(c.controller);
    Animator* a = tool->toolAnimator.get();
    c.enter(tool);
    ts.Step();
    ASSERT_TRUE(a->IsInState(0, c.state));
    // Strike and Turn are entered by a press, so the flag may already be up. The value the state
    // began with is what a refused press must leave alone and what is put back after each try.
    bool holdPress = a->GetBool("Press");
    int refused = 0, accepted = 0;
    while (a->IsInState(0, c.state) && a->GetNormalizedTime(0) < 1.0f) {
      float t = a->GetNormalizedTime(0);
      // 99 is a marker no real press would set: if it is still there after the call, the speed was
      // not written.
      a->SetFloat("press_speed", 99);
      a->SetBool("Press", holdPress);
      bool ok = tool->UserStartPress();
      EXPECT_EQ(ok, t > 0.6f) << "at normalised time " << t;
      if (ok) {
        ++accepted;
        EXPECT_TRUE(a->GetBool("Press"));
        EXPECT_NE(a->GetFloat("press_speed"), 99.0f);
      } else {
        ++refused;
        // A refused press changes nothing.
        EXPECT_EQ(a->GetBool("Press"), holdPress);
        EXPECT_EQ(a->GetFloat("press_speed"), 99.0f);
      }
      // Puts back a normal speed before time moves on. At 99 a Strike would advance 99/60 = 1.65
      // of its length in one frame and be over; at 4.2 it advances 0.07, so the samples include
      // 0.56, refused, and 0.63, accepted.
      a->SetBool("Press", holdPress);
      a->SetFloat("press_speed", 4.2f);
      ts.Step();
    }
    // Both sides of the limit must have been seen; otherwise a loop that ended early, or never
    // ran, would pass.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
    Destroy(tool->gameObject());
  }
}

// The press as the Arena runs it: press, hold to one impact, release, back at rest.
struct PressRun {
  // Borrowed from the running test, whose clock moves the scene, so a PressRun must not outlive
  // it.
  ToolTest& t;
  Tool* tool;
  NotificationProbe* probe;
  // The speed the press was given.
  float Press() {
    Animator* a = tool->toolAnimator.get();
    EXPECT_TRUE(tool->UserStartPress());
    float speed = a->GetFloat("press_speed");
    // The probe's counts run on over several presses, so each wait is for one more than before:
    // the second press waits for the second impact.
    int downs = probe->downs, ups = probe->ups;
    EXPECT_TRUE(t.ts.StepUntil([&] { return probe->downs > downs; }, 600));
    tool->UserEndPress();
    EXPECT_TRUE(t.ts.StepUntil([&] { return probe->ups > ups; }, 600));
    // Ending in Idle lets the next press be taken at once; in any other state it could be refused
    // for coming too early.
    EXPECT_TRUE(t.StepUntilState(a, "Idle"));
    return speed;
  }
};

// Each exact nail adds 0.2 to the speed of the next press: 4.2, 4.4, 4.6. The third nail would
// give 4.8, which the cap holds at 4.6.
TEST_F(ToolTest, ExactNailsSpeedThePressUpToTheCap) {
  for (const char* controller : {kHammer, kScrewdriver}) {
    SCOPED_TRACE(controller);
    Tool* tool = MakeTool<ToolHammer>(controller);
    PressRun run{*this, tool, tool->gameObject()->AddComponent<NotificationProbe>()};
    ShowAndSettle(tool);
    std::vector<float> speeds;
    for (int nail = 0; nail < 4; ++nail) {
      speeds.push_back(run.Press());
      tool->NotePerfectNail();  // what the Arena does at tool-up for an exactly driven nail
    }
    ASSERT_EQ(speeds.size(), 4u);
    EXPECT_FLOAT_EQ(speeds[0], 4.2f);
    EXPECT_FLOAT_EQ(speeds[1], 4.4f);
    EXPECT_FLOAT_EQ(speeds[2], 4.6f);
    EXPECT_FLOAT_EQ(speeds[3], 4.6f);
    Destroy(tool->gameObject());
  }
}

TEST_F(ToolTest, PressSpeedDrivesTheStrike) {
  Tool* tool = MakeTool<ToolHammer>(kHammer);
  Animator* a = tool->toolAnimator.get();
  ShowAndSettle(tool);
  // Raises the speed to 4.4, so that a strike playing at the fixed starting speed would be caught.
  tool->NotePerfectNail();
  ASSERT_TRUE(tool->UserStartPress());
  ts.Step();  // Idle -> Strike, entered at 0
  ASSERT_TRUE(a->IsInState(0, "Strike"));
  ts.Step(3);
  // The entry frame does not count, so three frames at 4.4 give 0.22 of the stroke; the starting
  // speed of 4.2 would give 0.21, far outside the tolerance.
  EXPECT_NEAR(a->GetNormalizedTime(0), 3 * 4.4f / 60.0f, 1e-4f);
}

TEST_F(ToolTest, BrokenNailResetsTheSpeedFromTheCap) {
  Tool* tool = MakeTool<ToolHammer>(kHammer);
  Animator* a = tool->toolAnimator.get();
  PressRun run{*this, tool, tool->gameObject()->AddComponent<NotificationProbe>()};
  ShowAndSettle(tool);
  for (int i = 0; i < 3; ++i) tool->NotePerfectNail();
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 4.6f);

  ASSERT_TRUE(tool->UserStartPress());
  // The press is still held when the nail breaks, so it is GoMistake and not a release that must
  // drop the flag.
  ASSERT_TRUE(ts.StepUntil([&] { return run.probe->downs == 1; }, 600));
  tool->GoMistake();
  EXPECT_FALSE(a->GetBool("Press"));
  // The flag and the speed change within the call; the animator's state follows only at the next
  // step.
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 4.2f);
  ts.Step();
  EXPECT_TRUE(a->IsInState(0, "Mistake"));
  // The reaction ends through "Up", which reports the press over.
  ASSERT_TRUE(ts.StepUntil([&] { return run.probe->ups == 1; }, 600));
  ASSERT_TRUE(StepUntilState(a, "Idle"));
  // The reaction reports the end of the press but no second impact, which would count as another
  // hit.
  EXPECT_EQ(run.probe->downs, 1);
  EXPECT_FLOAT_EQ(run.Press(), 4.2f);
}

// The tuned value is the cap, and a reset starts 0.4 below it. Show and GoMistake both reset.
TEST_F(ToolTest, RemoteHammerSpeedMovesTheCapAtOnceAndTheStartAtTheNextReset) {
  Tool* tool = MakeTool<ToolHammer>(kHammer);
  tool->Show();
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 4.2f);

  DynamicVariable<double>::Update("F_HAMMER_SPEED", 4.3);
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 4.2f);  // nothing moves until the tool is told
  // 4.2 + 0.2 = 4.4 is cut to the new cap of 4.3.
  tool->NotePerfectNail();
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 4.3f);  // the new cap applies at once
  tool->Show();
  // The reset starts from the new value: 4.3 - 0.4 = 3.9.
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 3.9f);

  DynamicVariable<double>::Update("F_HAMMER_SPEED", 6.0);
  tool->NotePerfectNail();
  // A higher cap does not lift the speed by itself: this is still one step of 0.2 up from 3.9.
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 4.1f);
  tool->GoMistake();
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 5.6f);
  for (int i = 0; i < 10; ++i) tool->NotePerfectNail();
  // Ten steps from 5.6 would reach 7.6; the cap holds them at 6.0.
  EXPECT_FLOAT_EQ(tool->CurrentSpeed(), 6.0f);
}

TEST_F(ToolTest, TinyTunedSpeedStillStrikes) {
  // At 0.4 or less the plain rule would give a speed of 0 or below and the press would hang.
  // The tunable's range refuses such values; the tool holds up without it (set directly).
  for (double tuned : {0.9, 0.4, 0.0, -3.0}) {
    SCOPED_TRACE(tuned);
    DVR::HAMMER_SPEED().value = tuned;
    Tool* tool = MakeTool<ToolHammer>(kHammer);
    auto* probe = tool->gameObject()->AddComponent<NotificationProbe>();
    ShowAndSettle(tool);
    EXPECT_FLOAT_EQ(tool->CurrentSpeed(), Tool::kMinPressSpeed);
    tool->NotePerfectNail();
    EXPECT_FLOAT_EQ(tool->CurrentSpeed(), std::min(0.7f, std::max(static_cast<float>(tuned), Tool::kMinPressSpeed)));
    tool->GoMistake();
    ts.Step();
    ASSERT_TRUE(StepUntilState(tool->toolAnimator.get(), "Idle"));
    ASSERT_TRUE(tool->UserStartPress());
    EXPECT_GE(tool->toolAnimator->GetFloat("press_speed"), Tool::kMinPressSpeed);
    // One stroke at 0.5 a second reaches its impact in 1.2 s.
    EXPECT_TRUE(ts.StepUntil([&] { return probe->downs > 0; }, 80));
    Destroy(tool->gameObject());
  }
}

TEST_F(ToolTest, ShowAndGoAwayPlayTheirStates) {
  Tool* tool = MakeTool<ToolHammer>(kHammer);
  Animator* a = tool->toolAnimator.get();
  tool->Show();
  ts.Step();
  EXPECT_TRUE(a->IsInState(0, "Show"));
  // Called one frame into the show: going away does not wait for that state to finish.
  tool->GoAway();
  ts.Step();
  EXPECT_TRUE(a->IsInState(0, "Away"));
}

// Runs each move to one frame before its end and then one frame further, which pins both the
// target height and the exact duration.
TEST_F(ToolTest, HeightFollowsTheCurrentObstacle) {
  struct Case {
    const char* name;
    std::function<Tool*()> make;
    bool onInit;
    float factor;    // of the obstacle's Y; < 0: the tool does not move
    float duration;  // seconds
  };
  const std::vector<Case> cases = {
      {"hammer after a hit", [] { return MakeTool<ToolHammer>(kHammer); }, false, 0.7f, 0.2f},
      {"hammer shown", [] { return MakeTool<ToolHammer>(kHammer); }, true, 0.7f, 0.2f},
      {"screwdriver shown", [] { return MakeTool<ToolScrewDriver>(kScrewdriver); }, true, 1.0f, 0.5f},
      {"screwdriver after a hit", [] { return MakeTool<ToolScrewDriver>(kScrewdriver); }, false, -1, 1.0f},
      {"base tool", [] { return MakeTool<PlainTool>(kHammer); }, false, 0.5f, 0.2f},
  };
  ArenaRig rig;
  NailLevel* nail = MakeObstacle<NailLevel>();
  nail->Reset(5);
  rig.model->CurrentObstacle = nail;
  const float y = nail->Y();
  // A nail standing well above the surface keeps the targets at 0.5, 0.7 and 1.0 of its height
  // clearly apart.
  ASSERT_GT(y, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tool* tool = c.make();
    rig.arena->CurrentTool = tool;
    // Starts off to the side as well, so the return of x to 0 is checked along with the height.
    const Vector3 start{0.2f, 3, 0};
    tool->transform().SetLocalPosition(start);
    tool->UpdateHeightAnimated(c.onInit);
    // 0.2 s is 12 frames: 11 must fall short and the 12th must arrive. Rounding keeps a float
    // product just under a whole number from losing a frame.
    const int frames = static_cast<int>(std::lround(c.duration * 60));
    ts.Step(frames - 1);
    Vector3 before = tool->transform().localPosition();
    ts.Step();
    Vector3 end = tool->transform().localPosition();
    if (c.factor < 0) {
      // A tool that is not meant to move is watched for a full second and must stay at its start,
      // sideways offset included.
      EXPECT_EQ(before, start);
      EXPECT_EQ(end, start);
    } else {
      EXPECT_GT(std::fabs(before.y - c.factor * y), 1e-3f) << "arrived early";
      EXPECT_NEAR(end.x, 0, 1e-5f);
      EXPECT_NEAR(end.y, c.factor * y, 1e-5f);
      EXPECT_NEAR(end.z, 0, 1e-5f);
    }
    // Cleared first, so that the arena does not hold on to a destroyed tool.
    rig.arena->CurrentTool = nullptr;
    Destroy(tool->gameObject());
  }
}

TEST_F(ToolTest, UpdateHeightNowMovesOnlyTheHeight) {
  Tool* tool = MakeTool<ToolScrewDriver>(kScrewdriver);
  tool->transform().SetLocalPosition({0.5f, 1, -2});
  // The argument is the height itself, not a share of an obstacle's, and it takes effect without a
  // step. Unlike the animated move, it leaves x and z alone.
  tool->UpdateHeightNow(0.25f);
  EXPECT_EQ(tool->transform().localPosition(), (Vector3{0.5f, 0.25f, -2}));
}

TEST_F(ToolTest, ClonesKeepTheirAuthoredFields) {
  Scene templates{false};
  GameObject* root = templates.CreateObject("Screwdriver");
  GameObject* pivot = templates.CreateObject("Pivot");
  pivot->transform().SetParent(&root->transform(), false);
  auto* a = root->AddComponent<Animator>();
  a->SetController(kScrewdriver);
  auto* t = root->AddComponent<ToolScrewDriver>();
  t->ToolType = MarkType::NailScrew;
  t->toolAnimator = a;
  t->toolPivot = &pivot->transform();

  ToolScrewDriver* clone = Instantiate(t);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->ToolType, MarkType::NailScrew);
  // References inside the copied tree must point to the clone's own parts; one still aimed at the
  // template would animate the wrong object.
  EXPECT_EQ(clone->toolAnimator.get(), clone->GetComponent<Animator>());
  ASSERT_TRUE(clone->toolPivot);
  EXPECT_EQ(clone->toolPivot->gameObject()->name(), "Pivot");
  EXPECT_EQ(clone->toolPivot->parent(), &clone->transform());
  EXPECT_EQ(Tool::StaticType().FindField("Type") != nullptr, true);
  EXPECT_TRUE(Tool::StaticType().IsAbstract());
}

// The whole road through the real Arena and Model: every impact drives the nail, the tool
// follows it, tool-up judges it and speeds the tool up when the nail is exactly in.
TEST_F(ToolTest, ThroughTheArenaExactNailsSpeedUpTheHammer) {
  ArenaRig rig;
  Scene templates{false};
  GameObject* nailTemplateRoot = nullptr;
  {
    // The nail template lives outside the live scene and is cloned for every mark.
    Scene::SetActive(&templates);
    NailLevel* tmpl = MakeObstacle<NailLevel>();
    // Switched back at once, so that what is made from here on belongs to the scene the test clock
    // steps.
    Scene::SetActive(&ts.scene());
    nailTemplateRoot = tmpl->gameObject();
    rig.model->obstacleTemplates = {tmpl};
  }
  ASSERT_NE(nailTemplateRoot, nullptr);
  rig.model->obstaclesHolder = &GameObject::Create("Obstacles")->transform();
  rig.model->CurrentMark = MarkDetails{MarkType::NailLevel, {0, 0, 0}, Quaternion::identity(), 3};
  // Needs the templates, the holder and the current mark set above; the mark's 3 is the number of
  // hits the new nail takes.
  rig.model->AddObstacle();
  ASSERT_TRUE(rig.model->CurrentObstacle);

  Tool* hammer = MakeTool<ToolHammer>(kHammer);
  rig.arena->CurrentTool = hammer;
  ShowAndSettle(hammer);
  rig.arena->haltedInteraction = false;

  std::vector<float> speeds;
  for (int nail = 0; nail < 4; ++nail) {
    Obstacle* o = rig.model->CurrentObstacle.get();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->RemainingHits(), 3);
    rig.arena->OnUserFingerDown();
    ASSERT_TRUE(rig.arena->fingerIsDown);
    speeds.push_back(hammer->toolAnimator->GetFloat("press_speed"));
    // The finger stays down through all three impacts and is lifted only once the nail is in,
    // which makes it an exact nail.
    ASSERT_TRUE(ts.StepUntil([&] { return o->RemainingHits() == 0; }, 600));
    rig.arena->OnUserFingerUp();
    // The hammer rides down with the nail: 0.7 of its height, which is 0 once it is in.
    ts.Advance(0.2f);
    // The 0.2 s just passed is the whole length of the hammer's move after a hit, so it must have
    // arrived.
    EXPECT_NEAR(hammer->transform().localPosition().y, 0.0f, 1e-4f);
    ASSERT_TRUE(ts.StepUntil([&] { return rig.model->CurrentObstacle.get() != o; }, 600));
    EXPECT_EQ(o->RemainingHits(), 0);
    // The next press needs both the arena taking input again and the hammer back at rest.
    ASSERT_TRUE(ts.StepUntil([&] { return !rig.arena->haltedInteraction; }, 600));
    ASSERT_TRUE(StepUntilState(hammer->toolAnimator.get(), "Idle"));
  }
  EXPECT_EQ(rig.model->NailsProgressPerfect, 4);
  ASSERT_EQ(speeds.size(), 4u);
  // The same steps as with nails noted by hand, though here the test never calls NotePerfectNail:
  // the speed rises only if the Arena does its part.
  EXPECT_FLOAT_EQ(speeds[0], 4.2f);
  EXPECT_FLOAT_EQ(speeds[1], 4.4f);
  EXPECT_FLOAT_EQ(speeds[2], 4.6f);
  EXPECT_FLOAT_EQ(speeds[3], 4.6f);
}

}  // namespace
