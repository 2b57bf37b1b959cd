/*
 * Caps particle sizes from the height of the camera's view at each particle's depth. LateUpdate
 * copies the live particles into buffer_, lowers the sizes above their cap and writes the buffer
 * back only if one changed; MaxSizeAt uses the same formula for a single distance.
 */
#include "rewards/ParticleScreenCap.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Transform.h"

namespace ng {

namespace {
float HalfFovTan(const Camera& cam) { return std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad); }

// MaxSizeAt with the camera's half-angle tangent worked out once for all the particles.
float CapAt(const Camera& cam, float fraction, float halfFovTan, float distance) {
  // An orthographic view is equally tall at every depth, so the distance plays no part.
  if (cam.orthographic) return fraction * 2 * cam.orthographicSize;
  float d = std::max(distance, cam.nearClipPlane);
  // With a 60 degree field of view at distance 10 this is 2 * 10 * 0.577, about 11.5, so a
  // fraction of 0.04 allows a size of about 0.46.
  float viewHeight = 2 * d * halfFovTan;
  return fraction * viewHeight;
}
}  // namespace

void ParticleScreenCap::Describe(TypeBuilder<ParticleScreenCap>& t) {
  t.Field("system", &ParticleScreenCap::system)
      .Field("camera", &ParticleScreenCap::camera)
      .Field("maxScreenFraction", &ParticleScreenCap::maxScreenFraction);
}

float ParticleScreenCap::MaxSizeAt(float distance) const {
  const Camera* cam = camera.get();
  // Without a camera the limit is too large to matter in practice.
  if (!cam) return 1e30f;
  return CapAt(*cam, maxScreenFraction, HalfFovTan(*cam), distance);
}

void ParticleScreenCap::LateUpdate() {
  if (!system) system = GetComponent<ParticleSystem>();
  ParticleSystem* ps = system.get();
  const Camera* cam = camera.get();
  if (!ps || !cam || ps->particleCount() == 0) return;
  const Vector3 eye = cam->transform().position();
  const Vector3 forward = cam->transform().forward();
  const float halfFovTan = HalfFovTan(*cam);
  int n = ps->GetParticles(buffer_);
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    Particle& p = buffer_[static_cast<size_t>(i)];
    // The dot product gives depth along the view axis, not straight-line distance. It is negative
    // behind the camera, where CapAt raises it to the near plane.
    float cap = CapAt(*cam, maxScreenFraction, halfFovTan, Vector3::Dot(ps->WorldPosition(p) - eye, forward));
    if (p.size > cap) {
      p.size = cap;
      changed = true;
    }
  }
  if (changed) ps->SetParticles(buffer_, n);
}

}  // namespace ng
