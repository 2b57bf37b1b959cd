// RecordingVibration: a vibrator that vibrates nothing and remembers every request, for tests.
//
//   RecordingVibration* vib = RecordingVibration::Install();   // owned by Services
//   ... play ...
//   EXPECT_EQ(vib->Durations(), (std::vector<int64_t>{40, 40, 70}));
#pragma once
#include <cstdint>
#include <vector>

#include "core/Services.h"

namespace ng {

class RecordingVibration final : public VibrationService {
 public:
  struct Request {
    std::vector<int64_t> pattern;  // one element for a plain vibration
    int32_t repeat = -1;           // -1 for a plain vibration
    bool isPattern = false;
    int frame = 0;  // Time::frameCount() when asked
  };

  // Installs a fresh one in Services and returns it.
  static RecordingVibration* Install();

  void Vibrate(int64_t milliseconds) override;
  void Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) override;

  const std::vector<Request>& Requests() const { return requests_; }
  // The lengths of the plain vibrations, in order (patterns left out).
  std::vector<int64_t> Durations() const;
  void Clear() { requests_.clear(); }

 private:
  std::vector<Request> requests_;
};

}  // namespace ng
