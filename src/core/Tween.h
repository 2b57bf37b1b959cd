// Tween: animates one value from where it is when the tween starts to a target, over a
// duration in seconds, with an easing (Easing.h) or an authored curve (AnimationCurve.h).
//
//   Tweens::LocalMove(tr, {0, 1, 0}, 0.5f)->SetEase(Ease::InOutQuint);
//   TweenHandle bob = Tweens::LocalMoveY(tr, 2, 1)->SetLoops(-1, LoopType::Yoyo);
//   bob.Kill();                                     // safe whenever: a no-op once it has ended
//   Tweens::LocalRotateAdd(propeller, Vector3::forward(), 800, 5);   // turns the whole 800 degrees
//   Tweens::PunchScale(tr, {0.2f, 0.2f, 0.2f}, 1, 10, 1);            // wiggles, ends at the start
//   Tweens::To(panel, [panel] { return panel->alpha; }, [panel](float a) { panel->alpha = a; }, 1.0f, 0.3f);
//
// Building a shorthand for another kind of value (a UI rectangle, a colour): call Tweens::To
// with a getter and a setter; `liveness` is the object whose destruction stops the tween
// (the getter and setter are never called once it is destroyed). Small lambdas (a pointer or
// two of captures) are stored without allocating.
//
// Timing, on the scene's frame (TweenSystem runs at order 300, after Update):
// - A tween is first updated by the next TweenSystem tick after its creation: the same frame
//   when made in Update or earlier, otherwise the next frame. That first update reads the start
//   value (the value current at that moment) and advances by the frame's delta only when the
//   tween was made in an earlier frame. So a tween made on frame N is k frame-deltas in on
//   frame N + k, whichever hook made it; a 0.5 s tween ends 30 frames later at 60 fps.
// - A delay postpones the start: the start value is read when the delay is over.
// - Scaled time by default (Time::deltaTime); SetUnscaledTime() follows real time instead.
// - A zero-length tween applies its end value at once, inside the call that creates it, and
//   completes (OnComplete) on the next tick. Giving it a delay or putting it into a sequence
//   takes that back: it then applies when its time comes.
// - Tweens are updated in the order they were made, so when several drive one value the newest
//   writes last each frame and, ending last, leaves its end value.
// - Loops: SetLoops(count) plays `count` times (-1: forever). Restart starts every loop again
//   from the start value; Yoyo plays every second loop backwards.
// - Kill() stops where it is (no OnComplete); Kill(true) jumps to the end and completes.
// - A tween whose target (or link) is destroyed stops quietly: no write, no callback.
// - Rotations to a target turn the short way; the RotateAdd forms tween the angle itself, so
//   they turn the whole amount, however many turns it is.
//
// Tween* and Sequence* are for configuring right after creation. A tween's storage is pooled
// and reused once it ends, so anything kept past the current call must be a TweenHandle or a
// SequenceHandle, which checks the generation and reads as inactive once the tween has ended.
#pragma once
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "core/AnimationCurve.h"
#include "core/Easing.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Scene.h"

namespace ng {

class Transform;
class Sequence;
class TweenSystem;
struct TweenPool;

enum class LoopType : uint8_t { Restart, Yoyo };

// Tolerance when comparing elapsed time with authored times: a frame that lands on a time
// (within float rounding of the 1/60 s steps) counts as having reached it.
inline constexpr double kTweenTimeEpsilon = 1e-5;

// What a tween or sequence rarely reads on a frame: kept at the end of the concrete type, out of
// the cache lines an update touches.
struct TweenCold {
  TweenSystem* system = nullptr;
  Ref<Object> link;
  std::function<void()> onComplete, onUpdate, onStepComplete;
};

// What tweens and sequences share: life, timing, loops and callbacks.
class alignas(64) TweenBase {
 public:
  TweenBase(const TweenBase&) = delete;
  TweenBase& operator=(const TweenBase&) = delete;

  // Waiting for its first update, in its delay, or playing. False once completed or killed.
  bool IsActive() const { return state_ == State::Waiting || state_ == State::Playing; }
  // Past its delay and running.
  bool IsPlaying() const { return state_ == State::Playing; }
  bool IsComplete() const { return state_ == State::Completed; }
  // Seconds since the first update, delay included.
  float Elapsed() const { return static_cast<float>(elapsed_); }
  float Delay() const { return delay_; }
  int Loops() const { return loops_; }
  int CompletedLoops() const { return completedLoops_; }
  // Changes each time the storage is reused; handles compare it.
  uint32_t Generation() const { return gen_; }

