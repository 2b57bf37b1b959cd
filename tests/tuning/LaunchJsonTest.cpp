// Reading a configuration answer into the tunable variables: the registry each value's raw
// JSON text picks, document order, the skipped and the failing members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "tuning/DVR.h"
#include "tuning/JSONUtils.h"

namespace ng {
namespace {

TEST(LaunchJson, NumbersGoToTheRegistryTheirTextNames) {
  struct Case {
    const char* value;  // raw JSON text of I_PROBE or F_PROBE (variables without a range)
    bool integer;       // sent as I_PROBE (else F_PROBE)
    double expected;
  };
  const Case cases[] = {
      {"7", true, 7},
      {"-7", true, -7},
      {"9223372036854775807", true, 9223372036854775807.0},
      {"9223372036854775808", true, 0},   // one past int64
      {"18446744073709551615", true, 0},  // fits 64 bits unsigned only
      {"123456789012345678901234567890", true, 0},
      {"1e3", true, 0},  // no ".": an integer text that reads as none
      {"2.5", false, 2.5},
      {"-0.5", false, -0.5},
      {"1.5e1", false, 15},
      {"30.0", false, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DynamicVariable<int64_t> probeI("I_PROBE", 1);
    DynamicVariable<double> probeF("F_PROBE", 25);
    LogCapture log;
    std::string name = c.integer ? "I_PROBE" : "F_PROBE";
    std::string json = std::string(R"({"res":{")") + name + "\":" + c.value + "}}";
    EXPECT_EQ(JSONUtils::ExtractIDAndUpdateDynamicVariables(json), "000");
    if (c.integer) {
      EXPECT_EQ(static_cast<double>(probeI.value), c.expected);
    } else {
      EXPECT_DOUBLE_EQ(probeF.value, c.expected);
    }
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0].text;
  }
}

TEST(LaunchJson, MembersApplyInDocumentOrderAndOddOnesAreSkippedOrStopTheReading) {
  DVR::Setup();
  LogCapture log;
  std::string json =
      R"({"res":{"I_FIRST_AD_LEVELS":4,"list":[1],"obj":{"a":1},"S_GREETING":"hi","I_FIRST_AD_LEVELS":5,)"
      R"("s_id":"77","B_AD_RESET_FREQUENCY_AFTER_REWARDED":false,"F_HAMMER_SPEED":null,"I_NAILS_MAX_HITS_NEEDED":3}})";
  EXPECT_EQ(JSONUtils::ExtractIDAndUpdateDynamicVariables(json), "77");  // the id found before the failure
  EXPECT_EQ(DVR::FIRST_AD_LEVELS().value, 5);
  EXPECT_FALSE(DVR::AD_RESET_FREQUENCY_AFTER_REWARDED().value);
  EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 10);  // after the null: never reached
  EXPECT_EQ(Prefs::Get().GetString("DV_I_FIRST_AD_LEVELS"), "5");
  EXPECT_TRUE(
      log.HasLine(LogLevel::Warning,
                  "[Orlimo] Cannot recognize standard type array : please get in touch with your publishing manager."));
  EXPECT_TRUE(log.HasLine(
      LogLevel::Warning,
      "[Orlimo] Cannot recognize standard type object : please get in touch with your publishing manager."));
  EXPECT_TRUE(log.Contains("No dynamic variable named S_GREETING."));  // no text variables in this game
  EXPECT_TRUE(
      log.HasLine(LogLevel::Error, "[Orlimo] There was an error trying to parse json \"" + json +
                                       "\". Error was the value of \"F_HAMMER_SPEED\" is null (/res/F_HAMMER_SPEED)"));
}

// A name given twice is one member: applied once, at its first place, with its last value (a
// repeated "res" replaces the earlier one whole); names that differ in letter case are two.
// Unknown names (U_...) warn when applied, which shows the order.
TEST(LaunchJson, RepeatedNamesApplyOnceAtTheirFirstPlaceWithTheirLastValue) {
  struct Case {
    const char* json;
    int64_t probe;  // I_PROBE afterwards (default 1)
    const char* id;
    std::vector<std::string> unknown;  // the unknown names warned about, in order
    bool error;
    int skipped = 0;  // arrays and objects warned about
  };
  const Case cases[] = {
      {R"({"res":{"U_B":1,"U_A":2,"U_B":3}})", 1, "000", {"U_B", "U_A"}, false},
      {R"({"res":{"I_PROBE":null,"U_A":1,"I_PROBE":4}})", 4, "000", {"U_A"}, false},
      {R"({"res":{"I_PROBE":[1],"I_PROBE":6}})", 6, "000", {}, false},
      // The repeat's value is applied before the failure that stops the reading.
      {R"({"res":{"I_PROBE":2,"s_id":5,"I_PROBE":3,"U_A":1}})", 3, "000", {}, true},
      {R"({"res":{"s_id":"1","U_A":1,"s_id":"2"}})", 1, "2", {"U_A"}, false},
      {R"({"res":{"I_PROBE":7,"U_A":1},"res":{"U_B":1}})", 1, "000", {"U_B"}, false},
      {R"({"res":{"U_A":1},"res":{"s_id":"9"},"other":{"res":{"I_PROBE":5}}})", 1, "9", {}, false},
      {R"({"res":{"i_probe":8,"I_PROBE":2}})", 2, "000", {}, false},
      {R"({"res":{"I_PROBE":2,"i_probe":8}})", 8, "000", {}, false},
      {R"({"res":{"U_A":{"I_PROBE":9,"U_B":[{"res":1}]}},"I_PROBE":3})", 1, "000", {}, false, 1},
      // A syntax error anywhere applies nothing, even members before it.
      {R"({"res":{"I_PROBE":4,"U_A":1},"x":})", 1, "000", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    DynamicVariable<int64_t> probe("I_PROBE", 1);
    LogCapture log;
    EXPECT_EQ(JSONUtils::ExtractIDAndUpdateDynamicVariables(c.json), c.id);
    EXPECT_EQ(probe.value, c.probe);
    std::vector<std::string> unknown;
    bool error = false;
    int skipped = 0;
    for (const LogLine& l : log.Lines()) {
      const std::string prefix = "[Orlimo] No dynamic variable named ";
      if (l.text.rfind(prefix, 0) == 0)
        unknown.push_back(l.text.substr(prefix.size(), l.text.find('.') - prefix.size()));
      error |= l.level == LogLevel::Error;
      skipped += l.text.find("Cannot recognize standard type") != std::string::npos;
    }
    EXPECT_EQ(unknown, c.unknown);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST(LaunchJson, ShapesThatAreNotAnAnswerLogAndYieldTripleZero) {
  struct Case {
    const char* json;
    const char* logged;
  };
  const Case cases[] = {
      {"", "Error was [json.exception.parse_error.101]"},
      {R"({"res":{"s_id":"4")", ". Error was [json.exception.parse_error.101]"},
      {"[1,2]", "Error was the answer is a JSON array, not an object (/)"},
      {R"({"res":"x"})", "Error was \"res\" is a JSON string, not an object (/res)"},
      {R"({"res":{"s_id":true}})", "Error was \"s_id\" is a JSON boolean, not a string (/res/s_id)"},
      {R"({"result":{}})",
       "Result field \"res\" could not be found in the JSON string. JSON string given : {\"result\":{}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    DVR::Setup();
    LogCapture log;
    EXPECT_EQ(JSONUtils::ExtractIDAndUpdateDynamicVariables(c.json), "000");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find(c.logged), std::string::npos) << log.Lines()[0].text;
  }
}

}  // namespace
}  // namespace ng
