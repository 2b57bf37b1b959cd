#include "rewards/WinningsHolder.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "model/Model.h"  // before GameManager.h, whose Ref<Model> list needs the whole type
#include "rewards/Extensions.h"
#include "rewards/OffersDisplay.h"
#include "screens/ScreenGame.h"

namespace ng {

void WinningsHolder::Describe(TypeBuilder<WinningsHolder>& t) {
  t.Field("anim", &WinningsHolder::anim)
      .Field("offersPanel", &WinningsHolder::offersPanel)
      .Field("offersPreviewExtras", &WinningsHolder::offersPreviewExtras)
      .Field("multiplierPanel", &WinningsHolder::multiplierPanel)
      .Field("MultiplyerLabel", &WinningsHolder::MultiplyerLabel)
      .Field("noThanksPanel", &WinningsHolder::noThanksPanel)
      .Field("restartPanel", &WinningsHolder::restartPanel)
      .Op("Reset", &WinningsHolder::Reset)
      .Op("Show", &WinningsHolder::Show)
      .Op("ShowRestart", &WinningsHolder::ShowRestart)
      .Op("ShowMultiplier", &WinningsHolder::ShowMultiplier)
      .Op("ShowNoThanks", &WinningsHolder::ShowNoThanks)
      .Op("CommitNoThanks", &WinningsHolder::CommitNoThanks)
      .Op("CommitMultiplier", &WinningsHolder::CommitMultiplier);
}

void WinningsHolder::SetCommitControls(bool usable) {
  for (const Ref<GameObject>& panel : {multiplierPanel, noThanksPanel}) {
    if (!panel) continue;
    buttons_.clear();  // kept: every level start runs this
    panel->GetComponentsInChildren(buttons_, true);
    for (Button* b : buttons_) b->interactable = usable;
    buttons_.clear();
  }
}

void WinningsHolder::Reset() {
  committed = false;
  offerTaken = false;
  SetCommitControls(true);
  // The label keeps this value for the whole level; a tuning change shows at the next start.
  if (Text* label = MultiplyerLabel.get()) label->SetText("X" + std::to_string(GameManager::WinningsMultiplier()));
  if (Animator* a = anim.get()) {
    a->SetTrigger("Reset");
    a->SetEnabled(false);
  }
  if (GameObject* go = multiplierPanel.get()) go->SetActive(false);
  if (GameObject* go = noThanksPanel.get()) go->SetActive(false);
  if (GameObject* go = restartPanel.get()) go->SetActive(false);
  if (OffersDisplay* offers = offersPanel.get()) offers->gameObject()->SetActive(false);
  if (GameObject* go = offersPreviewExtras.get()) go->SetActive(false);
}

void WinningsHolder::Show() {
  if (Animator* a = anim.get()) a->SetEnabled(true);
  if (GameObject* go = offersPreviewExtras.get()) go->SetActive(true);
  if (Animator* a = anim.get()) a->SetTrigger("ShowOffers");
}

void WinningsHolder::ShowRestart() {
  if (GameObject* go = restartPanel.get()) go->SetActive(true);
}

void WinningsHolder::ShowMultiplier() {
  offerTaken = true;
  if (Animator* a = anim.get()) a->SetTrigger("ShowMultiplier");
}

void WinningsHolder::ShowNoThanks() {
  if (committed) return;  // the level end is paid: nothing more to decline
  if (Animator* a = anim.get()) a->SetTrigger("ShowNoThanks");
}

int WinningsHolder::Earnings(float price, int multiplier) {
  float sum = price * static_cast<float>(multiplier);
  // Truncation toward zero; a tuned multiplier far out of range saturates instead of wrapping.
  if (!(sum == sum)) return 0;
  if (sum >= 2147483648.0f) return INT32_MAX;
  if (sum <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(sum);
}

bool WinningsHolder::CanCommit() const { return offerTaken && !committed && offersPanel; }

void WinningsHolder::CommitNoThanks() {
  if (!CanCommit()) return;
  committed = true;
  SetCommitControls(false);
  ShowEarnings(Earnings(offersPanel->ChosenOffer.Price, 1));
}

void WinningsHolder::CommitMultiplier() {
  if (!CanCommit()) return;
  committed = true;
  SetCommitControls(false);
  // The multiplier of this moment, not the one the label shows.
  ShowEarnings(Earnings(offersPanel->ChosenOffer.Price, GameManager::WinningsMultiplier()));
}

void WinningsHolder::ShowEarnings(int earnings) {
  ScreenGame* hud = ScreenGame::Instance();
  Text* moneyLabel = hud ? hud->moneyLabel.get() : nullptr;
  // The coins carry half; the full earnings are added once the last one has landed. The HUD's
  // counter counts the whole earnings in with the landing coins, so it reaches the new total
  // with the last one, the moment the sale adds it.
  const int coinAmount = earnings / 2;
  if (hud) hud->BeginCoinCount(earnings, coinAmount);
  Extensions::ShowAmountPopup(
      &offersPanel->transform(), transform().position(), coinAmount,
      [earnings] {
        if (ScreenGame* screen = ScreenGame::Instance()) screen->EndCoinCount();
        Arena* arena = Arena::Instance();
        bool increment = arena && arena->CanGoToNextLevel();
        if (GameManager* gm = GameManager::Instance()) gm->BeginNextLevel(increment, static_cast<float>(earnings));
      },
      [] {
        if (ScreenGame* screen = ScreenGame::Instance()) screen->RefreshVisuals();
      },
      moneyLabel, nullptr, nullptr,
      [](int share) {
        if (ScreenGame* screen = ScreenGame::Instance()) screen->CoinLanded(share);
      });
}

}  // namespace ng
