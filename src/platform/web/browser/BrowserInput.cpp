/*
 * Forwards touch, mouse and page-visibility events from the browser to a PointerTracker, handing
 * it the InputSystem with each event. The free callbacks recover the object from their user
 * pointer and call its public handlers. input_ doubles as the attached flag: Attach sets it,
 * Detach clears it, and the touch and mouse handlers do nothing without it. SetSizes passes on
 * both the CSS and the drawable size, so it belongs after the canvas has measured itself.
 */
#include "platform/web/browser/BrowserInput.h"

#include <emscripten/html5.h>

#include "core/Input.h"
#include "platform/web/browser/BrowserCanvas.h"

namespace ng {
namespace {

EM_BOOL TouchCallback(int type, const EmscriptenTouchEvent* e, void* user) {
  static_cast<BrowserInput*>(user)->OnTouch(type, e);
  return EM_TRUE;  // handled: no mouse events made from it, no scrolling or zooming
}

EM_BOOL MouseCallback(int type, const EmscriptenMouseEvent* e, void* user) {
  static_cast<BrowserInput*>(user)->OnMouse(type, e);
  return EM_TRUE;
}

EM_BOOL VisibilityCallback(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
  static_cast<BrowserInput*>(user)->OnVisibility(e->hidden != 0);
  return EM_FALSE;
}

}  // namespace

BrowserInput::~BrowserInput() { Detach(); }

void BrowserInput::Attach(const std::string& selector, InputSystem& input, VisibilityHandler onVisibility) {
  // The selector is copied because Detach needs the same one to remove the callbacks. The browser
  // side holds `this` as user data from here on, so the object must stay at its address until
  // Detach.
  selector_ = selector;
  input_ = &input;
  onVisibility_ = std::move(onVisibility);
  const char* s = selector_.c_str();
  emscripten_set_touchstart_callback(s, this, EM_TRUE, TouchCallback);
  emscripten_set_touchmove_callback(s, this, EM_TRUE, TouchCallback);
  emscripten_set_touchend_callback(s, this, EM_TRUE, TouchCallback);
  emscripten_set_touchcancel_callback(s, this, EM_TRUE, TouchCallback);
  emscripten_set_mousedown_callback(s, this, EM_TRUE, MouseCallback);
  emscripten_set_mousemove_callback(s, this, EM_TRUE, MouseCallback);
  emscripten_set_mouseup_callback(s, this, EM_TRUE, MouseCallback);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, VisibilityCallback);
}

void BrowserInput::Detach() {
  // Makes a second Detach, or the destructor after an explicit one, do nothing.
  if (!input_) return;
  const char* s = selector_.c_str();
  // Registering a null callback removes the handler set in Attach.
  emscripten_set_touchstart_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(s, nullptr, EM_TRUE, nullptr);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
  input_ = nullptr;
}

void BrowserInput::SetSizes(const BrowserCanvas& canvas) {
  pointers_.SetSizes(canvas.cssWidth(), canvas.cssHeight(), canvas.drawableWidth(), canvas.drawableHeight());
}

void BrowserInput::OnTouch(int type, const void* event) {
  if (!input_) return;
  const auto* e = static_cast<const EmscriptenTouchEvent*>(event);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The list also carries fingers that did not cause this event: with two held down and one
    // moving, the still one is skipped here.
    if (!t.isChanged) continue;
    // Positions are relative to the canvas and in CSS pixels, the unit the mouse handler uses too.
    float x = static_cast<float>(t.targetX), y = static_cast<float>(t.targetY);
    switch (type) {
      case EMSCRIPTEN_EVENT_TOUCHSTART: pointers_.TouchStart(t.identifier, x, y, *input_); break;
      case EMSCRIPTEN_EVENT_TOUCHMOVE: pointers_.TouchMove(t.identifier, x, y, *input_); break;
      default: pointers_.TouchEnd(t.identifier, x, y, *input_); break;  // end and cancel
    }
  }
}

void BrowserInput::OnMouse(int type, const void* event) {
  if (!input_) return;
  const auto* e = static_cast<const EmscriptenMouseEvent*>(event);
  float x = static_cast<float>(e->targetX), y = static_cast<float>(e->targetY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN: pointers_.MouseDown(e->button, x, y, *input_); break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE: pointers_.MouseMove(x, y, *input_); break;
    case EMSCRIPTEN_EVENT_MOUSEUP: pointers_.MouseUp(e->button, x, y, *input_); break;
    default: break;
  }
}

void BrowserInput::OnVisibility(bool hidden) {
  // The pointers are lifted before the handler runs, so a handler that pauses the game finds no
  // press still held. A finger raised while the page is hidden may never be reported here.
  if (hidden && input_) pointers_.ReleaseAll(*input_);
  if (onVisibility_) onVisibility_(hidden);
}

}  // namespace ng
