/*
 * Turns the tilt of a watched transform into an opacity for the renderer on the same object. Awake
 * keeps the original material and one transparent copy; each LateUpdate measures the tilt, maps it
 * through OpacityAt and has Apply hide the renderer, restore the original or fade the copy.
 */
#include "model/BaseFade.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Rendering.h"
#include "core/Transform.h"

namespace ng {

void BaseFade::Describe(TypeBuilder<BaseFade>& t) {
  t.Field("view", &BaseFade::view).Field("shownAngle", &BaseFade::shownAngle).Field("goneAngle", &BaseFade::goneAngle);
}

float BaseFade::OpacityAt(float degrees) const {
  // Equal or reversed angles would break the division below, so they give a hard switch at
  // goneAngle.
  if (goneAngle <= shownAngle) return degrees < goneAngle ? 1.0f : 0.0f;
  const float t = std::clamp((degrees - shownAngle) / (goneAngle - shownAngle), 0.0f, 1.0f);
  return 1 - t * t * (3 - 2 * t);  // smooth at both ends
}

void BaseFade::Awake() {
  renderer_ = gameObject()->GetComponent<MeshRenderer>();
  if (!renderer_) return;
  authored_ = renderer_->sharedMaterial;
  // The blended copy is made once, so a fade allocates nothing while it runs.
  faded_ = std::make_shared<Material>(renderer_->DrawMaterial());
  faded_->transparent = true;
}

void BaseFade::Apply(float opacity) {
  MeshRenderer* r = renderer_.get();
  if (!r || opacity == opacity_) return;
  opacity_ = opacity;
  if (opacity <= 0) {
    r->SetEnabled(false);
    return;
  }
  r->SetEnabled(true);
  if (opacity >= 1) {
    r->SetMaterial(authored_);
    return;
  }
  faded_->color.a = (authored_ ? authored_->color.a : 1.0f) * opacity;
  if (r->sharedMaterial != faded_) r->SetMaterial(faded_);
}

void BaseFade::LateUpdate() {
  const Transform* v = view.get();
  if (!v) return;
  const Vector3 up = v->rotation() * Vector3{0, 1, 0};
  // The y of the rotated up vector is the cosine of the tilt; rounding can push it past 1, where
  // acos returns NaN.
  const float degrees = std::acos(std::clamp(up.y, -1.0f, 1.0f)) * (180.0f / 3.14159265f);
  Apply(OpacityAt(degrees));
}

}  // namespace ng
