/*
 * Scales incoming positions to drawable pixels and queues them as Down, Move and Up events on the
 * InputSystem passed in. Touches live in a fixed array of slots, and the slot index plus one is
 * the pointer id; the mouse has its own flag and id 0. SetSizes has to run before positions are
 * fed in, or the scale stays at 1.
 */
#include "platform/PointerTracker.h"

#include "core/Input.h"

namespace ng {

void PointerTracker::SetSizes(float cssWidth, float cssHeight, int drawableWidth, int drawableHeight) {
  // A 400-wide canvas with 800 drawable pixels gives 2, so x = 10 becomes 20. A zero size falls
  // back to 1 rather than dividing by zero.
  scaleX_ = cssWidth > 0 ? static_cast<float>(drawableWidth) / cssWidth : 1.0f;
  scaleY_ = cssHeight > 0 ? static_cast<float>(drawableHeight) / cssHeight : 1.0f;
}

// A released slot keeps its old identifier, so `used` must be tested as well.
int PointerTracker::Find(int64_t identifier) const {
  for (int i = 0; i < kMaxTouches; ++i)
    if (touches_[i].used && touches_[i].identifier == identifier) return i;
  return -1;
}

void PointerTracker::TouchStart(int64_t identifier, float cssX, float cssY, InputSystem& input) {
  if (Find(identifier) >= 0) return;
  // The lowest free slot wins: with slots 0 and 2 held, a new touch takes slot 1 and becomes
  // pointer 2.
  for (int i = 0; i < kMaxTouches; ++i) {
    if (touches_[i].used) continue;
    Vector2 p = ToDrawable(cssX, cssY);
    touches_[i] = {true, identifier, p};
    input.Queue({PointerPhase::Down, p, true, i + 1});
    return;
  }
  // More fingers than slots: the extra ones press nothing.
}

void PointerTracker::TouchMove(int64_t identifier, float cssX, float cssY, InputSystem& input) {
  int i = Find(identifier);
  if (i < 0) return;
  Vector2 p = ToDrawable(cssX, cssY);
  touches_[i].last = p;
  input.Queue({PointerPhase::Move, p, true, i + 1});
}

void PointerTracker::TouchEnd(int64_t identifier, float cssX, float cssY, InputSystem& input) {
  int i = Find(identifier);
  if (i < 0) return;
  Vector2 p = ToDrawable(cssX, cssY);
  touches_[i].used = false;
  input.Queue({PointerPhase::Up, p, true, i + 1});
}

void PointerTracker::MouseDown(int button, float cssX, float cssY, InputSystem& input) {
  if (button != 0 || mouseDown_) return;
  mouseDown_ = true;
  mouseLast_ = ToDrawable(cssX, cssY);
  input.Queue({PointerPhase::Down, mouseLast_, true, 0});
}

void PointerTracker::MouseMove(float cssX, float cssY, InputSystem& input) {
  if (!mouseDown_) return;
  mouseLast_ = ToDrawable(cssX, cssY);
  input.Queue({PointerPhase::Move, mouseLast_, true, 0});
}

void PointerTracker::MouseUp(int button, float cssX, float cssY, InputSystem& input) {
  if (button != 0 || !mouseDown_) return;
  mouseDown_ = false;
  mouseLast_ = ToDrawable(cssX, cssY);
  input.Queue({PointerPhase::Up, mouseLast_, true, 0});
}

// Clearing the flags also means that a real up arriving later finds nothing held and is dropped,
// so no pointer goes up twice.
void PointerTracker::ReleaseAll(InputSystem& input) {
  if (mouseDown_) {
    mouseDown_ = false;
    input.Queue({PointerPhase::Up, mouseLast_, true, 0});
  }
  for (int i = 0; i < kMaxTouches; ++i) {
    if (!touches_[i].used) continue;
    touches_[i].used = false;
    input.Queue({PointerPhase::Up, touches_[i].last, true, i + 1});
  }
}

int PointerTracker::touchesDown() const {
  int n = 0;
  for (const Touch& t : touches_) n += t.used ? 1 : 0;
  return n;
}

}  // namespace ng
