#include "core/Object.h"

#include <new>
#include <vector>

namespace ng {
namespace {
// Not locked, and neither are the free lists below nor any scene: objects belong to one thread
// at a time. The desktop launch builds the whole game scene on a loader thread while the main
// thread opens the window (app/GameLauncher.cpp); that is safe only because the main thread
// touches no object until it has joined the loader, and the loader touches none after. The
// table itself is detail::g_slots (Object.h), inline for the Ref test.
detail::SlotTable& Slots() { return detail::g_slots; }
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define NG_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NG_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NG_POISON(p, n) ((void)(p), (void)(n))
#define NG_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
struct FreeBlock {
  FreeBlock* next;
};
constexpr std::size_t kStep = 16;
FreeBlock*& FreeList(std::size_t size) {
  static FreeBlock* lists[detail::kPooledMax / kStep + 1] = {};
  return lists[(size + kStep - 1) / kStep];
}
}  // namespace

void* detail::PooledAllocate(std::size_t size) {
  if (size == 0 || size > kPooledMax) return ::operator new(size);
  FreeBlock*& head = FreeList(size);
  if (FreeBlock* b = head) {
    NG_UNPOISON(b, (size + kStep - 1) / kStep * kStep);
    head = b->next;
    return b;
  }
  // The whole step, so any size that rounds to it can take the block later.
  return ::operator new((size + kStep - 1) / kStep * kStep);
}

void detail::PooledFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == 0 || size > kPooledMax) {
    ::operator delete(p);
    return;
  }
  FreeBlock*& head = FreeList(size);
  auto* b = static_cast<FreeBlock*>(p);
  b->next = head;
  head = b;
  // A pooled block reads as freed memory to the address sanitizer until it is handed out again;
  // its first word (the list link) is read while it waits, so it stays open.
  const std::size_t whole = (size + kStep - 1) / kStep * kStep;
  NG_POISON(reinterpret_cast<char*>(b) + sizeof(FreeBlock), whole - sizeof(FreeBlock));
}

void detail::ResetObjectSlots() {
  // Generations are kept so that a Ref that outlived a test can never come back to life.
  auto& t = Slots();
  t.freeList.clear();
  for (uint32_t i = 0; i < t.gens.size(); ++i) {
    if (!t.alive[i]) t.freeList.push_back(i);
  }
}

Object::Object() {
  auto& t = Slots();
  if (!t.freeList.empty()) {
    slot_ = t.freeList.back();
    t.freeList.pop_back();
  } else {
    slot_ = static_cast<uint32_t>(t.gens.size());
    t.gens.push_back(0);
    t.alive.push_back(0);
  }
  gen_ = ++t.gens[slot_];
  t.alive[slot_] = 1;
  instanceId_ = t.nextInstance++;
}

Object::~Object() { MarkDestroyed(); }

void Object::MarkDestroyed() {
  auto& t = Slots();
  if (slot_ < t.gens.size() && t.alive[slot_] && t.gens[slot_] == gen_) {
    t.alive[slot_] = 0;
    ++t.gens[slot_];
    t.freeList.push_back(slot_);
  }
}

}  // namespace ng
