// GlSurface: an SDL2 window with an OpenGL ES 3.0 context, the surface the desktop program,
// the screenshot mode, the render tests and the render benchmark draw into.
//
//   GlSurface s;
//   if (!s.Open({.width = 540, .height = 960, .hidden = true}, error)) ...;
//   renderer.Render(scene, s.drawableWidth(), s.drawableHeight());
//   s.SavePng("frame.png", error);   // what was just drawn
//   s.Present();
//
// With no display (no DISPLAY or WAYLAND_DISPLAY and no SDL_VIDEODRIVER set) it uses SDL's
// offscreen driver, which renders through Mesa's software rasterizer without an X server.
// Opening also turns off SDL's mouse-from-touch and touch-from-mouse events, so a touch is
// one press and never two (see DesktopInput.h).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;

namespace ng {

struct SurfaceOptions {
  int width = 540;
  int height = 960;
  bool hidden = false;  // tests and benchmarks draw without showing a window
  bool resizable = true;
  bool highDpi = true;
  bool vsync = true;
  // Multisampled edges: the samples a pixel asks for (0 or 1: none). Where the driver has no
  // such configuration the surface opens without them.
  int samples = 4;
  // The samples in a frame of the surface's own (drawn into between BeginFrame and Present,
  // averaged into the window at Present and ReadPixels) rather than in the window: on Mesa's
  // software rasterizer about 100 ms less before the first frame. Needs OpenGL ES 3.1; without
  // it the window's own multisampling, then none. Code reading pixels itself (glReadPixels)
  // needs the window's.
  bool offscreenMultisample = false;
  std::string title = "Nail Game";
};

class GlSurface {
 public:
  GlSurface() = default;
  ~GlSurface();
  GlSurface(const GlSurface&) = delete;
  GlSurface& operator=(const GlSurface&) = delete;

  // Initialises SDL's video (once per process), makes the window and a current GLES 3.0 context.
  bool Open(const SurfaceOptions& options, std::string& error);
  void Close();
  bool isOpen() const { return context_ != nullptr; }
  // Makes this surface's context current on the calling thread (after another surface's).
  void MakeCurrent();

  SDL_Window* window() const { return window_; }
  // The samples per pixel the framebuffer really has (0 without multisampling).
  int samples() const { return samples_; }
  // The framebuffer's size in pixels (larger than the window's on a high-DPI display).
  int drawableWidth() const;
  int drawableHeight() const;
  // The window's size in screen units (pointer events come in these).
  int windowWidth() const;
  int windowHeight() const;
  // The video driver SDL picked ("x11", "offscreen", ...).
  std::string driver() const;
  // The display's refresh rate in Hz; 0 when the driver does not say (offscreen, Xvfb).
  int refreshRate() const;
  // Waits for the display's refresh at Present (true) or not; false when the driver refused.
  bool SetVsync(bool on);

  // Fullscreen on the desktop's resolution, or back to the window.
  void SetFullscreen(bool on);
  bool fullscreen() const;

  // A display to open a window on: X or Wayland, or a video driver forced by SDL_VIDEODRIVER.
  // Without one, Open falls back to the offscreen driver (fine for screenshots, not for play).
  static bool DisplayAvailable();

  // Starts SDL's video (Open does it when it has not been): the hints it reads at start, then
  // the subsystem; false with `error` when there is none. Its start may fork (libdbus
  // autolaunching a session bus when there is none), and a child forked while another thread
  // holds a lock (the allocator's, the loader's) can hang before it execs, with the start
  // waiting on it: the game calls this before it starts any thread of its own.
  static bool StartVideo(std::string& error);

  // Before drawing a frame: follows the window's size and binds the framebuffer to draw into
  // (the multisampled frame's, or the window's). Open leaves it bound too.
  void BeginFrame();
  // Shows what was drawn (resolving the multisampled frame first).
  void Present();
  // The current framebuffer as RGBA rows from the top.
  void ReadPixels(std::vector<uint8_t>& rgba) const;
  bool SavePng(const std::string& file, std::string& error) const;

 private:
  bool OpenWindow(const SurfaceOptions& options, int samples, std::string& error);
  bool CreateFrame(int samples, std::string& error);
  bool ResizeFrame(int width, int height, std::string& error);
  void DeleteFrame();
  void DropFrame();
  void Resolve();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int samples_ = 0;
  // The multisampled frame (offscreenMultisample): 0 when drawing straight into the window.
  unsigned frame_ = 0, frameColor_ = 0, frameDepth_ = 0;
  unsigned resolveProgram_ = 0, resolveVao_ = 0;
  int frameWidth_ = 0, frameHeight_ = 0, frameSamplesAsked_ = 0;
};

// Loads the GL driver on a thread of its own (EGL with no window, where the system has it)
// while the main thread opens the window (after GlSurface::StartVideo): GlSurface::Open then
// finds the driver's libraries loaded and bound (with Mesa about 50 ms of dynamic linking).
// Release once the surface is open lets the thread's own display go; the destructor waits for
// that. Without EGL it does nothing.
class GlDriverWarmup {
 public:
  GlDriverWarmup();
  ~GlDriverWarmup();
  GlDriverWarmup(const GlDriverWarmup&) = delete;
  GlDriverWarmup& operator=(const GlDriverWarmup&) = delete;
  void Release();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::thread thread_;
};

// Writes RGBA rows from the top as a PNG; false with `error` when the file cannot be written.
bool WritePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace ng
