/*
 * Slides a panel between its authored coordinate and one shifted by hideOffset, vertically or
 * horizontally. Start, Show and Hide all pass through Prepare, which stores that coordinate once
 * and parks the panel.
 */
#include "screens/AnchorHider.h"

#include "core/Easing.h"
#include "core/UITweens.h"

namespace ng {

// ---- VerticalAnchorHider -----------------------------------------------------------------

bool VerticalAnchorHider::Prepare() {
  // The flag is set before the lookup, so a missing rectangle is not searched for again. A second
  // set-up would take the parked position for the authored one.
  if (prepared_) return rectTrans.get() != nullptr;
  prepared_ = true;
  rectTrans = GetComponent<RectTransform>();
  if (!rectTrans) return false;
  startY = rectTrans->anchoredPosition().y;
  rectTrans->SetAnchoredY(startY + hideOffset);  // the panel begins hidden
  return true;
}

void VerticalAnchorHider::Start() { Prepare(); }

void VerticalAnchorHider::Show() {
  if (!Prepare()) return;
  Tweens::AnchorPosY(*rectTrans, startY, kShowTime)->SetEase(Ease::OutBack);
}

void VerticalAnchorHider::Hide() {
  if (!Prepare()) return;
  Tweens::AnchorPosY(*rectTrans, startY + hideOffset, kHideTime)->SetEase(Ease::InBack);
}

// ---- HorizontalAnchorHider ---------------------------------------------------------------

bool HorizontalAnchorHider::Prepare() {
  if (prepared_) return rectTrans.get() != nullptr;
  prepared_ = true;
  rectTrans = GetComponent<RectTransform>();
  if (!rectTrans) return false;
  startX = rectTrans->anchoredPosition().x;
  rectTrans->SetAnchoredX(startX + hideOffset);
  return true;
}

void HorizontalAnchorHider::Start() { Prepare(); }

void HorizontalAnchorHider::Show() {
  if (!Prepare()) return;
  Tweens::AnchorPosX(*rectTrans, startX, kShowTime)->SetEase(Ease::OutBack);
}

void HorizontalAnchorHider::Hide() {
  if (!Prepare()) return;
  // The target comes from startX, not the current position, so repeated hides do not drift: 50
  // with offset -400 gives -350.
  Tweens::AnchorPosX(*rectTrans, startX + hideOffset, quick ? kQuickHideTime : kHideTime)->SetEase(Ease::InBack);
}

}  // namespace ng
