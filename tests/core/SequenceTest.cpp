// Sequences on the 1/60 s test clock: when they start, when their callbacks run, how their
// tweens pick up values, every way they stop, loops, handles and allocations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Sequence.h"
#include "core/Tween.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;
using Events = std::vector<std::string>;

class SeqProbe : public Component {
  NG_COMPONENT(SeqProbe, Component)
 public:
  std::function<void()> onUpdate;

 protected:
  void Update() override {
    if (onUpdate) onUpdate();
  }
};

struct SequenceTest : ::testing::Test {
  TestScene ts;
  GameObject* go = GameObject::Create("Thing");
  Transform& tr = go->transform();
  Events ev;
  // "what@frame"
  std::function<void()> Mark(std::string what) {
    return [this, what] { ev.push_back(what + "@" + std::to_string(Time::frameCount())); };
  }
};

TEST_F(SequenceTest, CallbacksRunOnTheFrameTheSequencePassesTheirTime) {
  // The stars of the end screen: made between frames after frame 0.
  Sequence* s = Tweens::NewSequence();
  s->InsertCallback(0.7f, Mark("b"))->InsertCallback(0.3f, Mark("a"))->InsertCallback(1.1f, Mark("c"));
  s->InsertCallback(0, Mark("zero"))->OnComplete(Mark("done"));
  EXPECT_TRUE(ev.empty());
  ts.Advance(1.5f);
  EXPECT_EQ(ev, (Events{"zero@1", "a@18", "b@42", "c@66", "done@66"}));

  // Made in Update of frame N: nothing runs on frame N, time 0 runs on N + 1, 0.3 s on N + 18.
  ev.clear();
  auto* probe = go->AddComponent<SeqProbe>();
  int made = -1;
  probe->onUpdate = [&] {
    made = Time::frameCount();
    Tweens::NewSequence()->InsertCallback(0, Mark("zero"))->InsertCallback(0.3f, Mark("a"));
    probe->onUpdate = nullptr;
  };
  ts.Step();
  EXPECT_TRUE(ev.empty());
  ts.Advance(0.5f);
  EXPECT_EQ(ev, (Events{"zero@" + std::to_string(made + 1), "a@" + std::to_string(made + 18)}));
}

TEST_F(SequenceTest, CallbacksPassedInOneFrameRunInTimeOrderAndEqualTimesInInsertionOrder) {
  Sequence* s = Tweens::NewSequence();
  s->InsertCallback(0.3f, Mark("c"))->InsertCallback(0.1f, Mark("a"))->InsertCallback(0.2f, Mark("b1"));
  s->InsertCallback(0.2f, Mark("b2"))->InsertCallback(0.9f, Mark("late"));
  Time::SetTimeScale(30);  // one frame covers half a second
  ts.Step();
  EXPECT_EQ(ev, (Events{"a@1", "b1@1", "b2@1", "c@1"}));
}

TEST_F(SequenceTest, KillBeforeACallbackMeansItNeverRuns) {
  SequenceHandle seq = Tweens::NewSequence();
  seq->InsertCallback(0.2f, Mark("first"))->InsertCallback(0.5f, Mark("second"))->InsertCallback(0.5f, Mark("third"));
  seq->OnComplete(Mark("done"));
  ts.Advance(0.3f);
  seq.Kill();
  ts.Advance(1);
  EXPECT_EQ(ev, (Events{"first@12"}));
  EXPECT_FALSE(seq.IsActive());

  // Killed from its own callback: the callbacks after it in that same frame do not run either.
  ev.clear();
  SequenceHandle self;
  self = Tweens::NewSequence();
  self->InsertCallback(0.1f, [&] { self.Kill(); })->InsertCallback(0.1f, Mark("after"))->OnComplete(Mark("done"));
  ts.Advance(1);
  EXPECT_TRUE(ev.empty());

  // The level start kills the pending sequence and makes a new one: only the new one acts.
  SequenceHandle pending = Tweens::NewSequence();
  pending->InsertCallback(0.5f, Mark("old"));
  ts.Step(10);
  pending.Kill();
  pending = Tweens::NewSequence();
  pending->InsertCallback(0.5f, Mark("new"));
  ts.Advance(1);
  EXPECT_EQ(ev, (Events{"new@" + std::to_string(Time::frameCount() - 30)}));
}

