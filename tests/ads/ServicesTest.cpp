// The service locator's defaults and the delivery of service events: only through the pump,
// on a later frame, in order, with handlers that come and go during a delivery; and the
// analytics handler's start-up and event helpers.
#include "core/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "ads/AnalyticsHandler.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "support/AllocCounter.h"
#include "support/NoAdsService.h"
#include "support/ScriptedAdService.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::ScriptedAdService;
using testing_support::TestScene;

TEST(Services, TheDefaultsAreSafeAndComeBackAfterAProcessReset) {
  {
    // These references stay inside the block because the installs and the reset further down
    // replace the services they refer to.
    AdMediationService& ads = Services::Ads();
    ads.LoadInterstitial();
    EXPECT_FALSE(ads.IsInterstitialReady());
    EXPECT_FALSE(ads.IsRewardedVideoAvailable());
    auto* analytics = dynamic_cast<MemoryAnalyticsService*>(&Services::Analytics());
    ASSERT_NE(analytics, nullptr);
    EXPECT_FALSE(analytics->IsRemoteConfigReady());
    // With no remote config ready, the lookup hands back the fallback the caller passed, here 4.6.
    EXPECT_EQ(analytics->GetRemoteConfigValue("hammer_speed", "4.6"), "4.6");
    SocialService& social = Services::Social();
    EXPECT_FALSE(social.IsInitialized());
    int done = 0;
    // The default platform counts as initialised at once, but its callback is queued like other
    // service events. There is no scene here, so the test calls DeliverEvents itself, and done
    // goes from 0 to 1 only then.
    social.Init([&] { ++done; }, nullptr);
    EXPECT_TRUE(social.IsInitialized());
    EXPECT_EQ(done, 0);
    Services::DeliverEvents();
    EXPECT_EQ(done, 1);
  }

  ScriptedAdService* scripted = ScriptedAdService::Install();
  EXPECT_EQ(&Services::Ads(), scripted);
  Services::Install(std::make_unique<MemoryAnalyticsService>());
  // Values are put in before the reset so that the not-ready check after it has something to lose.
  dynamic_cast<MemoryAnalyticsService&>(Services::Analytics()).SetRemoteConfig({{"a", "b"}});
  ResetProcessState();
  // The cast gives null when the service is of another type, which also differs from scripted. The
  // old pointer is only compared here, not dereferenced, since the reset may have ended its
  // object.
  EXPECT_NE(dynamic_cast<ScriptedAdService*>(&Services::Ads()), scripted);
  EXPECT_FALSE(Services::Analytics().IsRemoteConfigReady());
  EXPECT_FALSE(Services::Social().IsInitialized());
  Services::Install(std::unique_ptr<AdMediationService>());  // null: the default again
  EXPECT_FALSE(Services::Ads().IsInterstitialReady());
}

TEST(Services, EventsWaitForThePumpAndArriveInOrderOnlyAtTheirSubscribers) {
  TestScene scene;
  ServiceEventPump::EnsureIn(scene.scene());
  ScriptedAdService* ads = ScriptedAdService::Install();
  std::vector<std::string> heard;
  // The handlers hold heard by reference and append in call order, so the vector records both
  // which events arrived and their sequence.
  ads->Subscribe(AdEventKind::InterstitialOpened, [&](const AdEvent&) { heard.push_back("opened"); });
  ads->Subscribe(AdEventKind::InterstitialShowSucceeded, [&](const AdEvent&) { heard.push_back("shown"); });
  ads->Subscribe(AdEventKind::RewardedVideoRewarded, [&](const AdEvent& e) { heard.push_back("paid " + e.placement); });
  ads->Subscribe(AdEventKind::RewardedVideoAvailabilityChanged,
                 [&](const AdEvent& e) { heard.push_back(e.available ? "available" : "gone"); });

  ads->SetInterstitialReady(true);
  ads->ShowInterstitial("DefaultInterstitial");
  EXPECT_TRUE(heard.empty());  // never inside the call
  EXPECT_TRUE(ads->HasPendingEvents());
  scene.Step();
  EXPECT_EQ(heard, (std::vector<std::string>{"opened", "shown"}));

  heard.clear();
  ads->rewardedAvailable = true;
  ads->ShowRewardedVideo("DefaultRewardedVideo");
  // Finishing with true queues the payout event, which carries the placement given to
  // ShowRewardedVideo; that is why the handler writes "paid DefaultRewardedVideo".
  ads->FinishRewardedVideo(true);
  AdEvent change{AdEventKind::RewardedVideoAvailabilityChanged};
  change.available = true;
  ads->RaiseEvent(change);
  ads->CloseInterstitial();  // nobody listens: dropped quietly
  scene.Step();
  EXPECT_EQ(heard, (std::vector<std::string>{"paid DefaultRewardedVideo", "available"}));
  // The close event had no subscriber, yet it must leave the queue as well, or this would still
  // report something pending.
  EXPECT_FALSE(ads->HasPendingEvents());
}

