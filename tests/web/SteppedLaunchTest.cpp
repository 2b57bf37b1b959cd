// The web's launch (Config::BeginGameLaunch + StepGameLaunch) against the real HTTPS server:
// moved on one non-blocking step at a time, it must end exactly where the desktop's blocking
// launch ends (requests in the same order, the same stores, values and testing identifier).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/PrefStore.h"
#include "platform/CurlWebRequests.h"
#include "platform/HttpsTestServer.h"
#include "platform/PublisherLaunch.h"
#include "tuning/Config.h"
#include "tuning/DVR.h"
#include "tuning/LaunchTestSupport.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using testing_support::Relaunch;
using testing_support::ScratchFolder;
using testing_support::WriteLaunchSettings;
using Reply = HttpsTestServer::Reply;
using Mode = HttpsTestServer::Mode;

// What a launch leaves behind.
struct Outcome {
  std::vector<std::string> paths;
  std::map<std::string, PrefValue> prefs;
  int32_t testingId = 0;
  double hammerSpeed = 0;
  int64_t maxHits = 0;
};

Outcome Observe(const HttpsTestServer& server) {
  return {server.Paths(), Prefs::Get().All(), Config::NTESTING_ID(), DVR::HAMMER_SPEED().value,
          DVR::NAILS_MAX_HITS_NEEDED().value};
}

bool operator==(const Outcome& a, const Outcome& b) {
  return a.paths == b.paths && a.prefs == b.prefs && a.testingId == b.testingId && a.hammerSpeed == b.hammerSpeed &&
         a.maxHits == b.maxHits;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "{paths:";
  for (const auto& p : o.paths) os << " " << p;
  os << ", keys:";
  for (const auto& [k, v] : o.prefs) os << " " << k;
  return os << ", id " << o.testingId << ", hammer " << o.hammerSpeed << ", hits " << o.maxHits << "}";
}

LaunchEnvironment WebLikeEnvironment(const std::string& settingsFile) {
  LaunchEnvironment env;
  env.settingsFile = settingsFile;
  env.makeWebRequests = [](const Settings& s) -> std::unique_ptr<WebRequestService> {
    CurlWebRequests::Options o;
    o.extraCaFile = s.GetConfigCaFile();
    o.timeoutMs = 30000;  // a margin: every answer here comes, or fails for its own reason
    return std::make_unique<CurlWebRequests>(o);
  };
  return env;  // no advertising identifier source, like the page
}

// Steps the launch like the page's animation frames; answers how many steps it took.
int StepToEnd() {
  int steps = 1;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Config::StepGameLaunch()) {
    ++steps;
    if (std::chrono::steady_clock::now() > give_up) ADD_FAILURE() << "the stepped launch never ended";
    if (std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return steps;
}

struct Scenario {
  const char* name;
  HttpsTestServer::Handler handler;
};

TEST(SteppedLaunch, EndsWhereTheBlockingLaunchEndsOnFirstAndLaterLaunches) {
  const std::vector<Scenario> scenarios = {
      {"answers",
       [](const HttpsTestServer::Request& r) {
         return r.path == "/olappfirsttime" ? Reply{200, R"({"res":{"s_id":"12","F_HAMMER_SPEED":5.5}})"}
                                            : Reply{200, R"({"res":{"s_id":"34","I_NAILS_MAX_HITS_NEEDED":7}})"};
       }},
      {"http error",
       [](const HttpsTestServer::Request&) {
         return Reply{500, "down"};
       }},
      {"dropped",
       [](const HttpsTestServer::Request&) {
         return Reply{200, "", Mode::Drop};
       }},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    Outcome blocking[2], stepped[2];
    int firstSteps = 0;
    for (int path = 0; path < 2; ++path) {
      ScratchFolder data;
      HttpsTestServer server(sc.handler);
      std::string settings = WriteLaunchSettings(data, &server);
      for (int launch = 0; launch < 2; ++launch) {  // a first launch, then a later one on the same store
        Relaunch(data);
        if (path == 0) {
          LaunchConfigInputs in;
          in.settingsFile = settings;
          in.requestTimeoutMs = 30000;
          ASSERT_TRUE(RunLaunchSequence(in));
          blocking[launch] = Observe(server);
        } else {
          size_t asked = server.Paths().size();
          ASSERT_TRUE(Config::BeginGameLaunch(WebLikeEnvironment(settings)));
          EXPECT_EQ(server.Paths().size(), asked) << "nothing is asked before the first step";
          int steps = StepToEnd();
          if (launch == 0) firstSteps = steps;
          stepped[launch] = Observe(server);
          EXPECT_TRUE(Config::StepGameLaunch()) << "a finished launch stays finished";
        }
      }
      ResetProcessState();
    }
    EXPECT_EQ(stepped[0], blocking[0]);
    EXPECT_EQ(stepped[1], blocking[1]);
    // Each step only polls: a TLS exchange over a socket needs more than one of them.
    EXPECT_GT(firstSteps, 2);
  }
}

TEST(SteppedLaunch, WithoutSettingsOrABeginningThereIsNothingToWaitFor) {
  HttpsTestServer server([](const HttpsTestServer::Request&) { return Reply{200, R"({"res":{"s_id":"1"}})"}; });
  EXPECT_TRUE(Config::StepGameLaunch()) << "never begun";

  ScratchFolder data;
  EXPECT_FALSE(Config::BeginGameLaunch(WebLikeEnvironment(data.Sub("missing.json"))));
  EXPECT_TRUE(Config::StepGameLaunch());

  // No host: the same warning as the blocking launch, no request, done at the first step.
  ResetProcessState();
  std::string settings = WriteLaunchSettings(data, nullptr);
  ASSERT_TRUE(Config::BeginGameLaunch(WebLikeEnvironment(settings)));
  EXPECT_TRUE(Config::StepGameLaunch());
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_FALSE(Prefs::Get().HasKey(Config::FIRST_TIME_SAVE_ID));
}

TEST(SteppedLaunch, PolledFetchTriesThreeTimesOnNetworkErrorsAndDeliversOnce) {
  HttpsTestServer server([](const HttpsTestServer::Request&) { return Reply{200, "", Mode::Drop}; });
  CurlWebRequests::Options o;
  o.extraCaFile = HttpsTestServer::CaFile();
  o.timeoutMs = 2000;
  Fetcher::InstallWebRequests(std::make_unique<CurlWebRequests>(o));
  std::vector<Fetcher::Response> got;
  PolledFetch fetch("https://" + server.Host() + "/x", [&got](const Fetcher::Response& r) { got.push_back(r); });
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fetch.Poll() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(fetch.done());
  EXPECT_TRUE(fetch.Poll());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].errorCode, 0);
  EXPECT_EQ(got[0].message, Fetcher::kNetworkError);
  EXPECT_EQ(server.Connections(), 3);
}

}  // namespace
}  // namespace ng
