// The game binary as a player's support person or a script uses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the real program, so this covers what the parser tests cannot: the exit status. Help ends
// with 0, and a refused command line ends with 2, be it an unknown option, a missing value or a
// value that is no number.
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
  // The runs below share this folder and each is a separate process, so a value written by one can
  // reach the next only through what was saved on disk.
  TempFolder folder("ngbin");
  const std::string dir = folder.Str();
  EXPECT_EQ(RunGameBinary("--headless --frames 30 --data-dir " + dir).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.db"));
  // A missing key gives 1, which a script can tell apart from the 2 of a bad command line.
  EXPECT_EQ(RunGameBinary("prefs get nothing-here --data-dir " + dir).status, 1);
  // The quotes keep the two words together as one argument.
  EXPECT_EQ(RunGameBinary("prefs set greeting 'hello there' --data-dir " + dir).status, 0);
  auto got = RunGameBinary("prefs get greeting --data-dir " + dir);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "hello there\n");
  auto dump = RunGameBinary("prefs dump --data-dir " + dir);
  EXPECT_EQ(dump.status, 0);
  // The empty default turns a missing key into a failed comparison instead of an exception.
  EXPECT_EQ(nlohmann::json::parse(dump.out).value("greeting", ""), "hello there") << dump.out;
}

TEST(GameBinary, RunsUntilInterruptedAndExitsCleanly) {
  TempFolder dir("ngbin");
  // The interrupt goes once the game says its loop is starting (its handlers are in place by
  // then), however long a loaded machine takes to get there.
  auto r = ng::testing_support::SignalGameBinary(
      {"--headless", "--data-dir", dir.Str()},
      [](const std::string& log) { return log.find("headless runtime started") != std::string::npos; }, SIGTERM);
  const std::string& log = r.log;
  const int st = r.waitStatus;
  // Checked first, because the exit status says nothing about the signal if it was not sent.
  ASSERT_TRUE(r.signalled) << log;
  // SIGTERM kills a process that does not handle it, and WIFEXITED would then be false. The exit
  // code is meaningful only once this holds.
  ASSERT_TRUE(WIFEXITED(st)) << log;
  EXPECT_EQ(WEXITSTATUS(st), 0) << log;
  EXPECT_NE(log.find("stopped after"), std::string::npos) << log;
}
