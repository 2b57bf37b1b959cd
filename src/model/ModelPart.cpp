#include "model/ModelPart.h"

#include "core/Easing.h"
#include "core/Transform.h"
#include "core/Tween.h"

namespace ng {

void ModelPart::Describe(TypeBuilder<ModelPart>& t) {
  t.Field("showTransformGizmos", &ModelPart::showTransformGizmos)
      .Field("ShowOrigin", &ModelPart::ShowOrigin)
      .Field("placePosition", &ModelPart::placePosition)
      .Op("AnimateReset", &ModelPart::AnimateReset)
      .Op("AnimatePutInPlace", &ModelPart::AnimatePutInPlace);
}

void ModelPart::AnimateReset() {
  Transform& tr = transform();
  placePosition = tr.localPosition();
  // ShowOrigin taken through the part into its parent's frame. Worked out from the local pose
  // instead of world matrices, which is the same point and stays exact when a scale is zero.
  Vector3 s = tr.localPosition() + tr.localRotation() * Vector3::Scale(tr.localScale(), ShowOrigin);
  tr.SetLocalPosition(placePosition + s);
  tr.SetLocalScale(Vector3::zero());
}

float ModelPart::AnimatePutInPlace() {
  Transform& tr = transform();
  Tweens::LocalMove(tr, placePosition, kFlyInDuration)->SetEase(Ease::InOutQuint);
  // Always grows to one, whatever scale was authored.
  Tweens::Scale(tr, Vector3::one(), kGrowDuration)->SetEase(Ease::OutBack);
  return kFlyInDuration;
}

}  // namespace ng
