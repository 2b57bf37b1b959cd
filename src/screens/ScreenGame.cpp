#include "screens/ScreenGame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/Easing.h"
#include "core/Time.h"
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
  moneyLabel->SetText(FormatMoney(gm->State().Money + static_cast<float>(CountedEarnings()), buf));
}

int ScreenGame::CountedEarnings() const {
  if (!counting_ || landedShares_ <= 0) return 0;
  if (countShares_ <= 0 || landedShares_ >= countShares_) return countEarnings_;
  // The landed part of the shares, scaled to the earnings and rounded down, so the full amount
  // shows only with the last coin.
  return static_cast<int>(static_cast<int64_t>(countEarnings_) * landedShares_ / countShares_);
}

void ScreenGame::BeginCoinCount(int earnings, int coinShares) {
  counting_ = true;
  countEarnings_ = earnings;
  countShares_ = coinShares;
  landedShares_ = 0;
  RefreshVisuals();
}

void ScreenGame::CoinLanded(int share) {
  if (!counting_) return;
  landedShares_ += share;
  RefreshVisuals();
  if (Transform* t = BumpTarget(); t && bumpTime > 0) {
    if (bumpAge_ < 0) bumpRest_ = t->localScale();
    bumpAge_ = 0;
    t->SetLocalScale(bumpRest_ * bumpScale);
  }
}

void ScreenGame::EndCoinCount() {
  // The label is left as it reads: after the last coin that is the new total, which the sale's
  // own refresh writes again.
  counting_ = false;
  countEarnings_ = countShares_ = landedShares_ = 0;
}

Transform* ScreenGame::BumpTarget() const {
  if (coinBump) return coinBump.get();
  return moneyLabel ? &moneyLabel->transform() : nullptr;
}

void ScreenGame::Update() {
  if (bumpAge_ < 0) return;
  bumpAge_ += Time::deltaTime();
  Transform* t = BumpTarget();
  if (!t || bumpAge_ >= bumpTime) {
    EndBump();
    return;
  }
  // Up at once, back down with a slowing ease, so a quick run of coins reads as a drum roll.
  const float k = 1 - EaseValue(Ease::OutCubic, bumpAge_ / bumpTime);
  t->SetLocalScale(bumpRest_ * (1 + (bumpScale - 1) * k));
}

void ScreenGame::EndBump() {
  if (bumpAge_ < 0) return;
  bumpAge_ = -1;
  if (Transform* t = BumpTarget()) t->SetLocalScale(bumpRest_);
}

void ScreenGame::Reset() {
  HideGalleryTutorial();
  if (counting_) {
    EndCoinCount();
    RefreshVisuals();
  }
}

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
