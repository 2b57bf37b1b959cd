// The launch's time budget on an injected clock: a server that accepts and never answers, or
// trickles, holds the first scene for at most Config::LAUNCH_BUDGET_SECONDS in all, each
// attempt getting what remains; a cut attempt is a network error, so the failure path (and
// its order of events and stores) runs unchanged. Also a stop asked for during the fetch.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "tuning/Config.h"
#include "tuning/DVR.h"
#include "tuning/LaunchTestSupport.h"

namespace ng {
namespace {

using testing_support::ScratchFolder;
using testing_support::WriteLaunchSettings;

// A web facility on a fake clock whose requests end only when `answerAfter` seconds of that
// clock have passed since they started (never, by default): a silent or trickling server.
struct SlowServer {
  double now = 1000;
  double answerAfter = 1e9;
  double tick = 0;  // how far the clock moves at each reading of it
  std::string body = R"({"res":{"s_id":"7"}})";
  std::vector<double> starts;  // clock at each attempt

  class Request final : public WebRequest {
   public:
    Request(SlowServer& s) : s_(s), started_(s.now) {}
    bool Poll() override {
      if (s_.now - started_ < s_.answerAfter) return false;
      result_.status = 200;
      result_.body = s_.body;
      return true;
    }
    void Wait() override { ADD_FAILURE() << "the launch must never wait without a bound"; }
    bool WaitFor(double seconds) override {
      if (Poll()) return true;
      s_.now += seconds;  // the wait takes its whole slice on the fake clock
      return Poll();
    }
    const WebResult& Result() const override { return result_; }

   private:
    SlowServer& s_;
    double started_;
    WebResult result_;
  };
  class Service final : public WebRequestService {
   public:
    explicit Service(SlowServer& s) : s_(s) {}
    std::unique_ptr<WebRequest> Get(const std::string&) override {
      s_.starts.push_back(s_.now);
      return std::make_unique<Request>(s_);
    }

   private:
    SlowServer& s_;
  };
};

struct LaunchBudget : ::testing::Test {
  ScratchFolder data;
  SlowServer server;
  LaunchEnvironment Env(bool stop = false) {
    LaunchEnvironment env;
    Json host;
    host["configHost"] = "config.invalid";
    env.settingsFile = WriteLaunchSettings(data, nullptr, host);
    env.makeWebRequests = [this](const Settings&) { return std::make_unique<SlowServer::Service>(server); };
    env.clock = [this] { return server.now += server.tick; };
    if (stop) env.stopRequested = [this] { return server.now >= 1001.0; };
    return env;
  }
};

TEST_F(LaunchBudget, ASilentServerHoldsTheWholeLaunchForTheBudgetAndTheFailurePathRuns) {
  LogCapture log;
  const double start = server.now;
  ASSERT_TRUE(Config::OnGameLaunch(Env()));
  EXPECT_NEAR(server.now - start, Config::LAUNCH_BUDGET_SECONDS, 0.06);
  // The first attempt took the budget; the other five were network errors at once.
  ASSERT_EQ(server.starts.size(), 1u);
  EXPECT_TRUE(log.Contains("for first time. Error code is 0 with message NETWORK_ERROR."));
  EXPECT_TRUE(log.Contains("for every time. Error code is 0 with message NETWORK_ERROR."));
  EXPECT_EQ(Prefs::Get().GetInt(Config::FIRST_TIME_SAVE_ID), 1);
  EXPECT_EQ(Prefs::Get().GetString(Config::FIRST_TIME_ID_KEY), "000");
  EXPECT_EQ(Config::NTESTING_ID(), 888000000);
}

TEST_F(LaunchBudget, EachAttemptGetsWhatRemainsOfTheOneBudget) {
  server.answerAfter = 3.0;  // the first answer comes after 3 s, the second would need 3 s more
  LogCapture log;
  const double start = server.now;
  ASSERT_TRUE(Config::OnGameLaunch(Env()));
  EXPECT_NEAR(server.now - start, Config::LAUNCH_BUDGET_SECONDS, 0.06);
  ASSERT_EQ(server.starts.size(), 2u);
  EXPECT_EQ(Config::firstTimeId, "7");
  EXPECT_TRUE(log.Contains("for every time. Error code is 0 with message NETWORK_ERROR."));
  EXPECT_EQ(Config::NTESTING_ID(), 8887000);
}

// The reading of an answer is part of the budget: an answer that arrived in time but whose
// reading outlasts what is left is a network error and applies nothing, not even its first
// members; the same answer read in time applies.
TEST_F(LaunchBudget, AReadingTheBudgetCutsIsANetworkErrorAndAppliesNothing) {
  std::string body = R"({"res":{"s_id":"5","I_NAILS_MAX_HITS_NEEDED":8)";
  for (int i = 0; i < 20000; ++i) body += ",\"u" + std::to_string(i) + "\":[0]";
  body += "}}";
  for (double tick : {0.0, 0.5}) {
    SCOPED_TRACE(tick);
    ResetProcessState();  // a fresh process on a fresh device
    server = SlowServer();
    server.answerAfter = 0;
    server.body = body;
    server.tick = tick;
    LogCapture log;
    ASSERT_TRUE(Config::OnGameLaunch(Env()));
    if (tick == 0) {
      EXPECT_EQ(server.starts.size(), 2u);
      EXPECT_EQ(Config::firstTimeId, "5");
      EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 8);
      EXPECT_EQ(Config::NTESTING_ID(), 88855);
    } else {
      // Read in 4096-event strides, one clock reading each: the budget runs out in the first answer.
      EXPECT_EQ(server.starts.size(), 1u);
      EXPECT_TRUE(log.Contains("for first time. Error code is 0 with message NETWORK_ERROR."));
      EXPECT_TRUE(log.Contains("for every time. Error code is 0 with message NETWORK_ERROR."));
      EXPECT_FALSE(log.Contains("Cannot recognize standard type")) << "nothing of the answer is applied";
      EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, 10);
      EXPECT_FALSE(Prefs::Get().HasKey("DV_I_NAILS_MAX_HITS_NEEDED"));
      EXPECT_EQ(Prefs::Get().GetString(Config::FIRST_TIME_ID_KEY), "000");
      EXPECT_EQ(Config::NTESTING_ID(), 888000000);
    }
  }
}

TEST_F(LaunchBudget, ASteppedLaunchHasTheSameBudget) {
  const double start = server.now;
  ASSERT_TRUE(Config::BeginGameLaunch(Env()));
  int frames = 0;
  while (!Config::StepGameLaunch()) {
    server.now += 1.0 / 60;  // one animation frame
    ASSERT_LT(++frames, 100000);
  }
  EXPECT_NEAR(server.now - start, Config::LAUNCH_BUDGET_SECONDS, 0.05);
  EXPECT_EQ(Config::NTESTING_ID(), 888000000);
}

TEST_F(LaunchBudget, AStopDuringTheFetchAbandonsItAndStoresNothing) {
  ASSERT_TRUE(Config::OnGameLaunch(Env(/*stop=*/true)));
  EXPECT_LT(server.now, 1001.1);
  EXPECT_FALSE(Prefs::Get().HasKey(Config::FIRST_TIME_SAVE_ID)) << "an interrupted first-time request is asked again";
  EXPECT_EQ(server.starts.size(), 1u);
}

}  // namespace
}  // namespace ng
