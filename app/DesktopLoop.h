// DesktopLoop: the windowed game and the screenshot mode on top of a launched game.
//
//   RunWindowed: opens the window (LaunchOptions' size, resizable, high-DPI), makes the
//     renderer, installs the SDL sound output and controller rumble, and runs frames at the
//     game's 60 per second until a quit (window close, Escape with the options panel closed,
//     SIGINT/SIGTERM). Pacing: FrameClock (platform/FrameClock.h) turns real time into
//     whole 1/60 s scene frames; vsync paces the loop on a 60 Hz display, otherwise it sleeps to
//     the next frame. Minimised: no frames, the app paused (saved); focus lost: the app paused,
//     frames go on (the game freezes itself). --frames N ends it after N frames. At exit one log
//     line with the frame rate and the renderer's time per frame.
//   RunScreenshot: the same window (hidden; offscreen without a display), frames 1..N on the
//     fixed clock as fast as it can (the bot playing when asked), frame N rendered and saved
//     as a PNG. No sound, no pacing: the picture is the same on every machine.
// Both return the exit status; the caller pauses the app (saves) after them.
#pragma once
#include "GameLauncher.h"

namespace ng {

int RunWindowed(const LaunchOptions& options, LaunchedGame& game);
int RunScreenshot(const LaunchOptions& options, LaunchedGame& game);

// The one line a windowed run without a display prints (exit status 1).
inline constexpr const char* kNoDisplayMessage = "no display: use --headless or --screenshot FILE";

}  // namespace ng