  // Stops without completing (values stay where they are, OnComplete never runs); with
  // `complete`, jumps to the end first and runs OnComplete. No-op once it has ended.
  virtual void Kill(bool complete = false) = 0;

 protected:
  friend class TweenSystem;
  friend class Sequence;
  friend struct TweenPool;
  enum class State : uint8_t { Free, Waiting, Playing, Completed, Killed };

  TweenBase() = default;
  virtual ~TweenBase() = default;
  bool IsSequence() const { return isSequence_; }
  // Moves its clock to `t` seconds since the first update (delay included).
  virtual void Goto(double t) = 0;
  virtual void ReleaseStorage() = 0;
  virtual void OnTimingChanged() {}
  // Shared reset when taken from the pool.
  void Arm(TweenSystem* sys);
  bool LinkAlive() const { return !hasLink_ || cold_->link.get() != nullptr; }
  // Marks it completed and runs OnComplete.
  void FinishCompleted();
  // True when the callback left it active.
  bool RunStepComplete();
  // True when the callback (if any) left it active.
  bool RunUpdate() {
    if (hasOnUpdate_) cold_->onUpdate();
    return IsActive();
  }

  // Read on every update: with the vtable pointer and a tween's own first fields these fill one
  // cache line (objects are aligned to lines); the rest lives in cold_.
  State state_ = State::Free;
  bool isSequence_ = false;
  bool unscaled_ = false;
  bool hasLink_ = false;
  bool hasOnComplete_ = false, hasOnUpdate_ = false, hasOnStepComplete_ = false;
  LoopType loopType_ = LoopType::Restart;
  int bornFrame_ = 0;
  int loops_ = 1;
  int completedLoops_ = 0;
  uint32_t gen_ = 0;
  float delay_ = 0;
  uint32_t checkedEpoch_ = 0;  // tweens: TweenSystem::destroyEpoch_ when the target was last seen alive
  double elapsed_ = 0;
  TweenCold* cold_ = nullptr;
};

// The chained setters, returning the concrete type.
template <class Self>
class TweenChain : public TweenBase {
 public:
  // Waits this long before starting (the start value is read when the wait is over).
  Self* SetDelay(float seconds) {
    delay_ = seconds > 0 ? seconds : 0.0f;
    OnTimingChanged();
    return self();
  }
  // Plays `count` times (-1: forever; 0 counts as 1).
  Self* SetLoops(int count, LoopType type = LoopType::Restart) {
    loops_ = count < 0 ? -1 : (count == 0 ? 1 : count);
    loopType_ = type;
    return self();
  }
  // Follows real time (Time::unscaledDeltaTime) instead of scaled time.
  Self* SetUnscaledTime(bool on = true) {
    unscaled_ = on;
    return self();
  }
  // Also stops quietly when `o` is destroyed.
  Self* SetLink(Object* o) {
    cold_->link = o;
    hasLink_ = o != nullptr;
    return self();
  }
  // Runs once when it completes (never when killed without completing).
  Self* OnComplete(std::function<void()> fn) {
    hasOnComplete_ = static_cast<bool>(fn);
    cold_->onComplete = std::move(fn);
    return self();
  }
  // Runs after every update that moved it.
  Self* OnUpdate(std::function<void()> fn) {
    hasOnUpdate_ = static_cast<bool>(fn);
    cold_->onUpdate = std::move(fn);
    return self();
  }
  // Runs at the end of every loop, the last one included.
  Self* OnStepComplete(std::function<void()> fn) {
    hasOnStepComplete_ = static_cast<bool>(fn);
    cold_->onStepComplete = std::move(fn);
    return self();
  }

 private:
  Self* self() { return static_cast<Self*>(this); }
};

namespace detail {
struct TweenAccess;
}

class Tween final : public TweenChain<Tween> {
 public:
  // The easing of the progress; the default is kDefaultEase (OutQuad).
  Tween* SetEase(Ease ease);
  // An authored curve as easing: progress 0..1 is mapped onto the curve's first to last key
  // time, and the curve's value is the eased progress (0 = start value, 1 = target).
  Tween* SetEase(const AnimationCurve& curve);
  // The target is an offset from the start value (for rotations: a further rotation).
  Tween* SetRelative(bool on = true);

