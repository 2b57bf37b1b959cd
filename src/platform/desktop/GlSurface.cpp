#include "platform/desktop/GlSurface.h"

#include <SDL2/SDL.h>
#include <stb_image_write.h>

#include <cstdlib>

#include "platform/render/Gl.h"

namespace ng {
namespace {
bool HasDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}
bool DriverForced() {
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  return forced && *forced;
}
}  // namespace

bool GlSurface::DisplayAvailable() { return HasDisplay() || DriverForced(); }

GlSurface::~GlSurface() { Close(); }

bool GlSurface::Open(const SurfaceOptions& options, std::string& error) {
  Close();
  if (!DriverForced() && !HasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // A touch screen would otherwise also send a made-up mouse press (and the mouse a made-up
  // touch): one finger, one press. Set before video starts, as SDL reads them then.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no video: ") + SDL_GetError();
    return false;
  }
  // One extra reference on the GL library for the whole process: closing the last window then
  // leaves the driver loaded, so a later surface reuses it and the leak checker can still name
  // the driver's own start-up allocations at exit.
  static bool libraryHeld = false;
  if (!libraryHeld) libraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  // With multisampling first; a driver without such a configuration refuses the window or the
  // context, and the surface is opened again without it.
  for (int samples : {options.samples > 1 ? options.samples : 0, 0}) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
    if (window_) {
      context_ = SDL_GL_CreateContext(window_);
      if (context_) break;
      error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    } else {
      error = std::string("no window: ") + SDL_GetError();
    }
    if (samples <= 1) break;
  }
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  if (!context_) return false;
  error.clear();
  SDL_GL_MakeCurrent(window_, context_);
  GLint got = 0;
  glGetIntegerv(GL_SAMPLES, &got);
  samples_ = got > 1 ? got : 0;
  // Vsync where the driver offers it; the frame loop paces itself otherwise.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  return true;
}

void GlSurface::Close() {
  if (context_) SDL_GL_DeleteContext(context_);
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

int GlSurface::drawableWidth() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int GlSurface::drawableHeight() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

int GlSurface::windowWidth() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int GlSurface::windowHeight() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return h;
}

int GlSurface::refreshRate() const {
  SDL_DisplayMode mode{};
  if (!window_ || SDL_GetWindowDisplayMode(window_, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool GlSurface::SetVsync(bool on) { return context_ && SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

void GlSurface::SetFullscreen(bool on) {
  if (window_) SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool GlSurface::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

std::string GlSurface::driver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

void GlSurface::Present() {
  if (window_) SDL_GL_SwapWindow(window_);
}

void GlSurface::ReadPixels(std::vector<uint8_t>& rgba) const {
  gl::ReadPixelsTopDown(drawableWidth(), drawableHeight(), rgba);
}

bool GlSurface::SavePng(const std::string& file, std::string& error) const {
  std::vector<uint8_t> rgba;
  ReadPixels(rgba);
  return WritePng(file, drawableWidth(), drawableHeight(), rgba, error);
}

bool WritePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    error = "no image to write to " + file;
    return false;
  }
  if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace ng
