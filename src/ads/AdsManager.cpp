#include "ads/AdsManager.h"

#include "ads/AdNetworkHandler.h"
#include "ads/AnalyticsHandler.h"
#include "ads/RemoteConfigHandler.h"
#include "ads/SocialHandler.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/Services.h"
#include "core/Time.h"
#include "flow/GameManager.h"
#include "model/Model.h"  // before GameManager.h, whose Ref<Model> list needs the whole type
#include "rewards/ScreenEnd.h"
#include "tuning/DVR.h"

namespace ng {

float AdsManager::intersitalTimer() {
  return SaturateToFloat(DVR::AD_FREQUENCY_SECONDS(), static_cast<float>(DVR::AD_FREQUENCY_SECONDS().defaultValue()));
}

int AdsManager::interstitialLevels() { return LowBits32(DVR::AD_FREQUENCY_LEVELS()); }

void AdsManager::Awake() {
  // The service's events reach the handler through the scene's pump.
  if (Scene* s = gameObject()->scene()) ServiceEventPump::EnsureIn(*s);
}

void AdsManager::Start() {
  ResetInterstitials();
  Services::Ads().LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
}

void AdsManager::ResetInterstitials() {
  lastInterstitialShowedTime = Time::unscaledTime();
  interstitialLevelsPassed = 0;
  Services::Ads().LoadInterstitial();
}

bool AdsManager::OnLevelBegin() {
  float elapsed = Time::unscaledTime() - lastInterstitialShowedTime;
  // The time condition does not count the level start.
  if (elapsed > intersitalTimer()) return ShowInterstitial();
  int n = interstitialLevelsPassed++;
  if (n >= interstitialLevels()) return ShowInterstitial();
  return false;
}

bool AdsManager::ShowInterstitial() {
  Log::Info("try Show interstitial");
  AdMediationService& ads = Services::Ads();
  // Not ready: the cap stays as it is, so the next level start tries again.
  if (!ads.IsInterstitialReady()) return false;
  ads.ShowInterstitial(kInterstitialPlacement);
  return true;
}

void AdsManager::ShowRewardedVideo() {
  AdMediationService& ads = Services::Ads();
  if (ads.IsRewardedVideoAvailable()) ads.ShowRewardedVideo(kRewardedVideoPlacement);
}

void AdsManager::InterstitialAdShowSucceededEvent() {
  Log::Info("interstitial succeded.");
  ResetInterstitials();
}

void AdsManager::OnInterstitialDone() {
  if (GameManager* gm = GameManager::Instance()) {
    gm->StartLevel_ContinueAfterInterstitial();
  } else {
    Log::Warning("an interstitial ended but there is no game manager to start the level");
  }
}

void AdsManager::RewardedVideoAdRewardedEvent() {
  // The end screen pays out first; a watched video counts like a shown interstitial.
  if (ScreenEnd* end = ScreenEnd::Instance()) end->RewardedVideoEnded();
  ResetInterstitials();
}

void RegisterAdsTypes() {
  AdsManager::StaticType();
  AdNetworkHandler::StaticType();
  AnalyticsHandler::StaticType();
  RemoteConfigHandler::StaticType();
  SocialHandler::StaticType();
}

}  // namespace ng
