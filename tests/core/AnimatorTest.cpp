// The Animator on the deterministic 1/60 s clock: state machines, clip events and curves,
// controller loading and errors, and the steady-state allocation budget.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include <functional>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {

// Runs animators on small object trees with a fixed frame time and compares state names,
// normalized times, transforms and event logs with values worked out by hand. A test builds a
// tree, gives its animator a controller from a file or from inline JSON, sets parameters, steps
// the scene, then reads the results. Parameter changes show up on a later step, while Play changes
// the state at once. The log strings carry the frame number, so adding or removing a step shifts
// the expectations after it. The controller's curve paths must match the names of the child
// objects.
constexpr const char* kDemo = "animators/demo.json";

// Records every event it hears as "Op@frame"; `react` lets a test act inside a callback.
class AnimEventLog : public Component {
  NG_COMPONENT(AnimEventLog, Component)
 public:
  std::vector<std::string> calls;
  std::function<void(const std::string&)> react;

  // Clip events find their receiver by these registered names, so an operation named in a
  // controller needs an entry here to be logged. A, B and C serve the inline controllers.
  static void Describe(TypeBuilder<AnimEventLog>& t) {
    t.Op("OnTurnStart", &AnimEventLog::OnTurnStart)
        .Op("OnHalfTurn", &AnimEventLog::OnHalfTurn)
        .Op("OnLanded", &AnimEventLog::OnLanded)
        .Op("ToolIsDown", &AnimEventLog::ToolIsDown)
        .Op("ToolIsUp", &AnimEventLog::ToolIsUp)
        .Op("ToolIsIdle", &AnimEventLog::ToolIsIdle)
        .Op("A", &AnimEventLog::A)
        .Op("B", &AnimEventLog::B)
        .Op("C", &AnimEventLog::C);
  }
  void OnTurnStart() { Note("OnTurnStart"); }
  void OnHalfTurn() { Note("OnHalfTurn"); }
  void OnLanded() { Note("OnLanded"); }
  void ToolIsDown() { Note("ToolIsDown"); }
  void ToolIsUp() { Note("ToolIsUp"); }
  void ToolIsIdle() { Note("ToolIsIdle"); }
  void A() { Note("A"); }
  void B() { Note("B"); }
  void C() { Note("C"); }

  // The search is pinned to position 0, so it is a prefix test, and the "@" ends the name:
  // "ToolIsUp" cannot match a longer operation that begins the same way. Each comparison adds 0 or
  // 1.
  int CountOf(const std::string& op) const {
    int n = 0;
    for (auto& c : calls) n += c.rfind(op + "@", 0) == 0;
    return n;
  }

 private:
  // The entry goes in before react runs, so a callback sees its own event already logged. Nothing
  // of this object is used after react returns, which matters because a callback may destroy the
  // owner.
  void Note(const std::string& op) {
    calls.push_back(op + "@" + std::to_string(Time::frameCount()));
    if (react) react(op);
  }
};

// A second receiver with one of the same operations, and a counter that never allocates.
class AnimOtherReceiver : public Component {
  NG_COMPONENT(AnimOtherReceiver, Component)
 public:
  int halfTurns = 0;
  static void Describe(TypeBuilder<AnimOtherReceiver>& t) { t.Op("OnHalfTurn", &AnimOtherReceiver::OnHalfTurn); }
  void OnHalfTurn() { ++halfTurns; }
};

class AnimCounter : public Component {
  NG_COMPONENT(AnimCounter, Component)
 public:
  int events = 0;
  // Three event names lead to the same method, so the total covers all of them. Hit is a plain
  // increment, which keeps the receiver out of the allocation count.
  static void Describe(TypeBuilder<AnimCounter>& t) {
    t.Op("OnTurnStart", &AnimCounter::Hit).Op("OnHalfTurn", &AnimCounter::Hit).Op("OnLanded", &AnimCounter::Hit);
  }
  void Hit() { ++events; }
};

// Root "Beacon" > "Pivot" > "Light", as the demo controller expects.
struct Rig {
  // These are plain pointers into the scene's objects and own nothing. After a test destroys the
  // log or the root, the matching pointers here must not be followed.
  GameObject* root = nullptr;
  Transform* pivot = nullptr;
  GameObject* light = nullptr;
  AnimEventLog* log = nullptr;
  Animator* anim = nullptr;
};

// Leaves the animator without a controller, so that a test can hand it a parsed one or remove the
// log first. The root name is a parameter because warnings quote it, and the tests search for it.
Rig MakeBareRig(const char* rootName = "Beacon") {
  Rig r;
  r.root = GameObject::Create(rootName);
  GameObject* pivot = GameObject::Create("Pivot", &r.root->transform());
  r.pivot = &pivot->transform();
  r.light = GameObject::Create("Light", r.pivot);
  r.log = r.root->AddComponent<AnimEventLog>();
  r.anim = r.root->AddComponent<Animator>();
  return r;
}

// The controller is set after the children exist, because curve paths such as "Pivot/Light" are
// looked up at that point. Children added later need a Rebind.
Rig MakeRig(const std::string& controllerPath, const char* rootName = "Beacon") {
  Rig r = MakeBareRig(rootName);
  r.anim->SetController(controllerPath);
  return r;
}

// "inline.json" is just the label that error messages start with; no file is read. The text must
// be well-formed JSON, since a syntax error throws from the parser instead of filling in error.
std::shared_ptr<const AnimatorController> Parse(const std::string& text, std::string& error) {
  return AnimatorController::FromJson(Json::parse(text), "inline.json", error);
}

// A failed parse is recorded without stopping the test, so the caller gets a null controller and
// goes on to fail its later checks too.
std::shared_ptr<const AnimatorController> MustParse(const std::string& text) {
  std::string error;
  auto c = Parse(text, error);
  EXPECT_TRUE(c) << error;
  return c;
}

// One non-looping one-second state "E" with events A, B, C at 0.1, 0.25 and 0.5, and a
// looping "L" with A and B both at 0.5, in that order.
const char* kEventsController = R"({
  "clips": {
    "E": {"length": 1, "events": [{"time": 0.5, "op": "C"}, {"time": 0.1, "op": "A"}, {"time": 0.25, "op": "B"}]},
    "L": {"length": 1, "loop": true, "events": [{"time": 0.5, "op": "A"}, {"time": 0.5, "op": "B"}]}
  },
  "layers": [{"default": "L", "states": {"E": {"clip": "E"}, "L": {"clip": "L"}}}]
})";

