#include "rewards/ScreenEnd.h"

#include "ads/AdsManager.h"
#include "core/Easing.h"
#include "core/UIRect.h"
#include "core/UITweens.h"
#include "flow/Arena.h"
#include "rewards/OffersDisplay.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"

namespace ng {

void ScreenEnd::Describe(TypeBuilder<ScreenEnd>& t) {
  t.Field("starsDiplay", &ScreenEnd::starsDiplay)
      .Field("winningsHolder", &ScreenEnd::winningsHolder)
      .Field("rewardedVideo", &ScreenEnd::rewardedVideo)
      .Op("Reset", &ScreenEnd::Reset)
      .Op("ShowStars", &ScreenEnd::ShowStars)
      .Op("ShowOffers", &ScreenEnd::ShowOffers)
      .Op("ShowRestart", &ScreenEnd::ShowRestart)
      .Op("ShowMultiplier", &ScreenEnd::ShowMultiplier)
      .Op("OnNoThanksPress", &ScreenEnd::OnNoThanksPress)
      .Op("OnMultyplyerPress", &ScreenEnd::OnMultyplyerPress)
      .Op("OnChooseBestOfferPress", &ScreenEnd::OnChooseBestOfferPress)
      .Op("RewardedVideoEnded", &ScreenEnd::RewardedVideoEnded);
}

void ScreenEnd::Reset() {
  if (StarsDisplay* stars = starsDiplay.get()) stars->Reset();
  if (WinningsHolder* holder = winningsHolder.get()) holder->Reset();
}

void ScreenEnd::ShowStars() {
  Arena* arena = Arena::Instance();
  if (arena) arena->NoteShowEndScreen();
  int number = arena ? arena->GetCurrentLevelStatus() : 0;
  StarsDisplay* stars = starsDiplay.get();
  if (!stars) return;
  // Started and left to run; nothing waits for the panel to arrive.
  if (auto* rect = stars->GetComponent<RectTransform>())
    Tweens::AnchorPosY(*rect, number > 0 ? kStarsShownY : kStarsFailedY, kStarsMove)->SetEase(Ease::OutBack);
  stars->ShowRewards(number);
}

void ScreenEnd::ShowOffers() {
  if (WinningsHolder* holder = winningsHolder.get()) holder->Show();
}

void ScreenEnd::ShowRestart() {
  if (WinningsHolder* holder = winningsHolder.get()) holder->ShowRestart();
}

void ScreenEnd::ShowMultiplier() {
  if (WinningsHolder* holder = winningsHolder.get()) holder->ShowMultiplier();
}

Routine ScreenEnd::ShowNoThanksLater() {
  // Runs on whoever started it (the offers panel), so this screen may be gone after the wait.
  Ref<ScreenEnd> self = this;
  co_await WaitForSeconds(kNoThanksDelay);
  if (!self) co_return;
  if (WinningsHolder* holder = self->winningsHolder.get()) holder->ShowNoThanks();
}

void ScreenEnd::OnNoThanksPress() {
  if (WinningsHolder* holder = winningsHolder.get()) holder->CommitNoThanks();
}

void ScreenEnd::OnMultyplyerPress() {
  // Once committed (or before an offer is taken) a video would pay nothing: none is asked for.
  if (WinningsHolder* holder = winningsHolder.get(); !holder || !holder->CanCommit()) return;
  rewardedVideo = RewardedVideoCases::Multiplier;
  if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedVideo();
}

void ScreenEnd::OnChooseBestOfferPress() {
  WinningsHolder* holder = winningsHolder.get();
  OffersDisplay* offers = holder ? holder->offersPanel.get() : nullptr;
  if (!offers || offers->Sold()) return;  // sold already: the best offer can buy nothing
  rewardedVideo = RewardedVideoCases::BestOffer;
  if (AdsManager* ads = AdsManager::Instance()) ads->ShowRewardedVideo();
}

void ScreenEnd::RewardedVideoEnded() {
  // The case stays as it is: a further reward repeats the last requested action.
  WinningsHolder* holder = winningsHolder.get();
  if (rewardedVideo == RewardedVideoCases::BestOffer) {
    if (OffersDisplay* offers = holder ? holder->offersPanel.get() : nullptr) offers->SubmitBestOffer();
  } else if (rewardedVideo == RewardedVideoCases::Multiplier) {
    if (holder) holder->CommitMultiplier();
  }
}

}  // namespace ng
