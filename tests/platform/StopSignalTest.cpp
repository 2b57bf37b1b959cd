// SIGTERM and SIGINT through the game binary: during the launch-time configuration fetch (a
// server that never answers) the game stops at once and leaves the stored save as it was; in
// play it stops through its normal way out. Every wait is for a log line, with a margin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "platform/HttpsTestServer.h"
#include "support/GameBinary.h"
#include "support/TempFolder.h"
#include "tuning/Config.h"
#include "tuning/LaunchTestSupport.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using testing_support::RunGameBinary;
using testing_support::TempFolder;

// The game binary with its standard error read line by line.
class GameProcess {
 public:
  explicit GameProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      close(fds[0]);
      std::vector<char*> argv{const_cast<char*>(NG_GAME_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(NG_GAME_BINARY, argv.data());
      _exit(127);
    }
    close(fds[1]);
    err_ = fds[0];
  }
  ~GameProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }

  // Reads standard error until a line contains `text`; false at the end of output or after
  // `margin` seconds (a margin for a slow machine, not a measured time).
  bool WaitForLine(const std::string& text, double margin = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(margin);
    for (;;) {
      size_t at;
      while ((at = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        all_ += line + "\n";
        if (line.find(text) != std::string::npos) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      ssize_t n = read(err_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Signals it and answers its exit status (-1: it did not exit normally) once it exited.
  int SignalAndWait(int sig) {
    kill(pid_, sig);
    sent_ = std::chrono::steady_clock::now();
    while (WaitForLine("\x01never\x01", 60)) {}
    int st = 0;
    waitpid(pid_, &st, 0);
    exited_ = true;
    secondsToExit = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent_).count();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  const std::string& Output() const { return all_; }
  double secondsToExit = 0;

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string buffer_, all_;
  std::chrono::steady_clock::time_point sent_;
};

const char* kStoredSave = R"({"CurrentLevel":1,"Money":87.0})";

// A run that promised levels and played none fails, as it does when stopped later; a plain run
// that was asked to stop did what was asked.
TEST(StopSignal, DuringTheLaunchFetchTheGameStopsAtOnceAndTheStoredSaveStays) {
  struct Case {
    int sig;
    std::vector<std::string> extra;
    int status;
  };
  const Case cases[] = {
      {SIGTERM, {}, 0},
      {SIGINT, {}, 0},
      {SIGTERM, {"--autoplay", "3"}, 1},
  };
  for (const Case& c : cases) {
    const int sig = c.sig;
    SCOPED_TRACE(sig);
    SCOPED_TRACE(c.extra.empty() ? "plain" : "autoplay");
    HttpsTestServer server([](const HttpsTestServer::Request&) {
      return HttpsTestServer::Reply{0, "", HttpsTestServer::Mode::Silent};
    });
    TempFolder data("stop-signal");
    ASSERT_EQ(RunGameBinary("prefs set save '" + std::string(kStoredSave) + "' --data-dir " + data.Str()).status, 0);
    Json overrides;
    overrides["debugEnabled"] = true;  // "Fetching url" says the fetch has begun
    const std::string settings = testing_support::WriteLaunchSettings(data, &server, overrides);
    std::vector<std::string> args{"--headless", "--data-dir", data.Str(), "--settings", settings};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    GameProcess game(args);
    ASSERT_TRUE(game.WaitForLine("Fetching url")) << game.Output();
    EXPECT_EQ(game.SignalAndWait(sig), c.status) << game.Output();
    EXPECT_NE(game.Output().find("stopped by a signal before the game started"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("Game Saved"), std::string::npos);
    // Well inside the launch budget (4 s): the stop did not wait for the fetch to run out.
    EXPECT_LT(game.secondsToExit, Config::LAUNCH_BUDGET_SECONDS) << game.Output();
    auto stored = RunGameBinary("prefs get save --data-dir " + data.Str());
    EXPECT_EQ(stored.out, std::string(kStoredSave) + "\n");
    auto marker = RunGameBinary("prefs get Orlimo_FIRST_TIME --data-dir " + data.Str());
    EXPECT_EQ(marker.status, 1) << "the interrupted first-time request is not marked as done";
  }
}

TEST(StopSignal, DuringPlayTheGameLeavesThroughItsNormalWayOut) {
  TempFolder data("stop-signal-play");
  GameProcess game({"--headless", "--data-dir", data.Str()});
  ASSERT_TRUE(game.WaitForLine("Game Saved")) << game.Output();  // the progress is loaded and saved
  EXPECT_EQ(game.SignalAndWait(SIGTERM), 0) << game.Output();
  EXPECT_NE(game.Output().find("stopped after"), std::string::npos) << game.Output();
}

}  // namespace
}  // namespace ng
