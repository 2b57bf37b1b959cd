// PointerTracker: turns touches and the mouse into the scene's pointer presses, the same on the
// desktop (SDL events, in window units) and in the browser (in CSS pixels).
//
//   PointerTracker pointers;
//   pointers.SetSizes(cssWidth, cssHeight, drawableWidth, drawableHeight);   // on every resize
//   pointers.TouchStart(touch.identifier, touch.targetX, touch.targetY, input);
//   pointers.TouchEnd(...);  pointers.MouseDown(button, x, y, input);  ...
//
// Positions come in CSS pixels (or window units) relative to the canvas and reach the
// InputSystem in drawable pixels (CSS x devicePixelRatio, window x display scale), from the
// top-left. The left mouse button is pointer 0; each touch gets its own pointer id from 1 while
// it is down (the platform's identifiers can be any number and are reused). A cancelled touch
// ends like a lifted one. Moves and ups of a pointer that is not down are dropped, and so is a
// second down of one that is. One press per touch is the binding's side: the browser is told not
// to make mouse events out of touches, and SDL's made-up copies are dropped before they get here.
#pragma once
#include <array>
#include <cstdint>

#include "core/Math.h"

namespace ng {

class InputSystem;

class PointerTracker {
 public:
  static constexpr int kMaxTouches = 10;

  void SetSizes(float cssWidth, float cssHeight, int drawableWidth, int drawableHeight);
  Vector2 ToDrawable(float cssX, float cssY) const { return {cssX * scaleX_, cssY * scaleY_}; }

  void TouchStart(int64_t identifier, float cssX, float cssY, InputSystem& input);
  void TouchMove(int64_t identifier, float cssX, float cssY, InputSystem& input);
  void TouchEnd(int64_t identifier, float cssX, float cssY, InputSystem& input);  // also a cancel
  // Only the main (left) button presses; the others are ignored.
  void MouseDown(int button, float cssX, float cssY, InputSystem& input);
  void MouseMove(float cssX, float cssY, InputSystem& input);
  void MouseUp(int button, float cssX, float cssY, InputSystem& input);
  // Every held pointer goes up where it was last seen (the page was hidden mid-press).
  void ReleaseAll(InputSystem& input);

  int touchesDown() const;
  bool mouseDown() const { return mouseDown_; }

 private:
  struct Touch {
    bool used = false;
    int64_t identifier = 0;
    Vector2 last{};
  };
  // The slot of a touch that is down; -1 when unknown.
  int Find(int64_t identifier) const;

  float scaleX_ = 1, scaleY_ = 1;
  std::array<Touch, kMaxTouches> touches_{};
  bool mouseDown_ = false;
  Vector2 mouseLast_{};
};

}  // namespace ng
