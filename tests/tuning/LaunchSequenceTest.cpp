// The publisher SDK's launch against a real HTTPS server on 127.0.0.1: which requests go out
// and with what, what is stored, the testing identifier, and every failure the server or the
// network can produce (each of which the game survives with its stored or default values).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "platform/CurlWebRequests.h"
#include "platform/HttpsTestServer.h"
#include "platform/PublisherLaunch.h"
#include "tuning/Config.h"
#include "tuning/DVR.h"
#include "tuning/LaunchTestSupport.h"
#include "tuning/OrlimoLog.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using testing_support::Relaunch;
using testing_support::ScratchFolder;
using testing_support::WriteLaunchSettings;
using Reply = HttpsTestServer::Reply;
using Mode = HttpsTestServer::Mode;

// Runs the launch from the outside: a handler decides what the local server replies, a settings
// file points the launch at that server, and the outcome is read back from the server's record of
// requests, the store, the tunable variables, the segment ids and the captured log. The variables,
// the ids and the installed store are process-wide, and a launch runs once per process state, so a
// test that launches again calls Relaunch first. Relaunch resets that state but reopens the same
// folder, so whatever an earlier launch stored is still there unless the test deletes it.
constexpr const char* kFirst = "/olappfirsttime";
constexpr const char* kEvery = "/olappeverytime";

// Answers the two requests with these bodies.
HttpsTestServer::Handler Answer(std::string first, std::string every) {
  // The bodies are captured by copy because the handler outlives this call's parameters. A path
  // other than the first-time one gets the every-time body.
  return [first, every](const HttpsTestServer::Request& r) { return Reply{200, r.path == kFirst ? first : every}; };
}

class LaunchSequence : public testing::Test {
 protected:
  // The store lives in the fixture's own folder, the one Relaunch reopens; that is how stored
  // values outlast a simulated restart within one test.
  void SetUp() override { Prefs::Install(SqlitePrefStore::Open(data.Str())); }

  // Rewrites the settings file on each call, so overrides last for one launch only. The result is
  // false when this process has already launched or when the settings file is missing; a launch
  // whose requests fail still returns true.
  bool Launch(const HttpsTestServer& server, const Json& overrides = Json::object(), long timeoutMs = 30000) {
    LaunchConfigInputs in;
    in.settingsFile = WriteLaunchSettings(data, &server, overrides);
    in.requestTimeoutMs = timeoutMs;
    return RunLaunchSequence(in);
  }

  ScratchFolder data;
};