// The tolerance is 0.05 degrees. The demo's spin covers 360 degrees in 60 frames, 6 degrees a
// frame, so a pose that is one frame early or late still fails.
bool SameRotation(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b) < 0.05f; }

// The test framework builds a new fixture for each test, so each starts with its own scene.
struct AnimatorTest : ::testing::Test {
  TestScene ts;
};

}  // namespace

// ---- loading --------------------------------------------------------------------------------

TEST_F(AnimatorTest, DemoControllerIsCachedAndEveryLayerStartsInItsDefaultState) {
  auto a = AnimatorController::Load(kDemo);
  ASSERT_TRUE(a);
  // Compares the pointers, not the contents: a second load of the same path has to return the same
  // shared controller.
  EXPECT_EQ(a, AnimatorController::Load(kDemo));
  Rig r = MakeRig(kDemo);
  EXPECT_EQ(r.anim->controllerAsset(), a.get());
  ASSERT_EQ(r.anim->layerCount(), 2);
  EXPECT_EQ(r.anim->GetCurrentStateName(0), "Spin");
  EXPECT_TRUE(r.anim->IsInState(1, "Pulse"));
  EXPECT_FALSE(r.anim->IsInState(0, "Bob"));
  // No step has run yet, so this shows that setting the controller enters the default states at
  // once, at time 0.
  EXPECT_EQ(r.anim->GetNormalizedTime(0), 0.0f);
  EXPECT_FLOAT_EQ(r.anim->GetLayerWeight(1), 0.5f);
  EXPECT_FLOAT_EQ(r.anim->GetFloat("spin_speed"), 1.0f);
  EXPECT_EQ(r.anim->GetInteger("mode"), 0);
}

TEST_F(AnimatorTest, ToolControllersLoad) {
  for (const char* path : {"animators/demo.json", "animators/hammer.json", "animators/screwdriver.json"}) {
    // A new capture for each path keeps one controller's messages from being blamed on the next.
    LogCapture cap;
    EXPECT_TRUE(AnimatorController::Load(path)) << path;
    EXPECT_TRUE(cap.Lines().empty()) << path << ": " << (cap.Lines().empty() ? "" : cap.Lines()[0].text);
  }
}

TEST_F(AnimatorTest, DescribedFieldsLoadFromAPrefabAndSurviveInstantiate) {
  // The prefab names its components by type, so the animator types have to be registered before it
  // is loaded.
  RegisterAnimatorTypes();
  LoadResult prefab = Assets::LoadPrefab(std::string(NG_TEST_DATA_DIR) + "/animators/beacon_prefab.json");
  ASSERT_TRUE(prefab) << prefab.error;
  GameObject* copy = Instantiate(prefab.root);
  ASSERT_TRUE(copy);
  auto* anim = copy->GetComponent<Animator>();
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->controller(), kDemo);
  EXPECT_FLOAT_EQ(anim->speed(), 2.0f);
  EXPECT_TRUE(anim->IsInState(0, "Spin"));
  ts.Step(15);  // a quarter second at double speed: half a turn
  EXPECT_NEAR(anim->GetNormalizedTime(0), 0.5f, 1e-4f);
  EXPECT_TRUE(SameRotation(copy->transform().Find("Pivot")->localRotation(), Quaternion::Euler(0, 180, 0)));
}

// ---- state machine --------------------------------------------------------------------------

TEST_F(AnimatorTest, BoolTransitionIsInstantButTheWayBackFinishesTheLoop) {
  Rig r = MakeRig(kDemo);
  ts.Step(3);
  r.anim->SetBool("Bobbing", true);
  EXPECT_TRUE(r.anim->GetBool("Bobbing"));
  ts.Step();
  ASSERT_TRUE(r.anim->IsInState(0, "Bob"));
  EXPECT_EQ(r.anim->GetNormalizedTime(0), 0.0f);  // entered this frame
  ts.Step(30);                                    // a quarter of the 2 s bob
  r.anim->SetBool("Bobbing", false);
  // 30 + 89 = 119 of the loop's 120 frames. The bool has been false for 89 of them, so staying in
  // Bob shows that the way back waits for the exit time.
  ts.Step(89);
  EXPECT_TRUE(r.anim->IsInState(0, "Bob"));
  ts.Step();  // the 120th frame in Bob completes its loop
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
}

TEST_F(AnimatorTest, TriggersAreConsumedByTheTransitionThatUsesThemAndWaitOtherwise) {
  Rig r = MakeRig(kDemo);
  r.anim->SetTrigger("Jump");
  ts.Step();
  ASSERT_TRUE(r.anim->IsInState(0, "Jump"));
  // GetBool on a trigger tells whether it is still waiting. It reads false here because the
  // transition into Jump used it up.
  EXPECT_FALSE(r.anim->GetBool("Jump"));
  ts.Step(30);  // the 0.5 s jump ends and goes back to spinning
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
  ts.Step(60);
  EXPECT_TRUE(r.anim->IsInState(0, "Spin")) << "a consumed trigger fires once";

  // "Stop" is only read from Bob: set while spinning, it waits.
  r.anim->SetTrigger("Stop");
  ts.Step(10);
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
  EXPECT_TRUE(r.anim->GetBool("Stop"));
  r.anim->SetBool("Bobbing", true);
  // One step takes one transition here: Bobbing leads into Bob on this frame, and the waiting Stop
  // is used on the next.
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(0, "Bob"));
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(0, "Rest"));
  EXPECT_FALSE(r.anim->GetBool("Stop"));

  // A reset trigger is gone for good.
  ts.Step(2);  // Rest -> Spin -> Bob again
  ASSERT_TRUE(r.anim->IsInState(0, "Bob"));
  r.anim->SetTrigger("Stop");
  // Set and reset happen with no step between them, so no transition gets to see the trigger.
  r.anim->ResetTrigger("Stop");
  ts.Step(5);
  EXPECT_TRUE(r.anim->IsInState(0, "Bob"));
}

TEST_F(AnimatorTest, AnyStateTransitionsRestartTheirTargetUnlessSelfIsRefused) {
  Rig r = MakeRig(kDemo);
  r.anim->SetTrigger("Jump");
  ts.Step(11);
  ASSERT_TRUE(r.anim->IsInState(0, "Jump"));
  // The first of the 11 steps enters Jump at time 0, which leaves 10 frames of a jump that lasts
  // 30.
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 10.0f / 30.0f, 1e-4f);
  r.anim->SetTrigger("Jump");
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(0, "Jump"));
  EXPECT_EQ(r.anim->GetNormalizedTime(0), 0.0f) << "re-entry restarts the state";

  // mode == 2 holds every frame, but Rest does not restart itself ("self": false).
  r.anim->SetInteger("mode", 2);
  ts.Step();
  ASSERT_TRUE(r.anim->IsInState(0, "Rest"));
  ts.Step(30);
  // If the held condition restarted Rest on each frame, this would stay at 0. Half of Rest's one
  // second after 30 frames shows that it was entered once.
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 0.5f, 1e-4f);
  r.anim->SetInteger("mode", 0);
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
}

