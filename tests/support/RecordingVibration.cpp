/*
 * Appends plain and pattern requests to one list, each stamped with the current frame number, so
 * their relative order is kept.
 */
#include "support/RecordingVibration.h"

#include <memory>

#include "core/Time.h"

namespace ng {

RecordingVibration* RecordingVibration::Install() {
  auto s = std::make_unique<RecordingVibration>();
  // Taken before the move empties `s`; usable only while the installed object lives.
  RecordingVibration* raw = s.get();
  Services::Install(std::move(s));
  return raw;
}

void RecordingVibration::Vibrate(int64_t milliseconds) {
  requests_.push_back(Request{{milliseconds}, -1, false, Time::frameCount()});
}

void RecordingVibration::Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) {
  requests_.push_back(Request{pattern, repeat, true, Time::frameCount()});
}

std::vector<int64_t> RecordingVibration::Durations() const {
  std::vector<int64_t> out;
  for (const Request& r : requests_)
    if (!r.isPattern) out.push_back(r.pattern.front());
  return out;
}

}  // namespace ng