TEST_F(LaunchSequence, FirstLaunchOnlineSendsBothRequestsStoresTheMarkerAndAppliesBothAnswers) {
  HttpsTestServer server(
      Answer(R"({"res":{"s_id":"12","F_HAMMER_SPEED":5.2,"I_NAILS_MAX_HITS_NEEDED":8}})",
             R"({"other":1,"res":{"s_id":"34","F_HAMMER_SPEED":6.5,"B_AD_RESET_FREQUENCY_AFTER_REWARDED":false}})"));
  LogCapture log;
  ASSERT_TRUE(Launch(server));

  EXPECT_EQ(server.Paths(), (std::vector<std::string>{kFirst, kEvery}));
  for (const auto& r : server.Requests()) {
    // The count makes an added parameter fail here, while at() below throws on a missing one.
    EXPECT_EQ(r.query.size(), 4u);
    EXPECT_EQ(r.query.at("cv"), "V2");
    EXPECT_EQ(r.query.at("ai"), "com.test.nails");
    EXPECT_EQ(r.query.at("di"), "00000000-0000-0000-0000-000000000001");  // the desktop has none
    EXPECT_EQ(r.query.at("ua"), "ANDROID");
  }
  PrefStore& prefs = Prefs::Get();
  EXPECT_EQ(prefs.GetInt("Orlimo_FIRST_TIME"), 1);
  EXPECT_EQ(prefs.GetString("firstTimeId"), "12");
  // The every-time answer comes last and wins where both send a variable.
  EXPECT_DOUBLE_EQ(DVR::HAMMER_SPEED().value, 6.5);
  // Values are stored as text under the variable's name with "DV_" in front.
  EXPECT_EQ(prefs.GetString("DV_F_HAMMER_SPEED"), "6.5");
  // Only the first answer sent this variable; the second leaves alone what it does not mention.
  EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 8);
  EXPECT_FALSE(DVR::AD_RESET_FREQUENCY_AFTER_REWARDED().value);
  // The identifier is "888", the first-time id and the every-time id joined as text, then read as
  // a number: "888" + "12" + "34" gives 8881234.
  EXPECT_EQ(Config::NTESTING_ID(), 8881234);
  for (const LogLine& l : log.Lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;

  // A second call in the same process does nothing.
  EXPECT_FALSE(Launch(server));
  // Still the two requests of the first call, so the refused call sent nothing.
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(LaunchSequence, SecondLaunchSendsOnlyTheEveryTimeRequestAndStartsFromStoredValues) {
  {
    // The every-time answer carries no speed, so the 5.2 left in the store can only come from the
    // first-time answer.
    HttpsTestServer server(Answer(R"({"res":{"s_id":"5","F_HAMMER_SPEED":5.2}})", R"({"res":{"s_id":"6"}})"));
    ASSERT_TRUE(Launch(server));
    EXPECT_EQ(Config::NTESTING_ID(), 88856);
  }
  Relaunch(data);
  // The restore runs before any request: the every-time handler sees the stored 5.2 already.
  double seenAtRequest = 0;
  // The handler writes to seenAtRequest by reference, so that variable must be declared before the
  // server and thus destroyed after it.
  HttpsTestServer server([&](const HttpsTestServer::Request&) {
    seenAtRequest = DVR::HAMMER_SPEED().value;
    return Reply{200, R"({"res":{"s_id":"7"}})"};
  });
  ASSERT_TRUE(Launch(server));
  EXPECT_EQ(server.Paths(), (std::vector<std::string>{kEvery}));
  EXPECT_DOUBLE_EQ(seenAtRequest, 5.2);
  // No first-time request went out in this launch, so the id comes from the store; with the new
  // every-time id it gives "888" + "5" + "7".
  EXPECT_EQ(*Config::firstTimeId, "5");
  EXPECT_EQ(Config::NTESTING_ID(), 88857);
}

TEST_F(LaunchSequence, FirstLaunchOfflineTriesSixTimesStoresTheMarkerAndNeverAsksTheFirstTimeAgain) {
  {
    // The request is still recorded before the connection is dropped, which is why the paths of
    // failed attempts can be checked below.
    HttpsTestServer server([](const HttpsTestServer::Request&) { return Reply{0, "", Mode::Drop}; });
    LogCapture log;
    ASSERT_TRUE(Launch(server));
    // Three attempts for each of the two requests; the every-time request gets its own three even
    // after the first-time one has failed.
    EXPECT_EQ(server.Connections(), 6);
    EXPECT_EQ(server.Paths(), (std::vector<std::string>{kFirst, kFirst, kFirst, kEvery, kEvery, kEvery}));
    EXPECT_TRUE(
        log.HasLine(LogLevel::Error,
                    "[Orlimo] There was an error trying to fetch dynamic config for first time. Error code is 0 "
                    "with message NETWORK_ERROR."));
    EXPECT_TRUE(
        log.HasLine(LogLevel::Error,
                    "[Orlimo] There was an error trying to fetch dynamic config for every time. Error code is 0 "
                    "with message NETWORK_ERROR."));
    // The marker records that the first-time request was made, not that it succeeded, so the
    // relaunch below asks only for the every-time answer.
    EXPECT_EQ(Prefs::Get().GetInt("Orlimo_FIRST_TIME"), 1);
    EXPECT_EQ(Prefs::Get().GetString("firstTimeId"), "000");
    EXPECT_EQ(Config::NTESTING_ID(), 888000000);
    EXPECT_DOUBLE_EQ(DVR::HAMMER_SPEED().value, 4.6);
    EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 10);
  }
  Relaunch(data);
  HttpsTestServer server(Answer(R"({"res":{"s_id":"1"}})", R"({"res":{"s_id":"2"}})"));
  ASSERT_TRUE(Launch(server));
  EXPECT_EQ(server.Paths(), (std::vector<std::string>{kEvery}));
  // The "000" stored by the failed launch stays as the first-time part: "888" + "000" + "2".
  EXPECT_EQ(Config::NTESTING_ID(), 8880002);
}