TEST_F(AnimatorTest, FloatConditionsDriveASecondLayerIndependently) {
  Rig r = MakeRig(kDemo);
  r.anim->SetFloat("spin_speed", 0.05f);
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(1, "Still"));
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
  // As a float, 0.1 lies slightly above the decimal 0.1. Staying in Still therefore also needs the
  // threshold to be compared in float precision; against a double, this value would count as
  // greater.
  r.anim->SetFloat("spin_speed", 0.1f);  // neither greater nor less than 0.1
  ts.Step(3);
  EXPECT_TRUE(r.anim->IsInState(1, "Still"));
  r.anim->SetFloat("spin_speed", 0.2f);
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(1, "Pulse"));
}

// A state that has waited many frames (the animator then skips its transition checks until a
// parameter or the state changes) still takes its transition on the very step after the change
// that makes it due, whatever kind of parameter it waits on, and not before.
TEST_F(AnimatorTest, ALongWaitingStateTakesItsTransitionTheStepAfterItsParameterChanges) {
  auto ctrl = MustParse(R"({
    "parameters": {"b": "bool", "f": "float", "i": "int", "t": "trigger"},
    "layers": [{"default": "Wait", "states": {
      "Wait": {"transitions": [
        {"to": "B", "conditions": [{"param": "b", "is": true}]},
        {"to": "F", "conditions": [{"param": "f", "greater": 0.5}]},
        {"to": "I", "conditions": [{"param": "i", "equals": 3}]},
        {"to": "T", "conditions": [{"param": "t"}]}]},
      "B": {}, "F": {}, "I": {}, "T": {}, "Other": {"transitions": [{"to": "B", "conditions": [{"param": "b", "is": true}]}]}}}]
  })");
  struct Case {
    const char* what;
    std::function<void(Animator&)> miss, hit;
    const char* waits;  // the state after the miss
    const char* to;
  } cases[] = {
      {"a bool", [](Animator& a) { a.SetBool("b", false); }, [](Animator& a) { a.SetBool("b", true); }, "Wait", "B"},
      {"a float", [](Animator& a) { a.SetFloat("f", 0.5f); }, [](Animator& a) { a.SetFloat("f", 0.75f); }, "Wait", "F"},
      {"an int", [](Animator& a) { a.SetInteger("i", 2); }, [](Animator& a) { a.SetInteger("i", 3); }, "Wait", "I"},
      {"a trigger", [](Animator& a) { a.ResetTrigger("t"); }, [](Animator& a) { a.SetTrigger("t"); }, "Wait", "T"},
      {"a state played", [](Animator& a) { a.Play("Other"); }, [](Animator& a) { a.SetBool("b", true); }, "Other", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r = MakeBareRig();
    r.anim->SetController(ctrl);
    ts.Step(30);
    EXPECT_EQ(r.anim->GetCurrentStateName(0), "Wait");
    c.miss(*r.anim);  // a change that makes nothing due
    ts.Step(30);
    EXPECT_EQ(r.anim->GetCurrentStateName(0), c.waits);
    c.hit(*r.anim);
    ts.Step();
    EXPECT_EQ(r.anim->GetCurrentStateName(0), c.to);
    Destroy(r.root);
    ts.Step();
  }
}

TEST_F(AnimatorTest, ExitTimeOfANonLoopingStateIsTakenOnTheFrameItIsReached) {
  Rig r = MakeRig(kDemo);
  // Lets Spin's opening event fire on frame 1 and then clears it from the log, so that the final
  // comparison holds the landing frame alone.
  ts.Step();
  r.log->calls.clear();
  r.anim->SetTrigger("Jump");
  ts.Step();  // frame 2: Jump entered
  ts.Step(29);
  EXPECT_TRUE(r.anim->IsInState(0, "Jump"));
  EXPECT_EQ(r.log->CountOf("OnLanded"), 0);
  ts.Step();  // frame 32: the jump's end; its event fires, then Spin starts with its own
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
  EXPECT_EQ(r.log->calls, (std::vector<std::string>{"OnLanded@32", "OnTurnStart@32"}));
}

// ---- time and events ------------------------------------------------------------------------

TEST_F(AnimatorTest, EventsFireOncePerLoopOnTheExactFrame) {
  Rig r = MakeRig(kDemo);
  ts.Step(180);
  EXPECT_EQ(r.log->calls, (std::vector<std::string>{"OnTurnStart@1", "OnHalfTurn@30", "OnTurnStart@60", "OnHalfTurn@90",
                                                    "OnTurnStart@120", "OnHalfTurn@150", "OnTurnStart@180"}));

  // The hammer's impact at 0.6 at 1.8 strokes a second is due 20 frames in; summed float frame
  // times fall a hair short of it there, which must not make it a frame late.
  Rig h = MakeRig("animators/hammer.json", "Hammer");
  h.anim->SetFloat("press_speed", 1.8f);
  h.anim->SetBool("Press", true);
  ts.Step();
  ASSERT_TRUE(h.anim->IsInState(0, "Strike"));
  const int start = Time::frameCount();
  ts.Step(20);
  EXPECT_EQ(h.log->calls.back(), "ToolIsDown@" + std::to_string(start + 20));
}

TEST_F(AnimatorTest, ABigStepFiresEveryPassInOrderAndANonLoopingClipOnlyOnce) {
  TestScene big(3.25f);
  Rig r = MakeRig(kDemo);
  // The step covers 0 to 3.25 turns and so passes 0, 0.5, 1, 1.5, 2, 2.5 and 3: seven events in
  // time order, all stamped with the same frame.
  big.Step();
  EXPECT_EQ(r.log->calls, (std::vector<std::string>{"OnTurnStart@1", "OnHalfTurn@1", "OnTurnStart@1", "OnHalfTurn@1",
                                                    "OnTurnStart@1", "OnHalfTurn@1", "OnTurnStart@1"}));
  // The time of a looping state counts whole loops as well and does not wrap back to 0.25.
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 3.25f, 1e-5f);

  r.log->calls.clear();
  r.anim->SetTrigger("Jump");
  big.Step();  // 3.25 -> 6.5 passes four more half turns (the end point counts), then Jump starts
  // The four half turns are those at 3.5, 4.5, 5.5 and 6.5. The old state's events are delivered
  // before the trigger's transition replaces it.
  EXPECT_EQ(r.log->CountOf("OnHalfTurn"), 4);
  big.Step();  // 6.5 times through the jump: it lands once
  EXPECT_EQ(r.log->CountOf("OnLanded"), 1);
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
}