TEST_F(SequenceTest, HandlesAreSafeAfterTheSequenceCompletedOrWasKilled) {
  SequenceHandle done = Tweens::NewSequence();
  done->AppendInterval(0.1f);
  SequenceHandle killed = Tweens::NewSequence();
  killed->AppendInterval(1);
  killed.Kill();
  ts.Advance(0.5f);
  EXPECT_FALSE(done.IsActive());
  EXPECT_FALSE(killed.IsActive());
  // Their storage goes to the next sequences; the old handles must not reach those.
  std::vector<SequenceHandle> fresh;
  for (int i = 0; i < 8; ++i) {
    fresh.push_back(Tweens::NewSequence());
    fresh.back()->InsertCallback(0.2f, Mark("fresh"));
  }
  done.Kill();
  killed.Kill(true);
  ts.Advance(0.5f);
  EXPECT_EQ(ev.size(), 8u);
}

TEST_F(SequenceTest, TweensStartFromTheValueCurrentWhenTheSequenceReachesThem) {
  // A hop: up to 20 over 0.15 s, the number changes at the top, back to 0 over 0.15 s.
  tr.SetLocalPosition({3, 0, 0});
  SequenceHandle seq = Tweens::NewSequence();
  seq->Append(Tweens::LocalMoveY(tr, 20, 0.15f))
      ->AppendCallback(Mark("top"))
      ->Append(Tweens::LocalMoveY(tr, 0, 0.15f))
      ->AppendCallback(Mark("end"))
      ->OnComplete(Mark("done"));
  EXPECT_FLOAT_EQ(seq->Duration(), 0.3f);
  EXPECT_EQ(tr.localPosition().y, 0.0f);  // nothing moves before its first update
  float prev = 0, biggestJump = 0;
  for (int i = 0; i < 20; ++i) {
    ts.Step();
    biggestJump = std::max(biggestJump, std::fabs(tr.localPosition().y - prev));
    prev = tr.localPosition().y;
    if (Time::frameCount() == 9) {
      EXPECT_EQ(prev, 20.0f);
    }
  }
  EXPECT_LT(biggestJump, 6.0f);  // smooth both ways: the way down starts from the top
  EXPECT_EQ(tr.localPosition(), (Vector3{3, 0, 0}));
  EXPECT_EQ(ev, (Events{"top@9", "end@18", "done@18"}));

  // Join plays alongside the element added last; Insert may lie past the current end.
  GameObject* b = GameObject::Create("B");
  Sequence* s = Tweens::NewSequence();
  s->Append(Tweens::LocalMoveX(tr, 1, 0.5f))->Join(Tweens::LocalMoveX(b->transform(), 1, 0.5f));
  s->Insert(1.0f, Tweens::Scale(tr, 2, 0.25f));
  EXPECT_FLOAT_EQ(s->Duration(), 1.25f);
  ts.Advance(0.5f);
  EXPECT_EQ(tr.localPosition().x, 1.0f);
  EXPECT_EQ(b->transform().localPosition().x, 1.0f);
  EXPECT_EQ(tr.localScale().x, 1.0f);
}

