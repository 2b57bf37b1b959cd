// BrowserInput: the page's touches, mouse and visibility, through emscripten's html5 callbacks.
//
//   BrowserInput input;
//   input.Attach(canvas.selector(), runtime.scene().System<InputSystem>(),
//                [&](bool hidden) { runtime.SetPaused(hidden); });
//   input.SetSizes(canvas);      // after every size change
//   input.Detach();
//
// Touches and the left mouse button on the canvas become pointer presses (PointerTracker, in
// drawable pixels). Every touch event is marked handled (preventDefault), so the browser makes
// no mouse events out of a touch (one press per touch) and neither scrolls nor zooms the page.
// The page going hidden (another tab, the phone's home screen) lifts every held pointer and
// calls onVisibility(true); coming back calls onVisibility(false).
#pragma once
#include <functional>
#include <string>

#include "platform/PointerTracker.h"

namespace ng {

class BrowserCanvas;
class InputSystem;

class BrowserInput {
 public:
  using VisibilityHandler = std::function<void(bool hidden)>;

  BrowserInput() = default;
  ~BrowserInput();
  BrowserInput(const BrowserInput&) = delete;
  BrowserInput& operator=(const BrowserInput&) = delete;

  void Attach(const std::string& selector, InputSystem& input, VisibilityHandler onVisibility);
  void Detach();
  void SetSizes(const BrowserCanvas& canvas);

  // Called from the html5 callbacks.
  void OnTouch(int type, const void* event);
  void OnMouse(int type, const void* event);
  void OnVisibility(bool hidden);

  PointerTracker& pointers() { return pointers_; }

 private:
  std::string selector_;
  InputSystem* input_ = nullptr;
  VisibilityHandler onVisibility_;
  PointerTracker pointers_;
};

}  // namespace ng