  float Duration() const { return static_cast<float>(duration_); }
  // The object whose destruction stops it (null when none was given).
  Object* Target() const { return target_.get(); }
  bool InSequence() const { return owner_ != nullptr; }

  void Kill(bool complete = false) override;

 private:
  friend class TweenSystem;
  friend class Sequence;
  friend struct TweenPool;
  friend struct detail::TweenAccess;

 public:
  // What the tween reads and writes; set by the creating function.
  enum class Prop : uint8_t {
    Custom,
    Position,
    LocalPosition,
    Rotation,
    LocalRotation,
    LocalScale,
    PositionAxis,
    LocalPositionAxis,
    LocalScaleAxis,
  };
  enum class Kind : uint8_t { Float1, Float2, Float3, Float4, Rotation };
  enum class Mode : uint8_t { To, AddAngle, Punch };

 private:
  Tween() { cold_ = &coldStore_; }  // pooled; made only through the Tweens:: functions

  void Goto(double t) override;
  // Goto for the common frame of a tween that is playing and stays within its loop; false,
  // having done nothing, when the full Goto is needed.
  bool GotoPlain(double t);
  void ReleaseStorage() override;
  void OnTimingChanged() override { Rearm(); }
  bool Alive() const;
  // Alive(), with the target looked up only when something was destroyed since the last look.
  bool StillAlive();
  void Startup();
  void ApplyAt(int loop, double progress);
  void Complete();
  void Read(float* v) const;
  void Write(const float* v) { write_(*this, v); }
  // The writer for each Prop, picked once when the tween is made.
  using Writer = void (*)(Tween&, const float*);
  template <Prop P>
  static void WriteAs(Tween& t, const float* v);
  static Writer WriterFor(Prop p);
  // Applies a zero-length tween at once when nothing postpones it.
  void ApplyEarlyIfDue();
  // Takes an early application back (restores the start value).
  void Rearm();
  // For a restarting sequence: ready to play again from its kept start value.
  void Rewind();
  double TotalDuration() const;  // delay + all loops; one loop when endless

  // Read on every update. The flags complete the base's cache line; the next line holds all
  // a position, scale or value tween needs.
  Prop prop_ = Prop::Custom;
  Kind kind_ = Kind::Float1;
  Mode mode_ = Mode::To;
  int8_t axis_ = 0;
  bool started_ = false;  // start value read
  bool useCurve_ = false;
  bool localAdd_ = true;
  bool hasTarget_ = false;
  EaseFn easeFn_ = EaseFunction(kDefaultEase);
  Writer write_ = nullptr;
  double invDuration_ = 0;  // worked out at the start; 0 for a zero-length tween
  Transform* transform_ = nullptr;
  float from_[4] = {0, 0, 0, 0};
  float to_[4] = {0, 0, 0, 0};
  // Rotations, punches and the rest.
  float slerpTheta_ = 0;  // Rotation: the angle between the ends on the 4D sphere (0: nlerp)
  float slerpInvSin_ = 0;
  float slerpCos_ = 0;
  Vector3 axisVec_{};  // AddAngle: the unit axis; Punch: the punch vector
  float angle_ = 0;    // AddAngle: degrees to add
  int vibrato_ = 10;
  float elasticity_ = 1;
  Ease ease_ = kDefaultEase;
  float duration_ = 0;
  Ref<Object> target_;
  // Read at the start or when configured.
  bool relative_ = false;
  bool appliedEarly_ = false;
  float endArg_[4] = {0, 0, 0, 0};  // the target as given (before SetRelative applies)
  Sequence* owner_ = nullptr;
  AnimationCurve curve_;
  std::function<void(float*)> get_;
  std::function<void(const float*)> set_;
  TweenCold coldStore_;
};

// Kept by game code instead of a raw pointer: safe to test and Kill after the tween or
// sequence ended (completed, killed, or its storage reused by another one).
template <class T>
class MotionHandle {
 public:
  MotionHandle() = default;
  MotionHandle(std::nullptr_t) {}
  MotionHandle(T* p) : p_(p), gen_(p ? p->Generation() : 0) {}  // NOLINT: implicit like a pointer

  bool IsActive() const { return get() != nullptr; }
  explicit operator bool() const { return IsActive(); }
  // The live tween or sequence, or null once it has ended.
  T* get() const { return (p_ && p_->Generation() == gen_ && p_->IsActive()) ? p_ : nullptr; }
  T* operator->() const { return get(); }
  void Kill(bool complete = false) {
    if (T* t = get()) t->Kill(complete);
    p_ = nullptr;
  }
  void Reset() { p_ = nullptr; }

