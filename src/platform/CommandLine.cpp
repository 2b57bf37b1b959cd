#include "platform/CommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace ng {
namespace {
bool ParseInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

// "540x960": both sides from 64 to 16384 pixels.
bool ParseSize(const std::string& text, int& w, int& h) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long long a = 0, b = 0;
  if (!ParseInt(text.substr(0, x), a) || !ParseInt(text.substr(x + 1), b)) return false;
  if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}
}  // namespace

std::string UsageText() {
  return "usage: nailgame [options]\n"
         "       nailgame prefs dump | get KEY | set KEY TEXT [--data-dir DIR]\n"
         "       nailgame check-content [--content DIR] [--strict]\n"
         "\n"
         "options:\n"
         "  (no option)       open the game's window and play (mouse or touch; space is the\n"
         "                    finger, Escape closes the options or saves and quits, F11 or\n"
         "                    Alt+Enter toggles fullscreen)\n"
         "  --headless        run without a window on a fixed 1/60 s clock\n"
         "  --screenshot FILE render frame N (--frames, default 1, counted from launch) to a\n"
         "                    PNG and exit; works without a display (SDL's offscreen driver)\n"
         "  --photos DIR      play a fixed seed and write one PNG per named moment of the\n"
         "                    game (level start, verdicts, end screens, adverts, gallery,\n"
         "                    options, a failed level...) into DIR; with --window WxH\n"
         "  --contact-sheet FILE  draw every level's finished model as presented at its end\n"
         "                    into one PNG (a grid with the level numbers), and each into\n"
         "                    FILE's folder as level-NN.png; with --window WxH (one cell)\n"
         "  --frames N        stop after N frames (default: run until interrupted)\n"
         "  --autoplay N      a player bot plays N levels (offers, gallery and all), prints\n"
         "                    \"start level=I money=M\" and then for every finished level\n"
         "                    \"level=I stars=S perfect=P good=G notenough=N broken=B money=M\"\n"
         "                    on standard output, and exits 0; a level that does not end within\n"
         "                    ten minutes of game time stops the run with status 1\n"
         "  --autoplay-report FILE  with --autoplay: write the level list and then one JSON\n"
         "                    line per finished level (category, marks, first play or not,\n"
         "                    game times, verdicts, money, adverts) into FILE\n"
         "  --monkey N        with --headless: random input (finger, buttons, pause, adverts)\n"
         "                    for N levels, invariants checked after every frame; prints the\n"
         "                    --autoplay lines, then \"monkey: N levels, F frames, 0 broken\n"
         "                    invariants\"; the first broken one prints its name, the frame,\n"
         "                    level and seed, and exits 1\n"
         "  --window WxH      the window's size (default 540x960)\n"
         "  --no-shadows      draw without the shadow pass (faster on a slow machine)\n"
         "  --data-dir DIR    keep the player's data in DIR instead of the per-user folder\n"
         "  --content DIR     read the game's content from DIR\n"
         "  --settings FILE   the publisher SDK's settings (default: Settings.json in the content)\n"
         "  --seed S          seed every random draw, so the same seed plays the same game\n"
         "  --help            show this text\n"
         "\n"
         "prefs (the player's stored preferences, for support and tests):\n"
         "  prefs dump        print every key and value as one JSON object\n"
         "  prefs get KEY     print one value; exit status 1 when the key is missing\n"
         "  prefs set KEY TEXT  store TEXT as a text value\n"
         "\n"
         "check-content: checks every level, the game scene and its tools; prints each problem as\n"
         "  FILE: MESSAGE on standard error and exits 1, or prints \"content ok\" and exits 0.\n"
         "  It also lists the geometric findings (marks off the surface, rings hanging off their\n"
         "  face or overlapping, pieces outside the framed box); --strict counts them as problems\n";
}

bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--headless") {
      out.headless = true;
    } else if (a == "--screenshot") {
      if (!value(out.screenshot)) return false;
      if (out.screenshot.empty()) {
        error = "--screenshot needs a file name";
        return false;
      }
    } else if (a == "--photos") {
      if (!value(out.photos)) return false;
      if (out.photos.empty()) {
        error = "--photos needs a folder";
        return false;
      }
    } else if (a == "--contact-sheet") {
      if (!value(out.contactSheet)) return false;
      if (out.contactSheet.empty()) {
        error = "--contact-sheet needs a file name";
        return false;
      }
    } else if (a == "--autoplay-report") {
      if (!value(out.autoplayReport)) return false;
      if (out.autoplayReport.empty()) {
        error = "--autoplay-report needs a file name";
        return false;
      }
    } else if (a == "--window") {
      if (!value(v)) return false;
      if (!ParseSize(v, out.windowWidth, out.windowHeight)) {
        error = "--window needs a size like 540x960 (64 to 16384 each), not \"" + v + "\"";
        return false;
      }
    } else if (a == "--no-shadows") {
      out.shadows = false;
    } else if (a == "--frames") {
      long long n = 0;
      if (!value(v)) return false;
      if (!ParseInt(v, n) || n < 0 || n > 1000000000) {
        error = "--frames needs a whole number of frames, not \"" + v + "\"";
        return false;
      }
      out.frames = static_cast<int>(n);
    } else if (a == "--autoplay") {
      long long n = 0;
      if (!value(v)) return false;
      if (!ParseInt(v, n) || n < 1 || n > 1000000) {
        error = "--autoplay needs a number of levels from 1, not \"" + v + "\"";
        return false;
      }
      out.autoplay = static_cast<int>(n);
    } else if (a == "--monkey") {
      long long n = 0;
      if (!value(v)) return false;
      if (!ParseInt(v, n) || n < 1 || n > 1000000) {
        error = "--monkey needs a number of levels from 1, not \"" + v + "\"";
        return false;
      }
      out.monkey = static_cast<int>(n);
    } else if (a == "--data-dir") {
      if (!value(out.dataDir)) return false;
    } else if (a == "--content") {
      if (!value(out.contentDir)) return false;
    } else if (a == "--settings") {
      if (!value(out.settingsFile)) return false;
    } else if (a == "--strict") {
      out.strict = true;
    } else if (a == "--seed") {
      long long n = 0;
      if (!value(v)) return false;
      if (!ParseInt(v, n)) {
        error = "--seed needs a whole number, not \"" + v + "\"";
        return false;
      }
      out.seedSet = true;
      out.seed = static_cast<uint64_t>(n);
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      error = "unknown option " + a;
      return false;
    } else {
      out.command.push_back(a);
    }
  }
  if (!out.photos.empty() && (out.headless || !out.screenshot.empty())) {
    error = "--photos draws its own pictures; it cannot go with --headless or --screenshot";
    return false;
  }
  if (!out.contactSheet.empty() &&
      (out.headless || !out.screenshot.empty() || !out.photos.empty() || out.autoplay > 0 || out.monkey > 0)) {
    error = "--contact-sheet draws its own pictures; it goes with none of --headless, --screenshot, --photos, "
            "--autoplay, --monkey";
    return false;
  }
  if (!out.autoplayReport.empty() && out.autoplay <= 0) {
    error = "--autoplay-report needs --autoplay N";
    return false;
  }
  if (out.monkey > 0 && (!out.headless || out.autoplay > 0)) {
    error = "--monkey runs on its own with --headless";
    return false;
  }
  if (!out.screenshot.empty()) {
    if (out.headless) {
      error = "--screenshot draws a window's frame; it cannot go with --headless";
      return false;
    }
    if (out.frames == 0) {
      error = "--screenshot needs a frame from 1 (--frames)";
      return false;
    }
  }
  return true;
}

}  // namespace ng
