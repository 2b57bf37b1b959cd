/*
 * Simulates particles for components that share one per-scene stepper. Enabling a component lists
 * it in systems_, and being busy also puts it in awake_, the list Tick steps. Each step runs
 * Simulate, which ages and moves the living first, then feeds stretches of clock to EmitBetween,
 * which calls Emit and EmitOne. Both lists hold raw pointers that OnDisable replaces with null
 * instead of erasing, so a walk in progress keeps its indices; the nulls are swept out later.
 */
#include "core/Particles.h"

#include <algorithm>
#include <cmath>

#include "core/Mesh.h"
#include "core/Rendering.h"
#include "core/Time.h"

namespace ng {

namespace {
// A lifetime counted down in frame steps lands a few ulps off zero; this much is "over".
constexpr float kLifeSlack = 1e-5f;
// The clock wraps at most this many times in one step (a tiny duration with a huge step).
constexpr int kMaxLoopsPerStep = 1000;
}  // namespace

void ParticleBurst::DescribeStruct(FieldListBuilder<ParticleBurst>& f) {
  f.Field("time", &ParticleBurst::time)
      .Field("count", &ParticleBurst::count)
      .Field("cycles", &ParticleBurst::cycles)
      .Field("interval", &ParticleBurst::interval);
}

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
  t.Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("startRotation", &ParticleSystem::startRotation)
      .Field("angularVelocity", &ParticleSystem::angularVelocity)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("randomStream", &ParticleSystem::randomStream)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("bursts", &ParticleSystem::bursts)
      .Field("shape", &ParticleSystem::shape)
      .Field("radius", &ParticleSystem::radius)
      .Field("angle", &ParticleSystem::angle)
      .Field("boxSize", &ParticleSystem::boxSize)
      .Field("render", &ParticleSystem::render)
      .Field("endSize", &ParticleSystem::endSize)
      .Field("stretch", &ParticleSystem::stretch)
      .Field("material", &ParticleSystem::material)
      .Field("mesh", &ParticleSystem::mesh)
      .Op("Play", &ParticleSystem::Play)
      .Op("Clear", &ParticleSystem::Clear);
}

// Grows the list, never shrinks it. A raised maxParticles takes effect at the next Play, Emit or
// SetParticles, and a negative one counts as 0.
void ParticleSystem::Reserve() {
  size_t want = static_cast<size_t>(std::max(maxParticles, 0));
  if (particles_.capacity() < want) particles_.reserve(want);
}

void ParticleSystem::Awake() { Reserve(); }

void ParticleSystem::OnEnable() {
  auto& sys = gameObject()->scene()->System<ParticleSystemSystem>();
  sys.systems_.push_back(this);
  // Numbers grow with each enabling, so a system enabled again moves to the end, matching its
  // push_back into systems_.
  enableOrder_ = ++sys.enables_;
  if (playOnAwake && !playing_) Play();
  // Covers a system that was disabled while busy: it skips Play above but needs its place on the
  // walk back. If Play has just woken it, awake_ makes this call do nothing.
  if (Busy()) Wake();
}

void ParticleSystem::OnDisable() {
  if (auto* sys = gameObject()->scene()->FindSystem<ParticleSystemSystem>()) {
    auto it = std::find(sys->systems_.begin(), sys->systems_.end(), this);
    if (it != sys->systems_.end()) {
      *it = nullptr;  // the walk may be under way; compacted after it
      sys->holes_ = true;
    }
    sys->Sleep(*this);
  }
}

void ParticleSystem::Wake() {
  if (awake_ || !isActiveAndEnabled()) return;  // a disabled one wakes when enabled again
  if (auto* sys = gameObject()->scene()->FindSystem<ParticleSystemSystem>()) sys->Wake(*this);
}

void ParticleSystem::Play() {
  Reserve();
  time_ = 0;
  // Without this, the fraction of a particle left from an earlier run would make the new run's
  // first one come early.
  emitCarry_ = 0;
  playing_ = true;
  emitting_ = true;
  Wake();
}

// With particles still alive and no clear, playing_ stays true until Simulate sees the last one
// go.
void ParticleSystem::Stop(bool clear) {
  emitting_ = false;
  if (clear) {
    particles_.clear();
    playing_ = false;
  } else if (particles_.empty()) {
    playing_ = false;
  }
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  Reserve();
  Rng& rng = randomStream == RandomStream::Effects ? Random::Effects() : Random::Stream();
  // The cap is tested before each particle, so dropped ones draw no random numbers: 990 alive, a
  // cap of 1000 and a count of 30 make 10.
  for (int i = 0; i < count && particleCount() < maxParticles; ++i) EmitOne(rng);
  if (!particles_.empty()) Wake();
}

