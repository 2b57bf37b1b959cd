// The desktop program's options: what each accepted line sets, and each line refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace ng {
namespace {

// Cuts at whitespace, so an empty line gives no words, and an empty argument or one with a space
// in it cannot be written this way. Tests that need those pass the words as a vector.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A row lists the full expected result, so options that the line leaves out are checked too: no
// frame limit given reads -1, the window is 540 by 960 and shadows are on.
struct Accepted {
  const char* line;
  bool headless;
  const char* screenshot;
  int frames;
  int width, height;
  bool shadows;
};

TEST(CommandLine, DesktopOptionsSetWhatTheySay) {
  const Accepted cases[] = {
      {"", false, "", -1, 540, 960, true},
      {"--headless --frames 30", true, "", 30, 540, 960, true},
      {"--screenshot /tmp/a.png", false, "/tmp/a.png", -1, 540, 960, true},
      {"--screenshot shot.png --frames 90 --autoplay 2", false, "shot.png", 90, 540, 960, true},
      {"--window 720x1280", false, "", -1, 720, 1280, true},
      {"--window 64x16384 --no-shadows", false, "", -1, 64, 16384, false},
      {"--no-shadows --screenshot s.png --window 1080x1920 --frames 1", false, "s.png", 1, 1080, 1920, false},
  };
  for (const Accepted& c : cases) {
    // New options for each line, so nothing set by an earlier row can pass for a default.
    LaunchOptions o;
    std::string error;
    ASSERT_TRUE(ParseLaunchOptions(Split(c.line), o, error)) << c.line << ": " << error;
    EXPECT_EQ(o.headless, c.headless) << c.line;
    EXPECT_EQ(o.screenshot, c.screenshot) << c.line;
    EXPECT_EQ(o.frames, c.frames) << c.line;
    EXPECT_EQ(o.windowWidth, c.width) << c.line;
    EXPECT_EQ(o.windowHeight, c.height) << c.line;
    EXPECT_EQ(o.shadows, c.shadows) << c.line;
    // A value must be used up by its option: the 2 after --autoplay would otherwise be left over
    // here as a subcommand word.
    EXPECT_TRUE(o.command.empty()) << c.line;
  }
}

TEST(CommandLine, RefusesBadDesktopOptionsNamingTheOption) {
  // The refused window sizes sit right next to the accepted limits: 63 and 16385 fail where 64 and
  // 16384 pass. The clash of --screenshot with --headless is listed in both orders because the
  // result must not depend on which comes first.
  const struct {
    const char* line;
    const char* mentions;
  } cases[] = {
      {"--screenshot", "--screenshot"},
      {"--screenshot a.png --headless", "--headless"},
      {"--headless --screenshot a.png", "--headless"},
      {"--screenshot a.png --frames 0", "--frames"},
      {"--window", "--window"},
      {"--window 540", "--window"},
      {"--window 540x", "--window"},
      {"--window x960", "--window"},
      {"--window 540x960x2", "--window"},
      {"--window -540x960", "--window"},
      {"--window 63x960", "--window"},
      {"--window 540x16385", "--window"},
      {"--window wide", "--window"},
      {"--no-shadow", "--no-shadow"},
  };
  for (const auto& c : cases) {
    LaunchOptions o;
    std::string error;
    EXPECT_FALSE(ParseLaunchOptions(Split(c.line), o, error)) << c.line;
    // Only the option's name is looked for here; the exact wording is checked by the next test.
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.line << ": " << error;
  }
}

// Each refusal word for word (the program prints it after "nailgame: "), and the first one
// along the line when there are several.
TEST(CommandLine, EachRefusalInItsOwnWords) {
  // Words are given one by one because some are empty. Two kinds of refusal are mixed: a bad word
  // is reported where it stands, so swapping --nope and --frames x changes the message, while
  // clashes between options concern the line as a whole. Zero frames shows the difference: it
  // passes as a number and is refused only because --screenshot needs at least frame 1.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frames"}, "--frames needs a value"},
      {{"--headless", "--seed"}, "--seed needs a value"},
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--screenshot", ""}, "--screenshot needs a file name"},
      {{"--photos", ""}, "--photos needs a folder"},
      {{"--autoplay-report", ""}, "--autoplay-report needs a file name"},
      {{"--window", "540"}, "--window needs a size like 540x960 (64 to 16384 each), not \"540\""},
      {{"--frames", "-1"}, "--frames needs a whole number of frames, not \"-1\""},
      {{"--frames", "1000000001"}, "--frames needs a whole number of frames, not \"1000000001\""},
      {{"--autoplay", "0"}, "--autoplay needs a number of levels from 1, not \"0\""},
      {{"--monkey", "x"}, "--monkey needs a number of levels from 1, not \"x\""},
      {{"--seed", "1.5"}, "--seed needs a whole number, not \"1.5\""},
      {{"--seed", "99999999999999999999"}, "--seed needs a whole number, not \"99999999999999999999\""},
      {{"--nope"}, "unknown option --nope"},
      {{"prefs", "--nope=1"}, "unknown option --nope=1"},
      {{"--frames", "x", "--nope"}, "--frames needs a whole number of frames, not \"x\""},
      {{"--nope", "--frames", "x"}, "unknown option --nope"},
      {{"--photos", "d", "--headless"},
       "--photos draws its own pictures; it cannot go with --headless or --screenshot"},
      {{"--contact-sheet", "s.png", "--monkey", "2"},
       "--contact-sheet draws its own pictures; it goes with none of --headless, --screenshot, --photos, --autoplay, "
       "--monkey"},
      {{"--autoplay-report", "r.jsonl"}, "--autoplay-report needs --autoplay N"},
      {{"--monkey", "3"}, "--monkey runs on its own with --headless"},
      {{"--headless", "--monkey", "3", "--autoplay", "1"}, "--monkey runs on its own with --headless"},
      {{"--screenshot", "a.png", "--headless"}, "--screenshot draws a window's frame; it cannot go with --headless"},
      {{"--screenshot", "a.png", "--frames", "0"}, "--screenshot needs a frame from 1 (--frames)"},
  };
  for (const auto& c : cases) {
    LaunchOptions o;
    std::string error, line;
    // Joined only to label a failure; the parser gets the separate words.
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_FALSE(ParseLaunchOptions(c.args, o, error)) << line;
    EXPECT_EQ(error, c.error) << line;
  }
}