TEST_F(SequenceTest, ItCompletesWhenTheLastElementEndsAndAnEmptyOneOnTheNextFrame) {
  SequenceHandle empty = Tweens::NewSequence();
  empty->OnComplete(Mark("empty"));
  EXPECT_TRUE(ev.empty());
  ts.Step();
  EXPECT_EQ(ev, (Events{"empty@1"}));
  EXPECT_FALSE(empty.IsActive());

  // Like one coin's flight: a pop at 0 over d, a settle at 0.9 d, the flight at d for 0.8 s.
  ev.clear();
  const float d = 0.25f;
  Sequence* s = Tweens::NewSequence();
  s->Insert(0, Tweens::Move(tr, {1, 1, 0}, d));
  s->Insert(0, Tweens::Scale(tr, 1.5f, 0.9f * d)->SetEase(Ease::OutCubic));
  s->Insert(0.9f * d, Tweens::Scale(tr, 1.35f, 0.1f * d)->SetEase(Ease::OutCubic));
  s->Insert(d, Tweens::Scale(tr, 0.5f, 0.8f)->SetEase(Ease::InCubic));
  s->Insert(d, Tweens::Move(tr, {0, 5, 0}, 0.8f)->SetEase(Ease::InQuart));
  s->InsertCallback(d + 0.8f, Mark("landed"));
  s->OnComplete(Mark("done"));
  tr.SetLocalScale({0, 0, 0});
  int start = Time::frameCount();
  ts.Step(15);
  EXPECT_NEAR(tr.localScale().x, 1.35f, 1e-4f);
  ts.Step(47);
  EXPECT_TRUE(ev.empty());
  ts.Step();
  EXPECT_EQ(ev, (Events{"landed@" + std::to_string(start + 63), "done@" + std::to_string(start + 63)}));
  EXPECT_EQ(tr.position(), (Vector3{0, 5, 0}));
  EXPECT_EQ(tr.localScale(), (Vector3{0.5f, 0.5f, 0.5f}));
}

TEST_F(SequenceTest, ATweenWhoseTargetDiesStopsQuietlyAndTheSequenceGoesOn) {
  GameObject* coin = GameObject::Create("Coin");
  int tweenDone = 0;
  SequenceHandle seq = Tweens::NewSequence();
  seq->Append(Tweens::LocalMoveX(coin->transform(), 5, 1)->OnComplete([&] { ++tweenDone; }))
      ->Join(Tweens::LocalMoveX(tr, 5, 1))
      ->AppendCallback(Mark("after"));
  ts.Step(20);
  Destroy(coin);
  ts.Advance(1.0f);
  EXPECT_EQ(tweenDone, 0);
  EXPECT_EQ(tr.localPosition().x, 5.0f);
  EXPECT_EQ(ev, (Events{"after@60"}));

  // A sequence linked to an object dies with it, pending callbacks and all.
  ev.clear();
  GameObject* owner = GameObject::Create("Owner");
  SequenceHandle linked = Tweens::NewSequence();
  linked->SetLink(owner)->InsertCallback(0.5f, Mark("never"))->OnComplete(Mark("never"));
  ts.Step(5);
  Destroy(owner);
  ts.Advance(1);
  EXPECT_TRUE(ev.empty());
  EXPECT_FALSE(linked.IsActive());
}

TEST_F(SequenceTest, KilledSequencesLeaveTheirTweensWhereTheyAreAndKillCompleteRunsTheRest) {
  SequenceHandle seq = Tweens::NewSequence();
  seq->Append(Tweens::LocalMoveX(tr, 10, 1)->SetEase(Ease::Linear))->AppendCallback(Mark("end"));
  ts.Step(30);
  seq.Kill();
  float x = tr.localPosition().x;
  EXPECT_NEAR(x, 5, 1e-4f);
  ts.Advance(1);
  EXPECT_EQ(tr.localPosition().x, x);
  EXPECT_TRUE(ev.empty());

  const int start = Time::frameCount();
  SequenceHandle fast = Tweens::NewSequence();
  fast->InsertCallback(0.2f, Mark("a"))
      ->Append(Tweens::LocalMoveY(tr, 4, 1))
      ->AppendCallback(Mark("b"))
      ->OnComplete(Mark("done"));
  ts.Step(15);
  fast.Kill(true);
  const std::string f = "@" + std::to_string(Time::frameCount());
  EXPECT_EQ(ev, (Events{"a@" + std::to_string(start + 12), "b" + f, "done" + f}));
  EXPECT_EQ(tr.localPosition().y, 4.0f);
}

