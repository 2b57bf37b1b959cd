// Reading a configuration answer into the tunable variables: the registry each value's raw
// JSON text picks, document order, the skipped and the failing members.
#include <gtest/gtest.h>

#include <string>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "tuning/DVR.h"
#include "tuning/JSONUtils.h"

namespace ng {
namespace {

TEST(LaunchJson, NumbersGoToTheRegistryTheirTextNames) {
  struct Case {
    const char* value;   // raw JSON text of I_PROBE or F_PROBE (variables without a range)
    bool integer;        // sent as I_PROBE (else F_PROBE)
    double expected;
  };
  const Case cases[] = {
      {"7", true, 7},
      {"-7", true, -7},
      {"9223372036854775807", true, 9223372036854775807.0},
      {"9223372036854775808", true, 0},        // one past int64
      {"18446744073709551615", true, 0},       // fits 64 bits unsigned only
      {"123456789012345678901234567890", true, 0},
      {"1e3", true, 0},                        // no ".": an integer text that reads as none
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
  EXPECT_TRUE(log.HasLine(LogLevel::Warning,
                          "[Orlimo] Cannot recognize standard type array : please get in touch with your publishing manager."));
  EXPECT_TRUE(log.HasLine(LogLevel::Warning,
                          "[Orlimo] Cannot recognize standard type object : please get in touch with your publishing manager."));
  EXPECT_TRUE(log.Contains("No dynamic variable named S_GREETING."));  // no text variables in this game
  EXPECT_TRUE(log.HasLine(LogLevel::Error, "[Orlimo] There was an error trying to parse json \"" + json +
                                               "\". Error was the value of \"F_HAMMER_SPEED\" is null (/res/F_HAMMER_SPEED)"));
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
      {R"({"result":{}})", "Result field \"res\" could not be found in the JSON string. JSON string given : {\"result\":{}}"},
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
