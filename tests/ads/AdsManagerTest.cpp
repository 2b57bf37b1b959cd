// The interstitial cap and the rewarded-video requests, driven through a scripted ad service on
// the deterministic clock: the level and time conditions, what resets the cap, and what a
// missing or failed advert does.
#include "ads/AdsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Services.h"
#include "support/ScriptedAdService.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"

namespace ng {
namespace {

using testing_support::ScriptedAdService;
using testing_support::TestScene;

// Relays the three events that matter to the policy, as the ad network handler does: shown ->
// InterstitialAdShowSucceededEvent, closed or failed to show -> OnInterstitialDone, paid out ->
// RewardedVideoAdRewardedEvent. Counts what reached OnInterstitialDone (the level start).
class AdEventRelay {
 public:
  AdEventRelay() {
    AdMediationService& ads = Services::Ads();
    ids_.push_back(ads.Subscribe(AdEventKind::InterstitialShowSucceeded,
                                 [](const AdEvent&) { AdsManager::Instance()->InterstitialAdShowSucceededEvent(); }));
    auto done = [this](const AdEvent& e) {
      doneBy.push_back(e.kind);
      AdsManager::Instance()->OnInterstitialDone();
    };
    ids_.push_back(ads.Subscribe(AdEventKind::InterstitialShowFailed, done));
    ids_.push_back(ads.Subscribe(AdEventKind::InterstitialClosed, done));
    ids_.push_back(ads.Subscribe(AdEventKind::RewardedVideoRewarded,
                                 [](const AdEvent&) { AdsManager::Instance()->RewardedVideoAdRewardedEvent(); }));
  }
  ~AdEventRelay() {
    for (SubscriptionId id : ids_) Services::Ads().Unsubscribe(id);
  }
  AdEventRelay(const AdEventRelay&) = delete;
  AdEventRelay& operator=(const AdEventRelay&) = delete;

  std::vector<AdEventKind> doneBy;

 private:
  std::vector<SubscriptionId> ids_;
};

void SetLevelsInterval(int64_t levels) {
  ASSERT_TRUE(DynamicVariable<int64_t>::Update("I_AD_FREQUENCY_LEVELS", levels));
}
void SetSecondsInterval(double seconds) {
  ASSERT_TRUE(DynamicVariable<double>::Update("F_AD_FREQUENCY_SECONDS", seconds));
}

class AdsManagerTest : public testing::Test {
 protected:
  explicit AdsManagerTest(float frameTime = 1.0f / 60.0f) : scene(frameTime) {}

  void SetUp() override {
    DVR::Setup();
    ads = ScriptedAdService::Install();
    relay = std::make_unique<AdEventRelay>();
    manager = GameObject::Create("Ads")->AddComponent<AdsManager>();
    scene.Step();  // Start: the cap is reset at this frame's unscaled time
  }
  void TearDown() override { relay.reset(); }

