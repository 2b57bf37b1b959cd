// The publisher SDK's log: tag, levels, debug-only lines and the placeholder formatter.
#include "tuning/OrlimoLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/ProcessState.h"
#include "tuning/DynamicVariable.h"

namespace ng {
namespace {

// The tests call the static OrlimoLog methods and read back, through a LogCapture, the level and
// exact text of what was written. A message with placeholders first goes through
// GetFormattedMessage, which returns the filled text, or logs a warning and returns an empty
// string; the WarningFormat, ErrorFormat and DebugFormat calls then write that result behind the
// tag. The debugEnabled flag is shared by the whole process, so the tests that depend on it set it
// themselves or expect its default of false. Code supplies enum values with known numbers, because
// the formatter writes an enum as its number.
enum class Code { A = 3, B = -7 };

// Tests append the reason to this and compare the whole line, so a change of wording or of the tag
// shows up here.
const std::string kFormatFailure = "[Orlimo] Could not format log message: ";

TEST(OrlimoLog, EveryLineCarriesTheTagAtItsLevel) {
  EXPECT_STREQ(OrlimoLog::LOG_FORMAT, "[Orlimo] {0}");
  LogCapture cap;
  OrlimoLog::Warning("careful");
  OrlimoLog::Error("broken {0} {");  // plain messages are written as they are, braces too
  OrlimoLog::Debug("quiet");         // debug lines are off by default
  // Three calls leave two lines, as the debug one is dropped. This has to be an ASSERT, since the
  // indexing below would read past the end of a shorter list.
  ASSERT_EQ(cap.Lines().size(), 2u);
  EXPECT_EQ(cap.Lines()[0].level, LogLevel::Warning);
  EXPECT_EQ(cap.Lines()[0].text, "[Orlimo] careful");
  EXPECT_EQ(cap.Lines()[1].level, LogLevel::Error);
  EXPECT_EQ(cap.Lines()[1].text, "[Orlimo] broken {0} {");

  OrlimoLog::debugEnabled = true;
  OrlimoLog::Debug("loud");
  ASSERT_EQ(cap.Lines().size(), 3u);
  // Debug lines have no level of their own: they are written as Info, and only the flag decides
  // whether they appear.
  EXPECT_EQ(cap.Lines()[2].level, LogLevel::Info);
  EXPECT_EQ(cap.Lines()[2].text, "[Orlimo] loud");

  ResetProcessState();
  EXPECT_FALSE(OrlimoLog::debugEnabled);
}

TEST(OrlimoLog, DebugFormatLinesFollowTheFlagWarningsAndErrorsDoNot) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug on" : "debug off");
    // Set in both rounds, so neither depends on the value the other left behind.
    OrlimoLog::debugEnabled = debug;
    LogCapture cap;
    OrlimoLog::DebugFormat("Fetching url: {0}", "https://host/olappeverytime?cv=V2");
    OrlimoLog::WarningFormat("warn {0}", 1);
    OrlimoLog::ErrorFormat("Error code is {0} with message {1}.", 404, "not found");
    EXPECT_EQ(cap.HasLine(LogLevel::Info, "[Orlimo] Fetching url: https://host/olappeverytime?cv=V2"), debug);
    EXPECT_TRUE(cap.HasLine(LogLevel::Warning, "[Orlimo] warn 1"));
    EXPECT_TRUE(cap.HasLine(LogLevel::Error, "[Orlimo] Error code is 404 with message not found."));
    // The count also catches a debug line that slipped out under another level or text, which
    // HasLine alone would miss.
    EXPECT_EQ(cap.Lines().size(), debug ? 3u : 2u);
  }
}

