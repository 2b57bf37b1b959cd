// GameLauncher: starts the game from parsed options: the player's data folder and preference
// store, the content, the seed, the runtime, and a clean stop that saves on the way out.
#pragma once
#include "platform/CommandLine.h"

namespace ng {

// Runs until the frame limit or an interrupt; the exit status for main.
int RunGame(const LaunchOptions& options);

}  // namespace ng
