// NoAdsService: an ad service with no ad network, for tests. It never
// has an advert ready and loads nothing; a show asked for anyway fails at once (through the
// show-failed event), so a level start held for an advert is always released.
//
//   Services::Install(std::make_unique<NoAdsService>());
#pragma once
#include "core/Services.h"

namespace ng {

class NoAdsService final : public AdMediationService {
 public:
  static constexpr const char* kNoNetworkError = "no ad network";

  void Init(const std::string& appKey, const std::vector<AdUnit>& units) override;
  void ValidateIntegration() override;
  void LoadBanner(BannerSize, BannerPosition) override {}
  void LoadInterstitial() override {}
  bool IsInterstitialReady() override { return false; }
  void ShowInterstitial(const std::string& placement) override;
  bool IsRewardedVideoAvailable() override { return false; }
  void ShowRewardedVideo(const std::string& placement) override;
  void OnApplicationPause(bool) override {}
};

}  // namespace ng