TEST(OrlimoLog, FormatsPlaceholdersAndArgumentTexts) {
  // Passed below as the object itself, so the case with {10} shows that the formatter writes the
  // variable's current value, 4.6.
  DynamicVariable<double> speed("F_LOG_SPEED", 4.6);
  struct Case {
    std::string message;
    std::string expected;
  };
  // Arguments, in order: "a", "b", true, false, -42, 5.2, 1e20, uint64 max, 'x', Code::B, speed
  const std::vector<Case> cases = {
      {"{0} and {1}", "a and b"},
      {"{1}{0}{1}", "bab"},
      {"no placeholders", "no placeholders"},
      {"{{0}} {{ }}", "{0} { }"},
      {"{2}/{3}", "True/False"},
      {"{4} {5} {6}", "-42 5.2 1E+20"},
      {"{7}", "18446744073709551615"},
      {"{8}{9}", "x-7"},
      {"speed={10}", "speed=4.6"},
      {"[{0,4}]", "[   a]"},
      {"[{0,-4}]", "[a   ]"},
      {"[{4, 2}]", "[-42]"},  // narrower than the text: no padding
      {"{5:F3}", "5.2"},      // the format part is read past
      {"{0 }", "a"},
  };
  // All eleven arguments go to each case, so unused ones are no error, and indexes may repeat or
  // come in any order: "{1}{0}{1}" takes b, a, b. A positive width pads on the left, so {0,4} puts
  // three spaces before "a"; a negative one pads on the right.
  for (const Case& c : cases) {
    LogCapture cap;
    EXPECT_EQ(OrlimoLog::GetFormattedMessage(c.message, "a", "b", true, false, int64_t{-42}, 5.2, 1e20,
                                             std::numeric_limits<uint64_t>::max(), 'x', Code::B, speed),
              c.expected)
        << c.message;
    EXPECT_TRUE(cap.Lines().empty()) << c.message;
  }
  // A runtime list of texts works the same.
  const std::vector<std::string> list = {"one", "two"};
  // The vector is spread out as the argument list and not taken as one argument, so {1} is "two".
  EXPECT_EQ(OrlimoLog::GetFormattedMessage("{1}-{0}", list), "two-one");
  EXPECT_EQ(OrlimoLog::GetFormattedMessage("{0}", Code::A), "3");
}

TEST(OrlimoLog, UnformattableMessagesWarnAndAnswerEmpty) {
  struct Case {
    std::string message;
    std::string why;
  };
  // Positions count from zero and point at the offending brace: in "ab {0" the brace is the fourth
  // character, hence 3.
  const std::vector<Case> cases = {
      {"{0} and {1}", "placeholder {1} has no argument (1 given)"},
      {"{", "malformed placeholder at position 0"},
      {"ab {0", "malformed placeholder at position 3"},
      {"{x}", "malformed placeholder at position 0"},
      {"{-1}", "malformed placeholder at position 0"},
      {"{0,}", "malformed placeholder at position 0"},
      {"{0:{}", "malformed placeholder at position 0"},
      {"{1234567}", "malformed placeholder at position 0"},
      {"x}", "unmatched '}' at position 1"},
      {"{0,5000}", "alignment wider than 1000 at position 0"},
  };
  for (const Case& c : cases) {
    LogCapture cap;
    // With one argument only {0} can be filled. "{0} and {1}" still gives an empty string, not a
    // half-filled text.
    EXPECT_EQ(OrlimoLog::GetFormattedMessage(c.message, "only"), "") << c.message;
    ASSERT_EQ(cap.Lines().size(), 1u) << c.message;
    EXPECT_EQ(cap.Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(cap.Lines()[0].text, kFormatFailure + c.why);
  }
}

TEST(OrlimoLog, FailedFormatThenTheBareTagAtTheRequestedLevel) {
  LogCapture cap;
  OrlimoLog::WarningFormat("{0} and {1}", "one");
  // The formatter's own warning comes first, then WarningFormat writes the empty result, which
  // leaves just the tag and its trailing space.
  ASSERT_EQ(cap.Lines().size(), 2u);
  EXPECT_EQ(cap.Lines()[0].text, kFormatFailure + "placeholder {1} has no argument (1 given)");
  EXPECT_EQ(cap.Lines()[1].level, LogLevel::Warning);
  EXPECT_EQ(cap.Lines()[1].text, "[Orlimo] ");

  cap.Clear();
  OrlimoLog::ErrorFormat("{0} {1}", 1);
  ASSERT_EQ(cap.Lines().size(), 2u);
  // The failure is a Warning even when the caller asked for an Error; only the second line takes
  // the requested level.
  EXPECT_EQ(cap.Lines()[0].level, LogLevel::Warning);
  EXPECT_TRUE(cap.HasLine(LogLevel::Error, "[Orlimo] "));

  // Formatting comes before the debug flag: the failure is reported even while debug is off.
  cap.Clear();
  OrlimoLog::DebugFormat("Fetching url: {1}", "u");
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_EQ(cap.Lines()[0].text, kFormatFailure + "placeholder {1} has no argument (1 given)");
  cap.Clear();
  OrlimoLog::debugEnabled = true;
  OrlimoLog::DebugFormat("Fetching url: {1}", "u");
  // The same call as before now gives two lines: the flag holds back the bare tag, never the
  // failure report.
  ASSERT_EQ(cap.Lines().size(), 2u);
  EXPECT_TRUE(cap.HasLine(LogLevel::Info, "[Orlimo] "));
}

}  // namespace
}  // namespace ng