TEST_F(AnimatorTest, EventsSharingATimeKeepTheirOrderAndLoopBoundariesFireBoth) {
  Rig r = MakeBareRig();
  r.anim->SetController(MustParse(kEventsController));
  // 90 frames take the one-second loop to 1.5, past 0.5 and 1.5, which are frames 30 and 90. A
  // comes before B both times because that is their order in the clip.
  ts.Step(90);
  EXPECT_EQ(r.log->calls, (std::vector<std::string>{"A@30", "B@30", "A@90", "B@90"}));
}

// A speed parameter as large as a float goes (a tuning value sent by a server, say) takes the
// looping clip's time past 2^53 in one step, where adding 1 to a double changes nothing: the
// event walk still ends, firing at most its bounded number of loops.
TEST_F(AnimatorTest, TheEventWalkEndsForAnySpeed) {
  Rig r = MakeBareRig();
  r.anim->SetController(MustParse(R"({
    "parameters": {"rate": {"type": "float", "default": 1}},
    "clips": {"L": {"length": 1, "loop": true, "events": [{"time": 0.5, "op": "A"}]}},
    "layers": [{"default": "L", "states": {"L": {"clip": "L", "speed": 1000, "speed_param": "rate"}}}]
  })"));
  // The first rate gives 3e10 × 1000 / 60 = 5e11 loops a step, where counting by one still works
  // but would take far too long. The second goes beyond what counting by one can do at all. The
  // animator is not reset in between, so the second rate starts from the time the first one left.
  for (float rate : {3e10f, std::numeric_limits<float>::max()}) {
    r.anim->SetFloat("rate", rate);
    r.log->calls.clear();
    ts.Step(3);
    // The lower bound matters too: a walk that ended by dropping all events would satisfy the
    // upper one.
    EXPECT_GT(r.log->calls.size(), 0u) << rate;
    // The clip has one event a loop and three steps are run, so the limit allows 1001 events a
    // step on average.
    EXPECT_LE(r.log->calls.size(), 3u * 1001u) << rate;
  }
}

TEST_F(AnimatorTest, NormalizedTimeContinuesFromWhereItWasAfterASpeedChange) {
  Rig r = MakeRig(kDemo);
  ts.Step(30);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 0.5f, 1e-5f);
  r.anim->SetSpeed(2);
  // 15 frames at double speed add 15 / 60 × 2 = 0.5 to the 0.5 already there. The new speed
  // applies to later frames and does not rescale the time already played.
  ts.Step(15);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 1.0f, 1e-5f);
  r.anim->SetFloat("spin_speed", 0.5f);  // the state's speed parameter multiplies too
  // Animator speed 2 times parameter 0.5 is 1, so 60 frames add one whole turn.
  ts.Step(60);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 2.0f, 1e-5f);

  // Speed 0 freezes time, pose and events.
  r.anim->SetSpeed(0);
  size_t heard = r.log->calls.size();
  Quaternion pose = r.pivot->localRotation();
  ts.Step(90);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 2.0f, 1e-5f);
  EXPECT_EQ(r.log->calls.size(), heard);
  EXPECT_TRUE(SameRotation(r.pivot->localRotation(), pose));

  // Time scale slows the animator like everything else on scaled time.
  r.anim->SetSpeed(1);
  r.anim->SetFloat("spin_speed", 1);
  Time::SetTimeScale(0.5f);
  // Both speeds are back at 1, so the halved time scale alone makes 60 frames add 0.5 to the
  // frozen 2.0.
  ts.Step(60);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 2.5f, 1e-5f);
}

TEST_F(AnimatorTest, NormalizedTimeGrowsPastOneInANonLoopingState) {
  Rig r = MakeRig(kDemo);
  r.anim->SetInteger("mode", 2);  // Rest: no clip, one nominal second, no exit
  ts.Step();
  ASSERT_TRUE(r.anim->IsInState(0, "Rest"));
  ts.Step(150);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), 2.5f, 1e-5f);
}

TEST_F(AnimatorTest, PlayStartsAStateAtAGivenNormalizedTime) {
  Rig r = MakeRig(kDemo);
  ts.Step(5);
  r.anim->Play("Bob", 0, 0.25f);
  // No step comes between Play and this check: the state and its start time are in place as soon
  // as the call returns.
  EXPECT_TRUE(r.anim->IsInState(0, "Bob"));
  EXPECT_FLOAT_EQ(r.anim->GetNormalizedTime(0), 0.25f);
  ts.Step();
  // One frame of 1/60 s is 1/120 of a two-second state, which gives about 0.2583.
  const float t = 0.25f + 1.0f / 120.0f;  // Bob lasts 2 s
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), t, 1e-5f);
  EXPECT_NEAR(r.pivot->localPosition().y, 0.5f * (t * 2.0f), 1e-4f);  // rising 0.5 per second

  // Events at the start point fire on the next step, earlier ones never, later ones in time.
  Rig e = MakeBareRig("Events");
  e.anim->SetController(MustParse(kEventsController));
  e.anim->Play("E", 0, 0.25f);
  ts.Step();
  EXPECT_EQ(e.log->calls, (std::vector<std::string>{"B@7"}));
  // E was started after frame 6 at 0.25 and needs another 0.25 s, 15 frames, to reach C at 0.5:
  // frame 21. These steps end on frame 22, and A at 0.1 lies before the start point and stays
  // silent.
  ts.Step(15);
  EXPECT_EQ(e.log->calls, (std::vector<std::string>{"B@7", "C@21"}));
}

