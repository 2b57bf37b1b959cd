#include "platform/desktop/GlSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>

#include "core/Log.h"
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

// The offscreen frame's resolve: one triangle over the screen averaging each pixel's samples.
constexpr const char* kResolveVertex = R"(#version 310 es
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kResolveFragment = R"(
precision highp float;
uniform highp sampler2DMS uFrame;
out vec4 oColor;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < SAMPLES; ++i) sum += texelFetch(uFrame, p, i);
  oColor = sum / float(SAMPLES);
}
)";
}  // namespace

bool GlSurface::DisplayAvailable() { return HasDisplay() || DriverForced(); }

GlSurface::~GlSurface() { Close(); }

bool GlSurface::StartVideo(std::string& error) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (!DriverForced() && !HasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // A touch screen would otherwise also send a made-up mouse press (and the mouse a made-up
  // touch): one finger, one press. Set before video starts, as SDL reads them then.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no video: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool GlSurface::Open(const SurfaceOptions& options, std::string& error) {
  Close();
  if (!StartVideo(error)) return false;
  // One extra reference on the GL library for the whole process: closing the last window then
  // leaves the driver loaded, so a later surface reuses it and the leak checker can still name
  // the driver's own start-up allocations at exit. The library follows the context asked for,
  // so the ES one is asked for first (on X11 that one GLX driver load is then all it takes).
  static bool libraryHeld = false;
  if (!libraryHeld) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    libraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
  }
  const int samples = options.samples > 1 ? options.samples : 0;
  // Multisampled into a frame of our own first: a window asked for samples costs Mesa's software
  // rasterizer two blit programs it compiles anew every launch (filling the samples from the
  // window at the first bind, averaging them at every swap), about 100 ms before the first frame.
  if (samples > 1 && options.offscreenMultisample) {
    if (OpenWindow(options, 0, error) && CreateFrame(samples, error)) return true;
    Log::Info("window: multisampled by the window itself (" + error + ")");
    Close();
  }
  // Else the window's own multisampling; a driver without such a configuration refuses the
  // window or the context, and the surface is opened again without it.
  for (int s : {samples, 0}) {
    if (OpenWindow(options, s, error)) break;
    if (s <= 1) break;
  }
  if (!context_) return false;
  GLint got = 0;
  glGetIntegerv(GL_SAMPLES, &got);
  samples_ = got > 1 ? got : 0;
  return true;
}

bool GlSurface::OpenWindow(const SurfaceOptions& options, int samples, std::string& error) {
  // A depth buffer in the window even with a frame of our own: drawing goes on into the window
  // should that frame be lost (no memory for a bigger one).
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, flags);
  if (window_) {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
  } else {
    error = std::string("no window: ") + SDL_GetError();
  }
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  if (!context_) return false;
  error.clear();
  SDL_GL_MakeCurrent(window_, context_);
  // Vsync where the driver offers it; the frame loop paces itself otherwise.
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  return true;
}

bool GlSurface::CreateFrame(int samples, std::string& error) {
  // Multisampled textures and the resolve program need OpenGL ES 3.1 (asked for 3.0, drivers
  // give the newest they have).
  GLint major = 0, minor = 0, maxColor = 0, maxDepth = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 3 || (major == 3 && minor < 1)) {
    error = "no OpenGL ES 3.1 for a multisampled frame";
    return false;
  }
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxColor);
  glGetIntegerv(GL_MAX_SAMPLES, &maxDepth);
  if (maxColor < samples || maxDepth < samples) {
    error = "no " + std::to_string(samples) + " samples for a frame";
    return false;
  }
  frameSamplesAsked_ = samples;
  if (!ResizeFrame(drawableWidth(), drawableHeight(), error)) return false;
  if (!frame_) {
    error = "no size to make a frame of";
    return false;
  }
  std::string fragment = "#version 310 es\n#define SAMPLES " + std::to_string(samples_) + "\n" + kResolveFragment;
  resolveProgram_ = gl::BuildProgram(kResolveVertex, fragment, "frame resolve", error);
  if (!resolveProgram_) return false;
  glGenVertexArrays(1, &resolveVao_);
  // The sampler reads texture unit 0 (the default), bound only while resolving.
  glBindFramebuffer(GL_FRAMEBUFFER, frame_);
  return true;
}

bool GlSurface::ResizeFrame(int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) return true;  // minimised: kept as it was
  if (frame_ && width == frameWidth_ && height == frameHeight_) return true;
  DeleteFrame();
  glGenTextures(1, &frameColor_);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, frameColor_);
  glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, frameSamplesAsked_, GL_RGBA8, width, height, GL_TRUE);
  GLint got = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &got);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  glGenRenderbuffers(1, &frameDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, frameDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, got, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &frame_);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, frameColor_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, frameDepth_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE || got < 2 || (samples_ > 1 && got != samples_)) {
    char why[96];
    std::snprintf(why, sizeof why, "no multisampled frame (status 0x%04X, %d samples)", static_cast<unsigned>(status),
                  got);
    error = why;
    DeleteFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return false;
  }
  samples_ = got;
  frameWidth_ = width;
  frameHeight_ = height;
  return true;
}

