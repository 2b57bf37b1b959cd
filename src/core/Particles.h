// Particles: ParticleSystem, a deterministic particle simulation (sparks, confetti, the falling
// parts of a failed model), stepped by the ParticleSystemSystem at order 500 of each frame.
//
//   auto* ps = go->AddComponent<ParticleSystem>();
//   ps->looping = false;  ps->rateOverTime = 0;  ps->bursts = {{.time = 0, .count = 30}};
//   ps->startSpeed = MinMax<float>::Between(2, 4);  ps->gravityModifier = 1;
//   ps->simulationSpace = SimulationSpace::World;
//   ps->Play();
//   std::vector<Particle> buf(ps->maxParticles);
//   int n = ps->GetParticles(buf);  ...  ps->SetParticles(buf, n);
//
// JSON: {"type": "ParticleSystem", "duration": 1, "looping": false, "startSpeed": [2, 4],
//   "startColor": {"between": ["#FFFFFF", "#FFCC00"]}, "startRotation": [0, 0, 45],
//   "angularVelocity": {"between": [[0, 0, -90], [0, 0, 90]]}, "bursts": [{"time": 0, "count": 30}],
//   "shape": "Sphere", "radius": 0.2, "simulationSpace": "World", ...}
// A MinMax value is a constant, or {"between": [a, b]} (floats also [a, b]).
//
// One simulation step (Simulate(dt), dt = the frame's scaled deltaTime; nothing moves at time
// scale 0), in this order:
//   1. every live particle ages by dt; one whose remaining lifetime reaches 0 is removed (the
//      survivors keep their order); the others move: velocity += gravity * gravityModifier * dt,
//      position += velocity * dt, rotation += angularVelocity * dt;
//   2. while emitting, the clock advances by dt: rateOverTime emits its whole particles (the
//      fractions carry over) and each burst whose time lies in [old clock, new clock) emits its
//      count; at `duration` a looping system starts its clock again (bursts fire again), a
//      non-looping one stops emitting.
// New particles start where the shape puts them and are not moved in their first step, so a
// particle of lifetime L lives L / dt steps after the step that made it. Emission past
// maxParticles is dropped. Every random draw comes from one stream, in a fixed order per
// particle (lifetime, speed, size, colour, rotation, spin, shape), so a seeded game replays
// exactly: the game's (ng::Random) by default, or with "randomStream": "Effects" the looks-only
// stream (Random::Effects()), for effects that must not move the game's draws.
// Time-0 bursts fire in the first step after Play: in the same frame when Play is called from
// Update, timed calls, routines, tweens or animators, which all run before order 500.
//
// Space: in World space positions, velocities and rotations are world values and the particles
// stay where they were born when the emitter moves; in Local space they are relative to the
// emitter's transform and move with it (WorldPosition converts). Rotation is three Euler
// angles in degrees in Math.h's convention (Z, then X, then Y): Quaternion::Euler(p.rotation).
//
// Shapes (in the emitter's space, emitting along +Z unless said): Point (from the origin in
// every direction), Sphere (inside `radius`, outwards), Cone (from a disc of `radius`, tilting
// up to `angle` degrees at its rim), Box (inside boxSize, along +Z).
//
// Memory: the particle list is reserved for maxParticles when the system awakes; stepping,
// emitting, GetParticles into a large enough buffer and SetParticles allocate nothing.
// A disabled or inactive system keeps its particles and its clock, frozen.
#pragma once
#include <memory>
#include <type_traits>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/Reflection.h"
#include "core/Scene.h"