TEST_F(AnimatorTest, ADisabledAnimatorOrInactiveObjectIsFrozen) {
  Rig r = MakeRig(kDemo);
  ts.Step(20);
  const float t = r.anim->GetNormalizedTime(0);
  const Quaternion pose = r.pivot->localRotation();
  const size_t heard = r.log->calls.size();

  r.anim->SetEnabled(false);
  r.anim->SetTrigger("Jump");  // parameters still take values while disabled
  ts.Step(60);
  // Calling Update directly bypasses the scene's own stepping, so the animator itself has to check
  // that it is enabled.
  r.anim->Update(1.0f);  // a manual step does nothing either
  EXPECT_EQ(r.anim->GetNormalizedTime(0), t);
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
  EXPECT_EQ(r.log->calls.size(), heard);
  EXPECT_TRUE(SameRotation(r.pivot->localRotation(), pose));

  r.anim->SetEnabled(true);
  ts.Step();
  EXPECT_TRUE(r.anim->IsInState(0, "Jump")) << "the waiting trigger is used once enabled";
  // Puts the animator back in Spin at the remembered time, so that the inactive-object half can
  // compare with the same t.
  r.anim->Play("Spin", 0, t);

  r.root->SetActive(false);
  ts.Step(60);
  EXPECT_EQ(r.anim->GetNormalizedTime(0), t);
  r.root->SetActive(true);
  ts.Step(10);
  EXPECT_NEAR(r.anim->GetNormalizedTime(0), t + 10.0f / 60.0f, 1e-5f);
}

TEST_F(AnimatorTest, EventsReachEveryComponentThatHasTheOperationAndWarnOnceWhenNoneHas) {
  Rig r = MakeRig(kDemo);
  auto* other = r.root->AddComponent<AnimOtherReceiver>();
  other->SetEnabled(false);  // events reach disabled components as well
  ts.Step(90);
  EXPECT_EQ(r.log->CountOf("OnHalfTurn"), 2);
  EXPECT_EQ(other->halfTurns, 2);

  LogCapture cap;
  Rig deaf = MakeBareRig("Deaf");
  // Takes away the one component that could hear the events, before the controller is set and the
  // first event can fire.
  Destroy(deaf.log);
  deaf.anim->SetController(kDemo);
  // The half turns come 30, 90 and 150 frames after this rig starts, so three events find no
  // receiver and one warning is expected.
  ts.Step(150);
  // Warnings are counted by operation and object name together, because the other events of this
  // rig go unheard as well.
  int warnings = 0;
  for (auto& l : cap.Lines())
    if (l.level == LogLevel::Warning && l.text.find("\"OnHalfTurn\"") != std::string::npos &&
        l.text.find("'Deaf'") != std::string::npos)
      ++warnings;
  EXPECT_EQ(warnings, 1);
}

TEST_F(AnimatorTest, EventCallbacksMayDestroyDisableOrRedirectTheAnimator) {
  auto ctrl = MustParse(kEventsController);
  // Destroying the object in the first of two events: the second never comes. (The log dies
  // with the object, so the calls are kept outside it.)
  std::vector<std::string> doomed;
  Rig d = MakeBareRig("Doomed");
  d.anim->SetController(ctrl);
  d.log->react = [&](const std::string& op) {
    doomed.push_back(op);
    if (op == "A") Destroy(d.root);
  };
  ts.Step(40);
  EXPECT_EQ(doomed, (std::vector<std::string>{"A"}));

  // Disabling it: nothing more until enabled again.
  Rig s = MakeBareRig("Sleepy");
  s.anim->SetController(ctrl);
  s.log->react = [&](const std::string& op) {
    if (op == "A") s.anim->SetEnabled(false);
  };
  // This rig starts after frame 40, so its half-loop events fall on frame 70. A disables the
  // animator there, B at the same time is dropped, and the clock stays at 0.5.
  ts.Step(60);
  EXPECT_EQ(s.log->calls, (std::vector<std::string>{"A@70"}));
  EXPECT_FLOAT_EQ(s.anim->GetNormalizedTime(0), 0.5f);

  // Playing another state: the old state's remaining events are dropped, the new one starts.
  Rig p = MakeBareRig("Player");
  p.anim->SetController(ctrl);
  // The guard makes the redirect happen once. E's own A sits at 0.1, the point Play jumps to, so
  // without the guard each A would start E again.
  bool played = false;
  p.log->react = [&](const std::string& op) {
    if (op == "A" && !played) p.anim->Play("E", 0, 0.1f);
    played = true;
  };
  ts.Step(31);
  EXPECT_EQ(p.log->calls, (std::vector<std::string>{"A@130", "A@131"})) << "the second A is E's, at its start point";
  EXPECT_TRUE(p.anim->IsInState(0, "E"));
}

// ---- curves ---------------------------------------------------------------------------------

TEST_F(AnimatorTest, ClipCurvesDriveDescendantsByPath) {
  Rig r = MakeRig(kDemo);
  ts.Step(15);  // a quarter turn
  EXPECT_TRUE(SameRotation(r.pivot->localRotation(), Quaternion::Euler(0, 90, 0)));
  ts.Step(15);  // half way through the pulse: the half-weight layer blends 1 -> 2 by half
  // The middle of the pulse is scale 2. At weight 0.5 it is mixed with the unanimated 1: 1 + 0.5 ×
  // (2 - 1) = 1.5.
  EXPECT_NEAR(r.pivot->localScale().x, 1.5f, 1e-3f);
  r.anim->SetLayerWeight(1, 1);
  ts.Step();
  // With the layer at full weight the curve shows unmixed. One frame past the peak it is falling
  // from 2 to 1 over half a second, which is 2/60 a frame.
  EXPECT_NEAR(r.pivot->localScale().x, 2.0f - 2.0f / 60.0f, 1e-3f);

  // The jump: up 1 at its middle, the light ("Pivot/Light") off until it lands.
  r.anim->SetTrigger("Jump");
  ts.Step();
  // The light is already off on the frame that enters Jump, so a new state's curves are applied on
  // entry, not one frame later.
  EXPECT_FALSE(r.light->activeSelf());
  ts.Step(15);
  EXPECT_NEAR(r.pivot->localPosition().y, 1.0f, 1e-4f);
  EXPECT_FALSE(r.light->activeSelf());
  ts.Step(14);
  EXPECT_FALSE(r.light->activeSelf());
  EXPECT_TRUE(r.anim->IsInState(0, "Jump"));
  ts.Step();
  EXPECT_TRUE(r.light->activeSelf());
  EXPECT_TRUE(r.anim->IsInState(0, "Spin"));
}