 private:
  T* p_ = nullptr;
  uint32_t gen_ = 0;
};
using TweenHandle = MotionHandle<Tween>;

// Runs every tween and sequence of its scene once a frame (order 300). Get it with
// scene.System<TweenSystem>(); the Tweens:: functions do that for you.
class TweenSystem final : public SceneSystem {
 public:
  static constexpr int kOrder = 300;
  TweenSystem();
  ~TweenSystem() override;
  int Order() const override { return kOrder; }
  void Tick() override;

  Tween* NewTween();
  Sequence* NewSequence();
  // Running tweens and sequences (tweens inside a sequence count with their sequence).
  int ActiveCount() const;
  // Kills everything; returns how many were running.
  int KillAll(bool complete = false);
  // Kills the tweens whose target or link is `o` (inside sequences too); returns how many.
  int KillTarget(const Object* o, bool complete = false);
  // Something was destroyed: tweens check their targets again before their next write.
  void OnComponentDestroyed(Component&) override { NoteDestroyed(); }
  void OnObjectDestroyed(GameObject&) override { NoteDestroyed(); }
  // Drops everything at once, without callbacks, and hands the storage back to the pool.
  // Not from inside a tween callback; a Tween* still being configured becomes invalid.
  void Clear();

 private:
  friend class Tween;
  friend class Sequence;
  friend struct TweenPool;
  void Add(TweenBase* m);
  // A tween that a sequence took over leaves the free-running list.
  void Detach(Tween* t);
  void Compact();
  // Back to the pool (a sequence's tweens with it); handles to it read as inactive.
  static void Release(TweenBase* m);

