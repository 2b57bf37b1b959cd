/*
 * Multiplies the camera's authored local offset, recorded in Awake, by a factor that LateUpdate
 * computes whenever a new non-empty screen size appears; starting from that record each time keeps
 * repeated resizes from compounding.
 */
#include "model/CameraFit.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Rendering.h"
#include "core/Transform.h"

namespace ng {

void CameraFit::Describe(TypeBuilder<CameraFit>& t) {
  t.Field("horizontalHalfAngle", &CameraFit::horizontalHalfAngle).Field("verticalHalfAngle", &CameraFit::verticalHalfAngle);
}

float CameraFit::DistanceScale(float fieldOfView, float aspect, float horizontalHalf, float verticalHalf) {
  constexpr float kRad = 3.14159265f / 180.0f;
  float tanV = std::tan(std::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * kRad);
  float tanH = tanV * std::max(aspect, 0.01f);
  // Further back until the horizontal subject fits; nearer until the vertical one fills.
  float across = std::tan(std::clamp(horizontalHalf, 1.0f, 89.0f) * kRad) / tanH;
  float upDown = std::tan(std::clamp(verticalHalf, 1.0f, 89.0f) * kRad) / tanV;
  // With a 60 degree field and half angles 21 and 20, tanV is about 0.577. Aspect 0.5 gives across
  // 1.33 against upDown 0.63, so 1.33 wins; aspect 2 gives across 0.33, so 0.63 wins.
  return std::max(across, upDown);
}

void CameraFit::Awake() { authored_ = transform().localPosition(); }

void CameraFit::LateUpdate() {
  Camera* cam = gameObject()->GetComponent<Camera>();
  if (!cam) return;
  Vector2 screen = cam->screenSize();
  if (screen.x <= 0 || screen.y <= 0 || screen == applied_) return;
  applied_ = screen;
  float k = DistanceScale(cam->fieldOfView, screen.x / screen.y, horizontalHalfAngle, verticalHalfAngle);
  transform().SetLocalPosition(authored_ * k);
}

}  // namespace ng
