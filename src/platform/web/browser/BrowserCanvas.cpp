/*
 * Creates a WebGL2 context on a canvas element and keeps its drawing buffer matched to the
 * element's size on screen. Open stores the selector that FollowSize looks the element up by, so
 * it has to come first, and it takes the first measurement itself. context_ is set once the
 * context has been both created and made current, and Close puts it back to 0, which makes a
 * second Close harmless.
 */
#include "platform/web/browser/BrowserCanvas.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace ng {

BrowserCanvas::~BrowserCanvas() { Close(); }

bool BrowserCanvas::Open(const std::string& selector, std::string& error) {
  selector_ = selector;
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = false;
  attrs.depth = true;
  attrs.stencil = false;
  // Smooth edges where the device offers multisampling; a browser without it gives a plain
  // context instead, so this never fails the start.
  attrs.antialias = true;
  attrs.premultipliedAlpha = true;
  attrs.preserveDrawingBuffer = false;
  attrs.failIfMajorPerformanceCaveat = false;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(selector.c_str(), &attrs);
  // A valid handle is positive; zero or a negative result code means failure, and the code goes
  // into the message.
  if (ctx <= 0) {
    error = "this browser has no WebGL2 (" + std::to_string(static_cast<long>(ctx)) + ")";
    return false;
  }
  if (emscripten_webgl_make_context_current(ctx) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(ctx);
    error = "the WebGL2 context could not be made current";
    return false;
  }
  context_ = static_cast<int>(ctx);
  FollowSize();
  return true;
}

void BrowserCanvas::Close() {
  if (context_ > 0) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
  context_ = 0;
}

bool BrowserCanvas::FollowSize() {
  double w = 0, h = 0;
  emscripten_get_element_css_size(selector_.c_str(), &w, &h);
  double ratio = emscripten_get_device_pixel_ratio();
  if (ratio <= 0) ratio = 1;
  // 390 CSS pixels at ratio 3 give 1170; an element collapsed to 0 still gives 1, so no side of
  // the buffer is zero.
  int dw = std::max(1, static_cast<int>(std::lround(w * ratio)));
  int dh = std::max(1, static_cast<int>(std::lround(h * ratio)));
  cssWidth_ = static_cast<float>(w);
  cssHeight_ = static_cast<float>(h);
  pixelRatio_ = ratio;
  // Setting a canvas's size clears it even when the numbers are the same, so an unchanged size
  // returns before that call.
  if (dw == drawableWidth_ && dh == drawableHeight_) return false;
  drawableWidth_ = dw;
  drawableHeight_ = dh;
  emscripten_set_canvas_element_size(selector_.c_str(), dw, dh);
  return true;
}

}  // namespace ng
