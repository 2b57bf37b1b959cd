// DesktopLoop: the windowed game and the screenshot mode on top of a launched game.
//
//   OpenDesktopWindow, then RunWindowed: opens the window (LaunchOptions' size, resizable,
//     high-DPI, multisampled in a frame of its own) and the renderer while the game loads, installs the SDL sound
//     output and controller rumble, and runs frames at the game's 60 per second until a quit (window close, Escape with
//     the options panel closed, SIGINT/SIGTERM). Pacing: FrameClock (platform/FrameClock.h) turns real time into whole
//     1/60 s scene frames; vsync paces the loop on a 60 Hz display, otherwise it sleeps to the next frame. Minimised:
//     no frames, the app paused (saved); focus lost: the app paused, frames go on (the game freezes itself). --frames N
//     ends it after N frames. At exit one log line with the frame rate and the renderer's time per frame.
//   RunScreenshot: the same window (hidden; offscreen without a display), frames 1..N on the
//     fixed clock as fast as it can (the bot playing when asked), frame N rendered and saved
//     as a PNG. No sound, no pacing: the picture is the same on every machine.
// Both return the exit status; the caller pauses the app (saves) after them.
#pragma once
#include <functional>
#include <memory>

#include "GameLauncher.h"
#include "platform/desktop/GlSurface.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "platform/render/Renderer.h"

namespace ng {

// The open window with its renderer and sound, made before the game is there.
struct DesktopWindow {
  GlDriverWarmup warmup;  // started first, so the driver loads while the window opens
  GlSurface surface;
  Renderer renderer;
  SdlAudioOutput audio;  // its sounds may be made (MakeSounds) on the loading thread
  // Milliseconds since the start (MillisecondsSinceStart) for the first frame's log line.
  double openedMs = 0, windowMs = 0, rendererMs = 0, loadedMs = 0;
};

// Opens the window, its GL context and the renderer (the baked UI atlas read on a thread of its
// own meanwhile), then waits, with the window responsive, until `loaded` answers true: the
// launcher loads the game on another thread meanwhile. False (logged) when the window or the
// renderer cannot be made.
bool OpenDesktopWindow(DesktopWindow& window, const LaunchOptions& options, const std::function<bool()>& loaded);
int RunWindowed(const LaunchOptions& options, DesktopWindow& window, LaunchedGame& game);
int RunScreenshot(const LaunchOptions& options, LaunchedGame& game);

// Since the process's static initialisation: the launch's clock.
double MillisecondsSinceStart();

// The one line a windowed run without a display prints (exit status 1).
inline constexpr const char* kNoDisplayMessage = "no display: use --headless or --screenshot FILE";

}  // namespace ng