TEST_F(AnimatorTest, QuaternionKeysSlerpAndTheObjectItselfCanBeAnimated) {
  Rig r = MakeBareRig();
  // A curve without a path moves the animator's own object. Quaternion keys are x, y, z, w, so the
  // second key is a 90 degree turn about Y, and half way a slerp gives 45 degrees.
  r.anim->SetController(MustParse(R"({
    "clips": {"Turn": {"length": 1, "curves": [
      {"property": "quaternion", "keys": [[0, [0, 0, 0, 1]], [1, [0, 0.70710678, 0, 0.70710678]]]},
      {"path": "Pivot", "property": "scale", "keys": [[0.5, [3, 3, 3]]]}]}},
    "layers": [{"default": "Turn", "states": {"Turn": {"clip": "Turn"}}}]})"));
  ts.Step(30);
  EXPECT_TRUE(SameRotation(r.root->transform().localRotation(), Quaternion::Euler(0, 45, 0)));
  EXPECT_EQ(r.pivot->localScale(), Vector3(3, 3, 3));  // one key holds everywhere
  // 90 frames in all take the one-second clip to 1.5. It does not loop, so the last key's pose is
  // held.
  ts.Step(60);
  EXPECT_TRUE(SameRotation(r.root->transform().localRotation(), Quaternion::Euler(0, 90, 0)));
}

TEST_F(AnimatorTest, AHeldPoseIsWrittenBackOverAnyMoveAndLayersTakeTurnsOnOneTarget) {
  // A held pose is not sampled again while its targets stand still; whatever moves one (code,
  // a tween, another layer) gets the pose written back on the next step.
  Rig r = MakeBareRig();
  r.anim->SetController(MustParse(R"({
    "clips": {"Up": {"length": 0.5, "curves": [
                {"path": "Pivot", "property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, 2, 0]]]},
                {"path": "Pivot", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [0, 90, 0]]]},
                {"path": "Pivot", "property": "scale", "keys": [[0, [1, 1, 1]], [0.5, [3, 3, 3]]]}]},
              "Wide": {"length": 1, "curves": [
                {"path": "Pivot", "property": "scale", "keys": [[0, [5, 5, 5]]]}]}},
    "parameters": {"Wide": "bool"},
    "layers": [{"default": "Up", "states": {"Up": {"clip": "Up"}}},
               {"default": "Off", "weight": 1, "states": {
                 "Off": {"transitions": [{"to": "Wide", "conditions": [{"param": "Wide", "is": true}]}]},
                 "Wide": {"clip": "Wide", "transitions": [{"to": "Off", "conditions": [{"param": "Wide", "is": false}]}]}}}]})"));
  ts.Step(60);  // held at the end
  Transform& pivot = *r.pivot;
  EXPECT_EQ(pivot.localPosition(), Vector3(0, 2, 0));
  pivot.SetLocalPosition({7, 7, 7});
  pivot.SetLocalRotation(Quaternion::Euler(10, 0, 0));
  pivot.SetLocalScale({0.5f, 0.5f, 0.5f});
  ts.Step();
  EXPECT_EQ(pivot.localPosition(), Vector3(0, 2, 0));
  EXPECT_TRUE(SameRotation(pivot.localRotation(), Quaternion::Euler(0, 90, 0)));
  EXPECT_EQ(pivot.localScale(), Vector3(3, 3, 3));
  r.anim->SetBool("Wide", true);  // the upper layer takes the scale over ...
  ts.Step(3);
  EXPECT_EQ(pivot.localScale(), Vector3(5, 5, 5));
  r.anim->SetBool("Wide", false);  // ... and gives it back to the held pose below
  ts.Step(3);
  EXPECT_EQ(pivot.localScale(), Vector3(3, 3, 3));
  // Reparented (the local values kept): still the held pose.
  pivot.SetParent(&r.root->transform(), false);
  pivot.SetLocalPosition({1, 1, 1});
  ts.Step();
  EXPECT_EQ(pivot.localPosition(), Vector3(0, 2, 0));
}

TEST_F(AnimatorTest, MissingCurveTargetsWarnAndRebindPicksUpNewChildren) {
  LogCapture cap;
  GameObject* bare = GameObject::Create("Bare");
  auto* anim = bare->AddComponent<Animator>();
  anim->SetController(kDemo);
  EXPECT_TRUE(cap.Contains("animators/demo.json: no object at \"Pivot\" under 'Bare'"));
  ts.Step(15);  // nothing to move, nothing breaks
  Transform* pivot = &GameObject::Create("Pivot", &bare->transform())->transform();
  GameObject::Create("Light", pivot);
  anim->Rebind();
  ts.Step();
  // 16 frames at 6 degrees each make 96. The time ran on while the target was missing, and Rebind
  // finds the new children without starting the state again.
  EXPECT_TRUE(SameRotation(pivot->localRotation(), Quaternion::Euler(0, 96, 0)));
}

// ---- errors ---------------------------------------------------------------------------------

