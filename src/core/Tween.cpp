/*
 * Animates transform properties and custom values over time. The creation functions fill a pooled
 * Tween and add it to the running list of its scene's TweenSystem; each Tick advances the elapsed
 * time and passes it to Goto, which reads the start value on first play, evaluates the easing,
 * writes the result and fires callbacks. Callbacks may kill tweens or make new ones, so ended
 * entries stay in the list until Compact hands them back to the pool. Storage is recycled, never
 * reconstructed, which is why release and arming must reset the fields between uses.
 */
#include "core/Tween.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Sequence.h"
#include "core/Time.h"
#include "core/Transform.h"

namespace ng {

// ---- pool ------------------------------------------------------------------------------
// One process-wide pool of tween and sequence storage, grown in chunks and never shrunk, so
// handles always point at valid memory and steady-state play allocates nothing. It is never
// destroyed: scenes that outlive static destruction may still hand storage back.
struct TweenPool {
  static constexpr int kChunk = 64;
  std::vector<Tween*> freeTweens;
  std::vector<Sequence*> freeSequences;
  std::vector<void*> chunks;  // keeps every chunk reachable
  // Each living TweenSystem registers itself here, so that the reset hook can clear them all.
  std::vector<TweenSystem*> systems;

  static TweenPool& Get() {
    static TweenPool* pool = new TweenPool;
    return *pool;
  }

  template <class T>
  T* Take(std::vector<T*>& freeList) {
    if (freeList.empty()) {
      T* chunk = new T[kChunk];
      chunks.push_back(chunk);
      freeList.reserve(freeList.size() + kChunk);
      // Pushed from the last element to the first because Take pops from the back: the chunk is
      // handed out in rising address order.
      for (int i = kChunk - 1; i >= 0; --i) freeList.push_back(&chunk[i]);
    }
    T* t = freeList.back();
    freeList.pop_back();
    return t;
  }
  Tween* TakeTween() { return Take(freeTweens); }
  Sequence* TakeSequence() { return Take(freeSequences); }

  // After a bulk release (a scene cleared): hand storage out in address order again, so tweens
  // made together sit together in memory and a frame walks it front to back.
  void SortFree() {
    // Descending, again because the back of the list is handed out first.
    auto downwards = [](const void* a, const void* b) { return a > b; };
    std::sort(freeTweens.begin(), freeTweens.end(), downwards);
    std::sort(freeSequences.begin(), freeSequences.end(), downwards);
  }