namespace ng {

class Mesh;
struct Material;

// A constant, or a random value between two (each draw picks anew).
template <class V>
struct MinMax {
  V a{};
  V b{};
  bool random = false;
  constexpr MinMax() = default;
  constexpr MinMax(V constant) : a(constant), b(constant) {}  // NOLINT: reads like the value
  static constexpr MinMax Between(V lo, V hi) {
    MinMax m(lo);
    m.b = hi;
    m.random = true;
    return m;
  }
  // Floats from [a, b]; vectors per axis; colours along the line from a to b. A constant
  // draws nothing.
  V Evaluate(Rng& rng) const {
    if (!random) return a;
    if constexpr (std::is_same_v<V, Vector3>) {
      float x = rng.Range(a.x, b.x), y = rng.Range(a.y, b.y);
      return {x, y, rng.Range(a.z, b.z)};
    } else if constexpr (std::is_same_v<V, Color>) {
      return Color::LerpUnclamped(a, b, rng.Value());
    } else {
      return rng.Range(a, b);
    }
  }
  constexpr bool operator==(const MinMax&) const = default;
};

template <class V>
struct FieldTraits<MinMax<V>> : PlainCopy<MinMax<V>> {
  static bool Read(const Json& j, MinMax<V>& out, LoadContext& ctx) {
    namespace js = detail::json;
    if (const Json* between = js::Member(j, "between")) {
      LoadPath p(ctx, "between");
      const Json& pair = *between;
      if (js::Size(j) != 1 || !js::IsArray(pair) || js::Size(pair) != 2)
        return ctx.Fail("expected {\"between\": [a, b]}");
      V lo{}, hi{};
      if (!FieldTraits<V>::Read(js::At(pair, 0), lo, ctx) || !FieldTraits<V>::Read(js::At(pair, 1), hi, ctx))
        return false;
      out = MinMax<V>::Between(lo, hi);
      return true;
    }
    if constexpr (std::is_same_v<V, float>) {
      if (js::IsArray(j) && js::Size(j) == 2) {
        float v[2];
        if (!detail::ReadFloats(j, v, 2, ctx, "a number, [min, max] or {\"between\": [min, max]}")) return false;
        out = MinMax<V>::Between(v[0], v[1]);
        return true;
      }
    }
    V v{};
    if (!FieldTraits<V>::Read(j, v, ctx)) return false;
    out = MinMax<V>(v);
    return true;
  }
};

// One live particle. A default Particle is all zeros.
struct Particle {
  Vector3 position{};
  Vector3 velocity{};
  Vector3 rotation{};         // Euler degrees (see the banner)
  Vector3 angularVelocity{};  // degrees per second, per angle
  float size = 0;
  Color color = Color::clear();
  float remainingLifetime = 0;  // seconds; 0 or less: removed at the next step
  float startLifetime = 0;
  constexpr bool operator==(const Particle&) const = default;
};

struct ParticleBurst {
  float time = 0;  // seconds into the system's duration
  int count = 10;
  int cycles = 1;  // how many times, `interval` apart
  float interval = 0.01f;
  static void DescribeStruct(FieldListBuilder<ParticleBurst>& f);
};

enum class ParticleShape { Point = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class SimulationSpace { Local = 0, World = 1 };

class ParticleSystem final : public Component {
  NG_COMPONENT(ParticleSystem, Component)
 public:
  static constexpr Vector3 kGravity{0, -9.81f, 0};

  float duration = 5;
  bool looping = true;
  bool playOnAwake = true;  // plays whenever it becomes enabled and active, unless playing
  MinMax<float> startLifetime = 5.0f;
  MinMax<float> startSpeed = 5.0f;
  MinMax<float> startSize = 1.0f;
  MinMax<Color> startColor = Color::white();
  MinMax<Vector3> startRotation = Vector3{};    // Euler degrees
  MinMax<Vector3> angularVelocity = Vector3{};  // degrees per second
  float gravityModifier = 0;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  int maxParticles = 1000;
  RandomStream randomStream = RandomStream::Game;
  float rateOverTime = 10;  // particles per second while emitting
  std::vector<ParticleBurst> bursts;
  ParticleShape shape = ParticleShape::Cone;
  float radius = 1;  // sphere and cone
  float angle = 25;  // cone, degrees
  Vector3 boxSize = Vector3::one();
  // Drawing: each particle as a camera-facing quad of its size, or as `mesh` when set, in its
  // colour (tinting `material`). Off for systems that only drive other objects.
  bool render = true;
  // Drawn size at the end of a particle's life, as a fraction of its size (linear over its life;
  // 1 keeps the size): sparks that shrink away instead of popping out.
  float endSize = 1;
  // A billboard drawn long along its motion on screen, size + stretch x speed (seconds of
  // travel): sparks as streaks. 0 keeps it square.
  float stretch = 0;
  std::shared_ptr<Material> material;
  std::shared_ptr<Mesh> mesh;

