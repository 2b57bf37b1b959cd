/*
 * Runs named operations of components after a delay or on a repeating beat. The free functions
 * check the component, resolve the name in its type's operation table and pass the request to the
 * TimedCallSystem of the component's scene. The system keeps a flat table of calls; Tick picks the
 * due ones, sorts them and runs them by index. Cancelled and finished calls are only marked dead,
 * and Compact removes them before or after that walk, because erasing during it would shift the
 * indexes.
 */
#include "core/TimedCalls.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/Component.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Reflection.h"
#include "core/Time.h"

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define NG_TIMED_CALL_EXCEPTIONS 1
#endif

namespace ng {
namespace {
// A shorter period would only ask for more than one call a step, which never happens.
constexpr double kMinPeriod = 1e-3;

std::string CallerText(const Component& c) { return c.Type().Name() + " on \"" + c.name() + "\""; }

void Schedule(const char* what, Component* c, std::string_view op, float delay, bool repeating, float period) {
  if (!IsAlive(c)) {
    Log::Warning(std::string(what) + ": the component is missing or destroyed; \"" + std::string(op) +
                 "\" is not scheduled");
    return;
  }
  const OperationInfo* info = c->Type().FindOp(op);
  if (!info) {
    Log::Warning(std::string(what) + ": " + CallerText(*c) + " has no operation \"" + std::string(op) + "\"");
    return;
  }
  // The system keeps the address of the name, so it gets the type table's string and not op, which
  // may view a temporary. The lower bound on the period also keeps Tick's division by it away from
  // zero.
  c->gameObject()->scene()->System<TimedCallSystem>().Schedule(c, info->name, std::max(0.0, static_cast<double>(delay)),
                                                               repeating,
                                                               std::max(kMinPeriod, static_cast<double>(period)));
}

// Null for a dead component or a scene without the system; the callers take that as nothing to
// cancel and nothing pending.
TimedCallSystem* Find(const Component* c) {
  return IsAlive(c) ? c->gameObject()->scene()->FindSystem<TimedCallSystem>() : nullptr;
}
}  // namespace

void Invoke(Component* c, std::string_view op, float delay) { Schedule("Invoke", c, op, delay, false, 0); }

void InvokeRepeating(Component* c, std::string_view op, float delay, float period) {
  Schedule("InvokeRepeating", c, op, delay, true, period);
}

void CancelInvoke(Component* c, std::string_view op) {
  if (TimedCallSystem* s = Find(c)) s->Cancel(c, op);
}

void CancelInvoke(Component* c) {
  if (TimedCallSystem* s = Find(c)) s->CancelAll(c);
}

bool IsInvoking(const Component* c, std::string_view op) {
  TimedCallSystem* s = Find(c);
  return s && s->Has(c, op);
}

bool IsInvoking(const Component* c) {
  TimedCallSystem* s = Find(c);
  return s && s->HasAny(c);
}

// ---- TimedCallSystem ---------------------------------------------------------------------
void TimedCallSystem::Schedule(Component* c, const std::string& op, double delay, bool repeating, double period) {
  Call call;
  call.target = c;
  call.op = &op;
  call.start = Time::timeAsDouble() + delay;
  call.due = call.start;
  call.period = period;
  call.order = nextOrder_++;
  call.repeating = repeating;
  calls_.push_back(call);
}

void TimedCallSystem::Cancel(const Component* c, std::string_view op) {
  for (Call& call : calls_) {
    if (call.live && call.target == c && *call.op == op) {
      call.live = false;
      hasDead_ = true;
    }
  }
}

void TimedCallSystem::CancelAll(const Component* c) {
  for (Call& call : calls_) {
    if (call.live && call.target == c) {
      call.live = false;
      hasDead_ = true;
    }
  }
}

bool TimedCallSystem::Has(const Component* c, std::string_view op) const {
  for (const Call& call : calls_)
    if (call.live && call.target == c && *call.op == op) return true;
  return false;
}

bool TimedCallSystem::HasAny(const Component* c) const {
  for (const Call& call : calls_)
    if (call.live && call.target == c) return true;
  return false;
}

int TimedCallSystem::PendingCount() const {
  int n = 0;
  for (const Call& call : calls_) n += call.live ? 1 : 0;
  return n;
}

// The indexes in dueNow_ mean nothing after this, so it must not run between the filling of that
// list and the end of its walk.
void TimedCallSystem::Compact() {
  std::erase_if(calls_, [](const Call& c) { return !c.live; });
  hasDead_ = false;
}

void TimedCallSystem::Tick() {
  if (hasDead_) Compact();
  if (calls_.empty()) return;
  const double now = Time::timeAsDouble();
  const double limit = now + kTimeSlack;

  // Calls scheduled by the calls below are not in this list: they wait for the next step.
  dueNow_.clear();
  for (size_t i = 0; i < calls_.size(); ++i)
    if (calls_[i].live && calls_[i].due <= limit) dueNow_.push_back(static_cast<uint32_t>(i));
  if (dueNow_.empty()) return;
  std::sort(dueNow_.begin(), dueNow_.end(), [this](uint32_t a, uint32_t b) {
    // std::sort does not keep equal elements in order; the scheduling number settles calls due at
    // the same time.
    const Call& x = calls_[a];
    const Call& y = calls_[b];
    return x.due != y.due ? x.due < y.due : x.order < y.order;
  });

  for (uint32_t idx : dueNow_) {
    Call& call = calls_[idx];  // by index: a call may schedule more and grow the table
    if (!call.live) continue;  // cancelled by an earlier call of this step
    Component* target = call.target;
    if (!target->IsAlive() || !target->gameObject()->activeInHierarchy()) {
      call.live = false;
      hasDead_ = true;
      continue;
    }
    if (!call.repeating) {
      call.live = false;  // a once-call is no longer pending while it runs
      hasDead_ = true;
    }
    // Refers to the string in the type's table, not to the Call, so it survives a growth of calls_
    // during the operation. The reference call may not, and is not used after this.
    const std::string& op = *call.op;
#if defined(NG_TIMED_CALL_EXCEPTIONS)
    try {
      CallOperation(*target, op);
    } catch (const std::exception& e) {
      Log::Error("the timed call \"" + op + "\" of " + CallerText(*target) + " failed and was cancelled: " + e.what());
      calls_[idx].live = false;
      hasDead_ = true;
      continue;
    } catch (...) {
      Log::Error("the timed call \"" + op + "\" of " + CallerText(*target) + " failed and was cancelled");
      calls_[idx].live = false;
      hasDead_ = true;
      continue;
    }
#else
    CallOperation(*target, op);
#endif
    // Looked up again because the operation may have grown calls_. It may also have cancelled this
    // very call, which the live test then sees.
    Call& after = calls_[idx];
    if (!after.repeating || !after.live) continue;
    // Next beat on the grid; beats this step has already passed are dropped.
    ++after.beat;
    // Counted from the start and not added to the last due time, so rounding errors do not build
    // up over many beats.
    after.due = after.start + static_cast<double>(after.beat) * after.period;
    if (after.due <= limit) {
      // Jumps to the first beat after the limit. With start 0, period 0.2 and a limit of 1.05,
      // floor(5.25) + 1 gives beat 6, due at 1.2. The loop below steps on if rounding left the
      // result short.
      after.beat = static_cast<uint64_t>(std::floor((limit - after.start) / after.period)) + 1;
      after.due = after.start + static_cast<double>(after.beat) * after.period;
      while (after.due <= limit) after.due = after.start + static_cast<double>(++after.beat) * after.period;
    }
  }
  if (hasDead_) Compact();
}

}  // namespace ng
