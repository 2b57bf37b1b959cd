/*
 * Registers both hook classes under one op name and starts the propeller's spin as a relative
 * tween of two full turns plus 80 degrees; an unset propeller does nothing.
 */
#include "model/ModelVisuals.h"

#include "core/Transform.h"
#include "core/Tween.h"

namespace ng {

void ModelVisuals::Describe(TypeBuilder<ModelVisuals>& t) {
  t.Op("OnPresentFinished", &ModelVisuals::OnPresentFinished);
}

void AirplaneVisuals::Describe(TypeBuilder<AirplaneVisuals>& t) {
  t.Field("propeller", &AirplaneVisuals::propeller).Op("OnPresentFinished", &AirplaneVisuals::OnPresentFinished);
}

void AirplaneVisuals::OnPresentFinished() {
  if (Transform* p = propeller.get()) Tweens::LocalRotateAdd(*p, Vector3::forward(), kSpinDegrees, kSpinDuration);
}

}  // namespace ng
