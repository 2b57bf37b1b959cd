#include "platform/FrameClock.h"

#include <cmath>

namespace ng {

int FrameClock::Advance(double elapsed) {
  if (!(elapsed > 0)) elapsed = 0;  // a clock that went back, or NaN
  // Only the new time is snapped: snapping the carried total would gain or lose a little on
  // every uneven frame and drift away from real time.
  double whole = std::round(elapsed / kStep);
  if (whole >= 1 && std::fabs(elapsed - whole * kStep) <= snap_) elapsed = whole * kStep;
  double total = owed_ + elapsed;
  double frames = std::floor(total / kStep);
  owed_ = total - frames * kStep;
  if (frames > kMaxCatchUp) {
    dropped_ += static_cast<int64_t>(frames) - kMaxCatchUp;
    frames = kMaxCatchUp;
  }
  return static_cast<int>(frames);
}

}  // namespace ng