void GlSurface::DeleteFrame() {
  if (frame_) glDeleteFramebuffers(1, &frame_);
  if (frameColor_) glDeleteTextures(1, &frameColor_);
  if (frameDepth_) glDeleteRenderbuffers(1, &frameDepth_);
  frame_ = frameColor_ = frameDepth_ = 0;
  frameWidth_ = frameHeight_ = 0;
}

void GlSurface::BeginFrame() {
  if (!frame_) return;
  std::string error;
  if (!ResizeFrame(drawableWidth(), drawableHeight(), error)) {
    // Out of memory for a bigger frame, say: on without multisampling, straight into the window.
    Log::Error(error + "; drawing without multisampling");
    DropFrame();
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, frame_);
}

void GlSurface::DropFrame() {
  DeleteFrame();
  if (resolveProgram_) glDeleteProgram(resolveProgram_);
  if (resolveVao_) glDeleteVertexArrays(1, &resolveVao_);
  resolveProgram_ = resolveVao_ = 0;
  samples_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlSurface::Resolve() {
  // Into the window's back buffer; the state it touches is put back, so a caller mid-frame (a
  // screenshot) finds everything as it left it.
  GLint program = 0, vao = 0, activeTexture = 0, viewport[4] = {};
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLenum caps[] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST};
  GLboolean on[5];
  for (int i = 0; i < 5; ++i) {
    on[i] = glIsEnabled(caps[i]);
    glDisable(caps[i]);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, frameWidth_, frameHeight_);
  glUseProgram(resolveProgram_);
  glBindVertexArray(resolveVao_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, frameColor_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  glActiveTexture(static_cast<GLenum>(activeTexture));
  glBindVertexArray(static_cast<GLuint>(vao));
  glUseProgram(static_cast<GLuint>(program));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  for (int i = 0; i < 5; ++i)
    if (on[i]) glEnable(caps[i]);
}

void GlSurface::Close() {
  if (context_) {
    SDL_GL_MakeCurrent(window_, context_);
    DropFrame();
  }
  samples_ = 0;
  frameSamplesAsked_ = 0;
  if (context_) SDL_GL_DeleteContext(context_);
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void GlSurface::MakeCurrent() {
  if (context_) SDL_GL_MakeCurrent(window_, context_);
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
  if (!window_) return;
  if (frame_) {
    Resolve();
    // The samples are not needed after the resolve: a tiling GPU need not write them back.
    const GLenum parts[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT};
    glBindFramebuffer(GL_FRAMEBUFFER, frame_);
    glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, parts);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  SDL_GL_SwapWindow(window_);
  if (frame_) glBindFramebuffer(GL_FRAMEBUFFER, frame_);
}

void GlSurface::ReadPixels(std::vector<uint8_t>& rgba) const {
  if (frame_) {
    // The frame's samples averaged into the window's back buffer (Present does it again).
    const_cast<GlSurface*>(this)->Resolve();
    gl::ReadPixelsTopDown(frameWidth_, frameHeight_, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_);
    return;
  }
  gl::ReadPixelsTopDown(drawableWidth(), drawableHeight(), rgba);
}

bool GlSurface::SavePng(const std::string& file, std::string& error) const {
  std::vector<uint8_t> rgba;
  ReadPixels(rgba);
  return WritePng(file, drawableWidth(), drawableHeight(), rgba, error);
}

GlDriverWarmup::GlDriverWarmup() {
  thread_ = std::thread([this] {
    // Through dlopen: the game does not link EGL, and a system without it just skips this.
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl) return;
    auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
    auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(egl, "eglInitialize"));
    auto terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(dlsym(egl, "eglTerminate"));
    auto platformDisplay =
        getProc ? reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(getProc("eglGetPlatformDisplayEXT")) : nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    // Surfaceless: no window system, so nothing shared with SDL's X11 or Wayland connection.
    if (initialize && terminate && platformDisplay)
      display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    const bool up = display != EGL_NO_DISPLAY && initialize(display, &major, &minor) == EGL_TRUE;
    // Held until the window's context holds the driver too, so it is not unloaded in between.
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return release_; });
    if (up) terminate(display);
  });
}

void GlDriverWarmup::Release() {
  std::lock_guard lock(mutex_);
  release_ = true;
  released_.notify_all();
}

GlDriverWarmup::~GlDriverWarmup() {
  Release();
  if (thread_.joinable()) thread_.join();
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
