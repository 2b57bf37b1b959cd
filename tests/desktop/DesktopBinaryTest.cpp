// The game binary's desktop modes as a developer runs them: a screenshot of a frame, the window
// on a machine without a display, and the windowed loop stopped by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stb_image.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/GameBinary.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

// Sets or clears environment variables for one test and puts them back after.
class EnvOverride {
 public:
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvOverride() {
    for (auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }

 private:
  void Remember(const char* name) {
    for (auto& s : saved_)
      if (s.first == name) return;
    const char* v = getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct BinaryRun {
  int status = -1;
  std::string output;  // standard output and error together
};

BinaryRun RunBinary(const std::string& args) {
  BinaryRun r;
  std::string cmd = std::string(NG_GAME_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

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

TEST(DesktopBinary, ScreenshotWritesTheFrameAsAPngOfTheWindowSize) {
  testing_support::TempFolder dir;
  EnvOverride env;
  env.Set("SDL_AUDIODRIVER", "dummy");
  // The leak checker stops every thread of the process at exit, the software GL driver's
  // rasterizer threads included; on a loaded machine its tracer has crashed there after the
  // picture was written. The game's own code is leak-checked by the in-process tests; here the
  // binary is asked only for its picture and its exit status.
  if (const char* asan = getenv("ASAN_OPTIONS"))
    env.Set("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str());
  const struct {
    const char* args;
    int width, height;
  } cases[] = {
      {"--frames 30", 540, 960},
      {"--frames 5 --window 360x640 --no-shadows", 360, 640},
  };
  for (const auto& c : cases) {
    std::string png = dir.Str() + "/shot.png";
    std::filesystem::remove(png);
    BinaryRun r =
        RunBinary(std::string("--screenshot ") + png + " " + c.args + " --seed 4 --data-dir " + dir.Str() + "/data");
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.output;
    Picture pic;
    ASSERT_TRUE(LoadPng(png, pic)) << c.args;
    EXPECT_EQ(pic.width, c.width) << c.args;
    EXPECT_EQ(pic.height, c.height) << c.args;
    // The level's first frame: sky, model, HUD. A blank or cleared frame has one or two colours.
    EXPECT_GT(pic.Colours(), 20) << c.args;
  }
  // A file that cannot be written is an error, not a quiet success.
  BinaryRun bad = RunBinary("--screenshot " + dir.Str() + "/no/such/folder/shot.png --data-dir " + dir.Str() + "/data");
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("cannot write"), std::string::npos) << bad.output;
}

TEST(DesktopBinary, WithoutADisplayTheWindowSaysWhatToUseInstead) {
  testing_support::TempFolder dir;
  EnvOverride env;
  env.Set("DISPLAY", nullptr);
  env.Set("WAYLAND_DISPLAY", nullptr);
  env.Set("SDL_VIDEODRIVER", nullptr);
  BinaryRun r = RunBinary("--data-dir " + dir.Str());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no display: use --headless or --screenshot FILE"), std::string::npos) << r.output;
  // It stops before the game starts: nothing was stored.
  EXPECT_FALSE(std::filesystem::exists(dir.Str() + "/prefs.db"));
}

TEST(DesktopBinary, TheWindowRunsUntilASignalAndSavesOnTheWayOut) {
  testing_support::TempFolder dir;
  // A forced driver counts as a display: the window opens offscreen, nothing shows. Once the
  // loop is running and has had frames to show, ask it to stop as a terminal would. A small
  // window: the frame drawing when the signal comes must end inside the game's one-second grace
  // on a loaded machine too (the software rasterizer under the sanitizers is slow).
  auto r = testing_support::SignalGameBinary({"--data-dir", dir.Str(), "--no-shadows", "--window", "180x320"},
                                             [](const std::string& log) {
                                               return log.find("Game Saved") != std::string::npos &&
                                                      log.find("window ") != std::string::npos;
                                             },
                                             SIGTERM, {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
  const std::string& log = r.log;
  const int st = r.waitStatus;
  ASSERT_TRUE(r.signalled) << log;
  ASSERT_TRUE(WIFEXITED(st)) << log;
  EXPECT_EQ(WEXITSTATUS(st), 0) << log;
  EXPECT_NE(log.find("paced by"), std::string::npos) << log;
  size_t summary = log.find("desktop: ");
  ASSERT_NE(summary, std::string::npos) << log;
  EXPECT_NE(log.find(" fps, render ", summary), std::string::npos) << log;
  EXPECT_NE(log.find("stopped after", summary), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(dir.Str() + "/prefs.db"));
}

}  // namespace
}  // namespace ng
