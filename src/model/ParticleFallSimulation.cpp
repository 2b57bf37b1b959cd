#include "model/ParticleFallSimulation.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Transform.h"

namespace ng {

void ParticleFallSimulation::Describe(TypeBuilder<ParticleFallSimulation>& t) {
  t.Field("m_System", &ParticleFallSimulation::m_System)
      .Field("m_Drift", &ParticleFallSimulation::m_Drift)
      .Op("InitializeIfNeeded", &ParticleFallSimulation::InitializeIfNeeded);
}

void ParticleFallSimulation::InitializeIfNeeded() {
  if (!m_System) m_System = GetComponent<ParticleSystem>();
  ParticleSystem* ps = m_System.get();
  if (!ps) return;
  size_t needed = static_cast<size_t>(std::max(0, ps->maxParticles));
  if (m_Particles.size() < needed) m_Particles.assign(needed, Particle{});
}

Particle ParticleFallSimulation::GetParticle(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Particles.size()) return Particle{};
  return m_Particles[static_cast<size_t>(index)];
}

void ParticleFallSimulation::LateUpdate() {
  InitializeIfNeeded();
  ParticleSystem* ps = m_System.get();
  if (!ps) return;
  // Entries past the live count keep what they held: followers of unborn particles read them.
  int n = ps->GetParticles(m_Particles);
  ps->SetParticles(m_Particles, n);
}

void ParticleFallSimulatedObject::Describe(TypeBuilder<ParticleFallSimulatedObject>& t) {
  t.Field("particleSourceIndex", &ParticleFallSimulatedObject::particleSourceIndex)
      .Field("initialPositon", &ParticleFallSimulatedObject::initialPositon)
      .Field("initialParticlePositon", &ParticleFallSimulatedObject::initialParticlePositon);
}

void ParticleFallSimulatedObject::Init(int particleIndex, Vector3 particleSystemPosition) {
  particleSourceIndex = particleIndex;
  initialPositon = transform().position();
  initialParticlePositon = particleSystemPosition;
}

void ParticleFallSimulatedObject::FixedUpdate() {
  // Without the simulation there is nothing to follow; the piece stays where it is.
  const ParticleFallSimulation* sim = ParticleFallSimulation::Instance();
  if (!sim) return;
  Particle p = sim->GetParticle(particleSourceIndex);
  Vector3 d = p.position - initialParticlePositon;
  // The x movement is dropped: pieces fall in their own y-z plane.
  transform().SetPositionAndRotation(initialPositon + Vector3{0, d.y, d.z}, Quaternion::Euler(p.rotation));
}

}  // namespace ng
