// Timed calls by operation name on the 1/60 s test clock: exact fire frames, cancelling, order,
// time scale, what disabling, deactivating and destroying do, and allocations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/TimedCalls.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing::ElementsAre;
using testing_support::TestScene;

// Schedules named operations on a probe component and checks the exact frames on which they run.
// Operations that record append "object.operation@frame" strings through this pointer to the
// running test's own list, so one comparison covers which calls ran, on whom, when and in what
// order. Calls are scheduled between frames, from the probe's Start or Update, or from inside a
// timed call, because the moment of scheduling decides the first frame on which a call can run.
// Frame numbers keep counting through a test, so later expectations build on all the steps before
// them.
std::vector<std::string>* g_calls = nullptr;

class CallProbe : public Component {
  NG_COMPONENT(CallProbe, Component)
 public:
  static void Describe(TypeBuilder<CallProbe>& t) {
    // Calls are looked up by these strings, so a method left out here cannot be scheduled. The
    // test of unknown operations relies on "Hide" not being among them.
    t.Op("Ping", &CallProbe::Ping)
        .Op("Pong", &CallProbe::Pong)
        .Op("Poll", &CallProbe::Poll)
        .Op("Boom", &CallProbe::Boom);
  }
  std::function<void(CallProbe&)> onStart;
  std::function<void(CallProbe&)> onUpdate;
  std::function<void(CallProbe&)> onPing;
  int tries = 2;       // Poll: gives up when it goes below zero
  bool quiet = false;  // no recording (allocation checks)

  void Ping() {
    Record("Ping");
    if (onPing) onPing(*this);
  }
  void Pong() { Record("Pong"); }
  // Polls a few times, then cancels itself.
  void Poll() {
    // The old value is kept before the decrement: starting from 2, the records read 2, 1, 0 and
    // -1, and the fourth call cancels the repetition from inside itself.
    int t = tries--;
    Record("Poll " + std::to_string(t));
    if (t < 0) CancelInvoke(this, "Poll");
  }
  void Boom() {
    // Recorded before the throw, so the failed call still shows up in the list.
    Record("Boom");
    throw std::runtime_error("jammed");
  }

 protected:
  void Start() override {
    if (onStart) onStart(*this);
  }
  void Update() override {
    if (onUpdate) onUpdate(*this);
  }

 private:
  void Record(const std::string& what) {
    // Checking quiet first skips building the string and growing the list, both of which could
    // allocate during a measurement.
    if (!quiet && g_calls) g_calls->push_back(name() + "." + what + "@" + std::to_string(Time::frameCount()));
  }
};

class TimedCallsTest : public testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  // Members are destroyed in reverse order, so calls goes before scene. Clearing the pointer here
  // keeps probes from writing to a dead list while the scene is torn down.
  void TearDown() override { g_calls = nullptr; }
  CallProbe* MakeProbe(const char* name = "P") { return GameObject::Create(name)->AddComponent<CallProbe>(); }

  TestScene scene;
  std::vector<std::string> calls;
};

