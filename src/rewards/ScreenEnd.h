// ScreenEnd: the singleton behind the screen over the finished model. It only routes: the
// stars, the offers or the restart panel, the presses of the no-thanks, multiplier and
// best-offer controls, and the reward of the rewarded video it asked for.
//
//   if (auto* end = ScreenEnd::Instance()) end->ShowStars();   // level end, 2.5 s (3.5 s, 0 stars)
//   if (auto* end = ScreenEnd::Instance()) end->ShowOffers();  // level end, 4 s
//   StartRoutine(offersPanel, end->ShowNoThanksLater());       // no-thanks 3 s after an offer
//
// rewardedVideo says why the last video was asked for; it is never set back to None, so a
// further reward repeats the last requested action (the winnings holder refuses a second
// payout of one level end).
#pragma once
#include "core/GameTypes.h"
#include "core/Object.h"
#include "core/Routine.h"
#include "core/Singleton.h"

namespace ng {

class StarsDisplay;
class WinningsHolder;

class ScreenEnd : public Singleton<ScreenEnd> {
  NG_COMPONENT(ScreenEnd, Singleton<ScreenEnd>)
 public:
  static constexpr float kStarsShownY = 0;      // stars panel's anchored Y with a star earned
  static constexpr float kStarsFailedY = -400;  // ... and with none
  static constexpr float kStarsMove = 0.4f;     // seconds, OutBack
  static constexpr float kNoThanksDelay = 3;    // seconds after an offer is taken

  Ref<StarsDisplay> starsDiplay;       // the star rating panel (its object has a RectTransform)
  Ref<WinningsHolder> winningsHolder;  // the winnings panel with the offers panel
  RewardedVideoCases rewardedVideo = RewardedVideoCases::None;  // why the last video was asked for

  static void Describe(TypeBuilder<ScreenEnd>& t);

  // Hides everything of this screen (level start).
  void Reset();
  void ShowStars();
  void ShowOffers();
  void ShowRestart();
  void ShowMultiplier();
  // Waits 3 s, then brings in the no-thanks control. Run it on the offers panel, so that
  // deactivating the panel during the wait cancels it.
  Routine ShowNoThanksLater();
  void OnNoThanksPress();
  void OnMultyplyerPress();
  void OnChooseBestOfferPress();
  // The advert policy's call when a rewarded video has paid out.
  void RewardedVideoEnded();
};

// Touches every component type of the rewards folder so scenes and prefabs find them by name.
void RegisterRewardsTypes();

}  // namespace ng
