// TimedCalls: call a component's operation by name after a delay, or again and again.
//
//   class Popup : public Component {
//     NG_COMPONENT(Popup, Component)
//    public:
//     static void Describe(TypeBuilder<Popup>& t) { t.Op("Hide", &Popup::Hide); }
//     void Show() { CancelInvoke(this, "Hide"); ...; Invoke(this, "Hide", 2.0f); }
//     void Hide();
//   };
//   InvokeRepeating(this, "StoreRemoteConfig", 0.0f, 0.2f);   // at 0, 0.2, 0.4, ... seconds
//   CancelInvoke(this, "StoreRemoteConfig");                    // by name (every pending one)
//
// The operation is one of the type's described operations (`.Op(name, &T::Fn)`) and is called
// through CallOperation. Naming an operation the type does not have logs one warning at the
// Invoke and schedules nothing.
//
// Timing (the TimedCallSystem steps once a frame, after Update and before the routines):
// - Delays and periods are in scaled seconds; a time scale of 0 holds every call.
// - A call scheduled at time T with delay d runs at the first step whose time is at least
//   T + d (same slack as the routines). So a delay of 0 from Start or Update runs later in that
//   same frame; scheduled from LateUpdate or from another timed call, it runs next frame (what
//   is scheduled during the step waits for the next one).
// - Calls due in the same step run in due order; equal times in the order they were scheduled.
// - A repeating call runs at d, d + p, d + 2p, ... on that grid; it runs at most once a step, and
//   beats that a long frame skipped over are dropped rather than run in a burst. A period of 0
//   or less runs it once every frame.
// - Several calls with one name may be pending at once; CancelInvoke(c, name) cancels them all.
//   Cancelling from inside the call itself works (a repeating call then stops).
//
// Lifetime:
// - Destroying the component cancels its calls.
// - A disabled component still gets its calls (only the object's activity matters).
// - A call that comes due while the component's object is inactive is dropped (a repeating call
//   ends there); reactivating the object does not bring it back.
// - An exception escaping the operation is logged as an error and cancels that call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Scene.h"

namespace ng {

class Component;

void Invoke(Component* c, std::string_view op, float delay);
void InvokeRepeating(Component* c, std::string_view op, float delay, float period);
void CancelInvoke(Component* c, std::string_view op);
void CancelInvoke(Component* c);
bool IsInvoking(const Component* c, std::string_view op);
bool IsInvoking(const Component* c);  // any pending call

// One per scene (scene.System<TimedCallSystem>(), made by the first Invoke).
class TimedCallSystem final : public SceneSystem {
 public:
  static constexpr int kOrder = 100;
  static constexpr double kTimeSlack = 1e-5;

  int Order() const override { return kOrder; }
  void Tick() override;
  void OnComponentDestroyed(Component& c) override { CancelAll(&c); }

  // `op` is the name held by c's operation table (it must outlive the call: type tables do).
  void Schedule(Component* c, const std::string& op, double delay, bool repeating, double period);
  void Cancel(const Component* c, std::string_view op);
  void CancelAll(const Component* c);
  bool Has(const Component* c, std::string_view op) const;
  bool HasAny(const Component* c) const;
  int PendingCount() const;

 private:
  struct Call {
    Component* target = nullptr;      // never dangling: destruction cancels first
    const std::string* op = nullptr;  // the name in the type's operation table
    double start = 0;                 // time of the first beat
    double period = 0;
    double due = 0;
    uint64_t beat = 0;
    uint64_t order = 0;  // scheduling order, breaks ties
    bool repeating = false;
    bool live = true;
  };
  void Compact();

  std::vector<Call> calls_;
  std::vector<uint32_t> dueNow_;  // reused every step
  uint64_t nextOrder_ = 0;
  bool hasDead_ = false;
};

}  // namespace ng
