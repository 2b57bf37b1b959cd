/*
 * Plays the feedback of a hit: two particle effects, a squash of the head and a colour flash. Play
 * sets an age to 0 and applies the first step at once, Update advances the ages and reapplies, and
 * the End methods put back the rest scale and tint. A negative age means that effect is idle.
 */
#include "hitting/HitFeedback.h"

#include <cmath>

#include "core/Time.h"

namespace ng {

void HitFeedback::Describe(TypeBuilder<HitFeedback>& t) {
  t.Field("sparks", &HitFeedback::sparks)
      .Field("flash", &HitFeedback::flash)
      .Field("head", &HitFeedback::head)
      .Field("headMesh", &HitFeedback::headMesh)
      .Field("squashScale", &HitFeedback::squashScale)
      .Field("squashTime", &HitFeedback::squashTime)
      .Field("flashColor", &HitFeedback::flashColor)
      .Field("flashTime", &HitFeedback::flashTime)
      .Op("Play", &HitFeedback::Play);
}

void HitFeedback::Awake() {
  if (Transform* h = head.get()) restScale_ = h->localScale();
}

void HitFeedback::Play() {
  if (ParticleSystem* s = sparks.get()) s->Play();
  if (ParticleSystem* f = flash.get()) f->Play();
  // A squashTime of 0 is refused here, which keeps ApplySquash from dividing by it.
  if (head && squashScale != Vector3::one() && squashTime > 0) {
    squashAge_ = 0;
    ApplySquash();
  }
  if (MeshRenderer* m = headMesh.get(); m && flashTime > 0) {
    // A hit during a flash keeps the earlier rest tint; reading it again would store the flash
    // colour as the rest.
    if (flashAge_ < 0) restTint_ = m->colorOverride;
    flashAge_ = 0;
    ApplyFlash();
  }
}

void HitFeedback::Update() {
  const float dt = Time::deltaTime();
  if (squashAge_ >= 0) {
    squashAge_ += dt;
    if (squashAge_ >= squashTime) {
      EndSquash();
    } else {
      ApplySquash();
    }
  }
  if (flashAge_ >= 0) {
    flashAge_ += dt;
    if (flashAge_ >= flashTime) {
      EndFlash();
    } else {
      ApplyFlash();
    }
  }
}

void HitFeedback::OnDisable() {
  // A nail put away mid-squash keeps no half-flat head.
  EndSquash();
  EndFlash();
}

void HitFeedback::ApplySquash() {
  Transform* h = head.get();
  if (!h) return;
  // Flat at the impact, springing back a little past rest and settling: (1 - t)^2 cos(pi t).
  const float t = Mathf::Clamp01(squashAge_ / squashTime);
  // With squashScale.y at 0.6, the height is 0.6 of rest at t = 0, exactly rest at 0.5 and about
  // 1.018 of it at 0.75.
  const float k = (1 - t) * (1 - t) * std::cos(Mathf::PI * t);
  const Vector3 d = squashScale - Vector3::one();
  h->SetLocalScale(Vector3::Scale(restScale_, Vector3::one() + d * k));
}

void HitFeedback::ApplyFlash() {
  MeshRenderer* m = headMesh.get();
  if (!m) return;
  const Color own = restTint_.enabled ? restTint_.color : m->DrawMaterial().color;
  const float t = Mathf::Clamp01(flashAge_ / flashTime);
  // Squaring holds the flash longer: at half time t * t is 0.25, so three quarters of the flash
  // colour remain.
  m->SetColorOverride(Color::Lerp(flashColor, own, t * t));
}

void HitFeedback::EndSquash() {
  if (squashAge_ < 0) return;
  squashAge_ = -1;
  if (Transform* h = head.get()) h->SetLocalScale(restScale_);
}

void HitFeedback::EndFlash() {
  if (flashAge_ < 0) return;
  flashAge_ = -1;
  if (MeshRenderer* m = headMesh.get()) m->colorOverride = restTint_;
}

}  // namespace ng
