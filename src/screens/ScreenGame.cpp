#include "screens/ScreenGame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "flow/GameManager.h"

namespace ng {

std::string_view ScreenGame::FormatMoney(float money, char (&buf)[32]) {
  // Seven significant digits: integral amounts print as plain digits, fractions with their
  // decimals (trailing zeros dropped), and only amounts past seven digits go to exponent form.
  int n = std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(money));
  if (n < 0) n = 0;
  if (n >= static_cast<int>(sizeof buf)) n = static_cast<int>(sizeof buf) - 1;
  std::string_view text(buf, static_cast<size_t>(n));
  if (text == "-0") text = "0";
  return text;
}

void ScreenGame::RefreshVisuals() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !moneyLabel) return;
  char buf[32];
  moneyLabel->SetText(FormatMoney(gm->State().Money, buf));
}

void ScreenGame::Reset() { HideGalleryTutorial(); }

void ScreenGame::HideGalleryTutorial() {
  tutorialSeq.Kill();
  if (galleryTutorialBubble) galleryTutorialBubble->SetActive(false);
}

void ScreenGame::HideButtons() {
  HideGalleryTutorial();
  if (shopButton) shopButton->Hide();
  if (galleryButton) galleryButton->Hide();
}

void ScreenGame::ShowButtons() {
  if (shopButton) shopButton->Show();
  if (galleryButton) galleryButton->Show();
}

void ScreenGame::ShowGalleryTutorial() {
  tutorialSeq.Kill();
  Sequence* seq = Tweens::NewSequence();
  seq->SetLink(this);  // the callbacks reach into this component
  seq->InsertCallback(0, [this] {
    if (galleryButton) galleryButton->Show();
  });
  seq->InsertCallback(kBubbleDelay, [this] {
    if (galleryTutorialBubble) galleryTutorialBubble->SetActive(true);
  });
  tutorialSeq = seq;
}

void ScreenGame::OnDestroy() { tutorialSeq.Kill(); }

}  // namespace ng