TEST_F(LaunchSequence, HttpErrorsAreNotRetriedAndNameTheirMessage) {
  struct Case {
    int status;
    // For 404 and 400 the message is a fixed text and the body "oops" is not shown; for 500 it is
    // the status line with the body in brackets.
    const char* message;
  };
  const Case cases[] = {
      {404,
       "Provided App ID not found. Please double check the App ID for this platform or contact your Publish Manager"},
      {400, "App ID not provided or is wrong. You may be ok with that as long as you don't publish for this platform."},
      {500, "HTTP/1.1 500 Internal Server Error (oops)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Relaunch(data);
    // Relaunch keeps the store, so the marker left by the previous case would suppress the
    // first-time request this case is about.
    Prefs::Get().DeleteKey("Orlimo_FIRST_TIME");
    HttpsTestServer server([&](const HttpsTestServer::Request& r) {
      return r.path == kFirst ? Reply{c.status, "oops"} : Reply{200, R"({"res":{"s_id":"9"}})"};
    });
    LogCapture log;
    ASSERT_TRUE(Launch(server));
    // An HTTP status is an answer, unlike a dropped connection, so the first-time path appears
    // once and the launch moves on to the every-time request.
    EXPECT_EQ(server.Paths(), (std::vector<std::string>{kFirst, kEvery}));
    EXPECT_TRUE(log.HasLine(
        LogLevel::Error, "[Orlimo] There was an error trying to fetch dynamic config for first time. Error code is " +
                             std::to_string(c.status) + " with message " + c.message + "."));
    EXPECT_EQ(Prefs::Get().GetString("firstTimeId"), "000");
    EXPECT_EQ(Config::NTESTING_ID(), 8880009);
  }
}

TEST_F(LaunchSequence, AServerThatNeverAnswersTimesOutAsANetworkError) {
  HttpsTestServer server([](const HttpsTestServer::Request&) { return Reply{0, "", Mode::Silent}; });
  LogCapture log;
  // Long enough for any handshake on a loaded machine: the time-out must end the answer, not the request.
  ASSERT_TRUE(Launch(server, Json::object(), /*timeoutMs=*/1000));
  // Attempts of 1 s each until the launch's 4 s budget is spent; those left are cut at once
  // (the budget itself is tested on an injected clock in LaunchBudgetTest).
  EXPECT_GE(server.Connections(), 1);
  // Six is the ceiling, two requests of three attempts. How many fit into the budget depends on
  // the machine, so no exact count is expected.
  EXPECT_LE(server.Connections(), 6);
  EXPECT_GE(server.Requests().size(), 1u);  // the time-out ended an answer, not a request
  EXPECT_TRUE(log.Contains("for every time. Error code is 0 with message NETWORK_ERROR."));
  EXPECT_EQ(Config::NTESTING_ID(), 888000000);
}

TEST_F(LaunchSequence, CertificateThatDoesNotVerifyIsANetworkError) {
  HttpsTestServer server(Answer(R"({"res":{"s_id":"1","F_HAMMER_SPEED":9.5}})", R"({"res":{"s_id":"2"}})"));
  // The server keeps its own certificate; only the authority the client checks it against is
  // swapped, so the handshake fails on the client's side.
  ASSERT_TRUE(Launch(server, Json{{"configCaFile", HttpsTestServer::OtherCaFile()}}));
  // A refused handshake is retried like a dropped connection, three attempts per request.
  EXPECT_EQ(server.Connections(), 6);
  EXPECT_TRUE(server.Requests().empty());  // no request ever left the refused handshakes
  EXPECT_EQ(Config::NTESTING_ID(), 888000000);
  EXPECT_DOUBLE_EQ(DVR::HAMMER_SPEED().value, 4.6);
}

TEST_F(LaunchSequence, AnswersThatAreNotUsableKeepTheSegmentIdAtTripleZero) {
  struct Case {
    const char* body;
    const char* logged;  // part of the error line
    double hammer;       // F_HAMMER_SPEED afterwards
  };
  const Case cases[] = {
      {"<html>busy</html>", "There was an error trying to parse json \"<html>busy</html>\". Error was", 4.6},
      {R"({"s_id":"12","F_HAMMER_SPEED":5.5})",
       R"(Result field "res" could not be found in the JSON string. JSON string given : {"s_id":"12","F_HAMMER_SPEED":5.5})",
       4.6},
      // Members before the bad "s_id" stay applied, those after it are not.
      {R"({"res":{"F_HAMMER_SPEED":5.5,"s_id":12,"I_NAILS_MAX_HITS_NEEDED":3}})",
       "Error was \"s_id\" is a JSON number, not a string (/res/s_id)", 5.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Relaunch(data);
    // A speed stored by one case would be restored by the next launch and hide the default of 4.6;
    // deleting it keeps the cases independent of their order.
    Prefs::Get().DeleteKey("DV_F_HAMMER_SPEED");
    // The "{}" is served in the first case only: the marker stays in the store, so later cases
    // send just the every-time request.
    HttpsTestServer server(Answer("{}", c.body));
    LogCapture log;
    ASSERT_TRUE(Launch(server));
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(Config::everyTimeId, "000");
    EXPECT_DOUBLE_EQ(DVR::HAMMER_SPEED().value, c.hammer);
    // In the last case the 3 comes after the bad "s_id", so the default of 10 stands.
    EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 10);
  }
}

TEST_F(LaunchSequence, NamesAreUpperCasedAndTheRawNumberTextPicksTheRegistry) {
  HttpsTestServer server(Answer(
      R"({"res":{"s_id":"1","f_hammer_speed":5.5,"i_nails_max_hits_needed":7,"F_NAILS_MAX_HEIGHT":4,"I_AD_FREQUENCY_LEVELS":3.0}})",
      R"({"res":{"s_id":"2","i_first_ad_levels":1e3}})"));
  LogCapture log;
  ASSERT_TRUE(Launch(server));
  EXPECT_DOUBLE_EQ(DVR::HAMMER_SPEED().value, 5.5);
  EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 7);
  // A whole number for a double variable, and a "." for an integer one, miss their registry.
  EXPECT_DOUBLE_EQ(DVR::NAILS_MAX_HEIGHT().value, 3.0);
  // The text "3.0" has a ".", so it is looked up among the doubles, where this integer variable is
  // not found, and the default of 2 stays.
  EXPECT_EQ(DVR::AD_FREQUENCY_LEVELS().value, 2);
  EXPECT_TRUE(log.Contains("No dynamic variable named F_NAILS_MAX_HEIGHT."));
  EXPECT_TRUE(log.Contains("No dynamic variable named I_AD_FREQUENCY_LEVELS."));
  EXPECT_EQ(DVR::FIRST_AD_LEVELS().value, 0);  // 1e3 is an integer text that reads as no integer
  EXPECT_EQ(Config::NTESTING_ID(), 88812);
}

