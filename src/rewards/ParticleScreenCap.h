// ParticleScreenCap: keeps the pieces of a particle system (the level end's confetti) from
// filling the screen when they fly close to the camera. After the particles move each frame
// (LateUpdate), a piece whose size would cover more than `maxScreenFraction` of the camera's
// view height at its distance is shrunk to that; a piece at or behind the near plane is shrunk
// as if it stood there. Shrinking is for good: a piece that flew past the camera does not grow
// back. Costs nothing while the system has no live particles.
//
//   {"type": "ParticleScreenCap", "camera": {"ref": "CameraRig/CameraPivot/Camera"},
//    "maxScreenFraction": 0.04}
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Object.h"
#include "core/Particles.h"
#include "core/Rendering.h"

namespace ng {

class ParticleScreenCap final : public Component {
  NG_COMPONENT(ParticleScreenCap, Component)
 public:
  Ref<ParticleSystem> system;  // the capped system; the one on this object when unset
  Ref<Camera> camera;          // the view it is capped for
  float maxScreenFraction = 0.04f;

  static void Describe(TypeBuilder<ParticleScreenCap>& t);

  // The largest size a piece at `distance` in front of the camera may have.
  float MaxSizeAt(float distance) const;

 protected:
  void LateUpdate() override;

 private:
  std::vector<Particle> buffer_;  // kept between frames: no allocation once grown
};

}  // namespace ng
