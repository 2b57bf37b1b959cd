#pragma once
// SIGINT and SIGTERM: the handler only records the signal, stops the running frame loop and wakes
// the watchdog; the program looks at StopSignalled() and leaves through its normal way out.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ng {

class HeadlessRuntime;

// Clears the recorded signal and takes SIGINT and SIGTERM.
void InstallStopSignals();
// Gives both signals back to their default action and forgets the runtime to stop.
void RestoreStopSignals();
// The runtime the handler stops (nullptr: none); set once it exists.
void SetStopTarget(HeadlessRuntime* runtime);
bool StopSignalled();
int StopSignalNumber();

// After a stop signal the normal way out (save, close) gets `grace`; a hang anywhere (a frame
// that never ends, a blocked disk) then ends the process anyway through `leave`, given
// 128 + the signal. Destroying the watchdog is the normal way out having finished: `leave` then
// never runs. One watchdog at a time (the handler wakes it through a single pipe).
class StopWatchdog {
 public:
  using Leave = std::function<void(int status)>;
  static constexpr std::chrono::milliseconds kGrace{1000};

  // An empty `leave` writes a line to standard error and _exit()s.
  explicit StopWatchdog(std::chrono::milliseconds grace = kGrace, Leave leave = nullptr);
  ~StopWatchdog();
  StopWatchdog(const StopWatchdog&) = delete;
  StopWatchdog& operator=(const StopWatchdog&) = delete;

 private:
  void Watch();
  std::chrono::milliseconds grace_;
  Leave leave_;
  int readFd_ = -1;
  int writeFd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
};

}  // namespace ng
