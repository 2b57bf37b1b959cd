#include "core/Routine.h"

#include <exception>
#include <new>
#include <string>

#include "core/Component.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Time.h"

#if defined(__SANITIZE_ADDRESS__)
#define NG_ROUTINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NG_ROUTINE_ASAN 1
#endif
#endif
#if defined(NG_ROUTINE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define NG_ROUTINE_EXCEPTIONS 1
#endif

namespace ng {

// ---- frame pool ----------------------------------------------------------------------------
// Frames are pooled by size class; a freed frame keeps its block for the next routine of that
// size. Main thread only, like the rest of the scene.
namespace {
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are pooled, larger ones use the heap

void* g_freeFrames[kClasses] = {};

std::size_t SizeClass(std::size_t size) { return (size + kGrain - 1) / kGrain; }  // 1-based

// Under the address sanitizer a pooled block is poisoned except for its free-list link, which
// the leak checker must still see to know the block is held.
void Poison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if defined(NG_ROUTINE_ASAN)
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), n - sizeof(void*));
#endif
}
void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if defined(NG_ROUTINE_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(void*), n - sizeof(void*));
#endif
}

std::string OwnerText(const Component* c) {
  if (!c || !c->gameObject()) return "a destroyed component";
  return c->Type().Name() + " on \"" + c->name() + "\"";
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  std::size_t c = SizeClass(size);
  if (c == 0 || c > kClasses) return ::operator new(size);
  void*& head = g_freeFrames[c - 1];
  if (void* p = head) {
    Unpoison(p, c * kGrain);
    head = *static_cast<void**>(p);
    return p;
  }
  return ::operator new(c* kGrain);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
  std::size_t c = SizeClass(size);
  if (c == 0 || c > kClasses) {
    ::operator delete(p);
    return;
  }
  void*& head = g_freeFrames[c - 1];
  *static_cast<void**>(p) = head;
  head = p;
  Poison(p, c * kGrain);
}

void Routine::promise_type::unhandled_exception() noexcept {
  std::string what = "an unknown exception";
#if defined(NG_ROUTINE_EXCEPTIONS)
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {}
#endif
  const Component* owner = system ? system->OwnerOf(slot) : nullptr;
  Log::Error("a step routine of " + OwnerText(owner) + " ended on an exception: " + what);
}

// ---- Routine -----------------------------------------------------------------------------
Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = std::exchange(o.h_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

bool Routine::StartAndWait::await_suspend(Routine::Handle waiting) {
  auto& p = waiting.promise();
  if (p.system->StopRequested(p.slot)) return true;  // stopped while running: never go past a wait
  started = p.system->Start(p.system->OwnerOf(p.slot), std::move(routine));
  return started.await_suspend(waiting);
}

// ---- RoutineHandle -------------------------------------------------------------------------
bool RoutineHandle::IsRunning() const { return owner_.get() && system_->IsRunning(slot_, gen_); }

void RoutineHandle::Stop() const {
  if (owner_.get()) system_->Stop(slot_, gen_);
}

bool RoutineHandle::await_suspend(Routine::Handle waiting) const {
  auto& p = waiting.promise();
  if (p.system->StopRequested(p.slot)) return true;
  if (!IsRunning()) return false;
  if (system_ == p.system && slot_ == p.slot) {
    Log::Error("a step routine of " + OwnerText(p.system->OwnerOf(p.slot)) + " tried to wait for itself");
    return false;
  }
  p.system->WaitRoutine(p.slot, *this);
  return true;
}

// ---- free functions ----------------------------------------------------------------------
RoutineHandle StartRoutine(Component* owner, Routine routine) {
  if (!IsAlive(owner)) {
    Log::Warning("StartRoutine: the owner is missing or destroyed; the routine does not run");
    return {};
  }
  return owner->gameObject()->scene()->System<RoutineSystem>().Start(owner, std::move(routine));
}

void StopRoutine(const RoutineHandle& handle) { handle.Stop(); }

void StopAllRoutines(Component* owner) {
  if (!IsAlive(owner)) return;  // a destroyed owner has no routines left
  if (auto* s = owner->gameObject()->scene()->FindSystem<RoutineSystem>()) s->StopAll(owner);
}

int RunningRoutineCount(const Component* owner) {
  if (!IsAlive(owner)) return 0;
  auto* s = owner->gameObject()->scene()->FindSystem<RoutineSystem>();
  return s ? s->CountOwnedBy(owner) : 0;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept { h.promise().system->WaitFrame(h.promise().slot); }

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
  h.promise().system->WaitTime(h.promise().slot, Time::timeAsDouble() + static_cast<double>(seconds), false);
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
  h.promise().system->WaitTime(h.promise().slot, Time::unscaledTimeAsDouble() + static_cast<double>(seconds), true);
}

bool detail::WaitForCondition(Routine::Handle h, bool (*test)(void*), void* ctx) {
  auto& p = h.promise();
  RoutineSystem* s = p.system;
  // The test may stop this very routine; it then suspends here and is destroyed.
  if (!s->StopRequested(p.slot) && test(ctx) && !s->StopRequested(p.slot)) return false;
  s->WaitCondition(p.slot, test, ctx);
  return true;
}

void RegisterRoutineTypes() {}

// ---- RoutineSystem -----------------------------------------------------------------------
RoutineSystem::~RoutineSystem() {
  // The scene has destroyed every owner by now, so this only meets frames left by a scene torn
  // down without its objects; destroy them without resuming anything.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (Routine::Handle h = entries_[i].h) {
      entries_[i].h = {};
      h.destroy();
    }
  }
}

