// CommandLine: the game binary's options.
//
//   nailgame [--headless | --screenshot FILE | --photos DIR | --contact-sheet FILE] [--frames N]
//            [--autoplay N [--autoplay-report FILE]] [--monkey N] [--window WxH]
//            [--no-shadows] [--data-dir DIR] [--content DIR] [--settings FILE] [--seed S]
//   nailgame prefs dump|get KEY|set KEY TEXT [--data-dir DIR]
//   nailgame check-content [--content DIR] [--strict]
//   nailgame --help
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ng {

struct LaunchOptions {
  bool help = false;
  bool headless = false;
  int frames = -1;           // < 0: until interrupted (with --screenshot: the frame to save, default 1)
  std::string screenshot;    // non-empty: render frame `frames` to this PNG and exit
  std::string photos;        // non-empty: play a fixed seed and write one PNG per named moment here
  std::string contactSheet;  // non-empty: every level's finished model on one PNG (and one PNG each)
  int windowWidth = 540;     // the window's size in screen units (portrait, like a phone)
  int windowHeight = 960;
  bool shadows = true;         // --no-shadows: the renderer skips its shadow pass
  int autoplay = -1;           // > 0: the bot plays that many levels, prints a line for each, exits
  std::string autoplayReport;  // with autoplay: a JSON line per played level into this file
  int monkey = -1;             // > 0 (headless only): random input for that many levels, invariants checked
  std::string dataDir;         // empty: the per-user data folder
  std::string contentDir;      // empty: the content folder the build knows
  std::string settingsFile;    // empty: Settings.json in the content folder
  bool strict = false;         // check-content: the geometric findings fail the content too
  bool seedSet = false;
  uint64_t seed = 0;
  std::vector<std::string> command;  // a subcommand and its arguments ("prefs", "get", "KEY")
};

// False with `error` set when an option is unknown or lacks its value.
bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);
std::string UsageText();

}  // namespace ng