void ParticleSystem::EmitOne(Rng& rng) {
  Particle p;
  p.startLifetime = startLifetime.Evaluate(rng);
  p.remainingLifetime = p.startLifetime;
  float speed = startSpeed.Evaluate(rng);
  p.size = startSize.Evaluate(rng);
  p.color = startColor.Evaluate(rng);
  p.rotation = startRotation.Evaluate(rng);
  p.angularVelocity = angularVelocity.Evaluate(rng);

  Vector3 pos{}, dir{0, 0, 1};
  switch (shape) {
    case ParticleShape::Point: dir = rng.OnUnitSphere(); break;
    case ParticleShape::Sphere: {
      pos = rng.InsideUnitSphere() * radius;
      // Close to the centre there is no usable outward direction, so one is drawn instead. The
      // test is on the squared length, so 1e-10 means a distance of 1e-5; a radius of 0 always
      // ends up here.
      dir = pos.sqrMagnitude() > 1e-10f ? pos.normalized() : rng.OnUnitSphere();
      break;
    }
    case ParticleShape::Cone: {
      // Out from a disc: the farther from the centre, the more the direction tilts, up to
      // `angle` at the rim, so the spray widens like a cone.
      float around = rng.Range(0.0f, 2.0f * Mathf::PI);
      // The square root spreads particles evenly over the disc's area: a draw of 0.25 gives s =
      // 0.5, so a quarter of them fall within half the radius, which holds a quarter of the area.
      // At angle 25 that s tilts by 12.5 degrees.
      float s = std::sqrt(rng.Value());
      float tilt = angle * Mathf::Deg2Rad * s;
      pos = Vector3{std::cos(around), std::sin(around), 0} * (radius * s);
      dir = {std::sin(tilt) * std::cos(around), std::sin(tilt) * std::sin(around), std::cos(tilt)};
      break;
    }
    case ParticleShape::Box: {
      // Separate declarators are evaluated left to right, which fixes the draw order; as arguments
      // of one call the order would be unspecified.
      float x = rng.Range(-0.5f, 0.5f), y = rng.Range(-0.5f, 0.5f), z = rng.Range(-0.5f, 0.5f);
      pos = Vector3::Scale({x, y, z}, boxSize);
      break;
    }
  }
  if (simulationSpace == SimulationSpace::World) {
    const Transform& t = transform();
    p.position = t.TransformPoint(pos);
    p.velocity = t.TransformDirection(dir) * speed;
  } else {
    p.position = pos;
    p.velocity = dir * speed;
  }
  particles_.push_back(p);
}

// Emits for the clock stretch [t0, t1). At rate 10 and steps of 0.016 the carry grows by 0.16; the
// seventh step brings it to 1.12, emits one particle and keeps 0.12.
void ParticleSystem::EmitBetween(float t0, float t1) {
  emitCarry_ += rateOverTime * (t1 - t0);
  int n = 0;
  if (emitCarry_ >= 1.0f) {
    n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
  }
  for (const ParticleBurst& b : bursts) {
    int cycles = std::max(b.cycles, 1);
    for (int k = 0; k < cycles; ++k) {
      float at = b.time + static_cast<float>(k) * std::max(b.interval, 0.0f);
      // The half-open test fires a burst on a boundary between two steps exactly once. Since t1
      // never exceeds the duration, a burst timed at the duration doesn't fire: with duration 1,
      // three cycles from 0 at interval 0.5 fire at 0 and 0.5 only.
      if (at >= t0 && at < t1) n += b.count;
    }
  }
  if (n > 0) Emit(n);
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  if (particles_.empty() && !emitting_) {  // idle (most impact effects, most of the time)
    playing_ = false;
    return;
  }
  Vector3 g{};
  if (gravityModifier != 0) {
    // This is already the velocity change for the whole step, so the loop adds it without another
    // dt. In local space it is turned into the emitter's frame, so that it still pulls down in the
    // world when the emitter is rotated.
    g = kGravity * (gravityModifier * dt);
    if (simulationSpace == SimulationSpace::Local) g = transform().InverseTransformDirection(g);
  }
  // Compacts in place: w never passes r, so no unread particle is overwritten, and the shrinking
  // resize keeps the reserved capacity.
  size_t w = 0;
  for (size_t r = 0; r < particles_.size(); ++r) {
    Particle p = particles_[r];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= kLifeSlack) continue;
    p.velocity += g;
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
    particles_[w++] = p;
  }
  particles_.resize(w);

  if (emitting_) {
    // The floor keeps a zero or negative duration from giving the loop below empty stretches.
    float d = std::max(duration, 0.01f);
    float left = dt;
    lastStepSegments_ = 0;
    // Splits the step wherever the clock wraps. With a looping duration of 1, time_ at 0.9 and dt
    // 0.3, it emits for [0.9, 1.0) and then [0, 0.2), two segments. Time left when the guard is
    // reached is dropped.
    for (int loops = 0; emitting_ && left > 0 && loops < kMaxLoopsPerStep; ++loops) {
      float t0 = time_, t1 = std::min(time_ + left, d);
      // `time_ + left` is rounded, so `left` keeps a residue of a few ulps; once it is too
      // small to move the clock on, the step is done (else it would spin to the guard).
      if (t1 <= t0) break;
      ++lastStepSegments_;
      EmitBetween(t0, t1);
      left -= t1 - t0;
      time_ = t1;
      if (time_ >= d) {
        if (looping) {
          time_ = 0;
        } else {
          emitting_ = false;
        }
      }
    }
  }
  // Ends the play in the same step that removed the last particle, so Tick can take the system off
  // the walk at once.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
  if (out.size() < particles_.size()) out.resize(particles_.size());
  std::copy(particles_.begin(), particles_.end(), out.begin());
  return particleCount();
}

