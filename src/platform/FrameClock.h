// FrameClock: how many fixed 1/60 s frames the desktop loop runs for the real time that passed.
//
//   FrameClock clock;
//   int n = clock.Advance(secondsSinceLastCall);   // 0, 1, or a few after a stall
//   for (int i = 0; i < n; ++i) runtime.Step();    // the scene always moves by exactly 1/60 s
//   ... render once ...
//   sleep(clock.SecondsToNextFrame());              // when vsync does not pace the loop
//
// The game counts frames in places, so the scene never sees a longer frame: real time is paid
// in whole frames, the rest carried to the next call. Under vsync, jitter (a refresh that came a
// millisecond early or late) counts as whole frames, so a 60 Hz display runs one frame per
// refresh instead of alternating 0 and 2; a loop paced by sleeping keeps every microsecond
// (SetVsyncPaced(false)), or each sleep's overshoot would slow the game down. After a stall (a window drag, a
// breakpoint) at most kMaxCatchUp frames run at once and the rest of the debt is forgiven, so a slow machine never
// spirals into running ever more frames per refresh.
#pragma once
#include <cstdint>

namespace ng {

class FrameClock {
 public:
  static constexpr double kStep = 1.0 / 60.0;
  static constexpr int kMaxCatchUp = 3;   // frames run at once after a stall
  static constexpr double kSnap = 0.002;  // seconds off a whole number of frames that count as it

  // The frames owed for `elapsed` seconds more of real time (negative counts as none).
  int Advance(double elapsed);
  // Real time still to wait before the next frame is owed.
  double SecondsToNextFrame() const { return owed_ >= kStep ? 0.0 : kStep - owed_; }
  // Starts over with nothing owed (after a minimised window comes back, say).
  void Reset() { owed_ = 0; }
  // Whether refresh jitter is snapped to whole frames (on by default).
  void SetVsyncPaced(bool on) { snap_ = on ? kSnap : 0.0; }

  double owed() const { return owed_; }
  int64_t framesDropped() const { return dropped_; }

 private:
  double owed_ = 0;
  double snap_ = kSnap;
  int64_t dropped_ = 0;
};

}  // namespace ng
