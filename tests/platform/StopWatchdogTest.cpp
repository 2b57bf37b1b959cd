// The stop watchdog: once a stop signal has come, a way out that never finishes is cut short
// after the grace with 128 + the signal; a way out that finishes first is left alone. The leave
// action records instead of ending the test process; every wait is on a condition, with a margin.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "platform/StopSignals.h"

namespace ng {
namespace {

struct LeaveRecord {
  std::mutex mutex;
  std::condition_variable left;
  int calls = 0;
  int status = -1;

  StopWatchdog::Leave Action() {
    return [this](int s) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        status = s;
      }
      left.notify_all();
    };
  }
};

// Takes the stop signals for one test and gives them back whatever it ends with.
struct StopSignalsInstalled {
  StopSignalsInstalled() { InstallStopSignals(); }
  ~StopSignalsInstalled() { RestoreStopSignals(); }
};

TEST(StopWatchdog, AWayOutThatNeverFinishesIsLeftWithTheSignalsStatus) {
  LeaveRecord record;
  StopSignalsInstalled signals;
  StopWatchdog watchdog(StopWatchdog::kGrace, record.Action());
  std::raise(SIGTERM);
  EXPECT_TRUE(StopSignalled());
  // This thread is the game stuck on its way out: it never destroys the watchdog while waiting.
  // The grace is the watchdog's own second; 30 s is only a margin for a loaded machine.
  std::unique_lock<std::mutex> lock(record.mutex);
  ASSERT_TRUE(record.left.wait_for(lock, std::chrono::seconds(30), [&] { return record.calls > 0; }))
      << "the watchdog never left after the signal";
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.status, 128 + SIGTERM);
}

TEST(StopWatchdog, AWayOutThatFinishesWithinTheGraceIsLeftAlone) {
  LeaveRecord record;
  {
    StopSignalsInstalled signals;
    // A grace no test run reaches: the way out below always finishes first.
    StopWatchdog watchdog(std::chrono::hours(1), record.Action());
    std::raise(SIGINT);
    EXPECT_TRUE(StopSignalled());
    EXPECT_EQ(StopSignalNumber(), SIGINT);
  }  // the normal way out: the watchdog goes without waiting out its grace
  std::lock_guard<std::mutex> lock(record.mutex);
  EXPECT_EQ(record.calls, 0);
}

}  // namespace
}  // namespace ng
