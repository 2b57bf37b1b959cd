// Routine: step routines. A routine runs a few steps, waits, and goes on in a later frame.
//
//   Routine Arena::StartGame(Model* model) {
//     Reset();
//     co_await StartRoutine(this, PrepareNextAndGo(false));   // runs it, waits until it ended
//     co_await WaitUntil([] { return GameManager::RemoteConfigFlag; });
//     co_await WaitForSeconds(0.15f);
//     CheckToolAndShow(false);
//   }
//   RoutineHandle h = StartRoutine(this, StartGame(model));
//   ...
//   h.Stop();                      // safe at any time, also long after the routine ended
//
// Starting and owning
// - StartRoutine(owner, routine) runs the routine's code up to its first wait inside the call,
//   then returns a handle. A routine that reaches its end without waiting is over on return.
// - A routine belongs to its owner component. It stops when the owner is disabled, its object is
//   deactivated or destroyed, or on StopRoutine / StopAllRoutines. Stopping destroys the
//   routine's frame (its locals are destroyed) and the code after its wait never runs.
//   A routine that stops itself (or disables its own owner) while it is running goes on to its
//   next wait and is destroyed there; it never passes another wait.
// - Starting on an owner that is disabled, inactive, destroyed or in a template scene logs a
//   warning and returns an empty handle; the routine's code never runs.
// - Routines may be started from any hook or callback, including from inside another routine.
//
// Waits (the RoutineSystem resumes them once a frame, after Update and the timed calls)
// - NextFrame(): resumes on the next frame.
// - WaitForSeconds(s): begun at scaled time T, resumes on the first later frame whose time is at
//   least T + s (with a few microseconds of slack, so on a 1/60 s clock 0.15 s is 9 frames, not
//   10). A time scale of 0 holds it. WaitForSecondsRealtime(s) is the same on unscaled time.
//   Even WaitForSeconds(0) waits for the next frame.
// - WaitUntil(pred) / WaitWhile(pred): "one frame at a time until pred holds". pred is tested at
//   once; when it already holds the routine goes on without waiting, otherwise it is tested once
//   a frame and the routine resumes on the first frame it holds. pred lives in the routine's
//   frame, so the wait allocates nothing. A pred that still holds does not wait either, so
//   `for (;;) co_await WaitUntil(p);` spins while p holds: put a NextFrame() in such a loop.
// - Awaiting another routine: `co_await handle`, `co_await StartRoutine(owner, Other())`, or
//   `co_await Other()` (starts Other under the same owner). When the other routine ends (runs
//   to its end, or an exception ends it) the waiting one resumes at that moment, in the same
//   frame and step. When the other one is stopped instead, the waiting one resumes at the next
//   routine step (this frame's if it has not run yet) rather than inside the call that stopped
//   it. An awaited routine that is already over does not wait at all. A routine of another
//   scene is polled once a frame.
//
// Failures: an exception that escapes a routine is logged as an error and ends that routine; one
// that escapes a WaitUntil/WaitWhile test is logged and stops the routine. The game goes on.
//
// A routine awaits only the waits above (and routines); anything else it suspends on is never
// resumed.
//
// Memory: the compiler allocates a routine's frame when the routine function is called; those
// frames come from a small free-list pool, so starting the same routines again and again does
// not reach the heap once warm. Waiting allocates nothing. Main thread only, like the scene.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Coro.h"
#include "core/Object.h"
#include "core/Scene.h"

namespace ng {

class Component;
class RoutineSystem;

// The return type of every step routine function.
class Routine {
 public:
  struct promise_type {
    RoutineSystem* system = nullptr;  // set when started
    uint32_t slot = 0;

    Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
    // Nothing runs until StartRoutine; an unstarted routine is destroyed with its Routine.
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // True while it holds a routine that has not been started.
  explicit operator bool() const { return static_cast<bool>(h_); }

  // `co_await Other()` inside a routine: starts Other under the same owner and waits for it.
  struct StartAndWait;
  StartAndWait operator co_await() && noexcept;

 private:
  friend class RoutineSystem;
  explicit Routine(Handle h) : h_(h) {}
  Handle Release() { return std::exchange(h_, {}); }
  Handle h_{};
};

// A generation-checked reference to a started routine. Empty, ended and stopped routines all
// read as not running; every call is safe on them.
class RoutineHandle {
 public:
  RoutineHandle() = default;

  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
  // Stops it if it is still running.
  void Stop() const;

  // `co_await handle` waits until that routine has ended.
  bool await_ready() const noexcept { return !IsRunning(); }
  bool await_suspend(Routine::Handle waiting) const;
  void await_resume() const noexcept {}

