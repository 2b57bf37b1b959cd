// RunGameBinary: runs the game binary the build made with `args` (standard error dropped) and
// answers its exit status and standard output, for the tests of what a script or a support
// person sees.
//   GameBinaryRun r = RunGameBinary("--headless --autoplay 4 --seed 9 --data-dir " + dir);
//
// SignalGameBinary: starts it with `args` (standard output dropped), reads its standard error,
// sends `sig` once `ready(log so far)` holds, and reads on until it exits; waits for what the game
// says rather than for a time, so a loaded machine only makes it slower.
//   auto r = SignalGameBinary({"--headless"}, [](const std::string& l) { return ...; }, SIGTERM);
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ng::testing_support {

struct GameBinaryRun {
  int status = -1;  // -1: did not start or did not exit normally
  std::string out;
};

inline GameBinaryRun RunGameBinary(const std::string& args) {
  std::string cmd = std::string(NG_GAME_BINARY) + " " + args + " 2>/dev/null";
  GameBinaryRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

struct SignalledRun {
  bool signalled = false;  // ready() held and the signal went
  int waitStatus = 0;      // as waitpid answers it
  std::string log;         // standard error
};

inline SignalledRun SignalGameBinary(const std::vector<std::string>& args,
                                     const std::function<bool(const std::string&)>& ready, int sig,
                                     const std::vector<std::pair<const char*, const char*>>& env = {}) {
  SignalledRun r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(NG_GAME_BINARY));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    for (const auto& [name, value] : env) setenv(name, value, 1);
    execv(NG_GAME_BINARY, argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[1024];
  // A game that never says it is ready (or never leaves after the signal) is killed after a
  // margin far beyond a loaded machine's start-up, so the test fails with the log it got instead
  // of hanging until the runner's time-out.
  constexpr int kQuietLimitMs = 120'000;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready_fds = poll(&p, 1, kQuietLimitMs);
    if (ready_fds < 0 && errno == EINTR) continue;
    if (ready_fds <= 0) {
      r.log += "\n[test: no output for " + std::to_string(kQuietLimitMs / 1000) + " s; killed]\n";
      kill(pid, SIGKILL);
      r.signalled = false;
      break;
    }
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    r.log.append(buf, static_cast<size_t>(n));
    if (!r.signalled && ready(r.log)) {
      kill(pid, sig);
      r.signalled = true;
    }
  }
  close(fds[0]);
  waitpid(pid, &r.waitStatus, 0);
  return r;
}

}  // namespace ng::testing_support
