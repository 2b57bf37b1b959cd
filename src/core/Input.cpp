#include "core/Input.h"

#include <algorithm>

namespace ng {

void InputSystem::Tick() {
  // Swap first: a handler may queue more presses, which wait for the next frame.
  delivering_.clear();
  delivering_.swap(queue_);
  for (const PointerEvent& e : delivering_) {
    if (e.phase == PointerPhase::Move) {
      if (e.hasPosition && uiMove_ && std::find(held_.begin(), held_.end(), e.pointerId) != held_.end()) uiMove_(e);
      continue;
    }
    if (e.hasPosition) {
      auto it = std::find(held_.begin(), held_.end(), e.pointerId);
      if (e.phase == PointerPhase::Down && it == held_.end()) held_.push_back(e.pointerId);
      if (e.phase == PointerPhase::Up && it != held_.end()) held_.erase(it);
    }
    if (e.hasPosition && ui_ && ui_(e)) continue;
    for (size_t i = 0; i < fingers_.size(); ++i)
      if (FingerInput* f = fingers_[i].get()) f->Deliver(e);
  }
  std::erase_if(fingers_, [](const Ref<FingerInput>& r) { return !r; });
}

void InputSystem::Register(FingerInput* f) {
  for (auto& r : fingers_)
    if (r.get() == f) return;
  fingers_.emplace_back(f);
}

void InputSystem::Unregister(FingerInput* f) {
  for (auto& r : fingers_)
    if (r.get() == f) r = nullptr;
}

void FingerInput::OnEnable() { gameObject()->scene()->System<InputSystem>().Register(this); }
void FingerInput::OnDisable() {
  down_ = false;
  if (auto* in = gameObject()->scene()->FindSystem<InputSystem>()) in->Unregister(this);
}

void FingerInput::Deliver(const PointerEvent& e) {
  // One press per finger: a second down while down, or an up without a down, is dropped.
  if (e.phase == PointerPhase::Down) {
    if (down_) return;
    down_ = true;
    onFingerDown.Invoke();
  } else if (e.phase == PointerPhase::Up) {
    if (!down_) return;
    down_ = false;
    onFingerUp.Invoke();
  }
}

}  // namespace ng
