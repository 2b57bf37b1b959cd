// PointerTracker: turns the browser's touches and mouse into the scene's pointer presses.
//
//   PointerTracker pointers;
//   pointers.SetSizes(cssWidth, cssHeight, drawableWidth, drawableHeight);   // on every resize
//   pointers.TouchStart(touch.identifier, touch.targetX, touch.targetY, input);
//   pointers.TouchEnd(...);  pointers.MouseDown(button, x, y, input);  ...
//
// Positions come in CSS pixels relative to the canvas and reach the InputSystem in drawable
// pixels (CSS x devicePixelRatio), from the top-left. Pointers, as on the desktop: the left
// mouse button is pointer 0; each touch gets its own pointer id from 1 while it is down (the
// browser's identifiers can be any number and are reused). A cancelled touch ends like a lifted
// one. Moves and ups of a pointer that is not down are dropped, and so is a second down of one
// that is. One press per touch is the binding's side: it tells the browser not to make mouse
// events out of touches.
#pragma once
#include <array>

#include "core/Math.h"

namespace ng {

class InputSystem;

class PointerTracker {
 public:
  static constexpr int kMaxTouches = 10;

  void SetSizes(float cssWidth, float cssHeight, int drawableWidth, int drawableHeight);
  Vector2 ToDrawable(float cssX, float cssY) const { return {cssX * scaleX_, cssY * scaleY_}; }

  void TouchStart(long identifier, float cssX, float cssY, InputSystem& input);
  void TouchMove(long identifier, float cssX, float cssY, InputSystem& input);
  void TouchEnd(long identifier, float cssX, float cssY, InputSystem& input);  // also a cancel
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
    long identifier = 0;
    Vector2 last{};
  };
  // The slot of a touch that is down; -1 when unknown.
  int Find(long identifier) const;

  float scaleX_ = 1, scaleY_ = 1;
  std::array<Touch, kMaxTouches> touches_{};
  bool mouseDown_ = false;
  Vector2 mouseLast_{};
};

}  // namespace ng