TEST_F(AnimatorTest, ControllerErrorsNameTheFileAndTheJsonPath) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"layers": []})", "inline.json: /layers: expected an array with at least one layer"},
      {R"({"layers": [{"default": "Nope", "states": {"A": {}}}]})",
       "inline.json: /layers/0/default: unknown state \"Nope\""},
      {R"({"layers": [{"default": "A", "states": {"A": {"transitions": [{"to": "B", "exit_time": 1}]}}}]})",
       "inline.json: /layers/0/states/A/transitions/0/to: unknown state \"B\""},
      {R"({"layers": [{"default": "A", "states": {"A": {"transitions": [{"to": "A"}]}}}]})",
       "inline.json: /layers/0/states/A/transitions/0: a transition needs conditions or an exit time"},
      {R"({"layers": [{"default": "A", "states": {"A": {"transitions": [{"to": "A", "conditions": [{"param": "Go"}]}]}}}]})",
       "inline.json: /layers/0/states/A/transitions/0/conditions/0/param: unknown parameter \"Go\""},
      {R"({"parameters": {"b": "bool"}, "layers": [{"default": "A", "states": {"A": {}},
           "any_state": [{"to": "A", "conditions": [{"param": "b", "greater": 1}]}]}]})",
       "inline.json: /layers/0/any_state/0/conditions/0/greater: \"greater\" does not apply to the bool parameter "
       "\"b\""},
      {R"({"parameters": {"f": "float"}, "layers": [{"default": "A", "states": {"A": {}},
           "any_state": [{"to": "A", "conditions": [{"param": "f", "equals": 1}]}]}]})",
       "inline.json: /layers/0/any_state/0/conditions/0/equals: \"equals\" does not apply to the float parameter "
       "\"f\""},
      {R"({"parameters": {"n": "int"}, "layers": [{"default": "A", "states": {"A": {"speed_param": "n"}}}]})",
       "inline.json: /layers/0/states/A/speed_param: the speed parameter \"n\" must be a float"},
      {R"({"layers": [{"default": "A", "states": {"A": {"clip": "Walk"}}}]})",
       "inline.json: /layers/0/states/A/clip: unknown clip \"Walk\""},
      {R"({"layers": [{"default": "A", "states": {"A": {"sped": 2}}}]})",
       "inline.json: /layers/0/states/A/sped: unknown member \"sped\""},
      {R"({"layers": [{"default": "A", "weight": 0.5, "states": {"A": {}}}]})",
       "inline.json: /layers/0/weight: the first layer always plays at weight 1"},
      {R"({"parameters": {"p": "boolean"}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /parameters/p: expected \"bool\", \"float\", \"int\" or \"trigger\""},
      {R"({"parameters": {"p": {"type": "float", "default": true}}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /parameters/p/default: expected a number"},
      {R"({"clips": {"C": {"length": 1, "curves": [{"path": "P", "property": "position",
           "keys": [[0.5, [0, 0, 0]], [0.2, [1, 1, 1]]]}]}}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /clips/C/curves/0/keys/1/0: key times must not decrease"},
      {R"({"clips": {"C": {"length": 1, "curves": [{"property": "position", "keys": [[2, [0, 0, 0]]]}]}},
           "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /clips/C/curves/0/keys/0/0: a key time must lie within the clip"},
      {R"({"clips": {"C": {"curves": [{"property": "active", "keys": [[0, 1]]}]}}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /clips/C/curves/0/keys/0/1: expected true or false"},
      {R"({"clips": {"C": {"curves": [{"property": "colour", "keys": [[0, 1]]}]}}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /clips/C/curves/0/property: expected \"position\""},
      {R"({"clips": {"C": {"events": [{"time": 1.5, "op": "Hit"}]}}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /clips/C/events/0/time: an event time is normalised: 0 to 1"},
      {R"({"clips": {"C": {"length": 0}}, "layers": [{"default": "A", "states": {"A": {}}}]})",
       "inline.json: /clips/C/length: a clip lasts at least 0.001 seconds"},
      {R"({"layers": [{"default": "A", "states": {"A": {"transitions": [{"to": "A", "exit_time": 1, "self": false}]}}}]})",
       "inline.json: /layers/0/states/A/transitions/0/self: unknown member \"self\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.json, error)) << c.json;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error << "\nwanted: " << c.error;
  }
}

TEST_F(AnimatorTest, ABrokenControllerFileIsLoggedOnceAndLeavesItsAnimatorsInert) {
  const std::string broken = std::string(NG_TEST_DATA_DIR) + "/animators/broken_transition.json";
  LogCapture cap;
  Rig a = MakeRig(broken, "A");
  Rig b = MakeRig(broken, "B");
  // Two animators asked for the same bad file and one line was logged, so the failure is
  // remembered along with the path. The assertion is fatal because the next checks index the first
  // line.
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_EQ(cap.Lines()[0].level, LogLevel::Error);
  EXPECT_EQ(cap.Lines()[0].text, broken + ": /layers/0/states/Idle/transitions/0/to: unknown state \"Strik\"");
  for (Animator* anim : {a.anim, b.anim}) {
    EXPECT_FALSE(anim->HasController());
    anim->SetBool("Press", true);
    anim->SetTrigger("Show");
    anim->Play("Idle");
    EXPECT_FALSE(anim->GetBool("Press"));
    EXPECT_EQ(anim->GetCurrentStateName(0), "");
    EXPECT_FALSE(anim->IsInState(0, ""));
    EXPECT_EQ(anim->GetNormalizedTime(0), 0.0f);
  }
  ts.Step(10);
  // The parameter and Play calls on animators without a controller, and ten frames of stepping,
  // must not have added any message.
  EXPECT_EQ(cap.Lines().size(), 1u);

  cap.Clear();
  EXPECT_FALSE(AnimatorController::Load("animators/missing.json"));
  EXPECT_FALSE(AnimatorController::Load(std::string(NG_TEST_DATA_DIR) + "/animators/not_json.json"));
  ASSERT_EQ(cap.Lines().size(), 2u);
  EXPECT_EQ(cap.Lines()[0].text, "animators/missing.json: cannot be read");
  // The exact wording after this text comes from the JSON parser, so a search is used in place of
  // a full comparison.
  EXPECT_TRUE(cap.Lines()[1].text.find("not_json.json: not valid JSON") != std::string::npos) << cap.Lines()[1].text;
}

TEST_F(AnimatorTest, UnknownNamesWarnOncePerControllerAndChangeNothing) {
  Rig a = MakeRig(kDemo, "A");
  Rig b = MakeRig(kDemo, "B");
  // The capture starts after both rigs are built, so messages from loading are left out. The rigs
  // share one cached controller, which is why the same unknown name on both animators gives a
  // single warning.
  LogCapture cap;
  a.anim->SetBool("Nope", true);
  b.anim->SetBool("Nope", true);
  EXPECT_FALSE(a.anim->GetBool("Nope"));
  EXPECT_EQ(cap.Count("animators/demo.json: no parameter \"Nope\""), 1);
  a.anim->SetFloat("Bobbing", 3);  // the wrong kind
  a.anim->SetFloat("Bobbing", 3);
  EXPECT_FALSE(a.anim->GetBool("Bobbing"));
  EXPECT_EQ(cap.Count("animators/demo.json: \"Bobbing\" is a bool parameter, not a float"), 1);
  a.anim->Play("Nowhere");
  // The demo has layers 0 and 1. An index out of range leaves the current state alone when
  // playing, and reading a state name with one gives an empty string.
  a.anim->Play("Spin", 5);
  EXPECT_TRUE(a.anim->IsInState(0, "Spin"));
  EXPECT_TRUE(cap.Contains("Play: no state \"Nowhere\" in layer 0"));
  EXPECT_TRUE(cap.Contains("Play: no layer 5"));
  EXPECT_EQ(a.anim->GetCurrentStateName(7), "");
}

// ---- the tools' controllers -----------------------------------------------------------------

// How the tools decide whether a press may start (see the Tool component).
bool AcceptsPress(const Animator& a) { return a.IsInState(0, "Idle") || a.GetNormalizedTime(0) > 0.6f; }