TEST(Services, HandlersMayComeAndGoDuringADeliveryAndWhatTheyRaiseWaitsAFrame) {
  TestScene scene;
  ServiceEventPump::EnsureIn(scene.scene());
  ScriptedAdService* ads = ScriptedAdService::Install();
  std::vector<std::string> heard;
  // Both ids are declared ahead of the handlers that capture them by reference. second gets its
  // real value before the first delivery, so the first handler sees the right id when it runs.
  SubscriptionId late = 0, second = 0;
  ads->Subscribe(AdEventKind::InterstitialClosed, [&](const AdEvent&) {
    heard.push_back("first@" + std::to_string(Time::frameCount()));
    // The first handler runs twice in this batch, so the second call passes an id that is already
    // gone, and that must do no harm.
    ads->Unsubscribe(second);  // removed before its turn: not called
    // The guard keeps the second run from adding another late handler, which would put extra
    // entries in heard.
    if (!late)
      late = ads->Subscribe(AdEventKind::InterstitialClosed,
                            [&](const AdEvent&) { heard.push_back("late@" + std::to_string(Time::frameCount())); });
    ads->RaiseEvent(AdEvent{AdEventKind::InterstitialClicked});
  });
  second = ads->Subscribe(AdEventKind::InterstitialClosed, [&](const AdEvent&) { heard.push_back("second"); });
  ads->Subscribe(AdEventKind::InterstitialClicked,
                 [&](const AdEvent&) { heard.push_back("clicked@" + std::to_string(Time::frameCount())); });

  // Two closes make one batch. The first event runs the first handler, which drops second and adds
  // late, but late is not called for the event in progress. The second event runs first and then
  // late, giving three entries.
  ads->CloseInterstitial();
  ads->CloseInterstitial();
  scene.Step();
  // The late handler hears the second event of the same batch; the click raised during the
  // delivery waits for the next frame.
  EXPECT_EQ(heard, (std::vector<std::string>{"first@1", "first@1", "late@1"}));
  scene.Step();
  // Three entries come from frame 1, and two clicks follow in frame 2, one for each run of the
  // first handler.
  EXPECT_EQ(heard.size(), 5u);
  EXPECT_EQ(heard[3], "clicked@2");
  EXPECT_EQ(heard[4], "clicked@2");

  // Ids of a replaced service are ignored by its successor.
  ScriptedAdService* next = ScriptedAdService::Install();
  int n = 0;
  next->Subscribe(AdEventKind::InterstitialClosed, [&](const AdEvent&) { ++n; });
  // If the new service took either old id for one of its own, its only handler would be removed
  // and n would stay 0.
  next->Unsubscribe(late);
  next->Unsubscribe(second);
  next->CloseInterstitial();
  scene.Step();
  EXPECT_EQ(n, 1);
}

TEST(Services, AnIdlePumpAllocatesNothing) {
  TestScene scene;
  ServiceEventPump::EnsureIn(scene.scene());
  ScriptedAdService* ads = ScriptedAdService::Install();
  ads->Subscribe(AdEventKind::InterstitialClosed, [](const AdEvent&) {});
  ads->CloseInterstitial();
  scene.Step(3);  // warm up: the delivery buffers have their capacity
  // One more delivery after the warm-up, still outside the measured span, so the 120 counted steps
  // have no ad events to deliver.
  ads->CloseInterstitial();
  scene.Step();
  uint64_t before = testing_support::AllocationCount();
  scene.Step(120);
  EXPECT_EQ(testing_support::AllocationCount(), before);
}