 private:
  friend class RoutineSystem;
  RoutineHandle(Component* owner, RoutineSystem* system, uint32_t slot, uint32_t gen)
      : owner_(owner), system_(system), slot_(slot), gen_(gen) {}
  // The owner's liveness guards system_: an owner alive means its scene (and system) is too.
  Ref<Component> owner_;
  RoutineSystem* system_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
};

struct Routine::StartAndWait {
  Routine routine;
  RoutineHandle started;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle waiting);
  void await_resume() const noexcept {}
};

inline Routine::StartAndWait Routine::operator co_await() && noexcept { return StartAndWait{std::move(*this), {}}; }

// ---- starting and stopping ---------------------------------------------------------------
RoutineHandle StartRoutine(Component* owner, Routine routine);
void StopRoutine(const RoutineHandle& handle);
void StopAllRoutines(Component* owner);
// Routines of `owner` that are still running (waiting or on the stack).
int RunningRoutineCount(const Component* owner);

// ---- waits -------------------------------------------------------------------------------
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitForSeconds {
  explicit WaitForSeconds(float s) : seconds(s) {}
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

namespace detail {
// Registers a once-a-frame test; false when `test` already holds (no wait). The test reads
// through `ctx`, which lives in the waiting routine's frame.
bool WaitForCondition(Routine::Handle h, bool (*test)(void*), void* ctx);
}  // namespace detail

template <class Pred>
class WaitUntil {
 public:
  explicit WaitUntil(Pred pred) : pred_(std::move(pred)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) {
    return detail::WaitForCondition(
        h, [](void* self) { return static_cast<bool>(static_cast<WaitUntil*>(self)->pred_()); }, this);
  }
  void await_resume() const noexcept {}

 private:
  Pred pred_;
};

template <class Pred>
class WaitWhile {
 public:
  explicit WaitWhile(Pred pred) : pred_(std::move(pred)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) {
    return detail::WaitForCondition(
        h, [](void* self) { return !static_cast<WaitWhile*>(self)->pred_(); }, this);
  }
  void await_resume() const noexcept {}

 private:
  Pred pred_;
};

// ---- the system --------------------------------------------------------------------------
// One per scene (scene.System<RoutineSystem>(), made by the first StartRoutine). Tick resumes
// the routines whose wait is over, in the order of their slots; a routine whose wait began this
// frame (including one started during the walk) waits for a later frame.
class RoutineSystem final : public SceneSystem {
 public:
  static constexpr int kOrder = 200;
  // Slack on time waits: far below a frame, far above the float rounding of frame times.
  static constexpr double kTimeSlack = 1e-5;

  RoutineSystem() = default;
  ~RoutineSystem() override;
  RoutineSystem(const RoutineSystem&) = delete;
  RoutineSystem& operator=(const RoutineSystem&) = delete;

  int Order() const override { return kOrder; }
  void Tick() override;
  void OnComponentDisabled(Component& c) override { StopAll(&c); }
  void OnComponentDestroyed(Component& c) override { StopAll(&c); }

  RoutineHandle Start(Component* owner, Routine routine);
  void StopAll(const Component* owner);
  int CountOwnedBy(const Component* owner) const;
  // Routines started and not yet ended or stopped.
  int RunningCount() const { return live_; }

  // Engine internals used by handles and waits.
  bool IsRunning(uint32_t slot, uint32_t gen) const;
  void Stop(uint32_t slot, uint32_t gen);
  bool StopRequested(uint32_t slot) const { return entries_[slot].stopRequested; }
  Component* OwnerOf(uint32_t slot) const { return entries_[slot].owner; }
  void WaitFrame(uint32_t slot);
  void WaitTime(uint32_t slot, double until, bool realtime);
  void WaitCondition(uint32_t slot, bool (*test)(void*), void* ctx);
  void WaitRoutine(uint32_t slot, const RoutineHandle& target);

 private:
  enum class WaitKind : uint8_t { None, NextFrame, Seconds, Realtime, Condition, Routine, OtherScene, Ready };
  static constexpr uint32_t kNoSlot = 0xffffffffu;
  struct Entry {
    Routine::Handle h{};         // null while the slot is free
    Component* owner = nullptr;  // never dangling: a destroyed owner stops its routines first
    double until = 0;            // Seconds / Realtime
    bool (*test)(void*) = nullptr;
    void* testCtx = nullptr;        // Condition: lives in the routine's frame
    RoutineHandle awaited;          // Routine / OtherScene
    int waitFrame = 0;              // frame the wait began in
    int waiters = 0;                // routines of this system awaiting this one
    uint32_t lastWaiter = kNoSlot;  // the slot that began awaiting this one last
    uint32_t gen = 1;
    uint32_t nextFree = kNoSlot;
    WaitKind wait = WaitKind::None;
    bool running = false;        // on the stack: destroying it now would pull the floor away
    bool stopRequested = false;  // destroy at its next wait
  };

  uint32_t Alloc();
  void BeginWait(uint32_t slot, WaitKind kind);
  void Resume(uint32_t slot);
  bool TestCondition(uint32_t slot);
  void Finish(uint32_t slot);
  void Kill(uint32_t slot);
  void Release(uint32_t slot);

  std::vector<Entry> entries_;
  uint32_t freeHead_ = kNoSlot;
  int live_ = 0;
  int ready_ = 0;  // entries waiting in WaitKind::Ready
};

// The engine's type list calls this; the routine module adds no component types.
void RegisterRoutineTypes();

}  // namespace ng