TEST_F(AnimatorTest, HammerControllerPlaysTheToolContract) {
  // The hammer swings its "Pivot" about an "Arm" at the end of its handle.
  Rig h = MakeBareRig("Hammer");
  h.pivot->SetParent(&GameObject::Create("Arm", &h.root->transform())->transform(), false);
  h.anim->SetController("animators/hammer.json");
  ts.Step();
  EXPECT_EQ(h.log->calls, (std::vector<std::string>{"ToolIsIdle@1"}));

  // Show: comes in from above, presses refused until 0.6 of the way, then rest.
  h.anim->SetTrigger("Show");
  ts.Step();
  ASSERT_TRUE(h.anim->IsInState(0, "Show"));
  EXPECT_GT(h.pivot->localPosition().y, 3.0f);
  ts.Step(17);  // 17/30 of the 0.5 s show
  EXPECT_FALSE(AcceptsPress(*h.anim));
  ts.Step(2);  // 19/30
  EXPECT_TRUE(AcceptsPress(*h.anim));
  ts.Step(11);
  EXPECT_TRUE(h.anim->IsInState(0, "Idle"));
  EXPECT_NEAR(h.pivot->localPosition().y, 0.0f, 1e-5f);
  EXPECT_EQ(h.log->CountOf("ToolIsIdle"), 2);

  // A press at 4.2 strokes a second: four impacts in a second's hold, one more to finish the
  // stroke after release, then up and idle.
  h.log->calls.clear();
  h.anim->SetFloat("press_speed", 4.2f);
  h.anim->SetBool("Press", true);
  ts.Step();
  ASSERT_TRUE(h.anim->IsInState(0, "Strike"));
  ts.Step(60);
  EXPECT_EQ(h.log->CountOf("ToolIsDown"), 4);
  h.anim->SetBool("Press", false);
  const int released = Time::frameCount();
  ASSERT_TRUE(ts.StepUntil([&] { return h.anim->IsInState(0, "Up"); }, 30));
  EXPECT_EQ(Time::frameCount() - released, 12);  // 4.2 -> 5.0 strokes at 0.07 a frame
  EXPECT_EQ(h.log->CountOf("ToolIsDown"), 5);
  ts.Step(15);  // the 0.25 s rise
  EXPECT_TRUE(h.anim->IsInState(0, "Idle"));
  const std::string f = std::to_string(Time::frameCount());
  EXPECT_EQ(std::vector<std::string>(h.log->calls.end() - 2, h.log->calls.end()),
            (std::vector<std::string>{"ToolIsUp@" + f, "ToolIsIdle@" + f}));

  // A mistake during a press: the reaction, then up and idle all the same.
  h.anim->SetBool("Press", true);
  ts.Step(5);
  h.anim->SetTrigger("Mistake");
  h.anim->SetBool("Press", false);
  ts.Step();
  EXPECT_TRUE(h.anim->IsInState(0, "Mistake"));
  ts.Step(36);  // 0.6 s
  EXPECT_TRUE(h.anim->IsInState(0, "Up"));
  ts.Step(15);
  EXPECT_TRUE(h.anim->IsInState(0, "Idle"));
  EXPECT_EQ(h.log->CountOf("ToolIsUp"), 2);

  // Away lifts the tool well out of the view and it stays there until shown again.
  h.anim->SetTrigger("Away");
  ts.Step(60);
  EXPECT_TRUE(h.anim->IsInState(0, "Away"));
  EXPECT_NEAR(h.pivot->localPosition().y, 30.0f, 1e-4f);
  h.anim->SetTrigger("Show");
  ts.Step(31);
  EXPECT_TRUE(h.anim->IsInState(0, "Idle"));
}

TEST_F(AnimatorTest, ScrewdriverTurnsItsPivotAboutLocalYWhilePressed) {
  Rig s = MakeRig("animators/screwdriver.json", "ScrewDriver");
  ts.Step();
  s.anim->SetFloat("press_speed", 1);
  s.anim->SetBool("Press", true);
  ts.Step();
  ASSERT_TRUE(s.anim->IsInState(0, "Turn"));
  ts.Step(15);  // a quarter turn
  EXPECT_TRUE(SameRotation(s.pivot->localRotation(), Quaternion::Euler(0, 90, 0)));
  ts.Step(105);  // two turns in all: one impact each
  EXPECT_EQ(s.log->CountOf("ToolIsDown"), 2);
  EXPECT_TRUE(SameRotation(s.pivot->localRotation(), Quaternion::identity()));
  s.anim->SetBool("Press", false);
  // The release comes just as the second turn completes, so that exit has passed and a third whole
  // turn is played: 60 frames, then 15 for the rise and 2 to spare. This is why a third impact is
  // expected.
  ts.Step(60 + 15 + 2);
  EXPECT_TRUE(s.anim->IsInState(0, "Idle"));
  EXPECT_EQ(s.log->CountOf("ToolIsDown"), 3);
  EXPECT_EQ(s.log->CountOf("ToolIsUp"), 1);
}

// ---- budget ---------------------------------------------------------------------------------

TEST_F(AnimatorTest, SteadyStateFramesAllocateNothing) {
  std::vector<Animator*> anims;
  std::vector<AnimCounter*> counters;
  for (int i = 0; i < 20; ++i) {
    Rig r = MakeRig(kDemo);
    Destroy(r.log);  // its event log allocates; a counter does not
    counters.push_back(r.root->AddComponent<AnimCounter>());
    // Speeds run from 0.5 to 2.4, so the twenty animators drift apart and their events and loop
    // ends are spread over different frames.
    r.anim->SetSpeed(0.5f + 0.1f * static_cast<float>(i));
    anims.push_back(r.anim);
  }
  // Each animator has its own frame in the cycle: number 7 toggles its bob at 7, 57, 107 and so
  // on, and jumps at 7, 77, 147. The calls run inside the measured frames, so setting parameters
  // must not allocate either.
  auto drive = [&](int frame) {
    for (size_t i = 0; i < anims.size(); ++i) {
      if (frame % 50 == static_cast<int>(i)) anims[i]->SetBool("Bobbing", !anims[i]->GetBool("Bobbing"));
      if (frame % 70 == static_cast<int>(i)) anims[i]->SetTrigger("Jump");
    }
  };
  // The first 300 frames are a warm-up in which buffers may grow and first-use work may allocate.
  // The count is read after them.
  for (int f = 0; f < 300; ++f) {
    drive(f);
    ts.Step();
  }
  const uint64_t before = testing_support::AllocationCount();
  // The frame number carries on from 300, so the toggles and jumps keep their rhythm across the
  // start of the measurement.
  for (int f = 300; f < 600; ++f) {
    drive(f);
    ts.Step();
  }
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  int heard = 0;
  for (auto* c : counters) heard += c->events;
  // Guards against an empty success: with no events delivered, the zero allocation count would
  // prove little. The total includes the warm-up frames.
  EXPECT_GT(heard, 200);
}
