#include "screens/NailFeedbackDisplay.h"

#include "core/Easing.h"
#include "core/Random.h"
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

  CancelInvoke(this, "Hide");
  Hide();
  if (holder) holder->SetActive(true);  // off and on again: its on-show effects start over
  int angle = Random::Range(kTiltMin, kTiltMax);
  if (rotationPivot)
    Tweens::LocalRotate(*rotationPivot, Vector3{0, 0, static_cast<float>(angle)}, kTiltTime)->SetEase(Ease::OutExpo);
  Invoke(this, "Hide", kShowTime);
}

void NailFeedbackDisplay::Hide() {
  if (holder) holder->SetActive(false);
}

void NailFeedbackDisplay::Reset() { Hide(); }

}  // namespace ng
