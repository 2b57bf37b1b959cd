#include "DesktopLoop.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/Audio.h"
#include "core/Input.h"
#include "core/Log.h"
#include "core/Services.h"
#include "platform/FrameClock.h"
#include "platform/HeadlessRuntime.h"
#include "platform/desktop/DesktopInput.h"
#include "platform/desktop/GlSurface.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "platform/desktop/SdlRumbleVibration.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "platform/render/UiBake.h"
#include "screens/OptionsPanel.h"

namespace ng {
namespace {

constexpr const char* kFontFile = NG_FONT_FILE;

// As near the process's start as this program can see (static initialisation, before main): the
// launch to the first frame is counted from here (scripts/launch-time measures it from outside).
const std::chrono::steady_clock::time_point g_processStart = std::chrono::steady_clock::now();

double Seconds(uint64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string Fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

bool StartRenderer(const LaunchOptions& options, Renderer& renderer, std::shared_ptr<UiAtlasRead> atlasRead = {}) {
  RenderSettings settings;
  settings.fontFile = kFontFile;
  settings.bakedAtlas = NG_UI_ATLAS_FILE;  // baked by the build beside the game
  settings.atlasRead = std::move(atlasRead);
  settings.shadows = options.shadows;
  std::string error;
  if (!renderer.Init(settings, error)) {
    Log::Error("renderer: " + error);
    return false;
  }
  return true;
}

// The input system works in drawable pixels; the window may be scaled (high DPI) or resized.
void FollowSize(GlSurface& surface, DesktopInput& input, HeadlessRuntime& runtime) {
  int dw = surface.drawableWidth(), dh = surface.drawableHeight();
  input.SetSizes(surface.windowWidth(), surface.windowHeight(), dw, dh);
  if (dw > 0 && dh > 0) runtime.SetScreenSize({static_cast<float>(dw), static_cast<float>(dh)});
}

}  // namespace

double MillisecondsSinceStart() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_processStart).count();
}

