/*
 * Runs one nail from its hit count to its verdict. Reset sets the count and places the pivot, each
 * Hit takes one off and then lowers the nail, heats it or shatters it, and FinishedHit turns what
 * is left of the count into feedback. Height, heat and verdict all follow from remainingHits, so
 * Reset has to come before the first Hit. Once judged is set, further hits are ignored until the
 * next Reset, while Update keeps fading the glow.
 */
#include "hitting/NailLevel.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/Time.h"
#include "core/Transform.h"
#include "core/Tween.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "screens/GameSounds.h"
#include "screens/NailFeedbackDisplay.h"
#include "screens/Vibrator.h"

namespace ng {

void NailLevel::Describe(TypeBuilder<NailLevel>& t) {
  t.Field("pivot", &NailLevel::pivot)
      .Field("safeExtraHits", &NailLevel::safeExtraHits)
      .Field("hitParticles", &NailLevel::hitParticles)
      .Field("hitFeedback", &NailLevel::hitFeedback)
      .Field("animator", &NailLevel::animator)
      .Field("mesh", &NailLevel::mesh)
      .Field("idleColor", &NailLevel::idleColor)
      .Field("heatColor", &NailLevel::heatColor)
      .Field("targetNailHeat", &NailLevel::targetNailHeat)
      .Field("nailHeatLerp", &NailLevel::nailHeatLerp);
}

float NailLevel::yUpUnit() const {
  return GameManager::NailMaxHeight() / static_cast<float>(std::max(1, GameManager::MaxHitsNeeded()));
}

void NailLevel::Awake() {
  // The per-renderer override is made once; the shared material stays untouched.
  ApplyTint();
}

void NailLevel::SetY() {
  if (remainingHits == 0) {
    y = 0;
    if (MeshRenderer* m = mesh.get()) m->castShadows = false;
    return;
  }
  // The offset is at most half a unit either way: with a unit of 0.2 and 3 hits left the height
  // lands between 0.5 and 0.7, with 2 left between 0.3 and 0.5. The ranges meet but do not
  // overlap, so a hit never raises the nail.
  float unit = yUpUnit();
  y = unit * static_cast<float>(remainingHits) + Random::Range(-0.5f * unit, 0.5f * unit);
}

void NailLevel::SetPivotHeight(float h) {
  if (Transform* p = pivot.get()) p->SetLocalPosition({0, h, 0});
}

void NailLevel::Reset(int hits) {
  remainingHits = hits;
  judged = false;
  // SetY works from remainingHits, so the new count must already be stored; the pivot then jumps
  // to the result without a tween.
  SetY();
  SetPivotHeight(y);
  nailBroke = false;
  if (MeshRenderer* m = mesh.get()) m->SetColorOverride(idleColor);
}

bool NailLevel::Hit() {
  if (judged) return true;  // a verdict is final: a late impact changes nothing
  GameSounds::Play(GameSound::HammerHit);
  return DoHit(true);
}

bool NailLevel::DoHit(bool tweenPivot) {
  --remainingHits;
  if (ParticleSystem* ps = hitParticles.get()) {
    // The count is already lowered here, so the hit that reaches 0 still plays half a unit down;
    // only hits beyond the mark play at the origin.
    ps->transform().SetLocalPosition(remainingHits >= 0 ? Vector3{0, -0.5f * yUpUnit(), 0} : Vector3{0, 0, 0});
    ps->Play();
  }
  if (HitFeedback* f = hitFeedback.get()) f->Play();
  // With an allowance of 2, the hit that takes the count to -3 is the first that can shatter. The
  // Arena decides: if there is none or it returns false, the nail stays whole and the hit only
  // heats it.
  if (remainingHits < -safeExtraHits) {
    Arena* arena = Arena::Instance();
    if (arena && arena->OnNailHeadBreak()) {
      Shatter();
      return false;
    }
  }
  // SetY is skipped for a negative count, which would give a height below the seat.
  if (remainingHits < 0) {
    targetNailHeat = 1;
  } else {
    SetY();
    if (tweenPivot)
      if (Transform* p = pivot.get()) Tweens::LocalMoveY(*p, y, 0.01f);
  }
  Vibrator::Vibrate(40);
  return true;
}

void NailLevel::Shatter() {
  nailBroke = true;
  GameSounds::Play(GameSound::NailBreak);
  if (Animator* a = animator.get()) {
    a->SetTrigger("Shatter");
    // Frozen at a random moment of the shatter, so no two broken nails look alike.
    a->Play("shattered_nail", 0, Random::Range(0.0f, 1.0f));
    a->SetSpeed(0);
    a->SetTrigger("ShowShadowBad");
  }
  if (NailFeedbackDisplay* d = NailFeedbackDisplay::Instance()) d->Show(NailFeedback::Broken);
}

void NailLevel::FinishedHit(NailFeedback& feedback) {
  judged = true;
  targetNailHeat = 0;
  // Set before the early returns, so the caller gets Broken from both of them.
  feedback = NailFeedback::Broken;
  if (nailBroke) return;  // the shatter already showed Broken
  int r = remainingHits;
  int e = safeExtraHits;
  // With an allowance of 2, counts of 1, 2 and -2 give Good. With an allowance of 0, a count of -1
  // fails this test and ends as Broken, leaving 0 as the one Perfect count.
  if (std::abs(r) <= e) {
    feedback = (r == 0 || r == -1) ? NailFeedback::Perfect : NailFeedback::Good;
  } else if (r > e) {
    feedback = NailFeedback::NotEnough;
  } else {
    return;  // driven past the allowance with the finger up: Broken, nothing shown
  }
  ShowVerdict(feedback);
}

void NailLevel::ShowVerdict(NailFeedback feedback) {
  switch (feedback) {
    case NailFeedback::Perfect: GameSounds::Play(GameSound::Perfect); break;
    case NailFeedback::Good: GameSounds::Play(GameSound::Good); break;
    case NailFeedback::NotEnough: GameSounds::Play(GameSound::NotEnough); break;
    case NailFeedback::Broken: break;  // the shatter snapped already
  }
  if (Animator* a = animator.get()) {
    switch (feedback) {
      case NailFeedback::Perfect: a->SetTrigger("ShowShadowPerfect"); break;
      case NailFeedback::Good: a->SetTrigger("ShowShadowGood"); break;
      case NailFeedback::Broken:
      case NailFeedback::NotEnough: a->SetTrigger("ShowShadowBad"); break;
    }
  }
  if (NailFeedbackDisplay* d = NailFeedbackDisplay::Instance()) d->Show(feedback);
}

void NailLevel::Update() { UpdateHeat(); }

void NailLevel::UpdateHeat() {
  MeshRenderer* m = mesh.get();
  // At rest below full heat nothing below would change: skip the walk up the hierarchy.
  if (!m || (nailHeatLerp == targetNailHeat && nailHeatLerp != 1.0f)) return;
  if (!m->gameObject()->activeInHierarchy()) return;
  if (nailHeatLerp != targetNailHeat) {
    bool heating = nailHeatLerp < targetNailHeat;
    float step = heating ? Time::deltaTime() * 2.0f : -Time::deltaTime() * 0.5f;
    // The clamp lands the heat exactly on a target of 0 or 1: from 0.98 a frame of 0.02 s adds
    // 0.04 and stops at 1. The exact float comparisons in this method depend on that.
    nailHeatLerp = Mathf::Clamp01(nailHeatLerp + step);
    ApplyTint();
  }
  // Checked on every frame, so a hit landing just as the glow peaks cannot hold it at full.
  if (nailHeatLerp == 1.0f) targetNailHeat = 0;
}

void NailLevel::ApplyTint() {
  if (MeshRenderer* m = mesh.get()) m->SetColorOverride(Color::Lerp(idleColor, heatColor, nailHeatLerp));
}

}  // namespace ng
