// DesktopInput: turns SDL's events into the scene's pointer presses and into what the desktop
// loop must do (quit, pause, fullscreen, Escape).
//
//   DesktopInput in;
//   in.SetSizes(surface.windowWidth(), surface.windowHeight(), surface.drawableWidth(), surface.drawableHeight());
//   SDL_Event e;
//   while (SDL_PollEvent(&e)) switch (in.Handle(e, runtime.scene().System<InputSystem>())) { ... }
//
// Pointers, as PointerEvents in drawable pixels from the top-left (the window's units are scaled
// up on a high-DPI display), through the PointerTracker the web build uses too:
//   - the left mouse button is pointer 0: Down, Move while held, Up;
//   - each finger on a touch screen gets its own pointer id from 1 while it is down;
//   - space is the finger with no place (hasPosition false); key repeats are ignored.
// One press per touch: SDL's made-up mouse events for a touch (which == SDL_TOUCH_MOUSEID) and
// made-up touches for the mouse (touchId == SDL_MOUSE_TOUCHID) are ignored (GlSurface also turns
// both off). Motion without a press is dropped here already.
#pragma once
#include "platform/PointerTracker.h"

union SDL_Event;

namespace ng {

class InputSystem;

enum class DesktopAction {
  None,
  Quit,              // window closed, SDL_QUIT (also Ctrl+C through SDL)
  Escape,            // the Escape key went down: close the options panel, or save and quit
  ToggleFullscreen,  // F11, or Alt+Enter
  Pause,             // minimised or lost the focus: the app's pause hooks
  Resume,            // restored or focused again
  Resized,           // the drawable size may have changed
  Exposed,           // the window's contents were lost (uncovered, moved): draw it again
};

class DesktopInput {
 public:
  static constexpr int kMaxFingers = PointerTracker::kMaxTouches;

  // Window size (screen units) and drawable size (pixels); positions are scaled by their ratio.
  void SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

  // Queues the presses `e` makes into `input` and answers what else the loop must do.
  DesktopAction Handle(const SDL_Event& e, InputSystem& input);

  bool mouseDown() const { return pointers_.mouseDown(); }
  bool spaceDown() const { return spaceDown_; }
  int fingersDown() const { return pointers_.touchesDown(); }

 private:
  PointerTracker pointers_;  // in window units; SDL's touch positions are fractions of the window
  float windowW_ = 540, windowH_ = 960;
  bool spaceDown_ = false;
};

}  // namespace ng