  void Release(TweenBase* m) {
    m->ReleaseStorage();
    m->state_ = TweenBase::State::Free;
    m->cold_->system = nullptr;
    m->cold_->link.Reset();
    m->hasLink_ = false;
    // Lets go of whatever the callbacks captured.
    m->cold_->onComplete = nullptr;
    m->cold_->onUpdate = nullptr;
    m->cold_->onStepComplete = nullptr;
    m->hasOnComplete_ = m->hasOnUpdate_ = m->hasOnStepComplete_ = false;
    // The storage will be reused at the same address; the changed generation tells its next use
    // from this one.
    ++m->gen_;
    if (m->IsSequence()) {
      freeSequences.push_back(static_cast<Sequence*>(m));
    } else {
      freeTweens.push_back(static_cast<Tween*>(m));
    }
  }
};

namespace {
// Tests start from a clean process: no tween of an earlier test may survive into the next.
ResetHook g_resetTweens([] {
  for (TweenSystem* s : TweenPool::Get().systems) s->Clear();
});
}  // namespace

// ---- TweenBase -------------------------------------------------------------------------
void TweenBase::Arm(TweenSystem* sys) {
  cold_->system = sys;
  state_ = State::Waiting;
  unscaled_ = false;
  hasLink_ = false;
  loopType_ = LoopType::Restart;
  // Tick compares this with the current frame, so that a new tween is not charged for time that
  // passed before it existed.
  bornFrame_ = Time::frameCount();
  loops_ = 1;
  completedLoops_ = 0;
  delay_ = 0;
  elapsed_ = 0;
  checkedEpoch_ = 0;
}

void TweenBase::FinishCompleted() {
  // Set before the callback, so that the callback already sees a finished tween and a Kill from
  // inside it does nothing.
  state_ = State::Completed;
  if (hasOnComplete_) cold_->onComplete();
}

// Returns whether the tween may go on: the callback can kill it, and the caller must then stop
// touching the target.
bool TweenBase::RunStepComplete() {
  if (hasOnStepComplete_) cold_->onStepComplete();
  return IsActive();
}

// ---- Tween -----------------------------------------------------------------------------
Tween* Tween::SetEase(Ease ease) {
  ease_ = ease;
  easeFn_ = EaseFunction(ease);
  useCurve_ = false;
  return this;
}

Tween* Tween::SetEase(const AnimationCurve& curve) {
  curve_ = curve;  // reuses the pooled storage's key capacity
  useCurve_ = true;
  return this;
}

Tween* Tween::SetRelative(bool on) {
  relative_ = on;
  // A zero-length tween may already have written its end value under the old setting; Rearm takes
  // that back and applies it anew.
  Rearm();
  return this;
}

bool Tween::Alive() const { return (!hasTarget_ || target_.get() != nullptr) && LinkAlive(); }

// Inlined: it runs for every tween on every frame.
[[gnu::always_inline]] inline bool Tween::StillAlive() {
  // The target is looked up only when the epoch differs from the one last checked. This relies on
  // the epoch changing whenever an object is destroyed.
  if (checkedEpoch_ != TweenSystem::destroyEpoch_) {
    if (hasTarget_ && !target_.get()) return false;
    checkedEpoch_ = TweenSystem::destroyEpoch_;
  }
  return LinkAlive();  // a link may live in another scene: looked up every time
}

// An endless tween counts as a single loop here. A delay of 1 with three loops of 0.5 gives 2.5.
double Tween::TotalDuration() const { return delay_ + static_cast<double>(duration_) * std::max(loops_, 1); }

// Fills as many floats as the property has: one for an axis, three for a vector, four for a
// rotation. The remaining slots keep their old contents, and the matching writer does not read
// them.
void Tween::Read(float* v) const {
  auto put3 = [v](Vector3 p) { detail::ToFloats(p, v); };
  auto putQ = [v](Quaternion q) { detail::ToFloats(q, v); };
  switch (prop_) {
    case Prop::Custom: get_(v); break;
    case Prop::Position: put3(transform_->position()); break;
    case Prop::LocalPosition: put3(transform_->localPosition()); break;
    case Prop::Rotation: putQ(transform_->rotation()); break;
    case Prop::LocalRotation: putQ(transform_->localRotation()); break;
    case Prop::LocalScale: put3(transform_->localScale()); break;
    case Prop::PositionAxis: v[0] = transform_->position()[axis_]; break;
    case Prop::LocalPositionAxis: v[0] = transform_->localPosition()[axis_]; break;
    case Prop::LocalScaleAxis: v[0] = transform_->localScale()[axis_]; break;
  }
}

// One function is built per property, with the choice made at compile time, so the write on each
// frame goes through a stored pointer and needs no switch.
template <Tween::Prop P>
void Tween::WriteAs(Tween& t, const float* v) {
  Transform* tr = t.transform_;
  if constexpr (P == Prop::Custom) {
    t.set_(v);
  } else if constexpr (P == Prop::Position) {
    tr->SetPosition({v[0], v[1], v[2]});
  } else if constexpr (P == Prop::LocalPosition) {
    tr->SetLocalPosition({v[0], v[1], v[2]});
  } else if constexpr (P == Prop::Rotation) {
    tr->SetRotation({v[0], v[1], v[2], v[3]});
  } else if constexpr (P == Prop::LocalRotation) {
    tr->SetLocalRotation({v[0], v[1], v[2], v[3]});
  } else if constexpr (P == Prop::LocalScale) {
    tr->SetLocalScale({v[0], v[1], v[2]});
  } else if constexpr (P == Prop::PositionAxis) {
    // Only the one axis: the others stay free for whoever else moves the object. A root's
    // world position is its local one, without working out its matrix.
    if (!tr->parent()) {
      Vector3 c = tr->localPosition();
      c[t.axis_] = v[0];
      tr->SetLocalPosition(c);
      return;
    }
    Vector3 c = tr->position();
    c[t.axis_] = v[0];
    tr->SetPosition(c);
  } else if constexpr (P == Prop::LocalPositionAxis) {
    Vector3 c = tr->localPosition();
    c[t.axis_] = v[0];
    tr->SetLocalPosition(c);
  } else {
    static_assert(P == Prop::LocalScaleAxis);
    Vector3 c = tr->localScale();
    c[t.axis_] = v[0];
    tr->SetLocalScale(c);
  }
}

Tween::Writer Tween::WriterFor(Prop p) {
  switch (p) {
    case Prop::Custom: return &WriteAs<Prop::Custom>;
    case Prop::Position: return &WriteAs<Prop::Position>;
    case Prop::LocalPosition: return &WriteAs<Prop::LocalPosition>;
    case Prop::Rotation: return &WriteAs<Prop::Rotation>;
    case Prop::LocalRotation: return &WriteAs<Prop::LocalRotation>;
    case Prop::LocalScale: return &WriteAs<Prop::LocalScale>;
    case Prop::PositionAxis: return &WriteAs<Prop::PositionAxis>;
    case Prop::LocalPositionAxis: return &WriteAs<Prop::LocalPositionAxis>;
    case Prop::LocalScaleAxis: return &WriteAs<Prop::LocalScaleAxis>;
  }
  return &WriteAs<Prop::Custom>;
}

// Fixes the start and end values. It runs when the tween first plays, not when it is made, so
// after a delay the motion begins from wherever the object is by then.
void Tween::Startup() {
  Read(from_);
  if (mode_ == Mode::To) {
    if (!relative_) {
      std::memcpy(to_, endArg_, sizeof to_);
    } else if (kind_ == Kind::Rotation) {
      Quaternion a{from_[0], from_[1], from_[2], from_[3]}, b{endArg_[0], endArg_[1], endArg_[2], endArg_[3]};
      // Multiplied on the right, so a relative rotation turns about the axes of the start
      // orientation.
      detail::ToFloats(Quaternion::Normalize(a * b), to_);
    } else {
      // A start of 2 with a relative end of 3 gives a target of 5. Slots beyond the property's
      // width are summed too, but not written.
      for (int i = 0; i < 4; ++i) to_[i] = from_[i] + endArg_[i];
    }
    if (kind_ == Kind::Rotation) {
      // The short way: flip the target onto the start's half of the sphere.
      float d = from_[0] * to_[0] + from_[1] * to_[1] + from_[2] * to_[2] + from_[3] * to_[3];
      if (d < 0) {
        // A quaternion and its negative describe the same rotation, so the flip changes the path
        // and not the destination.
        for (float& c : to_) c = -c;
        d = -d;
      }
      // An angle of 0 marks ends so close that dividing by the sine would be inexact or
      // impossible; ApplyAt then blends linearly. The min keeps a dot product that rounding pushed
      // above 1 inside the domain of acos.
      slerpTheta_ = d > 0.9995f ? 0.0f : std::acos(std::min(d, 1.0f));
      slerpCos_ = d;
      slerpInvSin_ = slerpTheta_ > 0 ? 1.0f / std::sin(slerpTheta_) : 0.0f;
    }
  } else if (mode_ == Mode::AddAngle) {
    // The axis must have unit length for the quaternion built in ApplyAt. A punch keeps its vector
    // as given, because there the length is the strength.
    axisVec_ = axisVec_.normalized();
  }
  // Zero stands for a tween without length; Goto and GotoPlain test for it before they trust any
  // loop count.
  invDuration_ = duration_ > 0 ? 1.0 / duration_ : 0.0;
  started_ = true;
}

namespace {
// Out along the punch, back through the start, dying away to nothing at the end.
float PunchShape(double p, int vibrato, float elasticity) {
  // The phase in whole oscillations is taken modulo 1 in double, so the float sine stays exact
  // however many oscillations there are.
  double cycles = std::max(vibrato, 1) * p;
  float s = std::sin(2.0f * Mathf::PI * static_cast<float>(cycles - std::floor(cycles)));
  // Elasticity scales only the swing behind the start. With vibrato 10 and elasticity 0.5,
  // progress 0.025 is a quarter cycle and gives 0.975, while 0.075 is three quarters and gives -1
  // * 0.5 * 0.925 = -0.4625.
  if (s < 0) s *= elasticity;
  return s * static_cast<float>(1.0 - p);
}
}  // namespace

// Writes the value for a progress of 0 to 1 within one loop. Yoyo runs odd loops backwards: loop 1
// at 0.25 is applied as 0.75, and a Yoyo tween with two loops therefore ends on its start value.
[[gnu::always_inline]] inline void Tween::ApplyAt(int loop, double progress) {
  if (loopType_ == LoopType::Yoyo && (loop & 1)) progress = 1.0 - progress;
  float p = static_cast<float>(progress);
  float v[4];  // every path fills what its writer reads
  if (mode_ == Mode::Punch) {
    // The factor is set to exactly 0 at the end, so the value returns to the start without a
    // rounding remainder.
    float k = progress >= 1.0 ? 0.0f : PunchShape(progress, vibrato_, elasticity_);
    for (int i = 0; i < 3; ++i) v[i] = from_[i] + axisVec_[i] * k;
    Write(v);
    return;
  }
  // Named easings end exactly on 0 and 1; a curve says itself where it ends.
  float e = useCurve_     ? curve_.Evaluate(curve_.startTime() + p * (curve_.endTime() - curve_.startTime()))
            : !(p > 0.0f) ? 0.0f
            : p >= 1.0f   ? 1.0f
                          : easeFn_(p);
  // The angle itself is eased instead of blending two orientations, so turns of more than half a
  // circle, such as 720 degrees, run their full way.
  if (mode_ == Mode::AddAngle) {
    // The axis is unit length already; the transform normalises what it is given.
    Quaternion base{from_[0], from_[1], from_[2], from_[3]};
    // A quaternion holds half the turning angle. For 90 degrees at an eased 0.5 this is 22.5
    // degrees in radians, which makes a turn of 45.
    float half = angle_ * e * (0.5f * Mathf::Deg2Rad);
    float sn = std::sin(half);
    Quaternion turn{axisVec_.x * sn, axisVec_.y * sn, axisVec_.z * sn, std::cos(half)};
    // On the right the turn is about the start orientation's own axis, on the left about the axis
    // of the surrounding space.
    detail::ToFloats(localAdd_ ? base * turn : turn * base, v);
  } else if (kind_ == Kind::Rotation) {
    float wa = 1.0f - e, wb = e;
    if (slerpTheta_ > 0) {
      // sin((1-e)θ) = sin θ cos eθ - cos θ sin eθ: one sine and cosine pair per frame.
      float se = std::sin(e * slerpTheta_), ce = std::cos(e * slerpTheta_);
      wb = se * slerpInvSin_;
      // At e = 1 the end weight is 1 and this one is cos θ - cos θ = 0, so the target is met.
      wa = ce - slerpCos_ * wb;
    }
    for (int i = 0; i < 4; ++i) v[i] = from_[i] * wa + to_[i] * wb;
    if (slerpTheta_ == 0) {  // nearly equal ends: a normalised blend is as good and stays unit
      float m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
      if (m > 0)
        for (float& c : v) c /= m;
    }
  } else {
    // The eased value is not clamped, so an easing or curve that leaves 0 to 1 overshoots the
    // ends.
    for (int i = 0; i < 4; ++i) v[i] = from_[i] + (to_[i] - from_[i]) * e;
  }
  Write(v);
}

void Tween::Complete() {
  // Kill can arrive here with loops still open; the count is raised to the full number without
  // their step callbacks.
  completedLoops_ = std::max(loops_, completedLoops_);
  FinishCompleted();
}

// Puts the tween at the absolute time t, which includes the delay, and fires the callbacks for
// what was passed. After each callback it checks whether it may continue, since the callback may
// have killed the tween.
void Tween::Goto(double t) {
  if (!IsActive()) return;
  if (!StillAlive()) {
    state_ = State::Killed;  // quietly: the target is gone
    return;
  }
  if (t + kTweenTimeEpsilon < delay_) return;
  if (state_ != State::Playing) {
    // A tween applied early is started already; reading the start again would take its own end
    // value for the start.
    if (!started_) Startup();
    appliedEarly_ = false;
    state_ = State::Playing;
  }
  double local = std::max(0.0, t - delay_);
  // In loops: how many are behind it, and how far into the current one it is.
  double loopsIn = (local + kTweenTimeEpsilon) * invDuration_;
  if (invDuration_ == 0 || (loops_ > 0 && loopsIn >= loops_)) {  // zero length, or past the last loop
    // A zero-length tween set to loop endlessly is treated as one loop, so it completes instead of
    // looping within one call.
    int last = std::max(loops_, 1);
    // The end value is written before the callbacks run, so they find the target in its final
    // state.
    ApplyAt(last - 1, 1.0);
    if (!RunUpdate()) return;
    while (completedLoops_ < last) {
      ++completedLoops_;
      if (!RunStepComplete()) return;
    }
    Complete();
    return;
  }
  // With a delay of 0.5, a duration of 2 and t = 3.5, the local time is 3 and loopsIn is 1.5: loop
  // 1 at progress 0.5, with one loop completed.
  int loop = static_cast<int>(loopsIn);  // not negative: truncation floors
  // A long frame may pass several loops; the step callback runs once for each of them, before the
  // value of the new loop is written.
  while (completedLoops_ < loop) {
    ++completedLoops_;
    if (!RunStepComplete()) return;
  }
  ApplyAt(loop, std::clamp(local * invDuration_ - loop, 0.0, 1.0));
  RunUpdate();
}

// The short path for a playing tween in the middle of a loop. It returns false before changing
// anything, so that Tick can hand the same time to Goto, which deals with starts, links, loop ends
// and completion.
[[gnu::always_inline]] inline bool Tween::GotoPlain(double t) {
  if (state_ != State::Playing || hasLink_ || checkedEpoch_ != TweenSystem::destroyEpoch_ || invDuration_ == 0)
    return false;
  double local = t - delay_;
  double loopsIn = (local + kTweenTimeEpsilon) * invDuration_;
  if (local < 0 || (loops_ > 0 && loopsIn >= loops_)) return false;
  int loop = static_cast<int>(loopsIn);
  if (loop != completedLoops_) return false;  // a loop ended: callbacks and counts
  ApplyAt(loop, std::clamp(local * invDuration_ - loop, 0.0, 1.0));
  RunUpdate();
  return true;
}

void Tween::Kill(bool complete) {
  if (!IsActive()) return;
  // Completing needs a target to write to. Without one the tween is only marked killed, and its
  // completion callback does not run.
  if (!complete || !Alive()) {
    state_ = State::Killed;
    return;
  }
  // A tween killed while still waiting has no start or end values yet, and the jump to the end
  // needs both.
  if (!started_) Startup();
  appliedEarly_ = false;
  state_ = State::Playing;
  // Jumps to the end of the last loop, so the Yoyo direction is right. An endless tween has no
  // last loop and ends as its first would.
  ApplyAt(loops_ > 0 ? loops_ - 1 : 0, 1.0);
  Complete();
}

// Gives a tween with neither length nor delay its end value at creation, so code right after the
// call can read it. The state stays Waiting: Tick still completes it and runs the callbacks. A
// tween with an owner is left alone.
void Tween::ApplyEarlyIfDue() {
  if (duration_ > 0 || delay_ > 0 || owner_ || appliedEarly_ || state_ != State::Waiting || !Alive()) return;
  Startup();
  ApplyAt(0, 1.0);
  appliedEarly_ = true;
}

// Redoes the early write after a setting changed. The start value is put back first, because
// Startup reads the target again. An object at 2 with an end of 3 is written to 3; made relative,
// it goes back to 2 and then to 5.
void Tween::Rearm() {
  if (state_ != State::Waiting) return;
  if (appliedEarly_) {
    if (Alive()) Write(from_);
    appliedEarly_ = false;
    started_ = false;
  }
  ApplyEarlyIfDue();
}

// Makes a played tween playable again with the start and end it already has. Neither the target's
// value nor the elapsed time is touched, and a killed tween stays killed.
void Tween::Rewind() {
  if (state_ == State::Completed || state_ == State::Playing) {
    state_ = started_ ? State::Playing : State::Waiting;
    completedLoops_ = 0;
  }
}

// Brings the fields back to their defaults, since the next user gets this object without a
// constructor call. A new per-tween setting must be reset here or in Arm, or it leaks into an
// unrelated tween.
void Tween::ReleaseStorage() {
  prop_ = Prop::Custom;
  kind_ = Kind::Float1;
  mode_ = Mode::To;
  axis_ = 0;
  started_ = relative_ = appliedEarly_ = useCurve_ = hasTarget_ = false;
  localAdd_ = true;
  ease_ = kDefaultEase;
  easeFn_ = EaseFunction(kDefaultEase);
  write_ = nullptr;
  vibrato_ = 10;
  elasticity_ = 1;
  duration_ = 0;
  angle_ = 0;
  axisVec_ = {};
  invDuration_ = 0;
  slerpTheta_ = slerpInvSin_ = slerpCos_ = 0;
  transform_ = nullptr;
  target_.Reset();
  checkedEpoch_ = 0;
  owner_ = nullptr;
  curve_ = AnimationCurve();  // its keys go back to the heap: the next tween may need another size
  get_ = nullptr;
  set_ = nullptr;
}

// ---- TweenSystem -----------------------------------------------------------------------
TweenSystem::TweenSystem() {
  TweenPool::Get().systems.push_back(this);
  running_.reserve(256);
}

TweenSystem::~TweenSystem() {
  // The tweens go back to the pool while the system is still registered; only then is its pointer
  // dropped from the pool's list.
  Clear();
  std::erase(TweenPool::Get().systems, this);
}

void TweenSystem::Release(TweenBase* m) { TweenPool::Get().Release(m); }

void TweenSystem::Add(TweenBase* m) { running_.push_back(m); }

// The running list holds the tween from here on, and Compact or Clear returns it to the pool
// unless Detach takes it out.
Tween* TweenSystem::NewTween() {
  Tween* t = TweenPool::Get().TakeTween();
  t->Arm(this);
  Add(t);
  return t;
}

Sequence* TweenSystem::NewSequence() {
  Sequence* s = TweenPool::Get().TakeSequence();
  s->Arm(this);
  Add(s);
  return s;
}

void TweenSystem::Detach(Tween* t) {
  for (size_t i = running_.size(); i-- > 0;) {
    if (running_[i] == t) {
      // A null keeps the positions of the other entries, which a Tick in progress still counts on.
      // The list no longer releases this tween, so whoever detached it has to.
      running_[i] = nullptr;
      holes_ = true;
      return;
    }
  }
}

// Moves each running tween forward by this frame's time. It walks by index because callbacks may
// append and reallocate the list, and it leaves ended entries in place until Compact after the
// walk.
void TweenSystem::Tick() {
  const int frame = Time::frameCount();
  const double scaled = Time::deltaTime(), unscaled = Time::unscaledDeltaTime();
  ticking_ = true;
  // What is made during the walk waits for the next frame.
  const size_t n = running_.size();
  for (size_t i = 0; i < n; ++i) {
    TweenBase* m = running_[i];
    if (!m) continue;
    if (m->IsActive()) {
      bool born = m->bornFrame_ == frame;
      // A sequence starts on the frame after the one it was made in.
      if (born && m->IsSequence()) continue;
      // In the frame of its birth a tween is advanced by nothing but still evaluated, so one
      // without a delay plays from its start value at once.
      m->elapsed_ += born ? 0.0 : (m->unscaled_ ? unscaled : scaled);
      // Tweens are the many: Tween is final, so this call needs no virtual dispatch.
      if (m->isSequence_) {
        m->Goto(m->elapsed_);
      } else {
        Tween* tw = static_cast<Tween*>(m);
        if (!tw->GotoPlain(m->elapsed_)) tw->Goto(m->elapsed_);
      }
    }
    // Tested again after the update, which may have completed or killed it.
    if (!m->IsActive()) holes_ = true;
  }
  ticking_ = false;
  if (holes_) Compact();
}

// Releases ended entries and closes the gaps in place. The write position never passes the read
// position, and the survivors keep their order.
void TweenSystem::Compact() {
  TweenPool& pool = TweenPool::Get();
  size_t w = 0;
  for (size_t r = 0; r < running_.size(); ++r) {
    TweenBase* m = running_[r];
    if (!m) continue;
    if (!m->IsActive()) {
      pool.Release(m);
      continue;
    }
    running_[w++] = m;
  }
  running_.resize(w);
  holes_ = false;
}

// Drops everything without running completion callbacks.
void TweenSystem::Clear() {
  if (ticking_) {  // storage in use by the walk: release it at the end of the tick instead
    KillAll();
    return;
  }
  TweenPool& pool = TweenPool::Get();
  for (TweenBase* m : running_)
    if (m) pool.Release(m);
  running_.clear();
  holes_ = false;
  // Sorted only after the releases, so that the storage just returned is included.
  pool.SortFree();
}

int TweenSystem::ActiveCount() const {
  int n = 0;
  for (TweenBase* m : running_)
    if (m && m->IsActive()) ++n;
  return n;
}

int TweenSystem::KillAll(bool complete) {
  int n = 0;
  // Callbacks of completing tweens may start new ones: those are left running.
  const size_t count = running_.size();
  for (size_t i = 0; i < count; ++i) {
    TweenBase* m = running_[i];
    if (m && m->IsActive()) {
      ++n;
      m->Kill(complete);
    }
  }
  // The entries are only marked as ended; their storage goes back when the current or next Tick
  // compacts.
  holes_ = true;
  return n;
}

// Ends what animates or is linked to the object and returns how many tweens and sequences that
// were. Pointers are compared for identity, so a component and its game object count as different
// targets.
int TweenSystem::KillTarget(const Object* o, bool complete) {
  if (!o) return 0;
  int n = 0;
  auto matches = [o](const TweenBase& m) { return m.hasLink_ && m.cold_->link.get() == o; };
  const size_t count = running_.size();
  for (size_t i = 0; i < count; ++i) {
    TweenBase* m = running_[i];
    if (!m || !m->IsActive()) continue;
    if (matches(*m) || (!m->IsSequence() && static_cast<Tween*>(m)->Target() == o)) {
      m->Kill(complete);
      ++n;
      holes_ = true;
      continue;
    }
    if (m->IsSequence()) {
      // Tweens inside a sequence are checked through its items. Killing one leaves the sequence
      // itself running with the others.
      for (auto& item : static_cast<Sequence*>(m)->items_) {
        Tween* t = item.tween;
        if (t && t->IsActive() && (t->Target() == o || matches(*t))) {
          t->Kill(complete);
          ++n;
        }
      }
    }
  }
  return n;
}

// ---- creation --------------------------------------------------------------------------
namespace {
// Finds the scene whose system should run the tween. A null object fails each cast, and like an
// object without a scene it falls back to the active one.
Scene* SceneOf(Object* o) {
  Scene* s = nullptr;
  if (auto* t = dynamic_cast<Transform*>(o)) {
    s = t->gameObject()->scene();
  } else if (auto* g = dynamic_cast<GameObject*>(o)) {
    s = g->scene();
  } else if (auto* c = dynamic_cast<Component*>(o)) {
    if (c->gameObject()) s = c->gameObject()->scene();
  }
  return s ? s : Scene::Active();
}
}  // namespace

namespace detail {
Tween* TweenAccess::NewCustom(Object* liveness, Tween::Kind kind, const float* end, float duration,
                              std::function<void(float*)> get, std::function<void(const float*)> set) {
  Tween* t = SceneOf(liveness)->System<TweenSystem>().NewTween();
  t->prop_ = Tween::Prop::Custom;
  t->write_ = Tween::WriterFor(Tween::Prop::Custom);
  t->kind_ = kind;
  t->get_ = std::move(get);
  t->set_ = std::move(set);
  t->target_ = liveness;
  // Remembered separately, because a target that was destroyed and one that was never given both
  // read as null; only the first may stop the tween.
  t->hasTarget_ = liveness != nullptr;
  // Copies the whole array, so end must supply all its floats even when the kind uses just one.
  std::memcpy(t->endArg_, end, sizeof t->endArg_);
  t->duration_ = std::max(0.0f, duration);
  // Must come last: for a zero duration it reads and writes through the fields set above.
  t->ApplyEarlyIfDue();
  return t;
}

Tween* TweenAccess::NewTransform(Transform& tr, const TransformSpec& desc, float duration) {
  Tween* t = SceneOf(&tr)->System<TweenSystem>().NewTween();
  t->prop_ = desc.prop;
  t->write_ = Tween::WriterFor(desc.prop);
  t->kind_ = desc.kind;
  t->mode_ = desc.mode;
  t->axis_ = static_cast<int8_t>(desc.axis);
  t->axisVec_ = desc.vec;
  t->angle_ = desc.angle;
  t->localAdd_ = desc.localAdd;
  t->vibrato_ = desc.vibrato;
  // Within 0 to 1 the swing back is never amplified beyond the plain oscillation.
  t->elasticity_ = Mathf::Clamp01(desc.elasticity);
  t->transform_ = &tr;
  t->target_ = &tr;
  t->hasTarget_ = true;
  std::memcpy(t->endArg_, desc.end, sizeof t->endArg_);
  t->duration_ = std::max(0.0f, duration);
  t->ApplyEarlyIfDue();
  return t;
}
}  // namespace detail

namespace Tweens {
namespace {
using Desc = detail::TweenAccess::TransformSpec;
using P = Tween::Prop;
using K = Tween::Kind;

Tween* Vec3(Transform& t, P prop, Vector3 end, float duration) {
  Desc s;
  s.prop = prop;
  s.kind = K::Float3;
  detail::ToFloats(end, s.end);
  return detail::TweenAccess::NewTransform(t, s, duration);
}
// The axis is 0, 1 or 2 for x, y or z, and the end value travels in the first float alone.
Tween* Axis(Transform& t, P prop, int axis, float end, float duration) {
  Desc s;
  s.prop = prop;
  s.kind = K::Float1;
  s.axis = axis;
  s.end[0] = end;
  return detail::TweenAccess::NewTransform(t, s, duration);
}
Tween* Rot(Transform& t, P prop, Quaternion end, float duration) {
  Desc s;
  s.prop = prop;
  s.kind = K::Rotation;
  // Startup takes the dot product of both ends as the cosine between them, which holds only for
  // unit quaternions.
  detail::ToFloats(Quaternion::Normalize(end), s.end);
  return detail::TweenAccess::NewTransform(t, s, duration);
}
Tween* AddAngle(Transform& t, P prop, Vector3 axis, float degrees, float duration, bool local) {
  Desc s;
  s.prop = prop;
  s.kind = K::Rotation;
  s.mode = Tween::Mode::AddAngle;
  s.vec = axis;
  s.angle = degrees;
  s.localAdd = local;
  return detail::TweenAccess::NewTransform(t, s, duration);
}
Tween* Punch(Transform& t, P prop, Vector3 punch, float duration, int vibrato, float elasticity) {
  Desc s;
  s.prop = prop;
  s.kind = K::Float3;
  s.mode = Tween::Mode::Punch;
  // The same field carries the axis of AddAngle; here both direction and length count, as the
  // largest possible offset from the start.
  s.vec = punch;
  s.vibrato = vibrato;
  s.elasticity = elasticity;
  return detail::TweenAccess::NewTransform(t, s, duration);
}
}  // namespace

// The plain names aim at world space, the Local ones at the pose relative to the parent. For an
// object without a parent the two coincide.
Tween* Move(Transform& t, Vector3 end, float duration) { return Vec3(t, P::Position, end, duration); }
Tween* MoveX(Transform& t, float end, float duration) { return Axis(t, P::PositionAxis, 0, end, duration); }
Tween* MoveY(Transform& t, float end, float duration) { return Axis(t, P::PositionAxis, 1, end, duration); }
Tween* MoveZ(Transform& t, float end, float duration) { return Axis(t, P::PositionAxis, 2, end, duration); }
Tween* LocalMove(Transform& t, Vector3 end, float duration) { return Vec3(t, P::LocalPosition, end, duration); }
Tween* LocalMoveX(Transform& t, float end, float duration) { return Axis(t, P::LocalPositionAxis, 0, end, duration); }
Tween* LocalMoveY(Transform& t, float end, float duration) { return Axis(t, P::LocalPositionAxis, 1, end, duration); }
Tween* LocalMoveZ(Transform& t, float end, float duration) { return Axis(t, P::LocalPositionAxis, 2, end, duration); }
Tween* Rotate(Transform& t, Quaternion end, float duration) { return Rot(t, P::Rotation, end, duration); }
Tween* Rotate(Transform& t, Vector3 endEuler, float duration) {
  return Rot(t, P::Rotation, Quaternion::Euler(endEuler), duration);
}
Tween* LocalRotate(Transform& t, Quaternion end, float duration) { return Rot(t, P::LocalRotation, end, duration); }
Tween* LocalRotate(Transform& t, Vector3 endEuler, float duration) {
  return Rot(t, P::LocalRotation, Quaternion::Euler(endEuler), duration);
}
// Property and multiplication side belong together: the local rotation is turned on its right,
// about the object's own axis. RotateAdd pairs the world rotation with the left side.
Tween* LocalRotateAdd(Transform& t, Vector3 localAxis, float degrees, float duration) {
  return AddAngle(t, P::LocalRotation, localAxis, degrees, duration, true);
}
Tween* RotateAdd(Transform& t, Vector3 worldAxis, float degrees, float duration) {
  return AddAngle(t, P::Rotation, worldAxis, degrees, duration, false);
}
Tween* Scale(Transform& t, Vector3 end, float duration) { return Vec3(t, P::LocalScale, end, duration); }
Tween* Scale(Transform& t, float uniformEnd, float duration) {
  return Vec3(t, P::LocalScale, {uniformEnd, uniformEnd, uniformEnd}, duration);
}
Tween* ScaleX(Transform& t, float end, float duration) { return Axis(t, P::LocalScaleAxis, 0, end, duration); }
Tween* ScaleY(Transform& t, float end, float duration) { return Axis(t, P::LocalScaleAxis, 1, end, duration); }
Tween* ScaleZ(Transform& t, float end, float duration) { return Axis(t, P::LocalScaleAxis, 2, end, duration); }
// A punch has no end value: it swings around the scale found at the start and returns to it.
Tween* PunchScale(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
  return Punch(t, P::LocalScale, punch, duration, vibrato, elasticity);
}
Tween* PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
  return Punch(t, P::LocalPosition, punch, duration, vibrato, elasticity);
}

// Searches only the system of the object's own scene and returns the number of tweens and
// sequences ended, 0 for null.
int Kill(Object* o, bool complete) {
  if (!o) return 0;
  TweenSystem& sys = SceneOf(o)->System<TweenSystem>();
  int n = sys.KillTarget(o, complete);
  // Transform tweens name the transform as their target; a game object stands for it.
  if (auto* g = dynamic_cast<GameObject*>(o)) n += sys.KillTarget(&g->transform(), complete);
  return n;
}
}  // namespace Tweens
}  // namespace ng
