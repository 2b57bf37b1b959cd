#include "core/Object.h"

#include <vector>

namespace ng {
namespace {
// Not locked, and neither is any scene: objects belong to one thread at a time. The desktop
// launch builds the whole game scene on a loader thread while the main thread opens the window
// (app/GameLauncher.cpp); that is safe only because the main thread touches no object until it
// has joined the loader, and the loader touches none after. The table itself is detail::g_slots
// (Object.h), inline for the Ref test.
detail::SlotTable& Slots() { return detail::g_slots; }
}  // namespace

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