TEST_F(LaunchSequence, SegmentIdsTooLongFor32BitsGiveTestingIdZero) {
  HttpsTestServer server(Answer(R"({"res":{"s_id":"123456"}})", R"({"res":{"s_id":"7890"}})"));
  LogCapture log;
  ASSERT_TRUE(Launch(server));
  // "888" + "123456" + "7890" reads as 8881234567890, far beyond 32 bits, so the result falls back
  // to 0. The usual failure value, 888000000, still fits.
  EXPECT_EQ(Config::NTESTING_ID(), 0);
  EXPECT_TRUE(log.HasLine(LogLevel::Error,
                          "[Orlimo] The testing identifier fetched from the server is invalid: 8881234567890"));
}

TEST_F(LaunchSequence, MissingIdOrHostOrSettingsSendNothing) {
  HttpsTestServer server(Answer(R"({"res":{"s_id":"1"}})", R"({"res":{"s_id":"2"}})"));
  struct Case {
    Json overrides;
    const char* warning;
  };
  const Case cases[] = {
      {Json{{"androidAppID", ""}}, "[Orlimo] Could not request remote configuration for empty App Id"},
      {Json{{"configHost", ""}}, "[Orlimo] Could not request remote configuration for empty host"},
  };
  for (const Case& c : cases) {
    Relaunch(data);
    LogCapture log;
    // The launch counts as run although it sends nothing.
    ASSERT_TRUE(Launch(server, c.overrides));
    EXPECT_TRUE(log.HasLine(LogLevel::Warning, c.warning));
    EXPECT_EQ(Config::NTESTING_ID(), 0);
    // Unlike a network failure, a request that was not sent leaves no marker, so a later launch
    // with proper settings can still ask for the first time.
    EXPECT_FALSE(Prefs::Get().HasKey("Orlimo_FIRST_TIME"));
  }
  // No settings file at all: nothing restored, nothing asked, nothing said.
  Relaunch(data);
  // A stored value that differs from the default shows whether a restore took place: the speed
  // must still be 4.6 afterwards.
  Prefs::Get().SetString("DV_F_HAMMER_SPEED", "7.5");
  LogCapture log;
  LaunchConfigInputs in;
  in.settingsFile = data.Sub("missing.json");
  EXPECT_FALSE(RunLaunchSequence(in));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_DOUBLE_EQ(DVR::HAMMER_SPEED().value, 4.6);
  // The one server serves the whole test, so this also covers the two launches with an empty id
  // and an empty host.
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(LaunchSequence, DebugLinesNameEachFetchOnlyWhenTheSettingsAskForThem) {
  HttpsTestServer server(Answer(R"({"res":{"s_id":"1"}})", R"({"res":{"s_id":"2"}})"));
  for (bool debug : {false, true}) {
    Relaunch(data);
    LogCapture log;
    ASSERT_TRUE(Launch(server, Json{{"debugEnabled", debug}}));
    std::string url = "https://" + server.Host() +
                      "/olappeverytime?cv=V2&ai=com.test.nails&di=00000000-0000-0000-0000-000000000001&ua=ANDROID";
    // Comparing with the flag checks both directions: the line is present with debug on and absent
    // with it off. Only the every-time URL is checked because the second round, with the marker
    // stored, sends no first-time request.
    EXPECT_EQ(log.HasLine(LogLevel::Info, "[Orlimo] Fetching url: " + url), debug);
    EXPECT_EQ(OrlimoLog::debugEnabled, debug);
  }
}

// A platform whose identifier arrives later, as a phone's does.
class LateAdvertisingId final : public AdvertisingIdSource {
 public:
  // Keeps the callback instead of calling it, so the launch goes on without an identifier and the
  // test decides when the answer arrives.
  bool Request(Answer answer) override {
    pending = std::move(answer);
    return true;
  }
  Answer pending;
};

TEST_F(LaunchSequence, AnAdvertisingIdThatHasNotArrivedIsSentEmpty) {
  HttpsTestServer server(Answer(R"({"res":{"s_id":"1"}})", R"({"res":{"s_id":"2"}})"));
  // Declared before the environment, which holds a plain pointer to it.
  LateAdvertisingId ids;
  // Built by hand because the Launch helper has no way to pass in an identifier source.
  LaunchEnvironment env;
  env.settingsFile = WriteLaunchSettings(data, &server);
  env.makeWebRequests = [](const Settings& s) {
    return std::make_unique<CurlWebRequests>(CurlWebRequests::Options{s.GetConfigCaFile(), 3000});
  };
  env.advertisingIds = &ids;
  ASSERT_TRUE(Config::OnGameLaunch(env));
  ASSERT_EQ(server.Requests().size(), 2u);
  // The parameter is still sent, with an empty value; at() would throw if it were left out.
  EXPECT_EQ(server.Requests()[0].query.at("di"), "");
  ASSERT_TRUE(ids.pending);
  ids.pending("", false, "no id");  // an answer without an identifier
  EXPECT_EQ(*Config::advertisingID, "ERROR_ID");
  ids.pending("38400000-8cf0-11bd-b23e-10b96e40000d", true, "");
  EXPECT_EQ(*Config::advertisingID, "38400000-8cf0-11bd-b23e-10b96e40000d");
  // The URL is built from the identifier held at the time of the call, so one that arrives late
  // appears in URLs built afterwards.
  EXPECT_EQ(Config::BuildUrl("p"), "https://" + server.Host() +
                                       "/p?cv=V2&ai=com.test.nails&di=38400000-8cf0-11bd-b23e-10b96e40000d&ua=ANDROID");
}

TEST(LaunchUrl, QueryValuesArePercentEncoded) {
  EXPECT_EQ(EncodeQueryValue("com.nails_app-2~"), "com.nails_app-2~");
  // Encoding works on bytes, not characters: "é" is two bytes in UTF-8 and becomes %C3%A9. The
  // slash is escaped too, since this is for a query value and not a path.
  EXPECT_EQ(EncodeQueryValue("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}

}  // namespace
}  // namespace ng
