// The desktop loop's pacing: real time into whole 1/60 s frames, vsync jitter, stalls.
#include <gtest/gtest.h>

#include <vector>

#include "platform/FrameClock.h"

namespace ng {
namespace {

// Feeds made-up elapsed times to a FrameClock and checks how many fixed steps come back, so no
// test waits on real time. The clock carries its unpaid remainder from call to call, so the order
// of calls matters. The longer loops compare totals with real time, where small losses would add
// up.
constexpr double kStep = FrameClock::kStep;

TEST(FrameClock, PaysRealTimeInWholeFramesAndForgivesStalls) {
  const struct {
    const char* what;
    std::vector<double> elapsed;  // seconds between calls
    std::vector<int> frames;      // what each call answers
    // Whole frames given up over the case: 1.0 s is 60 frames, of which 3 run and 57 are dropped.
    long long dropped;
  } cases[] = {
      {"steady 60 Hz", {kStep, kStep, kStep}, {1, 1, 1}, 0},
      {"vsync a little early and late",
       {kStep - 0.0015, kStep + 0.0015, kStep - 0.001, kStep + 0.0019},
       {1, 1, 1, 1},
       0},
      {"a fast loop waits for a whole frame", {0.005, 0.005, 0.005, 0.005}, {0, 0, 0, 1}, 0},
      {"a 30 Hz machine runs two a refresh", {2 * kStep, 2 * kStep + 0.001, 2 * kStep}, {2, 2, 2}, 0},
      {"a 144 Hz display gives frames at 60 on average",
       {1.0 / 144, 1.0 / 144, 1.0 / 144, 1.0 / 144, 1.0 / 144},
       {0, 0, 1, 0, 1},
       0},
      {"a missed refresh catches up", {kStep, 2 * kStep, kStep}, {1, 2, 1}, 0},
      {"a stall of a second runs a few and drops the rest", {1.0, kStep}, {3, 1}, 57},
      {"a drag of the window for ten seconds", {10.0, kStep}, {3, 1}, 597},
      {"a clock that went back", {-1.0, kStep}, {0, 1}, 0},
      {"no time at all", {0.0, 0.0}, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    FrameClock clock;
    std::vector<int> got;
    for (double e : c.elapsed) got.push_back(clock.Advance(e));
    EXPECT_EQ(got, c.frames) << c.what;
    EXPECT_EQ(clock.framesDropped(), c.dropped) << c.what;
    // What is left after the last call is less than one frame, even when time went back or a stall
    // was cut short.
    EXPECT_GE(clock.owed(), 0.0) << c.what;
    EXPECT_LT(clock.owed(), kStep) << c.what;
  }
}

TEST(FrameClock, KeepsTheGameAtSixtyOverALongRunOfUnevenFrames) {
  // Uneven real frames (12 ms and 21 ms alternating) for ten seconds of real time.
  FrameClock clock;
  int frames = 0;
  double real = 0;
  for (int i = 0; real < 10.0; ++i) {
    double e = i % 2 ? 0.021 : 0.012;
    real += e;
    int n = clock.Advance(e);
    // Less than one step (16.7 ms) owed plus at most 21 ms stays under three steps.
    EXPECT_LE(n, 2);
    frames += n;
  }
  EXPECT_NEAR(frames, real * 60, 1.0);
  EXPECT_EQ(clock.framesDropped(), 0);
}

TEST(FrameClock, ALoopPacedBySleepingKeepsEveryOvershoot) {
  // Each sleep wakes 0.5 ms late: snapped, the game would lose 3% of its time.
  FrameClock clock;
  clock.SetVsyncPaced(false);
  int frames = 0;
  for (int i = 0; i < 600; ++i) frames += clock.Advance(kStep + 0.0005);
  // 600 waits of about 17.17 ms make 10.3 s, or 618 frames; one frame per wait would give 600,
  // which the bound of 610 rules out.
  EXPECT_NEAR(frames, 600 * (kStep + 0.0005) * 60, 1.0);
  EXPECT_GT(frames, 610);
}

TEST(FrameClock, TellsHowLongToSleepAndStartsOverAfterAReset) {
  FrameClock clock;
  EXPECT_DOUBLE_EQ(clock.SecondsToNextFrame(), kStep);
  clock.Advance(0.010);
  EXPECT_NEAR(clock.SecondsToNextFrame(), kStep - 0.010, 1e-12);
  clock.Reset();
  EXPECT_DOUBLE_EQ(clock.SecondsToNextFrame(), kStep);
  // Without the reset the two 10 ms calls would add up to 20 ms and give a frame.
  EXPECT_EQ(clock.Advance(0.010), 0);
}

}  // namespace
}  // namespace ng
