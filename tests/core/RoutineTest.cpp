// Step routines on the 1/60 s test clock: where code runs, when each wait resumes, awaiting
// other routines, everything that stops a routine, handles, failures and allocations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Routine.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing::ElementsAre;
using testing_support::TestScene;

using Events = std::vector<std::string>;

// "what@frame": the frame the line ran in.
void Mark(Events* ev, const std::string& what) { ev->push_back(what + "@" + std::to_string(Time::frameCount())); }

std::function<void(Component&)> g_onAwake;

// Lends its Update and LateUpdate to the test body, so a routine can be started or stopped at a
// chosen point of the frame. An unset callback is skipped.
class RoutineProbe : public Component {
  NG_COMPONENT(RoutineProbe, Component)
 public:
  std::function<void(RoutineProbe&)> onUpdate;
  std::function<void(RoutineProbe&)> onLateUpdate;

 protected:
  void Awake() override {
    if (g_onAwake) g_onAwake(*this);
  }
  void Update() override {
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override {
    if (onLateUpdate) onLateUpdate(*this);
  }
};

// Sets a flag when the routine's frame is destroyed, whichever way it goes.
struct FrameGuard {
  bool* destroyed;
  ~FrameGuard() { *destroyed = true; }
};

// The name is taken by value because the coroutine keeps its parameters in its own frame, while a
// reference to the caller's temporary string would dangle after the first wait. With frames = 0
// the loop is skipped and both lines are marked without a suspension.
Routine Frames(Events* ev, std::string name, int frames) {
  Mark(ev, name + " start");
  for (int i = 0; i < frames; ++i) co_await NextFrame();
  Mark(ev, name + " end");
}

Routine Seconds(Events* ev, float s) {
  Mark(ev, "start");
  co_await WaitForSeconds(s);
  Mark(ev, "end");
}

// The guard is a local, so it lives in the coroutine frame and its destructor runs both when the
// body finishes and when the frame is destroyed in the middle of the 30-frame wait. The flag tells
// that the frame is gone, a missing "after" that the body did not finish.
Routine Guarded(Events* ev, bool* destroyed) {
  FrameGuard guard{destroyed};
  Mark(ev, "before");
  co_await WaitForSeconds(0.5f);
  Mark(ev, "after");
}

class RoutineTest : public testing::Test {
 protected:
  // The callback may capture locals of a test body by reference, so it must not outlive the test,
  // even one that left early on a failed assertion.
  void TearDown() override { g_onAwake = nullptr; }
  RoutineProbe* MakeProbe(const char* name = "Probe", Transform* parent = nullptr) {
    return GameObject::Create(name, parent)->AddComponent<RoutineProbe>();
  }
  // The frame number of the first event that starts with `what`, or -1.
  static int FrameOf(const Events& ev, const std::string& what) {
    // The '@' is part of the match, so a name that is only the beginning of a longer one is not
    // taken for it. For what = "end", "end@14" matches at position 0 and the text from index 4
    // gives 14.
    for (auto& e : ev)
      if (e.rfind(what + "@", 0) == 0) return std::stoi(e.substr(what.size() + 1));
    return -1;
  }

