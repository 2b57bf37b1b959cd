// The game binary as a player's support person or a script uses it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/GameBinary.h"
#include "support/TempFolder.h"

namespace {
using ng::testing_support::RunGameBinary;
using ng::testing_support::TempFolder;
}  // namespace

TEST(GameBinary, HelpListsEveryOption) {
  auto r = RunGameBinary("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* opt : {"--headless", "--frames", "--data-dir", "--content", "--seed", "--help", "prefs dump",
                          "prefs get", "prefs set"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  EXPECT_EQ(RunGameBinary("--no-such-option").status, 2);
  EXPECT_EQ(RunGameBinary("--frames").status, 2);
  EXPECT_EQ(RunGameBinary("--frames ten").status, 2);
}

TEST(GameBinary, HeadlessRunsFramesAndPrefsRoundTrip) {
  TempFolder folder("ngbin");
  const std::string dir = folder.Str();
  EXPECT_EQ(RunGameBinary("--headless --frames 30 --data-dir " + dir).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.db"));
  EXPECT_EQ(RunGameBinary("prefs get nothing-here --data-dir " + dir).status, 1);
  EXPECT_EQ(RunGameBinary("prefs set greeting 'hello there' --data-dir " + dir).status, 0);
  auto got = RunGameBinary("prefs get greeting --data-dir " + dir);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "hello there\n");
  auto dump = RunGameBinary("prefs dump --data-dir " + dir);
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(nlohmann::json::parse(dump.out).value("greeting", ""), "hello there") << dump.out;
}

TEST(GameBinary, RunsUntilInterruptedAndExitsCleanly) {
  TempFolder dir("ngbin");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    const std::string dirText = dir.Str();
    execl(NG_GAME_BINARY, NG_GAME_BINARY, "--headless", "--data-dir", dirText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The interrupt goes once the game says its loop is starting (its handlers are in place by
  // then), however long a loaded machine takes to get there.
  std::string log;
  char buf[1024];
  ssize_t n;
  bool signalled = false;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) {
    log.append(buf, static_cast<size_t>(n));
    if (!signalled && log.find("headless runtime started") != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
  }
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(signalled) << log;
  ASSERT_TRUE(WIFEXITED(st)) << log;
  EXPECT_EQ(WEXITSTATUS(st), 0) << log;
  EXPECT_NE(log.find("stopped after"), std::string::npos) << log;
}
