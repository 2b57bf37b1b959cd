// GameLauncher: starts the game from parsed options: the player's data folder and preference
// store, the outside services, the publisher SDK's launch, the content, the seed, the game scene;
// then the headless run, the window, or a screenshot; and a clean stop that saves on the way out.
#pragma once
#include <functional>

#include "platform/CommandLine.h"

namespace ng {

class HeadlessRuntime;

// Runs until the frame limit, an interrupt or a quit; the exit status for main.
int RunGame(const LaunchOptions& options);

// What the windowed and screenshot runs get from the launcher: the runtime holding the loaded
// game scene, and a call after every scene frame (the bot when --autoplay is given) that
// answers false once the run should end (the bot has played its levels or failed).
struct LaunchedGame {
  HeadlessRuntime& runtime;
  std::function<bool()> afterFrame;
  // The exit status the bot's run ended with (0 without a bot, or while it plays).
  std::function<int()> botStatus;
};

}  // namespace ng