  std::vector<TweenBase*> running_;
  bool holes_ = false;
  bool ticking_ = false;
  // Counts destructions in every scene. A tween's target lives in the scene of its system, so
  // a target that was alive when this last stood still is alive now: the Ref is looked up only
  // after a destruction, not on every frame.
  static inline uint32_t destroyEpoch_ = 1;
  static void NoteDestroyed() {
    if (++destroyEpoch_ == 0) destroyEpoch_ = 1;  // 0 is what a fresh tween has checked
  }
};

namespace detail {
template <class T>
inline constexpr bool kTweenable =
    std::is_same_v<T, float> || std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> || std::is_same_v<T, Color> ||
    std::is_same_v<T, Quaternion>;
template <class T>
struct TweenKindOf;
template <>
struct TweenKindOf<float> : std::integral_constant<Tween::Kind, Tween::Kind::Float1> {};
template <>
struct TweenKindOf<Vector2> : std::integral_constant<Tween::Kind, Tween::Kind::Float2> {};
template <>
struct TweenKindOf<Vector3> : std::integral_constant<Tween::Kind, Tween::Kind::Float3> {};
template <>
struct TweenKindOf<Color> : std::integral_constant<Tween::Kind, Tween::Kind::Float4> {};
template <>
struct TweenKindOf<Quaternion> : std::integral_constant<Tween::Kind, Tween::Kind::Rotation> {};

// A tween keeps every value kind as up to four floats.
inline void ToFloats(float v, float* o) { o[0] = v; }
inline void ToFloats(Vector2 v, float* o) { o[0] = v.x, o[1] = v.y; }
inline void ToFloats(Vector3 v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z; }
inline void ToFloats(Color v, float* o) { o[0] = v.r, o[1] = v.g, o[2] = v.b, o[3] = v.a; }
inline void ToFloats(Quaternion v, float* o) { o[0] = v.x, o[1] = v.y, o[2] = v.z, o[3] = v.w; }
template <class T>
T FromFloats(const float* i);
template <>
inline float FromFloats<float>(const float* i) {
  return i[0];
}
template <>
inline Vector2 FromFloats<Vector2>(const float* i) {
  return {i[0], i[1]};
}
template <>
inline Vector3 FromFloats<Vector3>(const float* i) {
  return {i[0], i[1], i[2]};
}
template <>
inline Color FromFloats<Color>(const float* i) {
  return {i[0], i[1], i[2], i[3]};
}
template <>
inline Quaternion FromFloats<Quaternion>(const float* i) {
  return {i[0], i[1], i[2], i[3]};
}

struct TweenAccess {
  // A tween of a custom value in the scene of `liveness` (or the active scene).
  static Tween* NewCustom(Object* liveness, Tween::Kind kind, const float* end, float duration,
                          std::function<void(float*)> get, std::function<void(const float*)> set);
  struct TransformSpec {
    Tween::Prop prop = Tween::Prop::LocalPosition;
    Tween::Kind kind = Tween::Kind::Float3;
    float end[4] = {0, 0, 0, 0};
    int axis = 0;
    Tween::Mode mode = Tween::Mode::To;
    Vector3 vec{};  // AddAngle: axis; Punch: punch
    float angle = 0;
    bool localAdd = true;
    int vibrato = 10;
    float elasticity = 1;
  };
  // A tween of a transform's value, in the transform's scene.
  static Tween* NewTransform(Transform& tr, const TransformSpec& desc, float duration);
};
}  // namespace detail

namespace Tweens {

// Any float, Vector2, Vector3, Color or Quaternion value through a getter and a setter.
template <class Getter, class Setter>
Tween* To(Object* liveness, Getter getter, Setter setter, const std::decay_t<std::invoke_result_t<Getter&>>& end,
          float duration) {
  using T = std::decay_t<std::invoke_result_t<Getter&>>;
  static_assert(detail::kTweenable<T>, "tweens drive float, Vector2, Vector3, Color or Quaternion values");
  static_assert(std::is_invocable_v<Setter&, const T&>, "the setter must take the getter's value type");
  float e[4] = {0, 0, 0, 0};
  detail::ToFloats(end, e);
  return detail::TweenAccess::NewCustom(
      liveness, detail::TweenKindOf<T>::value, e, duration,
      [g = std::move(getter)](float* out) mutable { detail::ToFloats(static_cast<T>(g()), out); },
      [s = std::move(setter)](const float* in) mutable { s(detail::FromFloats<T>(in)); });
}
// A plain float through a getter and a setter.
template <class Getter, class Setter>
Tween* Float(Object* liveness, Getter getter, Setter setter, float end, float duration) {
  return To(liveness, std::move(getter), std::move(setter), end, duration);
}

// World position, all axes or one.
Tween* Move(Transform& t, Vector3 end, float duration);
Tween* MoveX(Transform& t, float end, float duration);
Tween* MoveY(Transform& t, float end, float duration);
Tween* MoveZ(Transform& t, float end, float duration);
// Local position, all axes or one.
Tween* LocalMove(Transform& t, Vector3 end, float duration);
Tween* LocalMoveX(Transform& t, float end, float duration);
Tween* LocalMoveY(Transform& t, float end, float duration);
Tween* LocalMoveZ(Transform& t, float end, float duration);
// World / local rotation to a target, the short way (Euler degrees or a quaternion).
Tween* Rotate(Transform& t, Quaternion end, float duration);
Tween* Rotate(Transform& t, Vector3 endEuler, float duration);
Tween* LocalRotate(Transform& t, Quaternion end, float duration);
Tween* LocalRotate(Transform& t, Vector3 endEuler, float duration);
// Adds `degrees` about the object's own `localAxis` (or a world axis), turning all of it.
Tween* LocalRotateAdd(Transform& t, Vector3 localAxis, float degrees, float duration);
Tween* RotateAdd(Transform& t, Vector3 worldAxis, float degrees, float duration);
// Local scale, all axes (or uniform) or one.
Tween* Scale(Transform& t, Vector3 end, float duration);
Tween* Scale(Transform& t, float uniformEnd, float duration);
Tween* ScaleX(Transform& t, float end, float duration);
Tween* ScaleY(Transform& t, float end, float duration);
Tween* ScaleZ(Transform& t, float end, float duration);
// Shakes the local scale / local position out by `punch` and back, `vibrato` oscillations over
// the duration, dying away linearly; `elasticity` (0..1) is how far the swings go past the
// start value on the way back. Ends exactly at the start value. Easing does not apply.
Tween* PunchScale(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween* PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato = 10, float elasticity = 1);

// Kills every tween whose target or link is `o` (a game object stands for its transform), in
// the scene of `o` (or the active scene); returns how many.
int Kill(Object* o, bool complete = false);

}  // namespace Tweens
}  // namespace ng

NG_ENUM_NAMES(ng::LoopType, {"Restart", 0}, {"Yoyo", 1})
