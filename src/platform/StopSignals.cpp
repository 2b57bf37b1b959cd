/*
 * Turns SIGINT and SIGTERM into a recorded number, a Stop() on the registered runtime and a byte
 * in a pipe. The watchdog's thread sleeps on that pipe until the byte starts its grace period. The
 * destructor sets finished_ and then sends a byte of its own, so a thread still asleep there ends
 * without calling leave_.
 */
#include "platform/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/HeadlessRuntime.h"

namespace ng {
namespace {
std::atomic<HeadlessRuntime*> g_running{nullptr};
std::atomic<int> g_stopSignal{0};
// The write end of the live watchdog's pipe, -1 while there is none.
std::atomic<int> g_wakeFd{-1};

extern "C" void OnStopSignal(int sig) {
  // Only async-signal-safe work: flags and one byte into the watchdog's pipe.
  g_stopSignal.store(sig);
  if (HeadlessRuntime* r = g_running.load()) r->Stop();
  int fd = g_wakeFd.load();
  if (fd >= 0) {
    char b = 1;
    ssize_t ignored = write(fd, &b, 1);
    (void)ignored;
  }
}

void LeaveNow(int status) {
  // Another thread may hold any lock (that is why we are here): a plain write and _exit only.
  static const char kLine[] = "nailgame: still not stopped a second after the signal; leaving now\n";
  ssize_t ignored = write(2, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(status);
}
}  // namespace

void InstallStopSignals() {
  // Cleared before the handlers go in, so a signal arriving right after is not wiped.
  g_stopSignal.store(0);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

void RestoreStopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_running.store(nullptr);
}

void SetStopTarget(HeadlessRuntime* runtime) { g_running.store(runtime); }
bool StopSignalled() { return g_stopSignal.load() != 0; }
int StopSignalNumber() { return g_stopSignal.load(); }

StopWatchdog::StopWatchdog(std::chrono::milliseconds grace, Leave leave)
    : grace_(grace), leave_(leave ? std::move(leave) : Leave(LeaveNow)) {
  int fds[2];
  // Without a pipe no thread starts and both descriptors stay -1, which the destructor checks for.
  if (pipe(fds) != 0) return;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  readFd_ = fds[0];
  writeFd_ = fds[1];
  g_wakeFd.store(writeFd_);
  thread_ = std::thread([this] { Watch(); });
}

StopWatchdog::~StopWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  if (writeFd_ >= 0) {
    char b = 0;
    ssize_t ignored = write(writeFd_, &b, 1);
    (void)ignored;
  }
  if (thread_.joinable()) thread_.join();
  // Withdrawn before the close, so later signals skip the pipe.
  g_wakeFd.store(-1);
  if (readFd_ >= 0) close(readFd_);
  if (writeFd_ >= 0) close(writeFd_);
}

void StopWatchdog::Watch() {
  char b = 0;
  // A read interrupted by a signal is retried. The byte's value is ignored: finished_ tells the
  // two wakers apart.
  while (read(readFd_, &b, 1) < 0 && errno == EINTR) {}
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return;
  if (done_.wait_for(lock, grace_, [this] { return finished_; })) return;
  lock.unlock();
  // Gives 130 for SIGINT (2) and 143 for SIGTERM (15).
  leave_(128 + g_stopSignal.load());
}

}  // namespace ng
