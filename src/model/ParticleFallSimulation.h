// ParticleFallSimulation: lets a failed model fall apart along the particles of a particle
// system, so the authored particle motion (gravity, speeds, spin) animates the pieces.
//
// ParticleFallSimulation (singleton, on the object of the fall particle system) copies the
// live particles into its buffer after every frame's updates (LateUpdate). Each mesh piece
// gets a ParticleFallSimulatedObject (Model::LetComponentsFall adds them):
//
//   auto* f = piece->AddComponent<ParticleFallSimulatedObject>();
//   f->Init(i, system->transform().position());
//
// and on every fixed step moves to its start position plus the particle's y/z displacement
// from the system's position (x is dropped), taking the particle's rotation outright. Several
// fixed steps in one frame read the same buffer (the one refreshed at the end of the last
// frame). An index past the buffer reads a zero particle. The system is expected to simulate
// in world space.
//
// The base the model stands on (m_Base, a disc m_BaseRadius across its centre, its top
// m_BaseTop above the base object) stops the pieces: a piece over the disc whose lowest point
// would go under the top is lifted onto it, keeps that lift, and falls on from where it is once
// it slides past the rim. A piece already under the top beside the disc is never lifted back.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Particles.h"
#include "core/Singleton.h"

namespace ng {

class ParticleFallSimulation : public Singleton<ParticleFallSimulation> {
  NG_COMPONENT(ParticleFallSimulation, Singleton<ParticleFallSimulation>)
 public:
  Ref<ParticleSystem> m_System;       // the mirrored system; the one on this object when unset
  std::vector<Particle> m_Particles;  // the buffer, sized to the system's maxParticles
  float m_Drift = 0.01f;              // authorable; nothing reads it
  Ref<Transform> m_Base;              // the disc the model stands on; none: the pieces fall freely
  float m_BaseRadius = 3.5f;
  float m_BaseTop = 0.25f;  // the top's height above m_Base's position

  static void Describe(TypeBuilder<ParticleFallSimulation>& t);

  // Finds the system when unset and (re)makes a zeroed buffer when the current one is shorter
  // than the system's maxParticles.
  void InitializeIfNeeded();
  // A copy of buffer entry `index`, or a zero particle when the index is outside the buffer.
  Particle GetParticle(int index) const;

 protected:
  void LateUpdate() override;
};

class ParticleFallSimulatedObject : public Component {
  NG_COMPONENT(ParticleFallSimulatedObject, Component)
 public:
  int32_t particleSourceIndex = 0;   // the particle this piece follows
  Vector3 initialPositon{};          // the piece's world position when attached
  Vector3 initialParticlePositon{};  // the system's world position when attached

  static void Describe(TypeBuilder<ParticleFallSimulatedObject>& t);

  void Init(int particleIndex, Vector3 particleSystemPosition);
  // How far the base has lifted the piece above its particle's path so far.
  float lift() const { return lift_; }

 protected:
  void FixedUpdate() override;

 private:
  float lift_ = 0;
  bool underBase_ = false;  // went under the base's top beside it: the base no longer stops it
};

}  // namespace ng