uint32_t RoutineSystem::Alloc() {
  if (freeHead_ != kNoSlot) {
    uint32_t slot = freeHead_;
    freeHead_ = entries_[slot].nextFree;
    entries_[slot].nextFree = kNoSlot;
    return slot;
  }
  entries_.emplace_back();
  return static_cast<uint32_t>(entries_.size() - 1);
}

RoutineHandle RoutineSystem::Start(Component* owner, Routine routine) {
  if (!routine) {
    Log::Warning("StartRoutine: the routine is empty (already started or moved from)");
    return {};
  }
  GameObject* go = IsAlive(owner) ? owner->gameObject() : nullptr;
  if (!go || !go->scene()->IsLive() || !owner->enabled() || !go->activeInHierarchy()) {
    // `routine` goes out of scope here and takes its unstarted frame with it.
    Log::Warning("StartRoutine: " + OwnerText(go ? owner : nullptr) +
                 " is not active and enabled; the routine does not run");
    return {};
  }
  uint32_t slot = Alloc();
  Entry& e = entries_[slot];
  e.h = routine.Release();
  e.owner = owner;
  e.h.promise().system = this;
  e.h.promise().slot = slot;
  ++live_;
  RoutineHandle handle(owner, this, slot, e.gen);
  Resume(slot);
  return handle;
}

bool RoutineSystem::IsRunning(uint32_t slot, uint32_t gen) const {
  if (slot >= entries_.size()) return false;
  const Entry& e = entries_[slot];
  return e.h && e.gen == gen && !e.stopRequested;
}

void RoutineSystem::Stop(uint32_t slot, uint32_t gen) {
  if (slot < entries_.size() && entries_[slot].h && entries_[slot].gen == gen) Kill(slot);
}

void RoutineSystem::StopAll(const Component* owner) {
  if (live_ == 0) return;
  // Index loop: destroying a frame may start or stop other routines.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].h && entries_[i].owner == owner) Kill(static_cast<uint32_t>(i));
}

int RoutineSystem::CountOwnedBy(const Component* owner) const {
  int n = 0;
  for (const Entry& e : entries_)
    if (e.h && e.owner == owner && !e.stopRequested) ++n;
  return n;
}

void RoutineSystem::BeginWait(uint32_t slot, WaitKind kind) {
  Entry& e = entries_[slot];
  e.wait = kind;
  e.waitFrame = Time::frameCount();
}

void RoutineSystem::WaitFrame(uint32_t slot) { BeginWait(slot, WaitKind::NextFrame); }

void RoutineSystem::WaitTime(uint32_t slot, double until, bool realtime) {
  BeginWait(slot, realtime ? WaitKind::Realtime : WaitKind::Seconds);
  entries_[slot].until = until;
}

void RoutineSystem::WaitCondition(uint32_t slot, bool (*test)(void*), void* ctx) {
  BeginWait(slot, WaitKind::Condition);
  entries_[slot].test = test;
  entries_[slot].testCtx = ctx;
}

void RoutineSystem::WaitRoutine(uint32_t slot, const RoutineHandle& target) {
  if (target.system_ == this) {
    BeginWait(slot, WaitKind::Routine);
    ++entries_[target.slot_].waiters;
    entries_[target.slot_].lastWaiter = slot;
  } else {
    BeginWait(slot, WaitKind::OtherScene);  // polled once a frame
  }
  entries_[slot].awaited = target;
}

void RoutineSystem::Resume(uint32_t slot) {
  Entry* e = &entries_[slot];
  if (e->wait == WaitKind::Ready) --ready_;
  if (e->stopRequested) {
    e->running = false;
    Kill(slot);
    return;
  }
  e->wait = WaitKind::None;
  e->running = true;
  Routine::Handle h = e->h;
  h.resume();
  e = &entries_[slot];  // the step may have grown the table
  e->running = false;
  if (h.done()) {
    Finish(slot);
  } else if (e->stopRequested) {
    Kill(slot);
  }
}

