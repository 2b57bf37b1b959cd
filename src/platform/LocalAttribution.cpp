/*
 * Turns each attribution call into one JSON object and appends its dump to the events file, with
 * the key masked first. Connect reports the number stored by SetSubVersion, so that call has to
 * come earlier; events depend on neither.
 */
#include "platform/LocalAttribution.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "core/Reflection.h"
#include "core/Time.h"
#include "platform/DataDir.h"

namespace ng {

LocalAttribution::LocalAttribution(std::string dataDir)
    : events_(std::move(dataDir), kEventsFile, "local attribution") {}

std::string LocalAttribution::MaskKey(const std::string& key) {
  // The last four characters tell keys apart; a short key shows nothing.
  size_t shown = key.size() >= 12 ? 4 : 0;
  // A 12-character key gives eight stars and its last four characters; an 11-character one gives
  // eleven stars, the substr at the end being empty.
  return std::string(key.size() - shown, '*') + key.substr(key.size() - shown);
}

void LocalAttribution::Connect(const std::string& key) {
  Json j;
  j["kind"] = "connect";
  j["key"] = MaskKey(key);
  auto it = subVersions_.find(key);
  // Looked up by the unmasked key; find leaves the map unchanged when nothing was set.
  j["subVersion"] = it == subVersions_.end() ? 0 : it->second;
  j["time"] = Time::unscaledTimeAsDouble();
  events_.Append(j.dump());
}

void LocalAttribution::SendEvent(const std::string& key, const std::string& name) {
  Json j;
  j["kind"] = "event";
  j["key"] = MaskKey(key);
  j["name"] = name;
  j["time"] = Time::unscaledTimeAsDouble();
  events_.Append(j.dump());
}

void LocalAttribution::SendEvent(const std::string& key, const std::string& name, const std::string& value) {
  Json j;
  j["kind"] = "event";
  j["key"] = MaskKey(key);
  j["name"] = name;
  // Stays a JSON string even when it reads as a number.
  j["value"] = value;
  j["time"] = Time::unscaledTimeAsDouble();
  events_.Append(j.dump());
}

}  // namespace ng