  TestScene scene;
  Events ev;
};

TEST_F(RoutineTest, CodeUpToTheFirstWaitRunsInsideStartAndTheRestOnLaterFrames) {
  RoutineProbe* p = MakeProbe();
  scene.Step(2);
  // Started between frames, after frame 2. The first wait resumes in frame 3 and at once waits
  // again, which marks nothing, and the second resumes in frame 4.
  RoutineHandle h = StartRoutine(p, Frames(&ev, "r", 2));
  EXPECT_THAT(ev, ElementsAre("r start@2"));
  EXPECT_TRUE(h.IsRunning());
  scene.Step(1);
  EXPECT_EQ(ev.size(), 1u);
  scene.Step(1);
  EXPECT_THAT(ev, ElementsAre("r start@2", "r end@4"));
  EXPECT_FALSE(h.IsRunning());

  // A routine that never waits is over when StartRoutine returns.
  ev.clear();
  RoutineHandle quick = StartRoutine(p, Frames(&ev, "q", 0));
  EXPECT_THAT(ev, ElementsAre("q start@4", "q end@4"));
  EXPECT_FALSE(quick.IsRunning());
  EXPECT_EQ(RunningRoutineCount(p), 0);
}

// A wait takes the fewest whole frames that cover it, and at least one: 0.01 s is under a frame of
// 0.0167 s and takes 1, 0.02 s takes 2 (0.0333 s), 0.15 s takes 9. Zero seconds still gives up the
// current frame.
TEST_F(RoutineTest, WaitForSecondsResumesOnTheFirstLaterFrameAtOrPastItsEnd) {
  struct Case {
    float seconds;
    int framesLater;
  };
  // 241/60 s is the one whole number of frames under 400 where the frame clock lands a hair
  // short of the float wait: without the slack it would come a frame late.
  const Case cases[] = {{0.0f, 1},  {1.0f / 60.0f, 1}, {0.01f, 1},  {0.02f, 2},           {0.15f, 9},
                        {0.5f, 30}, {1.0f, 60},        {2.5f, 150}, {241.0f / 60.0f, 241}};
  RoutineProbe* p = MakeProbe();
  scene.Step(5);
  // Sized once, before any routine starts: each routine keeps a pointer to its own log, and a
  // vector that grew could move the elements away from under it.
  std::vector<Events> logs(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) StartRoutine(p, Seconds(&logs[i], cases[i].seconds));
  scene.Step(250);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(FrameOf(logs[i], "end"), 5 + cases[i].framesLater) << "WaitForSeconds(" << cases[i].seconds << ")";
}

// Each wait begins in the frame where the one before it ended, so a beat that came one frame late
// would push back every beat after it.
Routine RepeatedWaits(Events* ev, int count) {
  for (int i = 0; i < count; ++i) {
    co_await WaitForSeconds(0.15f);
    Mark(ev, "beat");
  }
}

TEST_F(RoutineTest, WaitForSecondsKeepsNineFramesPerBeatOverALongRunAndFromEveryHook) {
  // Started between frames, from Update (before the routine step) and from LateUpdate (after it):
  // each waits 9 frames from the frame it began in.
  RoutineProbe* p = MakeProbe();
  // Eleven minutes into the session a float clock has lost more precision than a wait can
  // afford; the routines' clock has not.
  scene.Step(40000);
  const int base = Time::frameCount();
  Events fromUpdate, fromLate;
  p->onUpdate = [&](RoutineProbe& self) {
    if (Time::frameCount() == base + 3) StartRoutine(&self, Seconds(&fromUpdate, 0.15f));
  };
  p->onLateUpdate = [&](RoutineProbe& self) {
    if (Time::frameCount() == base + 3) StartRoutine(&self, Seconds(&fromLate, 0.15f));
  };
  StartRoutine(p, RepeatedWaits(&ev, 200));
  // 200 beats of 9 frames fill these 1800 frames exactly, so the last beat falls in the last frame
  // stepped and a single lost frame would leave only 199 events.
  scene.Step(1800);
  ASSERT_EQ(ev.size(), 200u);
  for (size_t i = 0; i < ev.size(); ++i) ASSERT_EQ(ev[i], "beat@" + std::to_string(base + 9 * static_cast<int>(i + 1)));
  EXPECT_EQ(FrameOf(fromUpdate, "end"), base + 12);
  EXPECT_EQ(FrameOf(fromLate, "end"), base + 12);
}

Routine BothClocks(Events* ev) {
  co_await WaitForSeconds(0.15f);
  Mark(ev, "scaled");
}
Routine RealClock(Events* ev) {
  co_await WaitForSecondsRealtime(0.15f);
  Mark(ev, "real");
}

TEST_F(RoutineTest, ScaledWaitsFollowTheTimeScaleAndRealtimeWaitsDoNot) {
  RoutineProbe* p = MakeProbe();
  // At half speed a frame moves scaled time by 1/120 s, so 0.15 s takes 18 frames, while the
  // realtime wait still counts 1/60 s a frame and takes 9.
  Time::SetTimeScale(0.5f);
  StartRoutine(p, BothClocks(&ev));
  StartRoutine(p, RealClock(&ev));
  scene.Step(40);
  EXPECT_EQ(FrameOf(ev, "real"), 9);
  EXPECT_EQ(FrameOf(ev, "scaled"), 18);

  // A time scale of 0 holds a scaled wait until time moves again.
  ev.clear();
  Time::SetTimeScale(0);
  StartRoutine(p, BothClocks(&ev));  // begins at frame 40
  scene.Step(100);
  EXPECT_TRUE(ev.empty());
  Time::SetTimeScale(1);
  // The clock stood still from frame 40 to 140, so none of the wait was used up. At scale 1 the
  // full 0.15 s is still due: 140 + 9 = 149.
  scene.Step(20);
  EXPECT_THAT(ev, ElementsAre("scaled@149"));
}

Routine Until(Events* ev, const bool* flag, int* tests) {
  Mark(ev, "start");
  // The condition captures pointers, so it reads the caller's current flag at each test and not a
  // copy from the start. It counts before it answers, so a test that says false is counted too.
  co_await WaitUntil([flag, tests] {
    ++*tests;
    return *flag;
  });
  Mark(ev, "until");
}
Routine While(Events* ev, const bool* flag) {
  co_await WaitWhile([flag] { return !*flag; });
  Mark(ev, "while");
}

TEST_F(RoutineTest, WaitUntilAndWaitWhileTestOnceAFrameAndSkipTheWaitWhenAlreadyTrue) {
  RoutineProbe* p = MakeProbe();
  bool flag = false;
  int tests = 0;
  StartRoutine(p, Until(&ev, &flag, &tests));
  StartRoutine(p, While(&ev, &flag));
  scene.Step(10);
  EXPECT_THAT(ev, ElementsAre("start@0"));
  EXPECT_EQ(tests, 11);  // once at the wait, then once in each of 10 frames
  // Update runs before the routine step, so the flag set in frame 14 is seen in that same frame.
  // Frames 11 to 14 add four tests to the 11 so far, and none follow once the wait is over: 15.
  p->onUpdate = [&](RoutineProbe&) {
    if (Time::frameCount() == 14) flag = true;
  };
  scene.Step(10);
  EXPECT_THAT(ev, ElementsAre("start@0", "until@14", "while@14"));
  EXPECT_EQ(tests, 15);

  ev.clear();
  StartRoutine(p, Until(&ev, &flag, &tests));  // already true: goes straight on
  EXPECT_THAT(ev, ElementsAre("start@20", "until@20"));
}

TEST_F(RoutineTest, NextFrameResumesOnTheFollowingFrameEvenWhenStartedBeforeTheRoutineStep) {
  RoutineProbe* p = MakeProbe();
  p->onUpdate = [&](RoutineProbe& self) {
    // The routine step of frame 2 is still to come when this starts the routine. It must not count
    // as the next frame, or the three waits would end in frame 4 instead of 5.
    if (Time::frameCount() == 2) StartRoutine(&self, Frames(&ev, "u", 3));
  };
  scene.Step(10);
  EXPECT_THAT(ev, ElementsAre("u start@2", "u end@5"));
}

// ---- awaiting other routines ---------------------------------------------------------------
Routine OuterByHandle(Component* self, Events* ev, int innerFrames) {
  Mark(ev, "outer start");
  co_await StartRoutine(self, Frames(ev, "inner", innerFrames));
  Mark(ev, "outer resumed");
}
// Awaits the routine object itself, with no StartRoutine call and no owner named. The inner code
// still begins at once, in the same frame, and counts among the running routines of the outer
// one's owner.
Routine OuterDirect(Events* ev, int innerFrames) {
  Mark(ev, "outer start");
  co_await Frames(ev, "inner", innerFrames);
  Mark(ev, "outer resumed");
}
Routine Middle(Events* ev) {
  co_await Frames(ev, "deepest", 2);
  Mark(ev, "middle resumed");
}
Routine Top(Events* ev) {
  co_await Middle(ev);
  Mark(ev, "top resumed");
}

TEST_F(RoutineTest, AWaitingRoutineResumesInTheSameFrameAsTheOneItAwaitsEnds) {
  RoutineProbe* p = MakeProbe();
  scene.Step(1);
  // Both Frames routines end in frame 4, three waits after frame 1. If the waiter were resumed
  // only in a later pass, "later slot end" would come before "outer resumed".
  StartRoutine(p, OuterByHandle(p, &ev, 3));
  StartRoutine(p, Frames(&ev, "later slot", 3));  // resumed after the inner one in each step
  scene.Step(5);
  // The outer routine goes on right after the inner one's last line, before the step moves on.
  EXPECT_THAT(ev, ElementsAre("outer start@1", "inner start@1", "later slot start@1", "inner end@4", "outer resumed@4",
                              "later slot end@4"));

  ev.clear();
  StartRoutine(p, OuterDirect(&ev, 2));
  scene.Step(5);
  EXPECT_THAT(ev, ElementsAre("outer start@6", "inner start@6", "inner end@8", "outer resumed@8"));

  // An inner routine that ends without waiting does not make the outer one wait.
  ev.clear();
  StartRoutine(p, OuterDirect(&ev, 0));
  EXPECT_THAT(ev, ElementsAre("outer start@11", "inner start@11", "inner end@11", "outer resumed@11"));

  // Three levels deep: the whole chain unwinds in one step.
  ev.clear();
  RoutineHandle top = StartRoutine(p, Top(&ev));
  EXPECT_EQ(RunningRoutineCount(p), 3);
  scene.Step(3);
  EXPECT_THAT(ev, ElementsAre("deepest start@11", "deepest end@13", "middle resumed@13", "top resumed@13"));
  EXPECT_FALSE(top.IsRunning());
}

Routine AwaitHandle(Events* ev, std::string name, RoutineHandle h) {
  co_await h;
  Mark(ev, name);
}

TEST_F(RoutineTest, SeveralRoutinesCanAwaitOneHandleAndAnEndedHandleDoesNotWait) {
  RoutineProbe* a = MakeProbe("A");
  RoutineProbe* b = MakeProbe("B");
  RoutineHandle work = StartRoutine(a, Frames(&ev, "work", 4));
  StartRoutine(a, AwaitHandle(&ev, "a saw it", work));
  StartRoutine(b, AwaitHandle(&ev, "b saw it", work));
  scene.Step(6);
  EXPECT_THAT(ev, ElementsAre("work start@0", "work end@4", "a saw it@4", "b saw it@4"));

  ev.clear();
  StartRoutine(b, AwaitHandle(&ev, "late", work));
  StartRoutine(b, AwaitHandle(&ev, "empty", RoutineHandle{}));
  EXPECT_THAT(ev, ElementsAre("late@6", "empty@6"));
}

TEST_F(RoutineTest, AWaitingRoutineGoesOnAtTheNextStepWhenTheAwaitedOneIsStopped) {
  RoutineProbe* worker = MakeProbe("Worker");
  RoutineProbe* boss = MakeProbe("Boss");
  RoutineHandle work = StartRoutine(worker, Frames(&ev, "work", 10));
  StartRoutine(boss, AwaitHandle(&ev, "boss goes on", work));
  scene.Step(2);
  // Called between frames 2 and 3. Stop ends the worker's routine but leaves the waiter for the
  // routine step of frame 3, so the caller of Stop does not have the waiter's code run underneath
  // it.
  work.Stop();
  EXPECT_THAT(ev, ElementsAre("work start@0"));  // not inside the call that stopped it
  scene.Step(1);
  EXPECT_THAT(ev, ElementsAre("work start@0", "boss goes on@3"));

  // Stopped from Update, before the routine step: the waiter goes on in that same frame.
  ev.clear();
  work = StartRoutine(worker, Frames(&ev, "work", 10));
  StartRoutine(boss, AwaitHandle(&ev, "boss goes on", work));
  boss->onUpdate = [&](RoutineProbe&) {
    if (Time::frameCount() == 6) work.Stop();
  };
  scene.Step(5);
  EXPECT_THAT(ev, ElementsAre("work start@3", "boss goes on@6"));
}

// ---- stopping --------------------------------------------------------------------------------
TEST_F(RoutineTest, EveryWayOfStoppingDestroysTheFrameAtOnceAndTheCodeAfterTheWaitNeverRuns) {
  struct Case {
    const char* how;
    std::function<void(RoutineProbe*, RoutineHandle&)> stop;
  };
  const Case cases[] = {
      {"StopRoutine", [](RoutineProbe*, RoutineHandle& h) { StopRoutine(h); }},
      {"handle Stop", [](RoutineProbe*, RoutineHandle& h) { h.Stop(); }},
      {"StopAllRoutines", [](RoutineProbe* p, RoutineHandle&) { StopAllRoutines(p); }},
      {"disable the component", [](RoutineProbe* p, RoutineHandle&) { p->SetEnabled(false); }},
      {"deactivate its object", [](RoutineProbe* p, RoutineHandle&) { p->gameObject()->SetActive(false); }},
      {"deactivate the parent",
       [](RoutineProbe* p, RoutineHandle&) { p->transform().parent()->gameObject()->SetActive(false); }},
      {"destroy the component", [](RoutineProbe* p, RoutineHandle&) { Destroy(p); }},
      {"destroy its object", [](RoutineProbe* p, RoutineHandle&) { Destroy(p->gameObject()); }},
      {"destroy the parent", [](RoutineProbe* p, RoutineHandle&) { Destroy(p->transform().parent()->gameObject()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The routines write to these through pointers, so both must be over before the locals go out
    // of scope at the end of the pass. The stopped one is gone at once, and the bystander ends
    // within the 40 frames stepped below.
    Events mine, bystander;
    bool destroyed = false, bystanderDestroyed = false;
    Ref<GameObject> parent = GameObject::Create("Parent");
    Ref<RoutineProbe> probe = MakeProbe("Child", &parent->transform());
    Ref<RoutineProbe> other = MakeProbe("Other");
    RoutineHandle h = StartRoutine(probe, Guarded(&mine, &destroyed));
    StartRoutine(other, Guarded(&bystander, &bystanderDestroyed));
    scene.Step(2);
    c.stop(probe, h);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(h.IsRunning());
    // Longer than the 30-frame wait, of which 2 have passed. The bystander therefore finishes,
    // which shows that time did move, and a routine that had survived its stop would have marked
    // "after".
    scene.Step(40);
    EXPECT_EQ(mine.size(), 1u);  // "before" only
    EXPECT_EQ(bystander.size(), 2u);
    EXPECT_TRUE(bystanderDestroyed);
    EXPECT_FALSE(h.IsRunning());
    h.Stop();  // harmless after the fact
    // Null in the cases that destroy something, so only those that stop the routine or switch its
    // owner off go on. All three switches are turned on, whichever one the case used.
    if (RoutineProbe* p = probe.get()) {
      // Switching the owner back on does not bring the routine back.
      p->SetEnabled(true);
      parent->SetActive(true);
      p->gameObject()->SetActive(true);
      scene.Step(40);
      EXPECT_EQ(mine.size(), 1u);
    }
    Destroy(parent.get());
    Destroy(other->gameObject());
    scene.Step();
  }
}

// The owner is switched off while the routine's own code is executing, and a running frame cannot
// be freed under it. So the stop waits for the next co_await, and the line straight after
// SetEnabled still runs.
Routine DisablesItsOwner(Events* ev, Component* self) {
  co_await NextFrame();
  self->SetEnabled(false);
  Mark(ev, "same step goes on");
  co_await WaitUntil([] { return true; });  // even a wait that would not wait ends it here
  Mark(ev, "never");
}
Routine StopsItselfThenStartsAnother(Events* ev, Component* self, RoutineHandle* me) {
  // This wait has to come before `me` is read: StartRoutine returns the handle only after the
  // first part has run, so up to here the caller's variable is still empty.
  co_await NextFrame();
  me->Stop();
  Mark(ev, "stopped itself");
  StartRoutine(self, Frames(ev, "successor", 1));
  co_await NextFrame();
  Mark(ev, "never");
}

TEST_F(RoutineTest, ARoutineThatStopsItselfRunsOnToItsNextWaitAndEndsThere) {
  RoutineProbe* p = MakeProbe();
  StartRoutine(p, DisablesItsOwner(&ev, p));
  scene.Step(3);
  EXPECT_THAT(ev, ElementsAre("same step goes on@1"));
  EXPECT_EQ(RunningRoutineCount(p), 0);

  ev.clear();
  p->SetEnabled(true);
  RoutineHandle me;
  me = StartRoutine(p, StopsItselfThenStartsAnother(&ev, p, &me));
  scene.Step(3);
  EXPECT_THAT(ev, ElementsAre("stopped itself@4", "successor start@4", "successor end@5"));
  EXPECT_FALSE(me.IsRunning());
}

Routine StartAndSwitchOffInAwake(Events* ev) {
  co_await NextFrame();
  Mark(ev, "never");
}

TEST_F(RoutineTest, ARoutineStartedInAwakeStopsWhenTheOwnerIsSwitchedOffBeforeItEverCameOn) {
  // Disabled inside its own Awake, the owner never gets an OnDisable; the routine still stops.
  g_onAwake = [&](Component& c) {
    StartRoutine(&c, StartAndSwitchOffInAwake(&ev));
    c.SetEnabled(false);
  };
  RoutineProbe* p = MakeProbe();
  g_onAwake = nullptr;
  scene.Step(5);
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(RunningRoutineCount(p), 0);
}

TEST_F(RoutineTest, StartingOnAnOwnerThatCannotRunItWarnsAndNeverRunsTheCode) {
  struct Case {
    const char* what;
    std::function<Component*()> owner;
  };
  Scene templates(false);
  const Case cases[] = {
      {"no owner", [] { return nullptr; }},
      {"disabled",
       [this] {
         RoutineProbe* p = MakeProbe();
         p->SetEnabled(false);
         return p;
       }},
      {"inactive object",
       [this] {
         RoutineProbe* p = MakeProbe();
         p->gameObject()->SetActive(false);
         return p;
       }},
      {"destroyed",
       [this] {
         RoutineProbe* p = MakeProbe();
         Destroy(p);
         return p;
       }},
      {"template scene", [&templates] { return templates.CreateObject("T")->AddComponent<RoutineProbe>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Events mine;
    // The owner is made inside the log capture, so the single line allowed below also means that
    // making it logs nothing. `mine` stays empty because not even the part before the first wait,
    // "r start", is run.
    RoutineHandle h = StartRoutine(c.owner(), Frames(&mine, "r", 1));
    EXPECT_TRUE(mine.empty());
    EXPECT_FALSE(h.IsRunning());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    scene.Step();
    EXPECT_TRUE(mine.empty());
  }
}

// ---- handles ---------------------------------------------------------------------------------
TEST_F(RoutineTest, AHandleStaysSafeAfterItsRoutineEndedAndNeverTouchesALaterOneInTheSameSlot) {
  RoutineProbe* p = MakeProbe();
  RoutineHandle old = StartRoutine(p, Frames(&ev, "old", 1));
  scene.Step(2);
  EXPECT_FALSE(old.IsRunning());
  // Started in frame 2. If the old handle knew its routine by slot alone, the two stops below
  // would end this one, and "next end" would not come in frame 5 (2 + 3).
  RoutineHandle next = StartRoutine(p, Frames(&ev, "next", 3));  // takes the freed slot
  old.Stop();
  StopRoutine(old);
  EXPECT_TRUE(next.IsRunning());
  scene.Step(3);
  EXPECT_EQ(FrameOf(ev, "next end"), 5);

  // After the owner is destroyed and its memory released.
  RoutineHandle orphan = StartRoutine(p, Frames(&ev, "orphan", 10));
  Destroy(p->gameObject());
  scene.Step();
  EXPECT_FALSE(orphan.IsRunning());
  orphan.Stop();
  EXPECT_FALSE(RoutineHandle{}.IsRunning());
  RoutineHandle{}.Stop();
}

// ---- failures --------------------------------------------------------------------------------
Routine Throws(Events* ev) {
  co_await NextFrame();
  Mark(ev, "about to throw");
  throw std::runtime_error("bent nail");
}
// Here the condition throws and not the routine's own body. It is called once at the wait in frame
// 0, then in frames 1 and 2, so the third call throws from within the routine step. `calls` lives
// in the waiting routine's frame, so the captured reference stays valid.
Routine ThrowingTest(Events* ev) {
  int calls = 0;
  co_await WaitUntil([&calls]() -> bool {
    if (++calls == 3) throw std::runtime_error("bad test");
    return false;
  });
  Mark(ev, "never");
}

TEST_F(RoutineTest, AnExceptionIsLoggedAndEndsOnlyThatRoutine) {
  RoutineProbe* p = MakeProbe("Thrower");
  LogCapture log;
  RoutineHandle thrower = StartRoutine(p, Throws(&ev));
  // An exception releases a waiter in the frame it was thrown in, as a normal end does, and is not
  // passed on to the waiter's code.
  StartRoutine(p, AwaitHandle(&ev, "waiter goes on", thrower));
  RoutineHandle badTest = StartRoutine(p, ThrowingTest(&ev));
  RoutineHandle healthy = StartRoutine(p, Frames(&ev, "healthy", 5));
  scene.Step(6);
  EXPECT_THAT(ev, ElementsAre("healthy start@0", "about to throw@1", "waiter goes on@1", "healthy end@5"));
  EXPECT_FALSE(thrower.IsRunning());
  EXPECT_FALSE(badTest.IsRunning());
  EXPECT_FALSE(healthy.IsRunning());
  EXPECT_TRUE(
      log.HasLine(LogLevel::Error, "a step routine of RoutineProbe on \"Thrower\" ended on an exception: bent nail"));
  EXPECT_TRUE(
      log.HasLine(LogLevel::Error, "a step routine of RoutineProbe on \"Thrower\" ended on an exception: bad test"));
  EXPECT_TRUE(p->isActiveAndEnabled());
}

// ---- systems and memory --------------------------------------------------------------------
TEST_F(RoutineTest, RoutinesResumeAfterUpdateAndBeforeLateUpdate) {
  EXPECT_EQ(scene.scene().System<RoutineSystem>().Order(), 200);
  RoutineProbe* p = MakeProbe();
  p->onUpdate = [&](RoutineProbe&) { Mark(&ev, "update"); };
  p->onLateUpdate = [&](RoutineProbe&) { Mark(&ev, "late"); };
  scene.Step();
  StartRoutine(p, Frames(&ev, "r", 1));
  scene.Step();
  EXPECT_THAT(ev, ElementsAre("update@1", "late@1", "r start@1", "update@2", "r end@2", "late@2"));
}

Routine LoopFrames() {
  for (;;) co_await NextFrame();
}
Routine LoopSeconds(float s) {
  for (;;) co_await WaitForSeconds(s);
}
Routine LoopRealtime(float s) {
  for (;;) co_await WaitForSecondsRealtime(s);
}
Routine LoopUntil(const int* counter) {
  for (;;) {
    co_await WaitUntil([counter] { return *counter % 3 == 0; });
    co_await NextFrame();  // a condition that still holds would not wait again
  }
}
Routine ShortChild() { co_await NextFrame(); }
// One child ends and the next begins within a single resume, so a frame is given back and another
// taken each step while the number of live routines stays the same.
Routine LoopChildren() {
  for (;;) co_await ShortChild();
}

TEST_F(RoutineTest, WaitingRoutinesAllocateNothingPerFrame) {
  int counter = 0;
  std::vector<RoutineProbe*> probes;
  for (int i = 0; i < 20; ++i) {
    RoutineProbe* p = MakeProbe();
    StartRoutine(p, LoopFrames());
    StartRoutine(p, LoopSeconds(0.05f * static_cast<float>(i % 4 + 1)));
    StartRoutine(p, LoopRealtime(0.1f));
    StartRoutine(p, LoopUntil(&counter));
    StartRoutine(p, LoopChildren());  // a new child routine (and frame) every frame
    probes.push_back(p);
  }
  probes[0]->onUpdate = [&counter](RoutineProbe&) { ++counter; };
  // Warm-up: the longest timed wait is 12 frames, so each kind of wait has ended and begun again
  // before counting starts, and first-time growth is not measured.
  scene.Step(30);
  const uint64_t before = testing_support::AllocationCount();
  scene.Step(120);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  EXPECT_EQ(scene.scene().System<RoutineSystem>().RunningCount(), 20 * 6);  // each looping parent has a child
}

TEST_F(RoutineTest, StartingAndStoppingRoutinesReusesFramesOnceWarm) {
  RoutineProbe* p = MakeProbe();
  RoutineHandle h;
  // Each pass stops the loop routine long before its 60-frame wait ends, and steps once so that
  // the short child ends by itself; frames are thus given back both ways. The first round may
  // allocate, while the second asks for the same sizes and must be served from what was given
  // back.
  auto churn = [&] {
    for (int i = 0; i < 50; ++i) {
      h.Stop();
      h = StartRoutine(p, LoopSeconds(1.0f));
      StartRoutine(p, ShortChild());
      scene.Step();
    }
  };
  churn();
  const uint64_t before = testing_support::AllocationCount();
  churn();
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
}

}  // namespace
}  // namespace ng
