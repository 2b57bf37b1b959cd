/*
 * Shows a nail's verdict in a popup that tilts, pops in and hides itself. Show sets the text,
 * restarts the holder and the timed hide, and starts the pop by setting popAge_ to 0; Update then
 * advances that age each frame until ApplyPop restores the rest scale and sets it back to -1.
 */
#include "screens/NailFeedbackDisplay.h"

#include "core/Easing.h"
#include "core/Random.h"
#include "core/Time.h"
#include "core/TimedCalls.h"
#include "core/Tween.h"

namespace ng {

void NailFeedbackDisplay::Show(NailFeedback feedback) {
  if (label) {
    switch (feedback) {
      case NailFeedback::Broken:
        label->SetText("Broken :(");
        label->color = brokenColor;
        break;
      case NailFeedback::NotEnough:
        label->SetText("Not enough\n:(");
        label->color = notEnoughColor;
        break;
      case NailFeedback::Good:
        label->SetText("Ok!");
        label->color = goodColor;
        break;
      case NailFeedback::Perfect:
        label->SetText("Perfect");
        label->color = perfectColor;
        break;
      default:  // an unknown verdict keeps the last text and colour
        break;
    }
  }

  // Without this, a Show 1.5 s after the previous one would be hidden after only 0.5 s.
  CancelInvoke(this, "Hide");
  Hide();
  if (holder) {
    holder->SetActive(true);  // off and on again: its on-show effects start over
    if (popTime > 0) {
      // The rest scale is read only when no pop runs; taken in mid-pop it would be a passing
      // scale, and the holder would settle at the wrong size.
      if (popAge_ < 0) popRest_ = holder->transform().localScale();
      popAge_ = 0;
      ApplyPop();
    }
  }
  int angle = Random::Range(kTiltMin, kTiltMax);
  if (rotationPivot)
    Tweens::LocalRotate(*rotationPivot, Vector3{0, 0, static_cast<float>(angle)}, kTiltTime)->SetEase(Ease::OutExpo);
  Invoke(this, "Hide", kShowTime);
}

void NailFeedbackDisplay::Hide() {
  if (holder) holder->SetActive(false);
}

void NailFeedbackDisplay::Reset() { Hide(); }

void NailFeedbackDisplay::Update() {
  if (popAge_ < 0) return;
  popAge_ += Time::deltaTime();
  ApplyPop();
}

void NailFeedbackDisplay::ApplyPop() {
  GameObject* h = holder.get();
  if (!h) {
    popAge_ = -1;
    return;
  }
  // Tested before the division below, so a popTime of 0 never divides.
  if (popAge_ >= popTime) {
    popAge_ = -1;
    h->transform().SetLocalScale(popRest_);
    return;
  }
  const float k = EaseValue(Ease::OutBack, popAge_ / popTime);
  // With popFrom 0.55, k = 0 gives 0.55 of the rest scale and k = 1 all of it; an overshoot of k =
  // 1.1 gives 1.045.
  h->transform().SetLocalScale(popRest_ * (popFrom + (1 - popFrom) * k));
}

}  // namespace ng