bool RoutineSystem::TestCondition(uint32_t slot) {
  Entry& e = entries_[slot];
  bool (*test)(void*) = e.test;
  void* ctx = e.testCtx;
  e.running = true;  // the test may stop this routine; its frame holds the test
  bool holds = false;
#if defined(NG_ROUTINE_EXCEPTIONS)
  try {
    holds = test(ctx);
  } catch (const std::exception& ex) {
    Log::Error("a step routine of " + OwnerText(entries_[slot].owner) + " ended on an exception: " + ex.what());
    entries_[slot].stopRequested = true;
  } catch (...) {
    Log::Error("a step routine of " + OwnerText(entries_[slot].owner) + " ended on an unknown exception");
    entries_[slot].stopRequested = true;
  }
#else
  holds = test(ctx);
#endif
  Entry& after = entries_[slot];
  after.running = false;
  if (after.stopRequested) {
    Kill(slot);
    return false;
  }
  return holds;
}

void RoutineSystem::Finish(uint32_t slot) {
  const uint32_t gen = entries_[slot].gen;
  const int waiters = entries_[slot].waiters;
  const uint32_t lastWaiter = entries_[slot].lastWaiter;
  Release(slot);
  if (waiters == 0) return;
  auto awaitsThis = [&](const Entry& w) {
    return w.h && !w.running && w.wait == WaitKind::Routine && w.awaited.slot_ == slot && w.awaited.gen_ == gen;
  };
  // The routines waiting for this one go on now, in the same step. One waiter is the usual
  // case and is known; more are found in slot order, and the walk stops once all were found.
  if (waiters == 1 && lastWaiter != kNoSlot && awaitsThis(entries_[lastWaiter])) {
    Resume(lastWaiter);
    return;
  }
  int left = waiters;
  for (size_t i = 0; i < entries_.size() && left > 0; ++i) {
    if (awaitsThis(entries_[i])) {
      --left;
      Resume(static_cast<uint32_t>(i));
    }
  }
}

void RoutineSystem::Kill(uint32_t slot) {
  Entry& e = entries_[slot];
  if (e.running) {
    e.stopRequested = true;
    return;
  }
  if (e.wait == WaitKind::Ready) --ready_;
  if (e.wait == WaitKind::Routine) {
    Entry& t = entries_[e.awaited.slot_];
    if (t.h && t.gen == e.awaited.gen_) --t.waiters;
  }
  const uint32_t gen = e.gen;
  const int waiters = e.waiters;
  Release(slot);
  if (waiters == 0) return;
  // Waiters of a stopped routine go on at the next routine step rather than inside whatever
  // call stopped it.
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& w = entries_[i];
    if (w.h && w.wait == WaitKind::Routine && w.awaited.slot_ == slot && w.awaited.gen_ == gen) {
      w.wait = WaitKind::Ready;
      ++ready_;
    }
  }
}

void RoutineSystem::Release(uint32_t slot) {
  Entry& e = entries_[slot];
  Routine::Handle h = e.h;
  const uint32_t nextGen = e.gen + 1;
  e = Entry{};
  e.gen = nextGen;
  e.nextFree = freeHead_;
  freeHead_ = slot;
  --live_;
  h.destroy();  // locals' destructors may start or stop routines: the slot is already clean
}

void RoutineSystem::Tick() {
  if (live_ == 0) return;
  const int frame = Time::frameCount();
  const double now = Time::timeAsDouble();
  const double realNow = Time::unscaledTimeAsDouble();
  const size_t n = entries_.size();  // routines started during the walk wait for a later frame anyway
  for (size_t i = 0; i < n; ++i) {
    const uint32_t slot = static_cast<uint32_t>(i);
    Entry& e = entries_[i];
    if (!e.h || e.running || e.wait == WaitKind::Routine) continue;
    if (!e.owner->isActiveAndEnabled()) {
      // Missed notification (an owner switched off before it ever came on): stop it anyway.
      Kill(slot);
      continue;
    }
    bool due = false;
    switch (e.wait) {
      case WaitKind::Ready: due = true; break;
      case WaitKind::NextFrame: due = e.waitFrame < frame; break;
      case WaitKind::Seconds: due = e.waitFrame < frame && now + kTimeSlack >= e.until; break;
      case WaitKind::Realtime: due = e.waitFrame < frame && realNow + kTimeSlack >= e.until; break;
      case WaitKind::Condition: due = e.waitFrame < frame && TestCondition(slot); break;
      case WaitKind::OtherScene: due = e.waitFrame < frame && !e.awaited.IsRunning(); break;
      case WaitKind::None:
      case WaitKind::Routine: break;
    }
    if (due) Resume(slot);
  }
  // Routines whose awaited routine was stopped during the walk.
  while (ready_ > 0) {
    bool resumed = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].h && !entries_[i].running && entries_[i].wait == WaitKind::Ready) {
        Resume(static_cast<uint32_t>(i));
        resumed = true;
      }
    }
    if (!resumed) break;
  }
}

}  // namespace ng
