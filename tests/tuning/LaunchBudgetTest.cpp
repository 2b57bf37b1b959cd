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
  std::vector<double> starts;  // clock at each attempt

  class Request final : public WebRequest {
   public:
    Request(SlowServer& s) : s_(s), started_(s.now) {}
    bool Poll() override {
      if (s_.now - started_ < s_.answerAfter) return false;
      result_.status = 200;
      result_.body = R"({"res":{"s_id":"7"}})";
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
    env.clock = [this] { return server.now; };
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
