// ModelVisuals: an optional hook for effects of one particular model when the finished model is
// presented. The model calls OnPresentFinished() right after its "Present" trigger; the base
// does nothing. AirplaneVisuals spins its propeller.
//
//   {"type": "AirplaneVisuals", "propeller": {"ref": "Body/Propeller"}}
#pragma once
#include "core/Component.h"
#include "core/Object.h"

namespace ng {

class Transform;

class ModelVisuals : public Component {
  NG_COMPONENT(ModelVisuals, Component)
 public:
  static void Describe(TypeBuilder<ModelVisuals>& t);
  virtual void OnPresentFinished() {}
};

class AirplaneVisuals : public ModelVisuals {
  NG_COMPONENT(AirplaneVisuals, ModelVisuals)
 public:
  Ref<Transform> propeller;

  static constexpr float kSpinDegrees = 800;
  static constexpr float kSpinDuration = 5;

  static void Describe(TypeBuilder<AirplaneVisuals>& t);
  // Adds 800 degrees about the propeller's own z axis over 5 s (default easing).
  void OnPresentFinished() override;
};

}  // namespace ng
