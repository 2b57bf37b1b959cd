// The contact sheet of the game binary: every level's presented model, one picture each and all
// of them on one page.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "support/GameBinary.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  int Colours() const {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 3 < rgba.size() && seen.size() < 1000; i += 4)
      seen.insert(uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16);
    return static_cast<int>(seen.size());
  }
};

bool LoadPng(const std::string& file, Picture& out) {
  int channels = 0;
  unsigned char* data = stbi_load(file.c_str(), &out.width, &out.height, &channels, 4);
  if (!data) return false;
  out.rgba.assign(data, data + static_cast<size_t>(out.width) * out.height * 4);
  stbi_image_free(data);
  return true;
}

// The number of levels in the game's list, as the autoplay report's catalogue gives it.
int LevelCount(const std::string& dir) {
  const std::string report = dir + "/report.jsonl";
  auto run = testing_support::RunGameBinary("--headless --autoplay 1 --seed 2 --data-dir " + dir +
                                            "/data --autoplay-report " + report);
  if (run.status != 0) return -1;
  std::ifstream in(report);
  std::string line;
  if (!std::getline(in, line)) return -1;
  return static_cast<int>(nlohmann::json::parse(line)["catalogue"].size());
}

TEST(ContactSheet, DrawsEveryLevelsPresentedModelOnOnePage) {
  const testing_support::TempFolder dir("ngsheet");
  // As in the screenshot test: the software GL driver's threads at exit are no business of the
  // leak checker; the game's code is leak-checked in process.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string env =
      std::string("SDL_AUDIODRIVER=dummy ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  const int levels = LevelCount(dir.Str());
  ASSERT_GT(levels, 0);
  const std::string sheet = dir.Str() + "/pages/sheet.png";
  std::string cmd = env + " " + NG_GAME_BINARY + " --contact-sheet " + sheet + " --window 270x480 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string log;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) log.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << log;

  // One picture per level at the window's size, each a drawn view (sky, model, label), and no
  // two the same: each is its own level's model.
  std::set<std::vector<uint8_t>> distinct;
  for (int level = 1; level <= levels; ++level) {
    char name[32];
    std::snprintf(name, sizeof name, "/pages/sheet-%02d.png", level);
    Picture pic;
    ASSERT_TRUE(LoadPng(dir.Str() + name, pic)) << name << "\n" << log;
    EXPECT_EQ(pic.width, 270) << name;
    EXPECT_EQ(pic.height, 480) << name;
    EXPECT_GT(pic.Colours(), 50) << name;
    distinct.insert(pic.rgba);
  }
  EXPECT_EQ(static_cast<int>(distinct.size()), levels);
  EXPECT_FALSE(std::filesystem::exists(dir.Str() + "/pages/sheet-" + std::to_string(levels + 1) + ".png"));

  // The page holds them all at half size.
  Picture page;
  ASSERT_TRUE(LoadPng(sheet, page)) << log;
  EXPECT_GE(static_cast<long>(page.width) * page.height, static_cast<long>(levels) * 135 * 240);
  EXPECT_GT(page.Colours(), 50);
}

TEST(ContactSheet, TheOptionsOfTheSheetAndTheReport) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* errorNames;  // a part of the error text when refused
  };
  const Case cases[] = {
      {{"--contact-sheet", "out/sheet.png"}, true, ""},
      {{"--contact-sheet", "sheet.png", "--window", "780x1688"}, true, ""},
      {{"--contact-sheet", ""}, false, "--contact-sheet"},
      {{"--contact-sheet"}, false, "--contact-sheet"},
      {{"--contact-sheet", "s.png", "--headless"}, false, "--contact-sheet"},
      {{"--contact-sheet", "s.png", "--photos", "dir"}, false, "--contact-sheet"},
      {{"--contact-sheet", "s.png", "--autoplay", "3"}, false, "--contact-sheet"},
      {{"--headless", "--autoplay", "3", "--autoplay-report", "r.jsonl"}, true, ""},
      {{"--headless", "--autoplay-report", "r.jsonl"}, false, "--autoplay-report"},
      {{"--headless", "--autoplay", "3", "--autoplay-report"}, false, "--autoplay-report"},
  };
  for (const Case& c : cases) {
    LaunchOptions opt;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseLaunchOptions(c.args, opt, error), c.ok) << joined << ": " << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorNames), std::string::npos) << joined << ": " << error;
    }
  }
  EXPECT_NE(UsageText().find("--contact-sheet FILE"), std::string::npos);
  EXPECT_NE(UsageText().find("--autoplay-report FILE"), std::string::npos);
}

}  // namespace
}  // namespace ng
