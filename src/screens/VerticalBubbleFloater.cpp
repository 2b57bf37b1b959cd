#include "screens/VerticalBubbleFloater.h"

#include "core/TimedCalls.h"
#include "core/UITweens.h"

namespace ng {

void VerticalBubbleFloater::Start() { rectTrans = GetComponent<RectTransform>(); }

void VerticalBubbleFloater::OnEnable() {
  seq.Kill();
  CancelInvoke(this, "StartFloating");
  Invoke(this, "StartFloating", kStartDelay);
}

void VerticalBubbleFloater::OnDisable() {
  CancelInvoke(this, "StartFloating");
  seq.Kill();
}

void VerticalBubbleFloater::StartFloating() {
  if (!rectTrans) rectTrans = GetComponent<RectTransform>();  // a call before Start
  if (!rectTrans) return;
  seq.Kill();  // a second start (called by hand) replaces the running bob
  // A zero-length tween lands at once, so every bob begins at y = 0 whatever was running.
  Tweens::AnchorPosY(*rectTrans, 0, 0);
  seq = Tweens::AnchorPosY(*rectTrans, offset, kBobTime)->SetEase(curve)->SetLoops(-1, LoopType::Restart);
}

}  // namespace ng
