// LocalAnalytics: the analytics service of the desktop build. It keeps the game's events on
// disk and takes its remote configuration from a file, both in the player's data folder.
//
//   Services::Install(std::make_unique<LocalAnalytics>(dataDir));
//
// Events: one JSON object per line appended to <dataDir>/analytics.jsonl, written at once:
//   {"kind":"design","name":"tutorial_done","time":12.5}
//   {"kind":"progression","status":"Complete","level":"9","time":73.25}
// `time` is the unscaled time in seconds. The folder is created when missing; a failed write
// logs one warning (the game goes on; later events keep trying).
//
// Remote configuration: <dataDir>/remote-config.json, one JSON object of text values, read by
// Initialize. Ready once read; a missing file means never ready; an unreadable file (not JSON,
// not an object, a value that is not text) logs a warning and is never ready.
#pragma once
#include <map>
#include <string>

#include "core/Services.h"
#include "platform/JsonLines.h"

namespace ng {

class LocalAnalytics final : public AnalyticsService {
 public:
  static constexpr const char* kEventsFile = "analytics.jsonl";
  static constexpr const char* kRemoteConfigFile = "remote-config.json";

  explicit LocalAnalytics(std::string dataDir);

  void Initialize() override;
  void SetSocialId(const std::string& id) override { socialId_ = id; }
  void DesignEvent(const std::string& name) override;
  void ProgressionEvent(ProgressionStatus status, const std::string& level) override;
  bool IsRemoteConfigReady() override { return ready_; }
  std::string GetRemoteConfigValue(const std::string& key, const std::string& defaultValue) override;

  const std::string& EventsPath() const { return events_.Path(); }
  const std::string& RemoteConfigPath() const { return configPath_; }
  const std::string& SocialId() const { return socialId_; }

 private:
  void ReadRemoteConfig();

  std::string dataDir_;
  JsonLinesFile events_;
  std::string configPath_;
  std::string socialId_;
  std::map<std::string, std::string> config_;
  bool ready_ = false;
  bool initialized_ = false;
};

}  // namespace ng