void ParticleSystem::SetParticles(const std::vector<Particle>& in, int count) {
  size_t n = static_cast<size_t>(std::clamp(count, 0, std::max(maxParticles, 0)));
  // The smallest limit wins: a count of 50, a cap of 40 and 30 entries give 30. A negative count
  // empties the list.
  n = std::min(n, in.size());
  Reserve();
  particles_.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
  if (Busy()) Wake();
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
  return simulationSpace == SimulationSpace::World ? p.position : transform().TransformPoint(p.position);
}

// ---- the system ---------------------------------------------------------------------------
void ParticleSystemSystem::Compact() {
  if (!holes_) return;
  // std::remove keeps the remaining pointers in enable order.
  systems_.erase(std::remove(systems_.begin(), systems_.end(), nullptr), systems_.end());
  holes_ = false;
}

void ParticleSystemSystem::Wake(ParticleSystem& p) {
  p.awake_ = true;
  if (walking_) {  // nothing in a step wakes another system; should it, it waits for the walk's end
    woken_.push_back(&p);
    return;
  }
  // The nulls must go before the search below, because its comparison dereferences the entries it
  // visits.
  if (awakeHoles_) {
    awake_.erase(std::remove(awake_.begin(), awake_.end(), nullptr), awake_.end());
    awakeHoles_ = false;
  }
  // Kept in enable order, so the busy ones step (and draw their random numbers) in the order a
  // walk over every enabled system would step them.
  auto at = std::upper_bound(awake_.begin(), awake_.end(), p.enableOrder_,
                             [](uint64_t order, const ParticleSystem* q) { return order < q->enableOrder_; });
  // With orders 1, 4 and 7 on the list, a system of order 5 goes in before 7.
  awake_.insert(at, &p);
}

// A system woken during the current walk is not in awake_ yet; clearing its flag is enough for
// Tick to pass it over in woken_.
void ParticleSystemSystem::Sleep(ParticleSystem& p) {
  if (!p.awake_) return;
  p.awake_ = false;
  auto it = std::find(awake_.begin(), awake_.end(), &p);
  if (it != awake_.end()) {
    *it = nullptr;
    awakeHoles_ = true;
  }
}

void ParticleSystemSystem::Tick() {
  Compact();
  float dt = Time::deltaTime();
  // Systems enabled or woken during the walk wait for the next frame.
  walking_ = true;
  size_t n = awake_.size();
  for (size_t i = 0; i < n; ++i)
    if (ParticleSystem* p = awake_[i]) p->Simulate(dt);
  walking_ = false;
  // Dropping finished systems waits until the walk is over, and clearing awake_ lets a later Play
  // or Emit put them back.
  for (ParticleSystem*& p : awake_)
    if (p && !p->Busy()) {
      p->awake_ = false;
      p = nullptr;
      awakeHoles_ = true;
    }
  if (awakeHoles_) {
    awake_.erase(std::remove(awake_.begin(), awake_.end(), nullptr), awake_.end());
    awakeHoles_ = false;
  }
  // walking_ is false by now, so Wake inserts directly. The flag skips systems put to sleep since,
  // and the search stops one queued twice from being listed twice.
  for (ParticleSystem* p : woken_)
    if (p->awake_ && std::find(awake_.begin(), awake_.end(), p) == awake_.end()) Wake(*p);
  woken_.clear();
  Compact();
}

int ParticleSystemSystem::SystemCount() const {
  return static_cast<int>(std::count_if(systems_.begin(), systems_.end(), [](auto* p) { return p != nullptr; }));
}

}  // namespace ng
