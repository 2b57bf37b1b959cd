// The desktop program's options: what each accepted line sets, and each line refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace ng {
namespace {

// Breaks on runs of whitespace, so an empty line gives no arguments at all. Quotes mean nothing
// here, so a value in the tables cannot hold a space.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Each row spells out the whole expected result, so an option the line leaves out must keep its
// default: frames -1, window 540x960, shadows on.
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
    // Fresh per line, so a setting from one row cannot leak into the next.
    LaunchOptions o;
    std::string error;
    // Stops the test at a refused line, since the fields compared below would then mean nothing.
    ASSERT_TRUE(ParseLaunchOptions(Split(c.line), o, error)) << c.line << ": " << error;
    EXPECT_EQ(o.headless, c.headless) << c.line;
    EXPECT_EQ(o.screenshot, c.screenshot) << c.line;
    EXPECT_EQ(o.frames, c.frames) << c.line;
    EXPECT_EQ(o.windowWidth, c.width) << c.line;
    EXPECT_EQ(o.windowHeight, c.height) << c.line;
    EXPECT_EQ(o.shadows, c.shadows) << c.line;
    EXPECT_TRUE(o.command.empty()) << c.line;
  }
}

// With the table above, this pins the window range from both sides: 64 and 16384 pass, 63 and
// 16385 fail. --screenshot with --headless is refused in either order, and --no-shadow shows that
// a shortened name is not taken for --no-shadows.
TEST(CommandLine, RefusesBadDesktopOptionsNamingTheOption) {
  const struct {
    const char* line;
    // Text the message must contain; where --screenshot and --headless clash, it is --headless.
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
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.line << ": " << error;
  }
}

TEST(CommandLine, UsageNamesTheDesktopOptions) {
  std::string usage = UsageText();
  for (const char* opt : {"--screenshot FILE", "--window WxH", "--no-shadows", "--frames N", "F11", "Escape"})
    EXPECT_NE(usage.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace ng
