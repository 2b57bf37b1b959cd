/*
 * Each frame the live particles are copied into one shared buffer, and on each fixed step a
 * follower rebuilds its world pose from its recorded start, its particle's displacement and its
 * own accumulated lift. The followers reach the buffer through the singleton instance and never
 * touch the particle system. Init has to run while the piece is still at its starting place, since
 * later steps measure from what it records.
 */
#include "model/ParticleFallSimulation.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Rendering.h"
#include "core/Transform.h"

namespace ng {

void ParticleFallSimulation::Describe(TypeBuilder<ParticleFallSimulation>& t) {
  t.Field("m_System", &ParticleFallSimulation::m_System)
      .Field("m_Drift", &ParticleFallSimulation::m_Drift)
      .Field("m_Base", &ParticleFallSimulation::m_Base)
      .Field("m_BaseRadius", &ParticleFallSimulation::m_BaseRadius)
      .Field("m_BaseTop", &ParticleFallSimulation::m_BaseTop)
      .Op("InitializeIfNeeded", &ParticleFallSimulation::InitializeIfNeeded);
}

void ParticleFallSimulation::InitializeIfNeeded() {
  if (!m_System) m_System = GetComponent<ParticleSystem>();
  ParticleSystem* ps = m_System.get();
  if (!ps) return;
  size_t needed = static_cast<size_t>(std::max(0, ps->maxParticles));
  // The buffer is only ever made larger here, and that wipes it: assign zeroes every entry, so
  // what followers read is zero until GetParticles fills it again.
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
  Quaternion rotation = Quaternion::Euler(p.rotation);
  transform().SetPositionAndRotation(initialPositon + Vector3{0, d.y + lift_, d.z}, rotation);
  const Transform* base = sim->m_Base.get();
  if (!base || underBase_) return;
  // The piece's lowest point, from its mesh when it has one, else its position.
  Vector3 at = transform().position();
  float bottom = at.y;
  if (const MeshRenderer* r = GetComponent<MeshRenderer>(); r && r->mesh)
    bottom = std::min(bottom, r->worldBounds().min().y);
  Vector3 c = base->position();
  float top = c.y + sim->m_BaseTop;
  float dx = at.x - c.x, dz = at.z - c.z;
  // Measured from the piece's position, not its bounds. With radius 3.5, offsets of 2 and 2 give 8
  // < 12.25 and count as over; 3 and 2 give 13 and do not.
  bool over = dx * dx + dz * dz < sim->m_BaseRadius * sim->m_BaseRadius;
  if (bottom >= top) return;
  if (!over) {
    underBase_ = true;
    return;
  }
  // bottom was measured with the present lift already applied, so only the shortfall is added: top
  // 0.25 and bottom 0.1 add 0.15. The pose is then set again with the new total.
  lift_ += top - bottom;
  transform().SetPositionAndRotation(initialPositon + Vector3{0, d.y + lift_, d.z}, rotation);
}

}  // namespace ng
