// Config: the publisher SDK's launch sequence and its class-wide state: the settings, the
// advertising identifier, the segment ids of the two configuration requests and the testing
// identifier they compose.
//
//   Config::OnGameLaunch(env);          // once per process, before the first scene
//   int32_t id = Config::NTESTING_ID(); // 888 + first-time id + every-time id, or 0
//
// OnGameLaunch: loads the settings (env.settingsFile, else content/Settings.json; none: stops
// there), sets the SDK log's debug flag, sets up and restores the tunable variables (booleans,
// texts, integers, doubles), asks for the advertising identifier (a platform that cannot give
// one at once gets the placeholder 00000000-0000-0000-0000-000000000001), then sends the
// first-time request (once per installation: the marker "Orlimo_FIRST_TIME" and "firstTimeId"
// are stored and flushed after it, also when it failed) and the every-time request, each
// blocking until answered or failed: https://<configHost>/<path>?cv=V2&ai=<app id>&di=<ad id>&ua=ANDROID.
// An empty app id or host skips the requests with a warning. Later calls do nothing.
//
// The same launch for a main thread that must never wait (the web), in steps:
//   if (Config::BeginGameLaunch(env)) { ... }      // answers as OnGameLaunch would
//   while (!Config::StepGameLaunch()) ...next animation frame...   // then build the first scene
// BeginGameLaunch does everything OnGameLaunch does before the requests; StepGameLaunch moves
// the first-time request, then the every-time one, on without blocking (PolledFetch) and
// answers true once both were delivered or there was nothing to ask (also when the launch was
// never begun). Same requests, same order, same stores and values as the blocking launch.
//
// Most code wants the platform's entry point instead, which supplies the real doors:
// RunLaunchSequence in platform/PublisherLaunch.h.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tuning/Fetcher.h"
#include "tuning/LaunchServices.h"
#include "tuning/Settings.h"

namespace ng {

// What the launch needs from the platform.
struct LaunchEnvironment {
  std::string settingsFile;  // empty: content/Settings.json
  // Builds the web request facility once the settings are known (their host and CA file) and
  // installs it for the Fetcher; null keeps the one installed.
  std::function<std::unique_ptr<WebRequestService>(const Settings&)> makeWebRequests;
  AdvertisingIdSource* advertisingIds = nullptr;  // null: the platform has no source at all
  // The clock of the launch budget (seconds; empty: a steady clock) and whether a quit was
  // asked for (the fetches are then abandoned and nothing of them is stored).
  std::function<double()> clock;
  std::function<bool()> stopRequested;
};

class Config {
 public:
  static constexpr const char* FIRST_TIME_SAVE_ID = "Orlimo_FIRST_TIME";
  static constexpr const char* FIRST_TIME_ID_KEY = "firstTimeId";
  static constexpr const char* PLACEHOLDER_ADVERTISING_ID = "00000000-0000-0000-0000-000000000001";
  static constexpr const char* ERROR_ADVERTISING_ID = "ERROR_ID";
  static constexpr const char* USER_AGENT = "ANDROID";
  // The whole configuration step (both requests, every attempt, the reading of the answers)
  // takes at most about this long, so a silent or trickling server, or an answer that takes
  // long to read, cannot hold the first scene. An answer whose reading the budget cuts counts
  // as a network error and applies nothing.
  static constexpr double LAUNCH_BUDGET_SECONDS = 4.0;

  // All reset by a process reset.
  static inline bool isSetup = false;
  static inline std::optional<Settings> settings;
  static inline std::optional<std::string> advertisingID;  // none until answered
  static inline std::optional<std::string> firstTimeId;
  static inline std::string everyTimeId;
  static inline std::string attributionPrefix = "888";

  static int32_t NTESTING_ID() { return testingId_; }

  // True when the sequence ran to its requests (settings found); false when it had run
  // already in this process or there were no settings.
  static bool OnGameLaunch(const LaunchEnvironment& env = {});
  static void ExecuteFetchRequests();
  static bool BeginGameLaunch(const LaunchEnvironment& env = {});
  static bool StepGameLaunch();
  static std::string GetAppId();
  static std::string GetUserAgent() { return USER_AGENT; }
  // The request URL of a path ("olappfirsttime"), with today's advertising identifier.
  static std::string BuildUrl(const std::string& path);

  static void OnAdvertisingIDReceived(const std::string& adID, bool trackingEnabled, const std::string& msgError);
  static void OnServerResponseForFirstTime(const Fetcher::Response& response);
  static void OnServerResponseForEverytime(const Fetcher::Response& response);

 private:
  friend struct ConfigReset;
  // What both launches do before the requests; false when there is nothing more to do.
  static bool PrepareLaunch(const LaunchEnvironment& env);
  // The checks before any request (an app id and a host), with their warnings.
  static bool CanRequest();
  static inline int32_t testingId_ = 0;
};

// Percent-encodes a URL query value (letters, digits and -._~ stay as they are).
std::string EncodeQueryValue(const std::string& value);

}  // namespace ng
