// AdsManager: when an interstitial is shown between levels, and the rewarded-video requests of
// the end screen. A singleton component of the scene.
//
// The policy is a double frequency cap over (lastInterstitialShowedTime, interstitialLevelsPassed):
// a level start shows an interstitial when more than intersitalTimer() unscaled seconds have
// passed since the last reset, or when interstitialLevels() level starts have been counted
// since then. Start, a shown interstitial and a paid-out rewarded video reset the cap.
//
//   if (AdsManager::Instance()->OnLevelBegin()) return;   // the advert holds the level start;
//                                                          // OnInterstitialDone resumes it
//
// It loads and shows adverts through Services::Ads(); it learns what became of them from the ad
// network handler, which calls InterstitialAdShowSucceededEvent, OnInterstitialDone and
// RewardedVideoAdRewardedEvent on the main thread.
#pragma once
#include "core/Singleton.h"

namespace ng {

class AdsManager : public Singleton<AdsManager> {
  NG_COMPONENT(AdsManager, Singleton<AdsManager>)
 public:
  static constexpr const char* kInterstitialPlacement = "DefaultInterstitial";
  static constexpr const char* kRewardedVideoPlacement = "DefaultRewardedVideo";

  // The cap (run-time state, not authored).
  float lastInterstitialShowedTime = 0;  // unscaled seconds of the last reset
  int interstitialLevelsPassed = 0;      // level starts counted since then

  // The intervals, read from the tunable variables at every call.
  static float intersitalTimer();   // F_AD_FREQUENCY_SECONDS as float (35 by default)
  static int interstitialLevels();  // I_AD_FREQUENCY_LEVELS, saturated to 32 bits (2)

  // Resets the cap to now and asks the service to load the next interstitial.
  void ResetInterstitials();
  // Applies the policy at a level start; true when an interstitial is being shown, in which
  // case the level start waits for OnInterstitialDone.
  bool OnLevelBegin();
  // Shows an interstitial when one is ready; logs "try Show interstitial" either way.
  bool ShowInterstitial();
  // Shows a rewarded video when one is available; otherwise nothing happens.
  void ShowRewardedVideo();
  void OnLevelFinished() {}
  void OnPieceFinished() {}

  // Told by the ad network handler.
  void InterstitialAdShowSucceededEvent();  // logs "interstitial succeded." and resets the cap
  void OnInterstitialDone();                // closed or failed to show: the waiting level starts
  void RewardedVideoAdRewardedEvent();      // paid out: resets the cap

  static void Describe(TypeBuilder<AdsManager>& t) {
    t.Op("ResetInterstitials", &AdsManager::ResetInterstitials)
        .Op("ShowRewardedVideo", &AdsManager::ShowRewardedVideo)
        .Op("OnLevelFinished", &AdsManager::OnLevelFinished)
        .Op("OnPieceFinished", &AdsManager::OnPieceFinished)
        .Op("InterstitialAdShowSucceededEvent", &AdsManager::InterstitialAdShowSucceededEvent)
        .Op("OnInterstitialDone", &AdsManager::OnInterstitialDone)
        .Op("RewardedVideoAdRewardedEvent", &AdsManager::RewardedVideoAdRewardedEvent);
  }

 protected:
  void Awake() override;
  void Start() override;
};

// Registers the ads and analytics components by name (prefab and scene loading).
void RegisterAdsTypes();

}  // namespace ng
