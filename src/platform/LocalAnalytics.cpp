/*
 * Writes analytics events to a local file, one JSON object per line, and answers remote
 * configuration lookups from another file in the same folder. Initialize reads that file into
 * config_ and sets ready_ only if all of it is usable; until then lookups give the caller's
 * default. Events do not depend on Initialize.
 */
#include "platform/LocalAnalytics.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/Log.h"
#include "core/Reflection.h"
#include "core/Time.h"
#include "platform/DataDir.h"

namespace ng {

LocalAnalytics::LocalAnalytics(std::string dataDir)
    : dataDir_(std::move(dataDir)), events_(dataDir_, kEventsFile, "local analytics") {
  namespace fs = std::filesystem;
  configPath_ = (fs::path(dataDir_) / kRemoteConfigFile).string();
}

void LocalAnalytics::Initialize() {
  // The service starts once; the configuration is what the file said at that moment.
  if (initialized_) return;
  // Set before the read, so a failed read is not tried again.
  initialized_ = true;
  ReadRemoteConfig();
}

void LocalAnalytics::ReadRemoteConfig() {
  std::error_code ec;
  // With an error code the check does not throw; a path that cannot be examined counts as missing.
  if (!std::filesystem::exists(configPath_, ec)) return;  // no file: never ready, nothing to say

  std::ifstream in(configPath_, std::ios::binary);
  if (!in) {
    Log::Warning("local analytics: " + configPath_ + " cannot be read; remote configuration stays unavailable");
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  Json j = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Warning("local analytics: " + configPath_ +
                 " is not one JSON object of text values; remote configuration stays unavailable");
    return;
  }
  // Collected aside so that one bad value rejects the whole file: {"a": "1", "b": 2} leaves "a"
  // unset too.
  std::map<std::string, std::string> values;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.value().is_string()) {
      Log::Warning("local analytics: " + configPath_ + ": the value of \"" + it.key() +
                   "\" is not a text; remote configuration stays unavailable");
      return;
    }
    values[it.key()] = it.value().get<std::string>();
  }
  config_ = std::move(values);
  ready_ = true;
}

std::string LocalAnalytics::GetRemoteConfigValue(const std::string& key, const std::string& defaultValue) {
  if (!ready_) return defaultValue;
  auto it = config_.find(key);
  return it == config_.end() ? defaultValue : it->second;
}

void LocalAnalytics::DesignEvent(const std::string& name) {
  Json j;
  j["kind"] = "design";
  j["name"] = name;
  j["time"] = Time::unscaledTimeAsDouble();
  // dump() escapes quotes and line breaks in the name, so an event stays on one line.
  events_.Append(j.dump());
}

void LocalAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& level) {
  Json j;
  j["kind"] = "progression";
  j["status"] = ProgressionStatusName(status);
  j["level"] = level;
  j["time"] = Time::unscaledTimeAsDouble();
  events_.Append(j.dump());
}

}  // namespace ng
