// PublisherLaunch: the one call the launcher makes for the publisher SDK, after the
// preference store is installed and before the first scene is loaded (headless too):
//
//   LaunchConfigInputs in;
//   in.settingsFile = options.settingsFile;   // from --settings FILE; empty: content/Settings.json
//   RunLaunchSequence(in);
//
// It makes the settings file the SDK's settings asset, installs the desktop's doors (HTTPS
// GETs through libcurl trusting the settings' configCaFile besides the system's CAs, all of
// them within the launch budget; no advertising identifier, so the placeholder is sent),
// and runs Config::OnGameLaunch: settings, tunable variables set up and restored, the
// first-time and every-time configuration requests, blocking. The first scene then plays with
// this launch's values and OrlimoSDKManager finds Config::NTESTING_ID() ready.
//
// Answers true when the requests were reached (settings found), false when there are no
// settings or the sequence ran already in this process. Failures of the requests are the
// SDK's own business (logged, defaults or stored values kept): the game always goes on.
#pragma once
#include <functional>
#include <string>

#include "tuning/Config.h"

namespace ng {

struct LaunchConfigInputs {
  std::string settingsFile;  // empty: content/Settings.json under the content root
  // One GET attempt at most, connection and transfer together; the launch budget
  // (Config::LAUNCH_BUDGET_SECONDS, shared by every attempt) cuts them sooner.
  long requestTimeoutMs = static_cast<long>(Config::LAUNCH_BUDGET_SECONDS * 1000);
  std::function<bool()> stopRequested;  // a quit was asked for: the fetches are abandoned
};

bool RunLaunchSequence(const LaunchConfigInputs& inputs);

}  // namespace ng
