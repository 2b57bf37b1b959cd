// NailLevel: the nail. It stands out of the model by a height proportional to the hits still
// missing, sinks one step per hit, glows when driven beyond its hits, shatters when driven
// past its allowance while the finger is still down, and gives its verdict.
//
//   nail->Reset(3);            // 3 hits needed: pivot at about 3 * yUpUnit()
//   nail->Hit();               // one step down (false: it shattered on this hit)
//   NailFeedback f;  nail->FinishedHit(f);   // judged, shadow trigger fired, verdict shown
//
// Judgement, r = RemainingHits(), e = safeExtraHits (2):
//   |r| <= e: Perfect for r 0 or -1, else Good;  r > e: NotEnough;
//   r < -e: Broken (shown by the shatter, or given silently when the finger was up at that hit).
//
// Heat: a hit beyond the mark's hits sets the target heat to 1; every frame (while the mesh's
// object is active) the heat moves towards the target, rising at 2 a second and falling at 0.5
// a second, and once it reaches 1 the target drops back to 0: full glow after 0.5 s, gone 2 s
// later. The tint is the mesh renderer's own colour override (the shared material is never
// touched), idleColor blended towards heatColor by the heat.
//
// Height unit: yUpUnit() = NailMaxHeight / MaxHitsNeeded, with MaxHitsNeeded taken as at least
// 1 (remote tuning may send anything).
//
// Prefab JSON: {"type": "NailLevel", "pivot": {"ref": "Pivot"}, "safeExtraHits": 2,
//   "hitParticles": {"ref": "Pivot/Sparks"}, "animator": {"ref": ""}, "mesh": {"ref": "Pivot/Mesh"},
//   "idleColor": "#B0B0B0", "heatColor": "#FF5A00", "hitFeedback": {"ref": ""}}
// hitFeedback (optional) plays the impact's sparks, flash and squash at every hit (HitFeedback.h).
#pragma once
#include "core/Animator.h"
#include "core/Math.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "hitting/HitFeedback.h"
#include "hitting/Obstacle.h"

namespace ng {

class NailLevel : public Obstacle {
  NG_COMPONENT(NailLevel, Obstacle)
 public:
  Ref<Transform> pivot;              // the moving part; local position (0, Y, 0)
  int safeExtraHits = 2;             // hits beyond or short of the mark that still pass
  Ref<ParticleSystem> hitParticles;  // played at every hit
  Ref<HitFeedback> hitFeedback;      // sparks, flash and squash at every hit (looks only)
  Ref<Animator> animator;            // "Shatter", "ShowShadowBad/Good/Perfect", "shattered_nail"
  Ref<MeshRenderer> mesh;            // the visible nail, tinted by its colour override
  Color idleColor = Color::white();
  Color heatColor = Color::red();
  float targetNailHeat = 0;  // 0 or 1: where the heat is heading
  float nailHeatLerp = 0;    // current heat, 0..1

  static void Describe(TypeBuilder<NailLevel>& t);

  // The height of one hit.
  float yUpUnit() const;
  bool NailBroke() const { return nailBroke; }

  void Reset(int hits) override;
  bool Hit() override;
  void FinishedHit(NailFeedback& feedback) override;

 protected:
  // The per-frame update: heat tint (and, for a screw, its motion).
  void Update() override;
  // Y from RemainingHits (only with RemainingHits >= 0); each step draws a new offset.
  virtual void SetY();

  void Awake() override;
  // Heat step of one frame and the tint.
  void UpdateHeat();
  void ApplyTint();
  // Hit steps shared by the nail and the screw; `tweenPivot` false leaves the motion to the
  // screw's per-frame update. Returns Hit()'s result.
  bool DoHit(bool tweenPivot);
  void Shatter();
  // Fires the shadow trigger of `feedback` and shows it on the verdict display.
  void ShowVerdict(NailFeedback feedback);
  void SetPivotHeight(float h);

  bool nailBroke = false;  // the nail has shattered
};

}  // namespace ng
