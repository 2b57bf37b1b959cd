// ModelPart: a visual sub-part of a model that is hidden at the level start and flies into
// place when the marks reach the first mark of a region that names it.
//
//   part->AnimateReset();                 // rest pose recorded; hidden (scale 0) at the origin
//   float t = part->AnimatePutInPlace();  // flies home over 0.55 s, grows to 1 over 0.3 s
//
// ShowOrigin is a point in the part's own local frame. Expressed in the parent's frame it
// already includes the part's own offset, and the start is placePosition plus that point: so
// with ShowOrigin zero the part starts at twice its resting local position. That is how the
// authored content was tuned, so it stays.
#pragma once
#include "core/Component.h"
#include "core/Math.h"

namespace ng {

class ModelPart : public Component {
  NG_COMPONENT(ModelPart, Component)
 public:
  bool showTransformGizmos = false;  // editor aid; no run-time effect
  Vector3 ShowOrigin{};              // fly-in start, in the part's own local frame
  Vector3 placePosition{};           // resting local position, captured by AnimateReset

  static constexpr float kFlyInDuration = 0.55f;
  static constexpr float kGrowDuration = 0.3f;

  static void Describe(TypeBuilder<ModelPart>& t);

  // Records the resting place and hides the part at its fly-in origin with scale zero.
  void AnimateReset();
  // Starts the fly-in (position 0.55 s InOutQuint, scale to one 0.3 s OutBack); returns 0.55.
  float AnimatePutInPlace();
};

}  // namespace ng
