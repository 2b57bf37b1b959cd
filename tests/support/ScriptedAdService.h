// ScriptedAdService: an ad service for tests that does what the test tells it and records what
// it was asked. Its events go through the ordinary queue, so they reach subscribers at the
// next pump (the next frame of a live scene), never inside the call that caused them.
//
//   auto* ads = ScriptedAdService::Install();
//   ads->interstitialFill = true;       // a load makes an interstitial ready
//   ...level start shows one...;  ads->CloseInterstitial();
//   ads->rewardedAvailable = true;  ...ShowRewardedVideo...;  ads->FinishRewardedVideo(true);
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"

namespace ng::testing_support {

class ScriptedAdService final : public AdMediationService {
 public:
  // Installs a fresh one in Services and returns it (owned by Services).
  static ScriptedAdService* Install() {
    auto s = std::make_unique<ScriptedAdService>();
    ScriptedAdService* raw = s.get();
    Services::Install(std::move(s));
    return raw;
  }

  // ---- script ----
  bool interstitialFill = false;  // LoadInterstitial makes one ready (else the load fails)
  bool failShows = false;         // ShowInterstitial fails to show instead of showing
  bool rewardedAvailable = false;

  // Makes an interstitial ready (or not) without a load.
  void SetInterstitialReady(bool ready) { interstitialReady = ready; }
  // The player closes the interstitial on screen.
  void CloseInterstitial() {
    showingInterstitial = false;
    Raise(AdEventKind::InterstitialClosed);
  }
  // The rewarded video on screen ends: paid out (rewarded, then closed) or closed early.
  void FinishRewardedVideo(bool rewarded) {
    showingRewarded = false;
    Raise(AdEventKind::RewardedVideoEnded);
    if (rewarded) {
      AdEvent e{AdEventKind::RewardedVideoRewarded};
      e.placement = lastRewardedPlacement;
      Raise(std::move(e));
    }
    Raise(AdEventKind::RewardedVideoClosed);
  }
  // Any event, as the network would raise it.
  void RaiseEvent(AdEvent e) { Raise(std::move(e)); }

  // ---- record ----
  std::string appKey;
  std::vector<AdUnit> units;
  int validations = 0;
  int bannerLoads = 0;
  BannerSize bannerSize = BannerSize::Smart;
  BannerPosition bannerPosition = BannerPosition::Top;
  int interstitialLoads = 0;
  bool interstitialReady = false;
  bool showingInterstitial = false;
  bool showingRewarded = false;
  std::vector<std::string> interstitialShows;  // placements, in order
  std::vector<std::string> rewardedShows;
  std::string lastRewardedPlacement;
  std::vector<bool> pauses;

  // ---- the service ----
  void Init(const std::string& key, const std::vector<AdUnit>& u) override {
    appKey = key;
    units = u;
  }
  void ValidateIntegration() override { ++validations; }
  void LoadBanner(BannerSize size, BannerPosition position) override {
    ++bannerLoads;
    bannerSize = size;
    bannerPosition = position;
  }
  void LoadInterstitial() override {
    ++interstitialLoads;
    if (interstitialFill) {
      interstitialReady = true;
      Raise(AdEventKind::InterstitialReady);
    } else {
      AdEvent e{AdEventKind::InterstitialLoadFailed};
      e.error = "no fill";
      Raise(std::move(e));
    }
  }
  bool IsInterstitialReady() override { return interstitialReady; }
  void ShowInterstitial(const std::string& placement) override {
    interstitialShows.push_back(placement);
    if (failShows || !interstitialReady) {
      AdEvent e{AdEventKind::InterstitialShowFailed};
      e.error = "show failed";
      Raise(std::move(e));
      return;
    }
    interstitialReady = false;  // an interstitial is shown once
    showingInterstitial = true;
    Raise(AdEventKind::InterstitialOpened);
    Raise(AdEventKind::InterstitialShowSucceeded);
  }
  bool IsRewardedVideoAvailable() override { return rewardedAvailable; }
  void ShowRewardedVideo(const std::string& placement) override {
    rewardedShows.push_back(placement);
    lastRewardedPlacement = placement;
    if (!rewardedAvailable) {
      AdEvent e{AdEventKind::RewardedVideoShowFailed};
      e.error = "not available";
      Raise(std::move(e));
      return;
    }
    showingRewarded = true;
    Raise(AdEventKind::RewardedVideoOpened);
    Raise(AdEventKind::RewardedVideoStarted);
  }
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
};

}  // namespace ng::testing_support
