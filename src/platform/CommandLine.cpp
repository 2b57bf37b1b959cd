/*
 * Turns the words of the command line into a LaunchOptions, or into one refusal message. Callbacks
 * registered with CLI11 write straight into the options as each one is met and report bad values
 * through one shared error string; the words left over become the subcommand. Combinations of
 * options are checked only after the whole line is read, so their order on the line does not
 * matter there. After a refusal the options may be partly filled.
 */
#include "platform/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace ng {
namespace {
// strtoll skips leading blanks, takes a sign and stops at the first character it cannot use, so
// the end pointer has to sit on the terminator: "12x" is refused. Overflow shows in errno, which
// strtoll does not clear, hence the reset before the call. Empty text is refused first because it
// would otherwise pass as 0. out may be written even when the answer is false.
bool ParseInt(const std::string& text, long long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

// "540x960": both sides from 64 to 16384 pixels.
bool ParseSize(const std::string& text, int& w, int& h) {
  // "540x960" splits at index 3 into "540" and "960". "540x" leaves an empty second half and
  // "540x960x2" leaves "960x2", and ParseInt refuses both. w and h are written only once both
  // sides pass.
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

// Plain text with no link to the options registered in ParseLaunchOptions: a new option, limit or
// default has to be changed here by hand as well.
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

// args must not hold the program's name, which would end up as the first word of the command.
// Fields whose option is absent keep what the caller put in out, so the defaults come from
// LaunchOptions itself.
bool ParseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error) {
  // CLI11 splits the line into options and their values (each value the next word whatever it
  // looks like, "--frames=30" too) and calls each option's check in the line's order; the words
  // that are no option are left over in order, and they make the subcommand. The usage text and
  // every refusal are the game's own words, so CLI11's help and messages stay unused.
  CLI::App app;
  // Removes CLI11's built-in -h and --help so that the names are free to be registered below;
  // registering a taken name throws.
  app.set_help_flag();
  // Unknown words are kept for remaining() instead of ending the parse with an exception.
  app.allow_extras();
  error.clear();
  // The first unknown option among the words read so far ("--x"; "-x" is a subcommand word).
  auto unknownSoFar = [&app]() -> std::string {
    // The length test lets a bare "--" through, so only a word with something after the dashes
    // counts as an option.
    for (const std::string& w : app.remaining())
      if (w.size() > 2 && w.compare(0, 2, "--") == 0) return "unknown option " + w;
    return {};
  };
  // Only the first refusal along the line is told.
  auto fail = [&](std::string message) {
    // Parsing goes on after a refusal, so later ones must not overwrite the first. An unknown
    // option met earlier takes precedence: "--foo --frames x" reports --foo, while "--frames x
    // --foo" reports the frames value.
    if (!error.empty()) return;
    std::string earlier = unknownSoFar();
    error = earlier.empty() ? std::move(message) : std::move(earlier);
  };
  auto flag = [&](const char* names, bool& into, bool value) {
    // trigger_on_parse runs the callback as the option is met instead of after the whole line,
    // which is what lets unknownSoFar see just the words before it. into names a field of out, so
    // the stored callback can still reach it after this helper returns.
    app.add_flag_callback(names, [&into, value] { into = value; })->trigger_on_parse();
  };
  auto text = [&](const char* name, std::string& into, const char* emptyRefusal) {
    app.add_option_function<std::string>(name,
                                         [&into, &fail, name, emptyRefusal](const std::string& v) {
                                           // An empty value would look the same as an option never
                                           // given, since LaunchOptions uses empty for unset.
                                           // Options that pass nullptr accept that meaning.
                                           if (v.empty() && emptyRefusal) fail(std::string(name) + emptyRefusal);
                                           into = v;
                                         })
        ->trigger_on_parse();
  };
  // A whole number from `min` to `max`, else the option's refusal with the value quoted.
  auto number = [&](const char* name, long long min, long long max, const char* refusal, auto set) {
    // The value is taken as text so that ParseInt judges it and the refusal can quote it as typed.
    // The refusal string must end in an open quote, which is closed here: x for --frames gives
    // --frames needs a whole number of frames, not "x".
    app.add_option_function<std::string>(name,
                                         [&fail, name, min, max, refusal, set](const std::string& v) {
                                           long long n = 0;
                                           if (!ParseInt(v, n) || n < min || n > max)
                                             fail(std::string(name) + refusal + v + "\"");
                                           else
                                             set(n);
                                         })
        ->trigger_on_parse();
  };
  constexpr long long kAny = std::numeric_limits<long long>::max();
  flag("-h,--help", out.help, true);
  flag("--headless", out.headless, true);
  flag("--no-shadows", out.shadows, false);
  flag("--strict", out.strict, true);
  text("--screenshot", out.screenshot, " needs a file name");
  text("--photos", out.photos, " needs a folder");
  text("--contact-sheet", out.contactSheet, " needs a file name");
  text("--autoplay-report", out.autoplayReport, " needs a file name");
  text("--data-dir", out.dataDir, nullptr);
  text("--content", out.contentDir, nullptr);
  text("--settings", out.settingsFile, nullptr);
  app.add_option_function<std::string>(
         "--window",
         [&](const std::string& v) {
           if (!ParseSize(v, out.windowWidth, out.windowHeight))
             fail("--window needs a size like 540x960 (64 to 16384 each), not \"" + v + "\"");
         })
      ->trigger_on_parse();
  // 0 is accepted here and refused further down only with --screenshot. A negative count is
  // refused, so the default -1 keeps meaning not given.
  number("--frames", 0, 1000000000, " needs a whole number of frames, not \"",
         [&out](long long n) { out.frames = static_cast<int>(n); });
  number("--autoplay", 1, 1000000, " needs a number of levels from 1, not \"",
         [&out](long long n) { out.autoplay = static_cast<int>(n); });
  number("--monkey", 1, 1000000, " needs a number of levels from 1, not \"",
         [&out](long long n) { out.monkey = static_cast<int>(n); });
  // The bounds are the whole long long range, so only ParseInt can refuse a seed. The cast wraps
  // negatives: -1 becomes 18446744073709551615. seedSet tells "--seed 0" apart from no seed.
  number("--seed", -kAny - 1, kAny, " needs a whole number, not \"", [&out](long long n) {
    out.seedSet = true;
    out.seed = static_cast<uint64_t>(n);
  });
  // ArgumentMismatch derives from ParseError, so its handler must stay first, or a missing value
  // would be told in CLI11's words.
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // An option's value is the next word whatever it is, so only the last word can lack one.
    fail(args.back() + " needs a value");
  } catch (const CLI::ParseError& e) {
    fail(e.what());  // a flag given a value it cannot take ("--headless=maybe")
  }
  if (!error.empty()) return false;
  // With no value refused, nothing has reported the unknown options yet, so they surface here once
  // the whole line is read.
  if (std::string unknown = unknownSoFar(); !unknown.empty()) {
    error = unknown;
    return false;
  }
  // For "prefs get KEY --data-dir d" this holds prefs, get and KEY. Whether the words form a known
  // subcommand is not checked here.
  out.command = app.remaining();
  if (!out.photos.empty() && (out.headless || !out.screenshot.empty())) {
    error = "--photos draws its own pictures; it cannot go with --headless or --screenshot";
    return false;
  }
  if (!out.contactSheet.empty() &&
      (out.headless || !out.screenshot.empty() || !out.photos.empty() || out.autoplay > 0 || out.monkey > 0)) {
    error =
        "--contact-sheet draws its own pictures; it goes with none of --headless, --screenshot, --photos, "
        "--autoplay, --monkey";
    return false;
  }
  // autoplay is -1 unless given, and an accepted count is at least 1, so this tests whether the
  // option is present.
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
    // Without --frames the value is -1 and passes, standing for the default frame; only an
    // explicit 0 is refused.
    if (out.frames == 0) {
      error = "--screenshot needs a frame from 1 (--frames)";
      return false;
    }
  }
  return true;
}

}  // namespace ng
