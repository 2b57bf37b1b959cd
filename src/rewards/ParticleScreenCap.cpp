#include "rewards/ParticleScreenCap.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Transform.h"

namespace ng {

void ParticleScreenCap::Describe(TypeBuilder<ParticleScreenCap>& t) {
  t.Field("system", &ParticleScreenCap::system)
      .Field("camera", &ParticleScreenCap::camera)
      .Field("maxScreenFraction", &ParticleScreenCap::maxScreenFraction);
}

float ParticleScreenCap::MaxSizeAt(float distance) const {
  const Camera* cam = camera.get();
  if (!cam) return 1e30f;
  if (cam->orthographic) return maxScreenFraction * 2 * cam->orthographicSize;
  float d = std::max(distance, cam->nearClipPlane);
  float viewHeight = 2 * d * std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad);
  return maxScreenFraction * viewHeight;
}

void ParticleScreenCap::LateUpdate() {
  if (!system) system = GetComponent<ParticleSystem>();
  ParticleSystem* ps = system.get();
  const Camera* cam = camera.get();
  if (!ps || !cam || ps->particleCount() == 0) return;
  const Vector3 eye = cam->transform().position();
  const Vector3 forward = cam->transform().forward();
  int n = ps->GetParticles(buffer_);
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    Particle& p = buffer_[static_cast<size_t>(i)];
    float cap = MaxSizeAt(Vector3::Dot(ps->WorldPosition(p) - eye, forward));
    if (p.size > cap) {
      p.size = cap;
      changed = true;
    }
  }
  if (changed) ps->SetParticles(buffer_, n);
}

}  // namespace ng