// The values each option takes as they are, the next word whatever it looks like; the words
// that are no option are the subcommand, in order; a repeated option takes its last value.
TEST(CommandLine, ValuesAndSubcommandWords) {
  // The words are mixed on purpose. The first --strict is swallowed as the value of --data-dir,
  // and only the one at the end sets the flag. -h is an option even between subcommand words,
  // whereas -5 is not one and stays a word.
  LaunchOptions o;
  std::string error;
  ASSERT_TRUE(ParseLaunchOptions(
      {"prefs", "--data-dir", "--strict", "set",      "-h", "KEY",       "-5", "--seed",     "-7",     "--seed",
       "12",    "--frames",   "3",        "--frames", "4",  "--content", "c",  "--settings", "s.json", "--strict"},
      o, error))
      << error;
  EXPECT_EQ(o.command, (std::vector<std::string>{"prefs", "set", "KEY", "-5"}));
  EXPECT_EQ(o.dataDir, "--strict");
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.strict);
  EXPECT_TRUE(o.seedSet);
  // 12 replaces the earlier -7, just as 4 frames replace 3.
  EXPECT_EQ(o.seed, 12u);
  EXPECT_EQ(o.frames, 4);
  EXPECT_EQ(o.contentDir, "c");
  EXPECT_EQ(o.settingsFile, "s.json");
  LaunchOptions a;
  ASSERT_TRUE(
      ParseLaunchOptions({"--headless", "--autoplay", "5", "--autoplay-report", "r.jsonl", "--seed", "-1"}, a, error))
      << error;
  EXPECT_EQ(a.autoplay, 5);
  EXPECT_EQ(a.autoplayReport, "r.jsonl");
  // A negative seed is accepted and wraps around in the unsigned type: -1 becomes the largest
  // 64-bit value.
  EXPECT_EQ(a.seed, static_cast<uint64_t>(-1));
  LaunchOptions k;
  // --headless is required here, since --monkey without it is refused.
  ASSERT_TRUE(ParseLaunchOptions({"--headless", "--monkey", "7"}, k, error)) << error;
  EXPECT_EQ(k.monkey, 7);
}

TEST(CommandLine, UsageNamesTheDesktopOptions) {
  std::string usage = UsageText();
  // The placeholders are part of the search, so the usage text has to show what value an option
  // takes and not just its name.
  for (const char* opt : {"--screenshot FILE", "--window WxH", "--no-shadows", "--frames N", "F11", "Escape"})
    EXPECT_NE(usage.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace ng