bool OpenDesktopWindow(DesktopWindow& window, const LaunchOptions& options, const std::function<bool()>& loaded) {
  DesktopWindow* w = &window;
  w->openedMs = MillisecondsSinceStart();
  // The baked atlas is read and decoded beside the window's opening too: the renderer needs it
  // only once the context is there.
  std::future<std::shared_ptr<UiAtlasRead>> atlas =
      std::async(std::launch::async, [] { return ReadUiAtlas(NG_UI_ATLAS_FILE, kFontFile); });
  std::string error;
  SurfaceOptions so;
  so.width = options.windowWidth;
  so.height = options.windowHeight;
  so.offscreenMultisample = true;
  if (!w->surface.Open(so, error)) {
    Log::Error(error);
    return false;
  }
  w->windowMs = MillisecondsSinceStart();
  w->warmup.Release();
  if (!StartRenderer(options, w->renderer, atlas.get())) return false;
  w->rendererMs = MillisecondsSinceStart();
  // A slow load (a configuration host that takes its time): the window shows black meanwhile and
  // stays responsive; its events wait in SDL's queue for the game.
  if (!loaded()) {
    w->surface.BeginFrame();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    w->surface.Present();
    while (!loaded()) {
      SDL_PumpEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  return true;
}

int RunScreenshot(const LaunchOptions& options, LaunchedGame& game) {
  GlSurface surface;
  std::string error;
  SurfaceOptions so;
  so.width = options.windowWidth;
  so.height = options.windowHeight;
  so.hidden = true;
  so.highDpi = false;  // the picture is the size asked for
  so.vsync = false;
  so.offscreenMultisample = true;
  if (!surface.Open(so, error)) {
    Log::Error("screenshot: " + error);
    return 1;
  }
  Renderer renderer;
  if (!StartRenderer(options, renderer)) return 1;
  HeadlessRuntime& runtime = game.runtime;
  runtime.SetScreenSize({static_cast<float>(surface.drawableWidth()), static_cast<float>(surface.drawableHeight())});

  int target = options.frames > 0 ? options.frames : 1;
  bool botPlaying = true;
  while (runtime.framesRun() < target && !runtime.StopRequested()) {
    runtime.Step();
    if (botPlaying) botPlaying = game.afterFrame();
  }
  if (runtime.StopRequested()) {
    Log::Warning("screenshot: interrupted at frame " + std::to_string(runtime.framesRun()));
    renderer.Shutdown();
    return 1;
  }
  surface.BeginFrame();
  renderer.Render(runtime.scene(), surface.drawableWidth(), surface.drawableHeight());
  bool saved = surface.SavePng(options.screenshot, error);
  renderer.Shutdown();
  if (!saved) {
    Log::Error("screenshot: " + error);
    return 1;
  }
  Log::Info("screenshot: frame " + std::to_string(runtime.framesRun()) + " (" +
            std::to_string(surface.drawableWidth()) + "x" + std::to_string(surface.drawableHeight()) + ", " +
            surface.driver() + ", " + std::to_string(surface.samples()) + " samples) saved to " + options.screenshot);
  return game.botStatus();
}

int RunWindowed(const LaunchOptions& options, DesktopWindow& window, LaunchedGame& game) {
  GlSurface& surface = window.surface;
  Renderer& renderer = window.renderer;
  HeadlessRuntime& runtime = game.runtime;

  // Sound and rumble are the window's: the headless game keeps its recording stand-ins.
  SdlAudioOutput& audio = window.audio;
  audio.Open();
  AudioOutput::Install(&audio);
  auto rumbleOwned = std::make_unique<SdlRumbleVibration>();
  SdlRumbleVibration* rumble = rumbleOwned.get();
  Services::Install(std::move(rumbleOwned));

  // Vsync paces the loop only where the display runs at the game's 60 Hz; anywhere else (a
  // 144 Hz monitor, Xvfb, a driver that ignores it) the loop sleeps to the next frame itself.
  int hz = surface.refreshRate();
  bool vsyncPaced = hz >= 59 && hz <= 61 && surface.SetVsync(true);
  if (!vsyncPaced) surface.SetVsync(false);
  Log::Info("window " + std::to_string(surface.drawableWidth()) + "x" + std::to_string(surface.drawableHeight()) +
            " on " + surface.driver() + ", " + std::to_string(surface.samples()) + " samples, " +
            (hz > 0 ? std::to_string(hz) + " Hz" : std::string("unknown rate")) +
            (vsyncPaced ? ", paced by vsync" : ", paced by the clock"));

  DesktopInput input;
  FrameClock clock;
  clock.SetVsyncPaced(vsyncPaced);
  FollowSize(surface, input, runtime);
  InputSystem& inputSystem = runtime.scene().System<InputSystem>();

  bool paused = false;
  bool quit = false;
  int64_t framesRun = 0, rendered = 0, quickSwaps = 0, lastDrawnFrame = 0;
  double prepareMs = 0, submitMs = 0, ownMs = 0, renderCallMs = 0;
  uint64_t start = SDL_GetPerformanceCounter();
  uint64_t last = start - static_cast<uint64_t>(FrameClock::kStep * static_cast<double>(SDL_GetPerformanceFrequency()));
  auto setPaused = [&](bool p) {
    if (p == paused) return;
    paused = p;
    runtime.SetPaused(p);  // the game's pause hooks; pausing also saves
    audio.SetPaused(p);
  };

  while (!quit && !runtime.StopRequested()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      rumble->HandleEvent(e);
      switch (input.Handle(e, inputSystem)) {
        case DesktopAction::Quit: quit = true; break;
        case DesktopAction::Escape:
          if (OptionsPanel* o = OptionsPanel::Instance(); o && o->IsOpen())
            o->Close();
          else
            quit = true;
          break;
        case DesktopAction::ToggleFullscreen: surface.SetFullscreen(!surface.fullscreen()); break;
        case DesktopAction::Pause: setPaused(true); break;
        case DesktopAction::Resume:
          setPaused(false);
          renderer.Invalidate();  // back from hidden: what the window showed may be gone
          break;
        case DesktopAction::Resized:
        case DesktopAction::Exposed: renderer.Invalidate(); break;
        case DesktopAction::None: break;
      }
    }
    if (quit) break;

    uint64_t now = SDL_GetPerformanceCounter();
    double elapsed = Seconds(now - last);
    last = now;
    if (SDL_GetWindowFlags(surface.window()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
      // Nothing to show: no frames (like a phone app in the background) until it comes back.
      setPaused(true);
      clock.Reset();
      SDL_WaitEventTimeout(nullptr, 100);
      continue;
    }
    FollowSize(surface, input, runtime);

    int frames = clock.Advance(elapsed);
    for (int i = 0; i < frames && !quit; ++i) {
      runtime.Step();
      ++framesRun;
      if (!game.afterFrame()) quit = true;  // the bot has played its levels
      if (options.frames >= 0 && framesRun >= options.frames) quit = true;
    }
    rumble->Update();
    // Drawn and presented only when the picture changed: a still screen costs the game's step
    // and the renderer's prepare, and the loop sleeps the rest of the frame.
    bool presented = false;
    if (frames > 0) {
      uint64_t r0 = SDL_GetPerformanceCounter();
      presented = renderer.PrepareIfChanged(runtime.scene(), surface.drawableWidth(), surface.drawableHeight());
      if (presented) {
        surface.BeginFrame();
        renderer.DrawPrepared();
        renderCallMs += Seconds(SDL_GetPerformanceCounter() - r0) * 1000.0;
        const RenderStats& stats = renderer.stats();
        prepareMs += stats.prepareMilliseconds;
        submitMs += stats.submitMilliseconds;
        ownMs += stats.OwnMilliseconds();
        ++rendered;
        lastDrawnFrame = framesRun;
        surface.Present();
      }
      if (rendered == 1 && presented) {
        const double ms = MillisecondsSinceStart();
        Log::Info("desktop: first frame shown " + Fixed(ms, 1) + " ms after start (window " +
                  Fixed(window.windowMs - window.openedMs, 1) + " from " + Fixed(window.openedMs, 1) + ", renderer " +
                  Fixed(window.rendererMs - window.windowMs, 1) + ", to the first frame " +
                  Fixed(ms - window.rendererMs, 1) + "; the game loaded beside them by " + Fixed(window.loadedMs, 1) +
                  ")");
      }
    }

    double spent = Seconds(SDL_GetPerformanceCounter() - last);
    if (vsyncPaced && presented) {
      // A swap that never waits means vsync is not really there: pace by the clock instead.
      quickSwaps = spent < FrameClock::kStep * 0.5 ? quickSwaps + 1 : 0;
      if (quickSwaps > 30) {
        vsyncPaced = false;
        surface.SetVsync(false);
        clock.SetVsyncPaced(false);
        Log::Info("vsync does not wait here: paced by the clock");
      }
    }
    // Without a swap to wait on (vsync off, or nothing presented) the loop sleeps to the next
    // frame; input waits in SDL's queue for it, as it would for the swap.
    if (!vsyncPaced || !presented) {
      double wait = clock.SecondsToNextFrame() - spent;
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
  }

  double seconds = Seconds(SDL_GetPerformanceCounter() - start);
  auto perFrame = [&](double total) { return Fixed(rendered ? total / static_cast<double>(rendered) : 0, 2); };
  Log::Info("desktop: " + std::to_string(framesRun) + " frames in " + Fixed(seconds, 1) + " s, " +
            Fixed(seconds > 0 ? static_cast<double>(framesRun) / seconds : 0, 1) + " fps, render " +
            perFrame(prepareMs) + " ms prepare + " + perFrame(submitMs) + " ms submit (our own code " +
            perFrame(ownMs) + " ms, the whole call " + perFrame(renderCallMs) + " ms) per frame drawn, " +
            std::to_string(rendered) + " frames drawn (the last at frame " + std::to_string(lastDrawnFrame) + "), " +
            std::to_string(clock.framesDropped()) + " frames skipped after stalls");

  // Quitting saves like going to the background (the launcher pauses the app next); the sound
  // and the rumble go with the window.
  AudioOutput::Install(nullptr);
  audio.Close();
  Services::Install(std::unique_ptr<VibrationService>());
  renderer.Shutdown();
  return game.botStatus();
}

}  // namespace ng
