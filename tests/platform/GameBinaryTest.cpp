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

namespace {
using ng::testing_support::RunGameBinary;

std::string TempDir() {
  std::string t = ::testing::TempDir() + "ngbin-XXXXXX";
  char* d = mkdtemp(t.data());
  return d ? std::string(d) : std::string();
}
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
  std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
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
  std::filesystem::remove_all(dir);
}

TEST(GameBinary, RunsUntilInterruptedAndExitsCleanly) {
  std::string dir = TempDir();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execl(NG_GAME_BINARY, NG_GAME_BINARY, "--headless", "--data-dir", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Give it time to start its loop; the exit status is what is checked, not the time.
  usleep(300 * 1000);
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::filesystem::remove_all(dir);
}
