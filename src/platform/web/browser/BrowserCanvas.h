// BrowserCanvas: the page's canvas as a WebGL2 (OpenGL ES 3.0) surface for the renderer.
//
//   BrowserCanvas canvas;
//   if (!canvas.Open("#canvas", error)) ...;   // the context is current afterwards
//   if (canvas.FollowSize()) ...;              // every frame: true when the drawable size changed
//   renderer.Render(scene, canvas.drawableWidth(), canvas.drawableHeight());
//
// The drawing buffer is the canvas's CSS size times the device pixel ratio, so a phone draws
// at its real resolution; FollowSize re-reads both (a turned phone, a resized window, a zoom)
// and resizes the buffer when they moved. The browser presents the frame when the animation
// frame returns: there is no swap call.
#pragma once
#include <string>

namespace ng {

class BrowserCanvas {
 public:
  BrowserCanvas() = default;
  ~BrowserCanvas();
  BrowserCanvas(const BrowserCanvas&) = delete;
  BrowserCanvas& operator=(const BrowserCanvas&) = delete;

  bool Open(const std::string& selector, std::string& error);
  void Close();
  bool FollowSize();

  int drawableWidth() const { return drawableWidth_; }
  int drawableHeight() const { return drawableHeight_; }
  float cssWidth() const { return cssWidth_; }
  float cssHeight() const { return cssHeight_; }
  double pixelRatio() const { return pixelRatio_; }
  const std::string& selector() const { return selector_; }

 private:
  std::string selector_;
  int context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE; 0: none
  int drawableWidth_ = 0, drawableHeight_ = 0;
  float cssWidth_ = 0, cssHeight_ = 0;
  double pixelRatio_ = 1;
};

}  // namespace ng