TEST_F(SequenceTest, LoopsReplayCallbacksAndTweensFromTheirFirstStartValues) {
  int steps = 0;
  tr.SetLocalPosition({0, 0, 0});
  SequenceHandle seq = Tweens::NewSequence();
  seq->Append(Tweens::LocalMoveX(tr, 1, 0.25f)->SetEase(Ease::Linear))
      ->Append(Tweens::LocalMoveX(tr, 3, 0.25f)->SetEase(Ease::Linear))
      ->InsertCallback(0.1f, Mark("tick"))
      ->SetLoops(3)
      ->OnStepComplete([&] { ++steps; })
      ->OnComplete(Mark("done"));
  ts.Advance(0.5f);
  EXPECT_EQ(steps, 1);
  ts.Step(8);  // 0.1333 s into loop 2: the first tween replays from 0
  EXPECT_NEAR(tr.localPosition().x, 0.5333f, 1e-3f);
  ts.Advance(1);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(tr.localPosition().x, 3.0f);
  EXPECT_EQ(ev, (Events{"tick@6", "tick@36", "tick@66", "done@90"}));

  // Endless loops keep going until killed.
  SequenceHandle forever = Tweens::NewSequence();
  forever->AppendCallback(Mark("beat"))->AppendInterval(0.5f)->SetLoops(-1);
  ev.clear();
  ts.Advance(5);
  EXPECT_EQ(ev.size(), 11u);  // at 0, 0.5, ... and 5.0 s, where the eleventh loop begins
  EXPECT_TRUE(forever.IsActive());
}

TEST_F(SequenceTest, AZeroLengthTweenInASequenceAppliesAtItsTime) {
  tr.SetLocalPosition({0, 7, 0});
  Sequence* s = Tweens::NewSequence();
  s->Insert(0.5f, Tweens::LocalMoveY(tr, 0, 0));
  EXPECT_EQ(tr.localPosition().y, 7.0f);  // the at-once write was taken back
  ts.Step(29);
  EXPECT_EQ(tr.localPosition().y, 7.0f);
  ts.Step();
  EXPECT_EQ(tr.localPosition().y, 0.0f);
}

TEST_F(SequenceTest, AStartedSequenceCannotChange) {
  LogCapture log;
  Sequence* s = Tweens::NewSequence();
  s->AppendInterval(1);
  SequenceHandle h = s;
  ts.Step(2);
  TweenHandle late = Tweens::LocalMoveX(tr, 4, 0.1f);
  h->Append(late.get())->AppendCallback(Mark("late"));
  EXPECT_TRUE(log.Contains("already started"));
  EXPECT_FALSE(late.IsActive());
  ts.Advance(2);
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(tr.localPosition().x, 0.0f);
}

TEST_F(SequenceTest, RunningSequencesAllocateNothingPerFrame) {
  std::vector<GameObject*> coins;
  int beats = 0;
  for (int i = 0; i < 30; ++i) {
    GameObject* c = GameObject::Create("Coin" + std::to_string(i));
    coins.push_back(c);
    Sequence* s = Tweens::NewSequence();
    s->Append(Tweens::LocalMoveY(c->transform(), 2, 0.2f))
        ->Join(Tweens::Scale(c->transform(), 1.5f, 0.1f))
        ->AppendCallback([&beats] { ++beats; })
        ->Append(Tweens::LocalMoveY(c->transform(), 0, 0.2f))
        ->InsertCallback(0.05f, [&beats] { ++beats; })
        ->SetLoops(-1);
  }
  ts.Step(5);
  uint64_t before = testing_support::AllocationCount();
  ts.Step(180);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  EXPECT_GT(beats, 30 * 10);
}

}  // namespace
}  // namespace ng
