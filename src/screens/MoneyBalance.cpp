/*
 * Copies the player's money into a label, skipping the text update while the amount is unchanged.
 */
#include "screens/MoneyBalance.h"

#include "flow/GameManager.h"
#include "screens/ScreenGame.h"

namespace ng {

void MoneyBalance::Refresh() {
  GameManager* gm = GameManager::Instance();
  if (!gm || !label) return;
  const float money = gm->State().Money;
  // written_ lets the first write through whatever shown_ starts as.
  if (written_ && money == shown_) return;
  char buf[32];
  label->SetText(ScreenGame::FormatMoney(money, buf));
  shown_ = money;
  written_ = true;
}

}  // namespace ng