  static void Describe(TypeBuilder<ParticleSystem>& t);

  // Restarts the clock and starts emitting; live particles stay. Bursts at time 0 fire in the
  // next step.
  void Play();
  // Stops emitting; the live particles live on (or are removed at once with clear).
  void Stop(bool clear = false);
  // Removes every live particle; emission goes on if playing.
  void Clear();
  // Makes `count` particles at once (up to maxParticles), playing or not.
  void Emit(int count);

  // From Play until it stopped emitting (Stop, or the end of a non-looping duration) and its
  // last particle died, or Stop(true).
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  bool isStopped() const { return !playing_; }
  // Seconds into the current duration.
  float time() const { return time_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Stretches of the clock the last emitting step covered: 1, or one more per wrap of a
  // looping duration inside the step.
  int lastStepSegments() const { return lastStepSegments_; }

  // Copies the live particles into the start of `out` (grown only when shorter than the live
  // count; entries past it are left as they were) and returns their number.
  int GetParticles(std::vector<Particle>& out) const;
  // Replaces the live particles with the first `count` of `in` (at most in.size() and
  // maxParticles). Writing back what GetParticles read changes nothing.
  void SetParticles(const std::vector<Particle>& in, int count);
  // A particle's position in the world, whatever the simulation space.
  Vector3 WorldPosition(const Particle& p) const;

  // One step of the simulation (see the banner); the ParticleSystemSystem calls it.
  void Simulate(float dt);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void EmitOne(Rng& rng);
  void EmitBetween(float t0, float t1);
  void Reserve();

  // Anything to step: particles alive, emitting, or a play that still has to end.
  bool Busy() const { return !particles_.empty() || emitting_ || playing_; }
  // Puts an enabled system that has become busy on its scene system's walk.
  void Wake();

  std::vector<Particle> particles_;
  float time_ = 0;
  float emitCarry_ = 0;
  int lastStepSegments_ = 0;
  bool playing_ = false;
  bool emitting_ = false;
  friend class ParticleSystemSystem;
  uint64_t enableOrder_ = 0;  // when it was last enabled: the walk's order
  bool awake_ = false;        // on the system's walk
};

// Steps every enabled particle system once a frame, in enable order (order 500). An idle system
// (no particles, not emitting, not playing) has nothing to step, so the walk meets only those
// that are busy, in the same order: a scene full of impact effects at rest costs nothing.
class ParticleSystemSystem final : public SceneSystem {
 public:
  int Order() const override { return 500; }
  void Tick() override;
  int SystemCount() const;
  // The enabled systems in enable order, for the renderer. A system disabled since the last
  // step leaves a null entry until the next step compacts the list.
  const std::vector<ParticleSystem*>& Systems() const { return systems_; }

 private:
  friend class ParticleSystem;
  void Compact();
  void Wake(ParticleSystem& p);
  void Sleep(ParticleSystem& p);
  std::vector<ParticleSystem*> systems_;
  bool holes_ = false;
  std::vector<ParticleSystem*> awake_;  // the busy enabled ones, in enable order; null: left since
  bool awakeHoles_ = false;
  bool walking_ = false;
  std::vector<ParticleSystem*> woken_;  // woken during the walk
  uint64_t enables_ = 0;
};

}  // namespace ng

NG_ENUM_NAMES(ng::ParticleShape, {"Point", 0}, {"Sphere", 1}, {"Cone", 2}, {"Box", 3})
NG_ENUM_NAMES(ng::SimulationSpace, {"Local", 0}, {"World", 1})
NG_ENUM_NAMES(ng::RandomStream, {"Game", 0}, {"Effects", 1})
