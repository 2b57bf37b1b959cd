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
#pragma once
#include <string_view>

#include "core/GameObject.h"
#include "core/Object.h"
#include "core/Sequence.h"
#include "core/Singleton.h"
#include "core/UIWidgets.h"
#include "screens/AnchorHider.h"

namespace ng {

class ScreenGame : public Singleton<ScreenGame> {
  NG_COMPONENT(ScreenGame, Singleton<ScreenGame>)
 public:
  static constexpr float kBubbleDelay = 1.0f;

  Ref<Text> moneyLabel;                         // the player's money; the coins fly here
  Ref<HorizontalAnchorHider> galleryButton;     // slider of the gallery button
  Ref<HorizontalAnchorHider> shopButton;        // slider of the shop button
  Ref<GameObject> galleryTutorialBubble;        // hint bubble, shown through its active flag
  SequenceHandle tutorialSeq;                   // the running gallery hint

  static void Describe(TypeBuilder<ScreenGame>& t) {
    t.Field("moneyLabel", &ScreenGame::moneyLabel)
        .Field("galleryButton", &ScreenGame::galleryButton)
        .Field("shopButton", &ScreenGame::shopButton)
        .Field("galleryTutorialBubble", &ScreenGame::galleryTutorialBubble)
        .Op("RefreshVisuals", &ScreenGame::RefreshVisuals)
        .Op("Reset", &ScreenGame::Reset)
        .Op("HideGalleryTutorial", &ScreenGame::HideGalleryTutorial)
        .Op("HideButtons", &ScreenGame::HideButtons)
        .Op("ShowButtons", &ScreenGame::ShowButtons)
        .Op("ShowGalleryTutorial", &ScreenGame::ShowGalleryTutorial);
  }

  // Writes the player's money (GameManager's PlayerState) into moneyLabel.
  void RefreshVisuals();
  // Hides the gallery hint (every level start).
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
  void OnDestroy() override;
};

}  // namespace ng
