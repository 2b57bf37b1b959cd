/*
 * Turns the ad service's events into calls on AdsManager and controls how long the handler
 * listens. Start hands the service its key and ad units, then takes the rewarded-video
 * subscriptions, which last until OnDestroy; the interstitial ones follow OnEnable and OnDisable.
 * The subscription ids are kept in two arrays, and Unsubscribe clears the array it is given, so it
 * can run twice on the same one. Events arrive through the scene's pump, so Awake makes sure one
 * exists. With no AdsManager in place, a forwarded event is dropped.
 */
#include "ads/AdNetworkHandler.h"

#include <vector>

#include "ads/AdsManager.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "tuning/Settings.h"

namespace ng {

namespace {

// The key's expected shape: eight lowercase hexadecimal digits.
bool LooksLikeAppKey(const std::string& key) {
  if (key.size() != 8) return false;
  // Uppercase fails too: "12ab34cd" passes, "12AB34CD" stops at the 'A'.
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

void AdNetworkHandler::Awake() {
  // The service's events reach the handlers through the scene's pump.
  if (Scene* s = gameObject()->scene()) ServiceEventPump::EnsureIn(*s);
}

void AdNetworkHandler::Start() {
  // A second run would overwrite rewardedSubs_ and lose the ids needed to unsubscribe, leaving
  // duplicate handlers.
  if (started_) return;
  started_ = true;
  std::string key;
  if (std::optional<Settings> settings = Settings::LoadAsset()) key = settings->GetAdAppKey();
  // Never the value itself in the log.
  if (key.empty())
    Log::Warning("ad network: no adAppKey in the settings; the ad service starts without one");
  else if (!LooksLikeAppKey(key))
    Log::Warning("ad network: the adAppKey in the settings is not 8 lowercase hexadecimal digits");

  AdMediationService& ads = Services::Ads();
  // A missing or malformed key only warns; Init gets it unchanged either way.
  ads.Init(key, std::vector<AdUnit>(kUnits.begin(), kUnits.end()));
  ads.ValidateIntegration();

  // The service may outlive this component: the callbacks hold a weak reference.
  Ref<AdNetworkHandler> self(this);
  using K = AdEventKind;
  // The ids are stored for removal, so their order carries no meaning. The count does: an eighth
  // event needs a larger array here and in Unsubscribe's parameter.
  rewardedSubs_ = {
      ads.Subscribe(K::RewardedVideoOpened,
                    [self](const AdEvent&) {
                      if (self) self->RewardedVideoAdOpenedEvent();
                    }),
      ads.Subscribe(K::RewardedVideoClosed,
                    [self](const AdEvent&) {
                      if (self) self->RewardedVideoAdClosedEvent();
                    }),
      ads.Subscribe(K::RewardedVideoAvailabilityChanged,
                    [self](const AdEvent& e) {
                      if (self) self->RewardedVideoAvailabilityChangedEvent(e.available);
                    }),
      ads.Subscribe(K::RewardedVideoStarted,
                    [self](const AdEvent&) {
                      if (self) self->RewardedVideoAdStartedEvent();
                    }),
      ads.Subscribe(K::RewardedVideoEnded,
                    [self](const AdEvent&) {
                      if (self) self->RewardedVideoAdEndedEvent();
                    }),
      ads.Subscribe(K::RewardedVideoRewarded,
                    [self](const AdEvent& e) {
                      if (self) self->RewardedVideoAdRewardedEvent(e.placement);
                    }),
      ads.Subscribe(K::RewardedVideoShowFailed,
                    [self](const AdEvent& e) {
                      if (self) self->RewardedVideoAdShowFailedEvent(e.error);
                    }),
  };
}

void AdNetworkHandler::OnEnable() {
  AdMediationService& ads = Services::Ads();
  Ref<AdNetworkHandler> self(this);
  using K = AdEventKind;
  // Assigning replaces the old ids, which relies on OnDisable having released them first.
  interstitialSubs_ = {
      ads.Subscribe(K::InterstitialReady,
                    [self](const AdEvent&) {
                      if (self) self->InterstitialAdReadyEvent();
                    }),
      ads.Subscribe(K::InterstitialLoadFailed,
                    [self](const AdEvent& e) {
                      if (self) self->InterstitialAdLoadFailedEvent(e.error);
                    }),
      ads.Subscribe(K::InterstitialShowSucceeded,
                    [self](const AdEvent&) {
                      if (self) self->InterstitialAdShowSucceededEvent();
                    }),
      ads.Subscribe(K::InterstitialShowFailed,
                    [self](const AdEvent& e) {
                      if (self) self->InterstitialAdShowFailedEvent(e.error);
                    }),
      ads.Subscribe(K::InterstitialClicked,
                    [self](const AdEvent&) {
                      if (self) self->InterstitialAdClickedEvent();
                    }),
      ads.Subscribe(K::InterstitialOpened,
                    [self](const AdEvent&) {
                      if (self) self->InterstitialAdOpenedEvent();
                    }),
      ads.Subscribe(K::InterstitialClosed,
                    [self](const AdEvent&) {
                      if (self) self->InterstitialAdClosedEvent();
                    }),
  };
}

void AdNetworkHandler::Unsubscribe(std::array<SubscriptionId, 7>& ids) {
  AdMediationService& ads = Services::Ads();
  for (SubscriptionId& id : ids) {
    // Zero marks an empty slot. Clearing each id after release lets OnDestroy follow OnDisable
    // without unsubscribing the same id twice.
    if (id) ads.Unsubscribe(id);
    id = 0;
  }
}

// The rewarded-video subscriptions stay, so a video that pays out while the handler is disabled
// still reaches AdsManager.
void AdNetworkHandler::OnDisable() { Unsubscribe(interstitialSubs_); }

void AdNetworkHandler::OnDestroy() {
  Unsubscribe(interstitialSubs_);
  Unsubscribe(rewardedSubs_);
}

void AdNetworkHandler::OnApplicationPause(bool paused) { Services::Ads().OnApplicationPause(paused); }

void AdNetworkHandler::RewardedVideoAdRewardedEvent(const std::string&) {
  if (AdsManager* m = AdsManager::Instance()) m->RewardedVideoAdRewardedEvent();
}

// AdsManager resets its cap here, when the advert appears, while the level start goes on waiting
// for the closed event.
void AdNetworkHandler::InterstitialAdShowSucceededEvent() {
  if (AdsManager* m = AdsManager::Instance()) m->InterstitialAdShowSucceededEvent();
}

// A failed show must release the waiting level start just as a closed advert does, or the level
// would stay held. The cap is not reset on this path.
void AdNetworkHandler::InterstitialAdShowFailedEvent(const std::string&) {
  if (AdsManager* m = AdsManager::Instance()) m->OnInterstitialDone();
}

void AdNetworkHandler::InterstitialAdClosedEvent() {
  if (AdsManager* m = AdsManager::Instance()) m->OnInterstitialDone();
}

}  // namespace ng