  TestScene scene;
  ScriptedAdService* ads = nullptr;
  std::unique_ptr<AdEventRelay> relay;
  AdsManager* manager = nullptr;
};

// A clock whose frame time is exact in binary, for the strict time boundary.
class AdsManagerQuarterClockTest : public AdsManagerTest {
 protected:
  AdsManagerQuarterClockTest() : AdsManagerTest(0.25f) {}
};

TEST_F(AdsManagerTest, StartResetsTheCapAndLoadsASmartBannerAtTheBottom) {
  EXPECT_EQ(AdsManager::Instance(), manager);
  EXPECT_EQ(ads->bannerLoads, 1);
  EXPECT_EQ(ads->bannerSize, BannerSize::Smart);
  EXPECT_EQ(ads->bannerPosition, BannerPosition::Bottom);
  EXPECT_EQ(ads->interstitialLoads, 1);
  EXPECT_EQ(manager->interstitialLevelsPassed, 0);
  EXPECT_FLOAT_EQ(manager->lastInterstitialShowedTime, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(AdsManager::intersitalTimer(), 35.0f);
  EXPECT_EQ(AdsManager::interstitialLevels(), 2);
  scene.Step(100);
  EXPECT_EQ(ads->bannerLoads, 1);  // never reloaded
}

TEST_F(AdsManagerTest, TheLevelConditionShowsOnTheStartAfterIntervalStartsPassed) {
  struct Case {
    int64_t interval;
    int showsOnStart;  // 1-based
  };
  for (Case c : {Case{2, 3}, Case{0, 1}, Case{1, 2}, Case{5, 6}}) {
    SCOPED_TRACE("interval " + std::to_string(c.interval));
    SetLevelsInterval(c.interval);
    manager->ResetInterstitials();
    ads->SetInterstitialReady(true);
    ads->interstitialShows.clear();
    for (int start = 1; start <= c.showsOnStart; ++start) {
      bool shown = manager->OnLevelBegin();
      EXPECT_EQ(shown, start == c.showsOnStart) << "start " << start;
      EXPECT_EQ(manager->interstitialLevelsPassed, start);  // counted on the level path
    }
    EXPECT_EQ(ads->interstitialShows, std::vector<std::string>{"DefaultInterstitial"});
    ads->CloseInterstitial();
    scene.Step();
  }
}

TEST_F(AdsManagerTest, AShownInterstitialResetsTheCapAndItsCloseStartsTheWaitingLevel) {
  ads->interstitialFill = true;
  ads->SetInterstitialReady(true);
  scene.Advance(5.0f);
  EXPECT_FALSE(manager->OnLevelBegin());
  EXPECT_FALSE(manager->OnLevelBegin());
  LogCapture log;
  ASSERT_TRUE(manager->OnLevelBegin());
  EXPECT_EQ(manager->interstitialLevelsPassed, 3);  // 2 when tested, 3 until the shown event
  EXPECT_TRUE(relay->doneBy.empty());               // nothing inside the call

  int loadsBefore = ads->interstitialLoads;
  scene.Step();  // shown event
  EXPECT_TRUE(log.HasLine(LogLevel::Info, "interstitial succeded."));
  EXPECT_EQ(manager->interstitialLevelsPassed, 0);
  EXPECT_FLOAT_EQ(manager->lastInterstitialShowedTime, Time::unscaledTime());
  EXPECT_EQ(ads->interstitialLoads, loadsBefore + 1);  // the next one is loaded at once
  EXPECT_TRUE(relay->doneBy.empty());                  // the level still waits

  scene.Step(30);
  ads->CloseInterstitial();
  scene.Step();
  EXPECT_EQ(relay->doneBy, std::vector<AdEventKind>{AdEventKind::InterstitialClosed});
  EXPECT_FALSE(manager->OnLevelBegin());  // fresh cap: counter 0
}

TEST_F(AdsManagerQuarterClockTest, TheTimeConditionNeedsStrictlyMoreThanTheIntervalOfUnscaledTime) {
  SetLevelsInterval(1000);  // keep the level condition out of the way
  ads->SetInterstitialReady(true);
  Time::SetTimeScale(0.5f);  // scaled time lags; the cap follows unscaled time
  float reset = manager->lastInterstitialShowedTime;
  ASSERT_EQ(reset, 0.25f);

  scene.Advance(35.0f);
  ASSERT_EQ(Time::unscaledTime() - reset, 35.0f);
  EXPECT_FALSE(manager->OnLevelBegin());  // exactly 35 s: not yet
  EXPECT_EQ(manager->interstitialLevelsPassed, 1);

  scene.Step();
  EXPECT_TRUE(manager->OnLevelBegin());             // 35.25 s
  EXPECT_EQ(manager->interstitialLevelsPassed, 1);  // the time path does not count the start
  EXPECT_EQ(ads->interstitialShows, std::vector<std::string>{"DefaultInterstitial"});
}

TEST_F(AdsManagerQuarterClockTest, ARemoteIntervalChangeAppliesFromTheNextLevelStart) {
  SetLevelsInterval(1000);
  ads->SetInterstitialReady(true);
  scene.Advance(10.25f);
  EXPECT_FALSE(manager->OnLevelBegin());
  SetSecondsInterval(10.0);
  EXPECT_FLOAT_EQ(AdsManager::intersitalTimer(), 10.0f);
  EXPECT_TRUE(manager->OnLevelBegin());
}

TEST_F(AdsManagerTest, NoInterstitialReadyLeavesTheCapAsItWasAndTriesAgainNextStart) {
  LogCapture log;
  EXPECT_FALSE(manager->OnLevelBegin());
  EXPECT_FALSE(manager->OnLevelBegin());
  EXPECT_EQ(log.Count("try Show interstitial"), 0);
  float reset = manager->lastInterstitialShowedTime;

  for (int start = 3; start <= 5; ++start) {
    EXPECT_FALSE(manager->OnLevelBegin());
    EXPECT_EQ(log.Count("try Show interstitial"), start - 2);
    EXPECT_EQ(manager->interstitialLevelsPassed, start);
  }
  // Past the time interval too: still tried at every start, the counter untouched.
  scene.Advance(36.0f);
  EXPECT_FALSE(manager->OnLevelBegin());
  EXPECT_EQ(log.Count("try Show interstitial"), 4);
  EXPECT_EQ(manager->interstitialLevelsPassed, 5);
  EXPECT_EQ(manager->lastInterstitialShowedTime, reset);
  EXPECT_TRUE(ads->interstitialShows.empty());
  scene.Step();
  EXPECT_TRUE(relay->doneBy.empty());
}

TEST_F(AdsManagerTest, AFailedShowStillStartsTheWaitingLevelWithoutResettingTheCap) {
  ads->SetInterstitialReady(true);
  ads->failShows = true;
  manager->OnLevelBegin();
  manager->OnLevelBegin();
  ASSERT_TRUE(manager->OnLevelBegin());  // ready, so the show was asked for
  float reset = manager->lastInterstitialShowedTime;
  int loads = ads->interstitialLoads;
  EXPECT_TRUE(relay->doneBy.empty());

  LogCapture log;
  scene.Step();
  EXPECT_EQ(relay->doneBy, std::vector<AdEventKind>{AdEventKind::InterstitialShowFailed});
  EXPECT_FALSE(log.Contains("interstitial succeded."));
  EXPECT_EQ(manager->interstitialLevelsPassed, 3);
  EXPECT_EQ(manager->lastInterstitialShowedTime, reset);
  EXPECT_EQ(ads->interstitialLoads, loads);
}

TEST_F(AdsManagerTest, OnlyAPaidOutRewardedVideoResetsTheCap) {
  // Not available: nothing is asked of the service.
  manager->ShowRewardedVideo();
  EXPECT_TRUE(ads->rewardedShows.empty());

  ads->rewardedAvailable = true;
  ads->SetInterstitialReady(true);
  manager->OnLevelBegin();
  manager->OnLevelBegin();  // the next start would show an interstitial
  scene.Advance(2.0f);

  // Closed early: no effect.
  manager->ShowRewardedVideo();
  EXPECT_EQ(ads->rewardedShows, std::vector<std::string>{"DefaultRewardedVideo"});
  ads->FinishRewardedVideo(false);
  scene.Step();
  EXPECT_EQ(manager->interstitialLevelsPassed, 2);

  // Watched to the end: the cap starts afresh, so the next level start shows nothing.
  manager->ShowRewardedVideo();
  ads->FinishRewardedVideo(true);
  int loads = ads->interstitialLoads;
  scene.Step();
  EXPECT_EQ(manager->interstitialLevelsPassed, 0);
  EXPECT_FLOAT_EQ(manager->lastInterstitialShowedTime, Time::unscaledTime());
  EXPECT_EQ(ads->interstitialLoads, loads + 1);
  EXPECT_FALSE(manager->OnLevelBegin());
  EXPECT_TRUE(ads->interstitialShows.empty());
  EXPECT_TRUE(relay->doneBy.empty());
}

TEST_F(AdsManagerTest, TheEventOperationsAreCallableByName) {
  ads->SetInterstitialReady(true);
  manager->OnLevelBegin();
  scene.Advance(1.0f);
  LogCapture log;
  EXPECT_TRUE(CallOperation(*manager, "InterstitialAdShowSucceededEvent"));
  EXPECT_TRUE(log.HasLine(LogLevel::Info, "interstitial succeded."));
  EXPECT_EQ(manager->interstitialLevelsPassed, 0);
  manager->OnLevelBegin();
  EXPECT_TRUE(CallOperation(*manager, "RewardedVideoAdRewardedEvent"));
  EXPECT_EQ(manager->interstitialLevelsPassed, 0);
  ads->rewardedAvailable = true;
  EXPECT_TRUE(CallOperation(*manager, "ShowRewardedVideo"));
  EXPECT_EQ(ads->rewardedShows.size(), 1u);
  EXPECT_TRUE(CallOperation(*manager, "OnLevelFinished"));
  EXPECT_TRUE(CallOperation(*manager, "OnPieceFinished"));
  EXPECT_EQ(manager->interstitialLevelsPassed, 0);  // both have no effect
  // No game manager in this scene: the done event says so rather than failing silently.
  EXPECT_TRUE(CallOperation(*manager, "OnInterstitialDone"));
  EXPECT_TRUE(log.Contains("no game manager"));
}

}  // namespace
}  // namespace ng
