/*
 * Turns each show request into a show-failed event with one shared error text; set-up and the
 * integration check only write a log line.
 */
#include "support/NoAdsService.h"

#include "core/Log.h"

namespace ng {

void NoAdsService::Init(const std::string&, const std::vector<AdUnit>&) {
  Log::Info("ads: no ad network in this build; adverts are never ready");
}

void NoAdsService::ValidateIntegration() { Log::Info("ads: integration check: no ad network, nothing to check"); }

void NoAdsService::ShowInterstitial(const std::string&) {
  AdEvent e{AdEventKind::InterstitialShowFailed};
  e.error = kNoNetworkError;
  // Moved from here, so the error must already be set.
  Raise(std::move(e));
}

void NoAdsService::ShowRewardedVideo(const std::string&) {
  AdEvent e{AdEventKind::RewardedVideoShowFailed};
  e.error = kNoNetworkError;
  Raise(std::move(e));
}

}  // namespace ng
