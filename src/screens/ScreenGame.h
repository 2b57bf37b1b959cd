// ScreenGame: the in-level HUD singleton: the money label, the gallery and shop buttons (which
// only slide here; what they open is bound in the scene) and the one-time hint that points the
// player at the gallery.
//
//   if (auto* hud = ScreenGame::Instance()) hud->RefreshVisuals();   // after any money change
//   if (auto* hud = ScreenGame::Instance()) hud->HideButtons();      // an accepted finger-down
//
// The hint is a sequence: the gallery button slides in at 0 s and the bubble shows at 1 s; the
// bubble then stays until HideGalleryTutorial (Reset at the next level, HideButtons at the next
// touch). A new hint kills the one still running.
//
// Coins counting in: while a sale's coins fly (BeginCoinCount .. EndCoinCount) the label shows
// the money plus the part of the earnings the landed coins stand for, so it keeps the old total
// until the first coin lands, rises with each landing (`coinBump` punches up in scale and
// settles over `bumpTime`) and reads old + earnings when the last one lands, the moment the sale
// itself adds the money. Only the display counts: the stored money moves by the sale alone.
//
//   hud->BeginCoinCount(130, 65);   // earnings, and the sum of the coins' shares
//   hud->CoinLanded(5);             // per coin, with its share
//   hud->EndCoinCount();            // just before the sale adds the earnings
#pragma once
#include <string_view>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Sequence.h"
#include "core/Singleton.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"
#include "screens/AnchorHider.h"

namespace ng {

class ScreenGame : public Singleton<ScreenGame> {
  NG_COMPONENT(ScreenGame, Singleton<ScreenGame>)
 public:
  static constexpr float kBubbleDelay = 1.0f;

  Ref<Text> moneyLabel;                      // the player's money; the coins fly here
  Ref<HorizontalAnchorHider> galleryButton;  // slider of the gallery button
  Ref<HorizontalAnchorHider> shopButton;     // slider of the shop button
  Ref<GameObject> galleryTutorialBubble;     // hint bubble, shown through its active flag
  SequenceHandle tutorialSeq;                // the running gallery hint
  Ref<Transform> coinBump;                   // punched as each coin lands (else the label)
  float bumpScale = 1.25f;                   // the punch's peak, times the rest scale
  float bumpTime = 0.18f;                    // seconds back to rest

  static void Describe(TypeBuilder<ScreenGame>& t) {
    t.Field("moneyLabel", &ScreenGame::moneyLabel)
        .Field("galleryButton", &ScreenGame::galleryButton)
        .Field("shopButton", &ScreenGame::shopButton)
        .Field("galleryTutorialBubble", &ScreenGame::galleryTutorialBubble)
        .Field("coinBump", &ScreenGame::coinBump)
        .Field("bumpScale", &ScreenGame::bumpScale)
        .Field("bumpTime", &ScreenGame::bumpTime)
        .Op("RefreshVisuals", &ScreenGame::RefreshVisuals)
        .Op("Reset", &ScreenGame::Reset)
        .Op("HideGalleryTutorial", &ScreenGame::HideGalleryTutorial)
        .Op("HideButtons", &ScreenGame::HideButtons)
        .Op("ShowButtons", &ScreenGame::ShowButtons)
        .Op("ShowGalleryTutorial", &ScreenGame::ShowGalleryTutorial);
  }

  // Writes the player's money (GameManager's PlayerState) into moneyLabel, plus what the landed
  // coins of a count under way stand for.
  void RefreshVisuals();
  // A sale's coins take off: `earnings` will be added when the last lands; `coinShares` is what
  // their shares sum to (the coins may carry less than the earnings).
  void BeginCoinCount(int earnings, int coinShares);
  // One coin of the count landed with `share`: the label rises and bumps.
  void CoinLanded(int share);
  // The count is over (the sale is about to add the money and refresh the label); the label is
  // left as it reads.
  void EndCoinCount();
  bool CoinCountRunning() const { return counting_; }
  // What the landed coins of the running count stand for (0 with none).
  int CountedEarnings() const;
  // Hides the gallery hint and ends a coin count left running (every level start).
  void Reset();
  // Stops the hint sequence and hides the bubble.
  void HideGalleryTutorial();
  // Hides the hint and slides both buttons out.
  void HideButtons();
  // Slides both buttons in.
  void ShowButtons();
  // Plays the gallery hint (restarting it when one runs).
  void ShowGalleryTutorial();

  // Money as the label shows it: whole amounts as plain digits (1250), fractions with a '.'
  // (12.5), at most 7 significant digits, exponent form past that (1.234568E+07). Writes into
  // `buf` and returns the text in it.
  static std::string_view FormatMoney(float money, char (&buf)[32]);

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  Transform* BumpTarget() const;
  void EndBump();

  bool counting_ = false;
  int countEarnings_ = 0;
  int countShares_ = 0;
  int landedShares_ = 0;
  float bumpAge_ = -1;  // seconds into the running bump; negative when none
  Vector3 bumpRest_ = Vector3::one();
};

}  // namespace ng
