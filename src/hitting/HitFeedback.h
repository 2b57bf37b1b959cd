// HitFeedback: what a player sees at each impact on a nail or a screw, on top of its hit
// particles (the chips at the seat): a burst of sparks and a flash at the head, the head
// squashed flat for a moment and its tint flashed towards white. Looks only: nothing the game
// decides reads it, and its particles draw from the looks-only random stream
// (Random::Effects(), "randomStream": "Effects"), so an effect changes no seeded game.
//
//   {"type": "HitFeedback", "sparks": {"ref": "Pivot/Head/Sparks"}, "flash": {"ref": "Pivot/Head/Flash"},
//    "head": {"ref": "Pivot/Head"}, "headMesh": {"ref": "Pivot/Head"},
//    "squashScale": [1.4, 0.5, 1.4], "squashTime": 0.14, "flashColor": "#FFFFFF", "flashTime": 0.12}
//   feedback->Play();   // the obstacle's Hit, at every impact
//
// The squash starts at `squashScale` times the head's rest scale and springs back over
// `squashTime` (a little past rest and back, so it reads as metal giving); the tint starts at
// `flashColor` and returns to the head's own colour over `flashTime`, after which the override is
// dropped, so the head ends exactly as it was. A new impact restarts both. Nothing is allocated:
// the particle systems reserve their storage when they awake.
#pragma once
#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Particles.h"
#include "core/Reflection.h"
#include "core/Rendering.h"
#include "core/Transform.h"

namespace ng {

class HitFeedback final : public Component {
  NG_COMPONENT(HitFeedback, Component)
 public:
  Ref<ParticleSystem> sparks;             // burst at every impact
  Ref<ParticleSystem> flash;              // a short bright star at the contact point
  Ref<Transform> head;                    // squashed at every impact
  Ref<MeshRenderer> headMesh;             // its tint flashed at every impact
  Vector3 squashScale{1.4f, 0.5f, 1.4f};  // times the rest scale; (1, 1, 1): no squash
  float squashTime = 0.14f;
  Color flashColor = Color::white();
  float flashTime = 0.12f;

  static void Describe(TypeBuilder<HitFeedback>& t);

  // One impact: sparks, flash, squash and tint, restarted if one is still running.
  void Play();

  // Seconds since the last impact's squash began; negative when none is running.
  float squashAge() const { return squashAge_; }
  float flashAge() const { return flashAge_; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  void ApplySquash();
  void ApplyFlash();
  void EndSquash();
  void EndFlash();

  Vector3 restScale_ = Vector3::one();
  ColorOverride restTint_;  // the head's own override before the flash (usually none)
  float squashAge_ = -1;
  float flashAge_ = -1;
};

}  // namespace ng
