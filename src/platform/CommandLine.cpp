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
}  // namespace

std::string UsageText() {
  return "usage: nailgame [options]\n"
         "       nailgame prefs dump | get KEY | set KEY TEXT [--data-dir DIR]\n"
         "       nailgame check-content [--content DIR]\n"
         "\n"
         "options:\n"
         "  --headless        run without a window on a fixed 1/60 s clock\n"
         "  --frames N        stop after N frames (default: run until interrupted)\n"
         "  --autoplay N      a player bot plays N levels (offers, gallery and all), prints\n"
         "                    \"start level=I money=M\" and then for every finished level\n"
         "                    \"level=I stars=S perfect=P good=G notenough=N broken=B money=M\"\n"
         "                    on standard output, and exits 0; a level that does not end within\n"
         "                    ten minutes of game time stops the run with status 1\n"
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
         "check-content: checks every level and the game scene's tools; prints each problem as\n"
         "  FILE: MESSAGE on standard error and exits 1, or prints \"content ok\" and exits 0\n";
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
    } else if (a == "--data-dir") {
      if (!value(out.dataDir)) return false;
    } else if (a == "--content") {
      if (!value(out.contentDir)) return false;
    } else if (a == "--settings") {
      if (!value(out.settingsFile)) return false;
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
  return true;
}

}  // namespace ng
