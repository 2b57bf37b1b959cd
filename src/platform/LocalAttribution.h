// LocalAttribution: the attribution service of the desktop build. It appends one JSON object
// per line to <dataDir>/attribution.jsonl, written at once:
//   {"kind":"connect","key":"********f00d","subVersion":8881234,"time":0.0}
//   {"kind":"event","key":"********f00d","name":"level_sold","value":"3","time":73.25}
// `value` only for events sent with one; `time` is the unscaled time in seconds. `key` never
// holds the key itself: only its last four characters show (all masked when shorter than 12),
// enough to tell two keys apart. The folder is created when missing; a failed write logs one
// warning and the game goes on (later lines keep trying).
//
//   Services::Install(std::make_unique<LocalAttribution>(dataDir));
#pragma once
#include <map>
#include <string>

#include "core/Services.h"
#include "platform/JsonLines.h"

namespace ng {

class LocalAttribution final : public AttributionService {
 public:
  static constexpr const char* kEventsFile = "attribution.jsonl";

  explicit LocalAttribution(std::string dataDir);

  void SetSubVersion(const std::string& key, int32_t subVersion) override { subVersions_[key] = subVersion; }
  void Connect(const std::string& key) override;
  void SendEvent(const std::string& key, const std::string& name) override;
  void SendEvent(const std::string& key, const std::string& name, const std::string& value) override;

  const std::string& EventsPath() const { return events_.Path(); }
  // The key as written to the file.
  static std::string MaskKey(const std::string& key);

 private:
  JsonLinesFile events_;
  std::map<std::string, int32_t> subVersions_;  // per key; 0 until set
};

}  // namespace ng
