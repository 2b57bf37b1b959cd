// Vibrator: the device vibration, through the installed VibrationService (core/Services.h).
// Class-wide; nothing to place in a scene.
//
//   Vibrator::Vibrate(40);                 // a nail hit, a lit star
//   Vibrator::Vibrate(70);                 // a failed obstacle
//   Vibrator::Vibrate({0, 30, 60, 30}, -1);  // pattern: wait, on, wait, on ... ms; -1 plays once
//
// The handle is looked up at every call rather than kept, so a service installed later (the
// platform at launch, a test's recorder) is the one that vibrates. Without one nothing happens.
// SetEnabled(false) (the options panel's vibration off) makes every Vibrate do nothing until it
// is enabled again; enabled at process start.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Services.h"

namespace ng {

class Vibrator {
 public:
  // The device's vibrator service (the installed one, or the silent default).
  static VibrationService& VibratorHandle() { return Services::Vibration(); }
  static void Vibrate(int64_t milliseconds) {
    if (enabled_) VibratorHandle().Vibrate(milliseconds);
  }
  static void Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) {
    if (enabled_) VibratorHandle().Vibrate(pattern, repeat);
  }

  static void SetEnabled(bool on) { enabled_ = on; }
  static bool Enabled() { return enabled_; }

 private:
  static inline bool enabled_ = true;  // put back to true by the process-state reset (Vibrator.cpp)
};

}  // namespace ng