TEST(Services, NoAdsServiceHasNothingReadyAndFailsAnyShowThroughItsEvents) {
  TestScene scene;
  ServiceEventPump::EnsureIn(scene.scene());
  Services::Install(std::make_unique<NoAdsService>());
  AdMediationService& ads = Services::Ads();
  LogCapture log;
  ads.Init("0123abcd", {AdUnit::Interstitial, AdUnit::RewardedVideo, AdUnit::Banner});
  EXPECT_TRUE(log.Contains("no ad network"));
  ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  ads.LoadInterstitial();
  // Several frames pass after the load requests, so a load that completed late would show up in
  // the two checks below.
  scene.Step(5);
  EXPECT_FALSE(ads.IsInterstitialReady());
  EXPECT_FALSE(ads.IsRewardedVideoAvailable());

  std::vector<AdEventKind> heard;
  // Two of these kinds are expected and two must stay silent: a ready or shown event would add an
  // entry and break the exact comparison at the end.
  for (AdEventKind k : {AdEventKind::InterstitialShowFailed, AdEventKind::RewardedVideoShowFailed,
                        AdEventKind::InterstitialReady, AdEventKind::InterstitialShowSucceeded})
    ads.Subscribe(k, [&heard](const AdEvent& e) { heard.push_back(e.kind); });
  // Nothing is ready, but the show is requested anyway. The failure must come back as an event on
  // a later frame, because a caller waiting for the advert to end has only the events to continue
  // on.
  ads.ShowInterstitial("DefaultInterstitial");
  ads.ShowRewardedVideo("DefaultRewardedVideo");
  EXPECT_TRUE(heard.empty());
  scene.Step();
  EXPECT_EQ(heard,
            (std::vector<AdEventKind>{AdEventKind::InterstitialShowFailed, AdEventKind::RewardedVideoShowFailed}));
}

TEST(AnalyticsHandler, StartsTheServiceAtCreationAndSendsTheGamesEvents) {
  TestScene scene;
  auto a = std::make_unique<MemoryAnalyticsService>();
  MemoryAnalyticsService* analytics = a.get();
  Services::Install(std::move(a));
  // The clock moves to one second first, so the event time checked below differs from a time that
  // was never filled in.
  scene.Advance(1.0f);

  GameObject* go = GameObject::Create("Analytics");
  // On an active object, AddComponent would run Awake at once, before the id is assigned. Keeping
  // the object inactive delays Awake until SetActive(true), when the field is already set.
  go->SetActive(false);
  auto* h = go->AddComponent<AnalyticsHandler>();
  h->socialPlatformAppId = "123456789012345";
  EXPECT_EQ(analytics->InitializeCalls(), 0);
  go->SetActive(true);  // created: Awake
  EXPECT_EQ(analytics->InitializeCalls(), 1);
  EXPECT_EQ(analytics->SocialId(), "123456789012345");

  AnalyticsHandler::SendDesignEvent("tutorial_done");
  // The level index is sent as text without any offset: 0 becomes "0" and 9 becomes "9".
  AnalyticsHandler::SendLevelComplete(0);
  AnalyticsHandler::SendLevelComplete(9);
  const auto& ev = analytics->Events();
  // A fatal check, because the lines below index three entries and would read past the end if
  // fewer had been recorded.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, AnalyticsEvent::Kind::Design);
  EXPECT_EQ(ev[0].name, "tutorial_done");
  EXPECT_NEAR(ev[0].time, 1.0, 1e-6);
  EXPECT_EQ(ev[1].kind, AnalyticsEvent::Kind::Progression);
  EXPECT_EQ(ev[1].status, ProgressionStatus::Complete);
  EXPECT_EQ(ev[1].level, "0");
  EXPECT_EQ(ev[2].level, "9");

  // The id must be among the fields that cloning copies, or a handler made from a prefab would
  // lose its setting.
  GameObject* clone = Instantiate(go);
  EXPECT_EQ(clone->GetComponent<AnalyticsHandler>()->socialPlatformAppId, "123456789012345");
}

TEST(AdsTypes, RegisterAdsTypesMakesEveryComponentFindableByName) {
  RegisterAdsTypes();
  for (const char* name : {"AdsManager", "AnalyticsHandler", "RemoteConfigHandler", "SocialHandler"}) {
    const TypeInfo* t = TypeRegistry::Find(name);
    // Stops before the null pointer is used, and names the type that was not registered.
    ASSERT_NE(t, nullptr) << name;
    // A type found by name must also be concrete, since an abstract one could not be created from
    // a scene or prefab.
    EXPECT_FALSE(t->IsAbstract()) << name;
  }
}

}  // namespace
}  // namespace ng
