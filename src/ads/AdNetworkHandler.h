// AdNetworkHandler: the game's bridge to the ad service (Services::Ads()). A singleton component
// of the scene; it only starts the service and listens, AdsManager loads and shows the adverts.
//
//   scene JSON: {"type": "AdNetworkHandler"} beside AdsManager on the "Services" object
//
// Start: initialises the service with the application key from the settings asset (adAppKey;
// it is never logged) and the units [interstitial, rewarded video, banner], asks it to validate
// its integration, then subscribes to the seven rewarded-video events. OnEnable subscribes to the
// seven interstitial events (OnDisable drops them again, so a re-enable does not double them).
// The pause hook passes the app's paused flag to the service.
//
// Forwarded to the AdsManager singleton, on the main thread (the service's queue, delivered by
// the scene's pump): interstitial shown -> InterstitialAdShowSucceededEvent; interstitial closed
// or failed to show -> OnInterstitialDone; rewarded video paid out ->
// RewardedVideoAdRewardedEvent. Every other event is heard and has no effect.
#pragma once
#include <array>
#include <string>

#include "core/Services.h"
#include "core/Singleton.h"

namespace ng {

class AdNetworkHandler : public Singleton<AdNetworkHandler> {
  NG_COMPONENT(AdNetworkHandler, Singleton<AdNetworkHandler>)
 public:
  // The units the game uses, in the order the service is told them.
  static constexpr std::array<AdUnit, 3> kUnits = {AdUnit::Interstitial, AdUnit::RewardedVideo, AdUnit::Banner};

  // The event handlers (called through the subscriptions).
  void RewardedVideoAdOpenedEvent() {}
  void RewardedVideoAdClosedEvent() {}
  void RewardedVideoAvailabilityChangedEvent(bool /*available*/) {}
  void RewardedVideoAdStartedEvent() {}
  void RewardedVideoAdEndedEvent() {}
  void RewardedVideoAdRewardedEvent(const std::string& placement);  // whatever the placement
  void RewardedVideoAdShowFailedEvent(const std::string& /*error*/) {}
  void InterstitialAdReadyEvent() {}
  void InterstitialAdLoadFailedEvent(const std::string& /*error*/) {}
  void InterstitialAdShowSucceededEvent();
  void InterstitialAdShowFailedEvent(const std::string& error);
  void InterstitialAdClickedEvent() {}
  void InterstitialAdOpenedEvent() {}
  void InterstitialAdClosedEvent();

  // Whether the service was started by this handler (once, at its Start).
  bool started() const { return started_; }

  static void Describe(TypeBuilder<AdNetworkHandler>&) {}

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

 private:
  void Unsubscribe(std::array<SubscriptionId, 7>& ids);

  bool started_ = false;
  std::array<SubscriptionId, 7> rewardedSubs_{};
  std::array<SubscriptionId, 7> interstitialSubs_{};
};

}  // namespace ng
