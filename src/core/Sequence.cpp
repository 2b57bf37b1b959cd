#include "core/Sequence.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"

namespace ng {

bool Sequence::CanEdit(const char* what) const {
  if (started_ || !IsActive()) {
    Log::Warning(std::string("Sequence: ") + what + " ignored, the sequence has already started or ended");
    return false;
  }
  return true;
}

void Sequence::Place(double time, Tween* t, std::function<void()> call) {
  double end = time;
  if (t) {
    if (!t->IsActive()) return;  // a tween that has already ended adds nothing
    if (!CanEdit("adding a tween")) {
      t->Kill();  // it was meant to play inside this sequence, which will not play
      return;
    }
    if (t->owner_ || t->state_ != State::Waiting || (t->started_ && !t->appliedEarly_)) {
      Log::Warning("Sequence: a tween that has started or belongs to a sequence cannot be added");
      return;
    }
    if (t->cold_->system) t->cold_->system->Detach(t);
    t->owner_ = this;
    t->Rearm();  // a zero-length tween now applies at its time in the sequence
    if (t->loops_ < 0) {
      Log::Warning("Sequence: an endless tween inside a sequence plays once");
      t->loops_ = 1;
    }
    end = time + t->TotalDuration();
  } else if (!CanEdit("adding a callback")) {
    return;
  }
  // After every element at the same time, so equal times keep the order they were added in.
  auto pos = std::upper_bound(items_.begin(), items_.end(), time, [](double v, const Item& it) { return v < it.time; });
  Item item;
  item.time = time;
  item.tween = t;
  item.call = std::move(call);
  items_.insert(pos, std::move(item));
  duration_ = std::max(duration_, end);
  lastPlaced_ = time;
}

Sequence* Sequence::Append(Tween* t) {
  Place(duration_, t, nullptr);
  return this;
}

Sequence* Sequence::Join(Tween* t) {
  Place(lastPlaced_, t, nullptr);
  return this;
}

Sequence* Sequence::Insert(float time, Tween* t) {
  Place(std::max(0.0f, time), t, nullptr);
  return this;
}

Sequence* Sequence::AppendInterval(float seconds) {
  if (CanEdit("AppendInterval")) duration_ += std::max(0.0f, seconds);
  return this;
}

Sequence* Sequence::AppendCallback(std::function<void()> fn) {
  Place(duration_, nullptr, std::move(fn));
  return this;
}

Sequence* Sequence::InsertCallback(float time, std::function<void()> fn) {
  Place(std::max(0.0f, time), nullptr, std::move(fn));
  return this;
}

void Sequence::Process(double local) {
  // Nothing can be added once started, so the list is fixed while we walk it.
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& it = items_[i];
    if (it.done) continue;
    if (local + kTweenTimeEpsilon < it.time) break;  // sorted: the rest lie ahead too
    if (it.tween) {
      it.tween->Goto(local - it.time);
      if (!it.tween->IsActive()) it.done = true;
    } else {
      it.done = true;
      if (it.call) it.call();
    }
    if (!IsActive()) return;  // killed by one of its own callbacks
  }
}

void Sequence::RewindItems() {
  for (Item& it : items_) {
    if (it.tween) {
      // A tween killed on its own (or whose target died) stays out of later loops.
      if (it.tween->state_ == State::Killed) {
        it.done = true;
        continue;
      }
      it.tween->Rewind();
    }
    it.done = false;
  }
}

void Sequence::KillItems() {
  for (Item& it : items_)
    if (it.tween && it.tween->IsActive()) it.tween->state_ = State::Killed;
}

void Sequence::Goto(double t) {
  if (!IsActive()) return;
  if (!LinkAlive()) {
    state_ = State::Killed;
    KillItems();
    return;
  }
  if (t + kTweenTimeEpsilon < delay_) return;
  started_ = true;
  state_ = State::Playing;
  double local = std::max(0.0, t - delay_);
  if (duration_ <= 0) {
    // Empty or instant: everything at time 0 runs, then it completes, on its first update.
    Process(0);
    if (!IsActive()) return;
    if (!RunUpdate()) return;
    completedLoops_ = std::max(loops_, 1);
    if (!RunStepComplete()) return;
    FinishCompleted();
    return;
  }
  bool finishing = loops_ > 0 && local + kTweenTimeEpsilon >= duration_ * loops_;
  int loop = finishing ? loops_ - 1 : static_cast<int>(std::floor((local + kTweenTimeEpsilon) / duration_));
  while (completedLoops_ < loop) {
    Process(duration_);  // the rest of the loop being left
    if (!IsActive()) return;
    ++completedLoops_;
    if (!RunStepComplete()) return;
    RewindItems();
  }
  double within = finishing ? duration_ : std::max(0.0, local - loop * duration_);
  Process(within);
  if (!IsActive()) return;
  if (!RunUpdate()) return;
  if (finishing) {
    ++completedLoops_;
    if (!RunStepComplete()) return;
    FinishCompleted();
  }
}

void Sequence::Kill(bool complete) {
  if (!IsActive()) return;
  if (!complete) {
    state_ = State::Killed;
    KillItems();
    return;
  }
  // Jump to the end of the current loop: what is still pending runs now, in time order.
  started_ = true;
  state_ = State::Playing;
  Process(duration_);
  if (!IsActive()) return;
  completedLoops_ = std::max(completedLoops_ + 1, loops_);
  FinishCompleted();
}

void Sequence::ReleaseStorage() {
  for (Item& it : items_)
    if (it.tween) TweenSystem::Release(it.tween);
  // Given back rather than kept: the next sequence from the pool may be of any size.
  decltype(items_)().swap(items_);
  duration_ = 0;
  lastPlaced_ = 0;
  started_ = false;
}

namespace Tweens {
Sequence* NewSequence() { return Scene::Active()->System<TweenSystem>().NewSequence(); }
Sequence* NewSequence(Scene& scene) { return scene.System<TweenSystem>().NewSequence(); }
}  // namespace Tweens

}  // namespace ng