TEST_F(TimedCallsTest, InvokeCallsOnceAfterItsDelay) {
  CallProbe* p = MakeProbe();
  scene.Step(10);
  Invoke(p, "Ping", 2.0f);
  EXPECT_TRUE(IsInvoking(p, "Ping"));
  EXPECT_FALSE(IsInvoking(p, "Pong"));
  // 2 s is 120 frames, so the call is due on frame 130; this stops one frame short, on 129.
  scene.Step(119);
  EXPECT_TRUE(calls.empty());
  scene.Step(1);
  EXPECT_THAT(calls, ElementsAre("P.Ping@130"));
  EXPECT_FALSE(IsInvoking(p, "Ping"));
  EXPECT_FALSE(IsInvoking(p));
  scene.Step(200);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(TimedCallsTest, ARepeatingCallFiresOnItsGridUntilCancelledByName) {
  // Scheduled from Start at frame 1: 0 s, then every 0.2 s (12 frames).
  CallProbe* p = MakeProbe();
  p->onStart = [](CallProbe& self) { InvokeRepeating(&self, "Ping", 0.0f, 0.2f); };
  scene.Step(40);
  EXPECT_THAT(calls, ElementsAre("P.Ping@1", "P.Ping@13", "P.Ping@25", "P.Ping@37"));
  CancelInvoke(p, "Ping");
  EXPECT_FALSE(IsInvoking(p, "Ping"));
  scene.Step(100);
  EXPECT_EQ(calls.size(), 4u);

  // Cancelled by the operation itself: polls at 0, 0.2, 0.4 and gives up at 0.6 s.
  calls.clear();
  CallProbe* q = MakeProbe("Q");
  q->onStart = [](CallProbe& self) { InvokeRepeating(&self, "Poll", 0.0f, 0.2f); };
  // Q is made after frame 140, so its Start runs on 141 and the polls follow 12 frames apart.
  scene.Step(100);
  EXPECT_THAT(calls, ElementsAre("Q.Poll 2@141", "Q.Poll 1@153", "Q.Poll 0@165", "Q.Poll -1@177"));
  EXPECT_FALSE(IsInvoking(q));
}

TEST_F(TimedCallsTest, RepeatingWithADelayFiresFirstAtTheDelayThenEveryPeriod) {
  CallProbe* p = MakeProbe();
  InvokeRepeating(p, "Pong", 0.5f, 0.25f);  // before the first frame, at time 0
  scene.Step(80);
  EXPECT_THAT(calls, ElementsAre("P.Pong@30", "P.Pong@45", "P.Pong@60", "P.Pong@75"));
}

TEST_F(TimedCallsTest, CallsDueInOneStepRunInDueOrderThenInSchedulingOrder) {
  CallProbe* a = MakeProbe("A");
  CallProbe* b = MakeProbe("B");
  Invoke(a, "Ping", 0.05f);
  Invoke(b, "Pong", 0.04f);  // due earlier, though scheduled later
  Invoke(b, "Ping", 0.05f);  // same time as A.Ping: after it
  // Delays of 0.04 s and 0.045 s are 2.4 and 2.7 frames, so frame 3 is the first to reach them as
  // well.
  Invoke(a, "Pong", 0.045f);
  scene.Step(3);  // frame 3 is at 0.05 s: all four are due in that step
  EXPECT_THAT(calls, ElementsAre("B.Pong@3", "A.Pong@3", "A.Ping@3", "B.Ping@3"));
}

TEST_F(TimedCallsTest, ACallScheduledDuringTheStepWaitsForTheNextOneButUpdateCountsAsBefore) {
  CallProbe* p = MakeProbe();
  scene.Step(5);
  // A zero delay asked for inside the timed-call step runs one frame later, so a call that keeps
  // rescheduling itself cannot hold up a single step forever.
  p->onPing = [](CallProbe& self) { Invoke(&self, "Pong", 0.0f); };
  p->onUpdate = [](CallProbe& self) {
    // Update comes before the timed-call step, so this zero delay is still served on frame 7.
    if (Time::frameCount() == 7) Invoke(&self, "Ping", 0.0f);
  };
  scene.Step(5);
  EXPECT_THAT(calls, ElementsAre("P.Ping@7", "P.Pong@8"));
}

TEST_F(TimedCallsTest, TheTimeScaleStretchesAndHoldsCalls) {
  CallProbe* p = MakeProbe();
  Time::SetTimeScale(2.0f);
  Invoke(p, "Ping", 1.0f);
  scene.Step(40);
  EXPECT_THAT(calls, ElementsAre("P.Ping@30"));

  calls.clear();
  Time::SetTimeScale(0.0f);
  Invoke(p, "Ping", 0.1f);
  InvokeRepeating(p, "Pong", 0.1f, 0.1f);
  // The 300 frames bring the counter to 340 while scaled time stands still. The whole 0.1 s is
  // therefore left afterwards, and both calls land on 346.
  scene.Step(300);
  EXPECT_TRUE(calls.empty());
  Time::SetTimeScale(1.0f);
  scene.Step(6);
  EXPECT_THAT(calls, ElementsAre("P.Ping@346", "P.Pong@346"));
}

TEST_F(TimedCallsTest, ALongFrameRunsARepeatingCallOnceAndKeepsItsGrid) {
  CallProbe* p = MakeProbe();
  InvokeRepeating(p, "Ping", 0.0f, 0.2f);  // beats at 0, 0.2, 0.4 ... s
  scene.scene().Frame(1.0f);               // one hitch passes five beats: one call, no burst
  scene.Step(30);                          // then 1/60 s frames: the next beat is 1.2 s, not 0.2 s
  // Frame 1 is at 1.0 s, so the beats at 1.2 s and 1.4 s fall 12 and 24 frames later, on 13 and
  // 25.
  EXPECT_THAT(calls, ElementsAre("P.Ping@1", "P.Ping@13", "P.Ping@25"));
}

TEST_F(TimedCallsTest, DisabledComponentsStillGetTheirCallsInactiveObjectsDropThem) {
  CallProbe* disabled = MakeProbe("Disabled");
  CallProbe* hidden = MakeProbe("Hidden");
  CallProbe* bystander = MakeProbe("Bystander");
  disabled->SetEnabled(false);
  Invoke(disabled, "Ping", 0.1f);
  InvokeRepeating(hidden, "Ping", 0.1f, 0.1f);
  Invoke(hidden, "Pong", 0.5f);
  InvokeRepeating(bystander, "Ping", 0.2f, 1.0f);
  // Deactivating cancels nothing by itself: the object's state counts when a call comes due. Ping
  // meets an inactive object on frame 6 and loses its repetition too, while Pong is not due until
  // frame 30.
  hidden->gameObject()->SetActive(false);
  scene.Step(10);
  EXPECT_THAT(calls, ElementsAre("Disabled.Ping@6"));
  EXPECT_FALSE(IsInvoking(hidden, "Ping"));  // dropped when it came due
  EXPECT_TRUE(IsInvoking(hidden, "Pong"));   // not due yet
  hidden->gameObject()->SetActive(true);     // back before Pong is due: it runs
  scene.Step(100);
  EXPECT_THAT(calls, ElementsAre("Disabled.Ping@6", "Bystander.Ping@12", "Hidden.Pong@30", "Bystander.Ping@72"));
  EXPECT_FALSE(IsInvoking(hidden));
}

TEST_F(TimedCallsTest, DestroyingTheComponentCancelsItsCalls) {
  CallProbe* doomed = MakeProbe("Doomed");
  CallProbe* other = MakeProbe("Other");
  InvokeRepeating(doomed, "Ping", 0.1f, 0.1f);
  Invoke(doomed, "Pong", 0.3f);
  Invoke(other, "Pong", 0.3f);
  scene.Step(6);
  Destroy(doomed->gameObject());
  // The pending calls are gone as soon as Destroy returns, with no step in between.
  EXPECT_FALSE(IsInvoking(doomed));
  scene.Step(30);
  EXPECT_THAT(calls, ElementsAre("Doomed.Ping@6", "Other.Pong@18"));

  // Destroyed by an earlier call of the same step: its own due call never runs.
  calls.clear();
  CallProbe* killer = MakeProbe("Killer");
  CallProbe* victim = MakeProbe("Victim");
  Ref<CallProbe> victimRef = victim;
  killer->onPing = [victimRef](CallProbe&) { Destroy(victimRef.get()); };
  // Both calls are due at the same time, so scheduling order decides: the killer has to be
  // scheduled first to run before its victim.
  Invoke(killer, "Ping", 0.1f);
  Invoke(victim, "Ping", 0.1f);
  scene.Step(10);
  EXPECT_THAT(calls, ElementsAre("Killer.Ping@42"));
}

TEST_F(TimedCallsTest, CancelInvokeByNameOrAllTouchesOnlyThatComponent) {
  CallProbe* a = MakeProbe("A");
  CallProbe* b = MakeProbe("B");
  Invoke(a, "Ping", 0.1f);
  Invoke(a, "Ping", 0.2f);  // two pending under one name
  Invoke(a, "Pong", 0.1f);
  Invoke(b, "Ping", 0.1f);
  Invoke(b, "Pong", 0.1f);
  // One cancel removes both pending Pings, the one due on frame 6 and the one due on 12.
  CancelInvoke(a, "Ping");
  EXPECT_FALSE(IsInvoking(a, "Ping"));
  EXPECT_TRUE(IsInvoking(a, "Pong"));
  CancelInvoke(b);
  EXPECT_FALSE(IsInvoking(b));
  scene.Step(20);
  EXPECT_THAT(calls, ElementsAre("A.Pong@6"));

  // The popup pattern: cancel then reschedule keeps one pending call.
  calls.clear();
  for (int i = 0; i < 3; ++i) {
    // The rounds start on frames 20, 50 and 80. Without this cancel, Ping would run on 140, 170
    // and 200; with it, only the last remains.
    CancelInvoke(a, "Ping");
    Invoke(a, "Ping", 2.0f);
    scene.Step(30);
  }
  scene.Step(200);
  EXPECT_THAT(calls, ElementsAre("A.Ping@200"));
}

TEST_F(TimedCallsTest, UnknownOperationsAndMissingComponentsWarnOnceAndScheduleNothing) {
  CallProbe* p = MakeProbe();
  LogCapture log;
  Invoke(p, "Hide", 0.1f);
  InvokeRepeating(p, "Hide", 0.1f, 0.1f);
  Invoke(nullptr, "Ping", 0.1f);
  EXPECT_TRUE(log.HasLine(LogLevel::Warning, "Invoke: CallProbe on \"P\" has no operation \"Hide\""));
  EXPECT_TRUE(log.HasLine(LogLevel::Warning, "InvokeRepeating: CallProbe on \"P\" has no operation \"Hide\""));
  EXPECT_EQ(log.Lines().size(), 3u);
  EXPECT_FALSE(IsInvoking(p));
  scene.Step(30);
  // The count is unchanged after 30 more frames, so a rejected call is not tried again later.
  EXPECT_EQ(log.Lines().size(), 3u);
  EXPECT_FALSE(IsInvoking(nullptr, "Ping"));
  CancelInvoke(nullptr);
}

TEST_F(TimedCallsTest, AThrowingCallIsLoggedAndCancelledAndTheOthersRun) {
  CallProbe* p = MakeProbe();
  LogCapture log;
  InvokeRepeating(p, "Boom", 0.1f, 0.1f);
  InvokeRepeating(p, "Pong", 0.1f, 0.1f);
  scene.Step(13);
  // Boom would be due again on frame 12; only Pong appears there because the exception ended
  // Boom's repetition.
  EXPECT_THAT(calls, ElementsAre("P.Boom@6", "P.Pong@6", "P.Pong@12"));
  EXPECT_TRUE(
      log.HasLine(LogLevel::Error, "the timed call \"Boom\" of CallProbe on \"P\" failed and was cancelled: jammed"));
  EXPECT_FALSE(IsInvoking(p, "Boom"));
}

TEST_F(TimedCallsTest, PendingAndRepeatingCallsAllocateNothingPerFrame) {
  EXPECT_EQ(scene.scene().System<TimedCallSystem>().Order(), 100);
  std::vector<CallProbe*> probes;
  for (int i = 0; i < 50; ++i) {
    CallProbe* p = MakeProbe();
    p->quiet = true;
    // Periods run from 0.05 s to 0.25 s, or 3 to 15 frames, so the calls come due in changing
    // combinations.
    InvokeRepeating(p, "Ping", 0.0f, 0.05f * static_cast<float>(i % 5 + 1));
    Invoke(p, "Pong", 100.0f);
    // Re-armed every time it fires: churn through the table.
    p->onPing = [](CallProbe& self) {
      // Cancelling first keeps one Pong pending per probe. Its 100 s delay is 6000 frames, far
      // beyond this test, so it never fires.
      CancelInvoke(&self, "Pong");
      Invoke(&self, "Pong", 100.0f);
    };
    probes.push_back(p);
  }
  // The warm-up covers two of the longest periods, so every probe has fired and re-armed before
  // counting starts.
  scene.Step(30);
  const uint64_t before = testing_support::AllocationCount();
  scene.Step(120);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  // Each of the 50 probes holds one repeating Ping and one waiting Pong, so the churn has neither
  // lost nor piled up entries.
  EXPECT_EQ(scene.scene().System<TimedCallSystem>().PendingCount(), 100);
}

}  // namespace
}  // namespace ng
