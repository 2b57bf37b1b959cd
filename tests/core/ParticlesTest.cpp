// Particle systems on the fixed 1/60 s clock: bursts and rate, lifetime, gravity, the maximum,
// reading and writing back live particles, world against local space under a moving emitter,
// shapes and ranges, play/stop semantics, prefab fields, and no allocation once running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Engine.h"
#include "core/Particles.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "support/AllocCounter.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {

// Expected counts and times below are worked out from this step, so they hold only while one
// ts.Step() advances the clock by the same amount.
constexpr float kDt = 1.0f / 60.0f;

// gtest builds a new fixture for each test, so each starts with its own scene. The scene member is
// constructed before SetUp runs, and Make needs both the scene and the registered types.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override { RegisterRenderTypes(); }

  // A quiet system: nothing emitted unless the test asks, long-lived, not moving.
  ParticleSystem* Make(const char* name = "Fx") {
    GameObject* go = GameObject::Create(name);
    // The object stays inactive while the component is added and set up. With playOnAwake left at
    // its default, activation would start the system, so the flag has to be cleared before
    // SetActive(true).
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->rateOverTime = 0;
    // Long enough that counts change only through emission in the tests that keep it. Tests about
    // expiry set their own lifetime.
    ps->startLifetime = 100.0f;
    ps->startSpeed = 0.0f;
    ps->shape = ParticleShape::Point;
    go->SetActive(true);
    return ps;
  }
  TestScene ts;
};

}  // namespace

TEST_F(Particles, BurstsFireOnTheirTimesAndAgainEachLoop) {
  struct Case {
    const char* what;
    std::vector<ParticleBurst> bursts;
    bool looping;
    float duration;
    std::vector<std::pair<float, int>> countAt;  // seconds after Play -> live count
  };
  // Probes sit on either side of each firing time. The "cycles" burst fires at 0.1, 0.3, 0.5 and
  // 0.7 s, so probes at 0.15, 0.35, 0.55 and 0.75 s see 3, 6, 9 and 12. The looping one fires at
  // 0, 1 and 2 s, which makes 12 by 2.5 s.
  const Case cases[] = {
      {"at 0 and 0.5",
       {{.time = 0, .count = 10}, {.time = 0.5f, .count = 5}},
       false,
       1,
       {{kDt, 10}, {0.5f - kDt, 10}, {0.5f + kDt, 15}, {3, 15}}},
      {"cycles",
       {{.time = 0.1f, .count = 3, .cycles = 4, .interval = 0.2f}},
       false,
       1,
       {{0.05f, 0}, {0.15f, 3}, {0.35f, 6}, {0.55f, 9}, {0.75f, 12}, {2, 12}}},
      {"looping", {{.time = 0, .count = 4}}, true, 1, {{kDt, 4}, {1 + kDt, 8}, {2.5f, 12}}},
      {"past a non-looping duration", {{.time = 2, .count = 7}}, false, 1, {{3, 0}}},
  };
  for (const Case& c : cases) {
    ParticleSystem* ps = Make(c.what);
    ps->bursts = c.bursts;
    ps->looping = c.looping;
    ps->duration = c.duration;
    ps->Play();
    float t = 0;
    for (auto [at, count] : c.countAt) {
      // The listed times are absolute while Advance takes a span, so each step covers only the gap
      // since the last probe. The times in a case must therefore ascend.
      ts.Advance(at - t);
      t = at;
      EXPECT_EQ(ps->particleCount(), count) << c.what << " at " << at;
    }
    Destroy(ps->gameObject());
  }
}

TEST_F(Particles, RateOverTimeCarriesFractionsAndStopsAtTheEndOfTheDuration) {
  ParticleSystem* ps = Make();
  ps->rateOverTime = 30;  // one every other frame
  ps->duration = 1;
  ps->looping = false;
  ps->Play();
  // At 30 a second one step earns half a particle. The half has to be carried into the second step
  // for the count to reach 1.
  ts.Step(2);
  EXPECT_EQ(ps->particleCount(), 1);
  ts.Advance(1);
  // 30 a second over a duration of 1 s. The slack of one allows for the fraction left over when
  // emission ends.
  EXPECT_NEAR(ps->particleCount(), 30, 1);
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());  // particles still alive
  int n = ps->particleCount();
  ts.Advance(1);
  // With lifetimes of 100 s nothing can expire here, so an equal count shows that emission has
  // really ended.
  EXPECT_EQ(ps->particleCount(), n);
}

TEST_F(Particles, ParticlesExpireAfterTheirLifetime) {
  ParticleSystem* ps = Make();
  ps->looping = false;
  ps->duration = 0.1f;
  ps->startLifetime = 0.5f;
  ps->bursts = {{.time = 0, .count = 3}};
  ps->Play();
  ts.Step();  // born
  ASSERT_EQ(ps->particleCount(), 3);
  EXPECT_FLOAT_EQ(ps->particles()[0].startLifetime, 0.5f);
  // Particles born in a step are not aged by that same step, so the full lifetime is still there.
  // After 29 more steps 0.5 - 29/60 = 1/60 s remains, and the 30th uses it up.
  EXPECT_FLOAT_EQ(ps->particles()[0].remainingLifetime, 0.5f);
  ts.Step(29);
  EXPECT_EQ(ps->particleCount(), 3);
  EXPECT_NEAR(ps->particles()[0].remainingLifetime, kDt, 1e-5f);
  ts.Step();  // 30 steps = 0.5 s after birth
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());  // not looping, done emitting, nothing alive

  // Random lifetimes: all between the two ends.
  ps->startLifetime = MinMax<float>::Between(0.2f, 0.4f);
  ps->bursts = {{.time = 0, .count = 50}};
  // The system ran to its end above, so Play starts its clock afresh and the burst at time 0 fires
  // again.
  ps->Play();
  ts.Step();
  for (const Particle& p : ps->particles()) {
    EXPECT_GE(p.startLifetime, 0.2f);
    EXPECT_LE(p.startLifetime, 0.4f);
  }
  // This brings the age to one step short of 0.2 s, the shortest possible life, so all 50 must
  // still be there. The next 0.25 s takes it to about 0.43 s, past the longest life of 0.4 s.
  ts.Advance(0.2f - kDt);
  EXPECT_EQ(ps->particleCount(), 50);
  ts.Advance(0.25f);
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, GravityPullsDownInTheWorldWhicheverWayTheEmitterFaces) {
  for (SimulationSpace space : {SimulationSpace::World, SimulationSpace::Local}) {
    ParticleSystem* ps = Make();
    ps->simulationSpace = space;
    ps->gravityModifier = 2;
    ps->transform().SetEulerAngles({0, 0, 180});  // upside down
    // Emit works without Play: the system is never started here, yet its particle is stepped and
    // falls.
    ps->Emit(1);
    const int frames = 30;
    ts.Step(frames);
    const Particle& p = ps->particles()[0];
    // Semi-implicit steps: v_n = n g dt, y_n = g dt^2 n (n + 1) / 2.
    float g = -9.81f * 2;
    Vector3 worldVelocity =
        space == SimulationSpace::World ? p.velocity : ps->transform().TransformDirection(p.velocity);
    ExpectNear(worldVelocity, {0, g * frames * kDt, 0}, 1e-3f, "velocity");
    // With g = -19.62 and 30 frames this gives y = -19.62 / 3600 * 465, about -2.534. The
    // continuous formula g t^2 / 2 would give -2.4525, so the tolerance of 1e-3 tells the two
    // apart and pins the order of the step: velocity first, then position.
    ExpectNear(ps->WorldPosition(p), {0, g * kDt * kDt * frames * (frames + 1) / 2, 0}, 1e-3f, "position");
    if (space == SimulationSpace::Local) {
      EXPECT_GT(p.velocity.y, 0);  // down is local up
    }
    Destroy(ps->gameObject());
  }
}

TEST_F(Particles, MaximumCountCapsEveryWayOfEmitting) {
  ParticleSystem* ps = Make();
  ps->maxParticles = 5;
  ps->bursts = {{.time = 0, .count = 20}};
  ps->Play();
  ts.Step();
  EXPECT_EQ(ps->particleCount(), 5);
  ps->Emit(10);
  EXPECT_EQ(ps->particleCount(), 5);
  std::vector<Particle> many(12, Particle{.size = 1, .remainingLifetime = 1});
  // The count passed in is above the maximum as well, so writing back is held to the cap just like
  // bursts and Emit.
  ps->SetParticles(many, 12);
  EXPECT_EQ(ps->particleCount(), 5);

  // Room made by expiry refills, up to the cap again.
  ps->Clear();
  ps->startLifetime = 0.1f;
  // These five fill the cap with short lives. Raising startLifetime afterwards does not touch
  // them, since each particle carries the value it was born with, and that is how the last loop
  // tells refills from the first five.
  ps->Emit(5);
  ps->startLifetime = 100.0f;
  ps->rateOverTime = 600;  // ten a frame
  // At 0.05 s the first five are still alive, so the rate finds no room. By 0.15 s they have
  // expired, and ten particles a frame fill the five places at once.
  ts.Advance(0.05f);
  EXPECT_EQ(ps->particleCount(), 5);
  ts.Advance(0.1f);
  EXPECT_EQ(ps->particleCount(), 5);
  for (const Particle& p : ps->particles()) EXPECT_GT(p.startLifetime, 1);  // the refills
}

TEST_F(Particles, ReadingAndWritingBackChangesNothing) {
  auto run = [&](bool roundTrip) {
    // Both runs start from the same seed, so they draw the same random values as long as the round
    // trip itself draws none and does not change how many particles are emitted.
    Random::InitState(1234);
    ParticleSystem* ps = Make();
    ps->shape = ParticleShape::Sphere;
    ps->simulationSpace = SimulationSpace::World;
    ps->startSpeed = MinMax<float>::Between(1, 3);
    ps->startLifetime = MinMax<float>::Between(0.3f, 1.0f);
    ps->startRotation = MinMax<Vector3>::Between({0, 0, 0}, {360, 360, 360});
    ps->angularVelocity = MinMax<Vector3>::Between({-90, -90, -90}, {90, 90, 90});
    ps->gravityModifier = 1;
    ps->rateOverTime = 40;
    ps->bursts = {{.time = 0, .count = 10}};
    ps->Play();
    std::vector<Particle> buf(static_cast<size_t>(ps->maxParticles));
    for (int f = 0; f < 90; ++f) {
      ts.Step();
      // GetParticles returns the live count, which is then the count written back. The buffer
      // holds maxParticles entries, so it never has to grow.
      if (roundTrip) ps->SetParticles(buf, ps->GetParticles(buf));
    }
    std::vector<Particle> out = ps->particles();
    Destroy(ps->gameObject());
    ts.Step();
    return out;
  };
  std::vector<Particle> plain = run(false);
  std::vector<Particle> roundTripped = run(true);
  // Guards against two empty lists comparing equal. At 40 a second and a mean life of 0.65 s,
  // about 26 are alive at the end.
  ASSERT_GT(plain.size(), 20u);
  // The comparison is exact, so a value lost or rounded on the way out or back would show after 90
  // frames.
  EXPECT_EQ(plain, roundTripped);
}

TEST_F(Particles, GetParticlesFillsTheStartOfTheBufferAndSetParticlesReplaces) {
  ParticleSystem* ps = Make();
  ps->startSize = 2.0f;
  ps->Emit(3);
  Particle marker{.position = {9, 9, 9}};
  std::vector<Particle> buf(5, marker);
  EXPECT_EQ(ps->GetParticles(buf), 3);
  EXPECT_EQ(buf.size(), 5u);
  EXPECT_EQ(buf[0].size, 2.0f);
  EXPECT_EQ(buf[3], marker);  // past the live count: untouched
  EXPECT_EQ(buf[4], marker);
  std::vector<Particle> small;
  EXPECT_EQ(ps->GetParticles(small), 3);  // grown to fit
  EXPECT_EQ(small.size(), 3u);

  // Written changes take effect, and a shorter count drops the rest.
  buf[1].position = {1, 2, 3};
  // 60 units a second for one step of 1/60 s moves it by 1, taking y from 2 to 3.
  buf[1].velocity = {0, 60, 0};
  ps->SetParticles(buf, 2);
  ASSERT_EQ(ps->particleCount(), 2);
  ts.Step();
  ExpectNear(ps->particles()[1].position, {1, 3, 3}, 1e-5f, "moved by its new velocity");
  // A particle written with no life left is removed at the next step.
  buf[0].remainingLifetime = 0;
  // The buffer still holds the values from before the last step, so this also puts the second
  // particle back where it was first written.
  ps->SetParticles(buf, 2);
  ts.Step();
  EXPECT_EQ(ps->particleCount(), 1);
}

TEST_F(Particles, WorldParticlesStayBehindAMovingEmitterLocalOnesFollowIt) {
  ParticleSystem* world = Make("World");
  world->simulationSpace = SimulationSpace::World;
  ParticleSystem* local = Make("Local");
  local->simulationSpace = SimulationSpace::Local;
  GameObject* rig = GameObject::Create("Rig");
  world->transform().SetParent(&rig->transform());
  local->transform().SetParent(&rig->transform());
  rig->transform().SetPosition({1, 0, 0});
  world->Emit(1);
  local->Emit(1);
  ts.Step();
  ExpectNear(world->particles()[0].position, {1, 0, 0}, 1e-6f, "born at the emitter");
  ExpectNear(local->particles()[0].position, {0, 0, 0}, 1e-6f, "local origin");

  // The rig both moves and turns. The local particle sits at the emitter's origin, so the turn
  // leaves it in place and only the move shows.
  rig->transform().SetPosition({5, 0, 0});
  rig->transform().SetEulerAngles({0, 90, 0});
  ts.Step();
  ExpectNear(world->WorldPosition(world->particles()[0]), {1, 0, 0}, 1e-5f, "world stays");
  ExpectNear(local->WorldPosition(local->particles()[0]), {5, 0, 0}, 1e-5f, "local follows");

  // Velocity is turned by the emitter only in world space at birth.
  world->startSpeed = 2.0f;
  world->shape = ParticleShape::Box;
  world->Emit(1);
  // Emit creates the particle at once, without a step. It is at index 1 because the first one is
  // still alive, and its direction comes from the rig's rotation, which the child inherits.
  ExpectNear(world->particles()[1].velocity, rig->transform().forward() * 2, 1e-5f, "world velocity");
}

TEST_F(Particles, ShapesAndRangesStayWithinTheirLimits) {
  struct Case {
    ParticleShape shape;
    const char* name;
  };
  const Case cases[] = {{ParticleShape::Point, "point"},
                        {ParticleShape::Sphere, "sphere"},
                        {ParticleShape::Cone, "cone"},
                        {ParticleShape::Box, "box"}};
  for (const Case& c : cases) {
    ParticleSystem* ps = Make(c.name);
    ps->shape = c.shape;
    ps->radius = 0.5f;
    ps->angle = 30;
    ps->boxSize = {2, 1, 4};
    ps->startSpeed = 3.0f;
    ps->startSize = MinMax<float>::Between(0.1f, 0.2f);
    ps->startColor = MinMax<Color>::Between(Color::black(), Color::white());
    ps->startRotation = Vector3{0, 0, 45};
    // No step follows, so the loop sees particles exactly as they were born: positions straight
    // from the shape and velocities not yet changed.
    ps->Emit(200);
    bool anyOffCentre = false;
    for (const Particle& p : ps->particles()) {
      EXPECT_NEAR(p.velocity.magnitude(), 3, 1e-4f) << c.name;
      EXPECT_GE(p.size, 0.1f);
      EXPECT_LE(p.size, 0.2f);
      // From black to white, one shared blend factor gives equal channels. Separate draws for each
      // channel would tint the result.
      EXPECT_NEAR(p.color.r, p.color.g, 1e-6f) << "one blend for all channels";
      EXPECT_GE(p.color.r, 0);
      EXPECT_LE(p.color.r, 1);
      EXPECT_EQ(p.rotation, (Vector3{0, 0, 45}));
      // The start speed is 3, so dividing by it leaves a unit direction.
      Vector3 d = p.velocity / 3;
      switch (c.shape) {
        case ParticleShape::Point: EXPECT_EQ(p.position, Vector3{}); break;
        case ParticleShape::Sphere:
          EXPECT_LE(p.position.magnitude(), 0.5f + 1e-5f);
          EXPECT_GT(Vector3::Dot(d, p.position), -1e-5f) << "outwards";
          break;
        case ParticleShape::Cone:
          EXPECT_EQ(p.position.z, 0);
          EXPECT_LE(std::hypot(p.position.x, p.position.y), 0.5f + 1e-5f);
          // The angle is measured from the forward axis to the side of the cone, so the full
          // opening is 60 degrees.
          EXPECT_LE(Vector3::Angle(d, Vector3::forward()), 30 + 1e-2f);
          break;
        case ParticleShape::Box:
          // Limits are half of boxSize {2, 1, 4}, because the box is centred on the emitter.
          EXPECT_LE(std::fabs(p.position.x), 1.0f);
          EXPECT_LE(std::fabs(p.position.y), 0.5f);
          EXPECT_LE(std::fabs(p.position.z), 2.0f);
          ExpectNear(d, Vector3::forward(), 1e-6f, "box emits forward");
          break;
      }
      // More than 0.1 from the centre. Without this check, a shape that put every particle at the
      // origin would pass all the limits above.
      if (p.position.sqrMagnitude() > 0.01f) anyOffCentre = true;
    }
    EXPECT_EQ(anyOffCentre, c.shape != ParticleShape::Point) << c.name;
    Destroy(ps->gameObject());
  }
}

TEST_F(Particles, SpinTurnsTheEulerAnglesAtItsRate) {
  ParticleSystem* ps = Make();
  ps->startRotation = Vector3{10, 0, 0};
  ps->angularVelocity = Vector3{0, -45, 90};
  ps->Emit(1);
  ts.Advance(1);
  // Each angle is integrated on its own and is not wrapped: -45 stays -45 rather than becoming
  // 315.
  ExpectNear(ps->particles()[0].rotation, {10, -45, 90}, 1e-3f, "one second of spin");
}

TEST_F(Particles, PlayStopClearAndPlayOnAwake) {
  ParticleSystem* ps = Make();
  ps->rateOverTime = 60;
  EXPECT_FALSE(ps->isPlaying());
  ps->Play();
  ts.Advance(0.5f);
  EXPECT_TRUE(ps->isEmitting());
  int n = ps->particleCount();
  EXPECT_NEAR(n, 30, 1);

  ps->Stop();
  ts.Step();
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), n);  // the living live on
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  ts.Step();
  // isPlaying turns false only after a step has found the system stopped and empty, whereas
  // Stop(true) below clears it and ends play at once.
  EXPECT_FALSE(ps->isPlaying());

  ps->Play();
  ts.Step(10);
  ps->Stop(true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());

  // Disabled: frozen, clock and particles alike.
  ps->Play();
  ts.Step(6);
  int before = ps->particleCount();
  float clock = ps->time();
  ps->SetEnabled(false);
  ts.Step(30);
  EXPECT_EQ(ps->particleCount(), before);
  EXPECT_EQ(ps->time(), clock);
  // This is the only system in the scene, so disabling it must bring the count to zero.
  EXPECT_EQ(ts.scene().System<ParticleSystemSystem>().SystemCount(), 0);
  ps->SetEnabled(true);
  ts.Step();
  EXPECT_GT(ps->time(), clock);

  // Time scale 0 holds everything.
  Time::SetTimeScale(0);
  clock = ps->time();
  ts.Step(10);
  EXPECT_EQ(ps->time(), clock);
  // The scale is static state, not part of the scene, so it is put back here.
  Time::SetTimeScale(1);

  // Play on awake: plays when the object comes to life (and again after a stop, on re-enable).
  GameObject* go = GameObject::Create("Auto");
  go->SetActive(false);
  auto* autoPs = go->AddComponent<ParticleSystem>();
  EXPECT_FALSE(autoPs->isPlaying());
  go->SetActive(true);
  EXPECT_TRUE(autoPs->isPlaying());
  autoPs->Stop(true);
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_TRUE(autoPs->isPlaying());
}

TEST_F(Particles, IdleSystemsWakeOnEveryWayOfGivingThemWorkAndStepInEnableOrder) {
  // The walk skips idle systems; whatever gives one work puts it back, and the busy ones step
  // (drawing their random speeds) in enable order whatever order they woke in.
  auto speeds = [&](const int wakeOrder[3]) {
    Random::InitState(7);
    ParticleSystem* ps[3] = {Make("A"), Make("B"), Make("C")};
    for (ParticleSystem* p : ps) {
      // One particle per step, so each system draws exactly one speed in the single step that
      // follows Play.
      p->rateOverTime = 60;
      p->startSpeed = MinMax<float>::Between(1, 100);
    }
    ts.Step(3);  // all idle
    for (int i = 0; i < 3; ++i) ps[wakeOrder[i]]->Play();
    ts.Step();
    std::vector<float> out;
    for (ParticleSystem* p : ps) {
      EXPECT_EQ(p->particleCount(), 1) << p->name();
      if (p->particleCount() == 1) out.push_back(p->particles()[0].velocity.magnitude());
      Destroy(p->gameObject());
    }
    ts.Step();
    return out;
  };
  // The second order wakes C, then A, then B.
  const int inOrder[3] = {0, 1, 2}, reversed[3] = {2, 0, 1};
  const std::vector<float> first = speeds(inOrder);
  ASSERT_EQ(first.size(), 3u);
  // The speeds must differ between systems, or the comparison below would hold whatever order they
  // stepped in.
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(speeds(reversed), first);

  ParticleSystem* emitted = Make("Emitted");
  ParticleSystem* written = Make("Written");
  ts.Step(2);
  emitted->Emit(1);
  std::vector<Particle> one(1);
  one[0].remainingLifetime = one[0].startLifetime = 1;
  one[0].velocity = {0, 1, 0};
  written->SetParticles(one, 1);
  ts.Step();
  EXPECT_NEAR(emitted->particles()[0].remainingLifetime, 100 - kDt, 1e-4f);
  ASSERT_EQ(written->particleCount(), 1);
  EXPECT_NEAR(written->particles()[0].position.y, kDt, 1e-6f);
  // 1.1 s outlasts the 1 s life given to the written particle.
  ts.Advance(1.1f);  // it dies, the system goes idle, and writing wakes it again
  EXPECT_EQ(written->particleCount(), 0);
  written->SetParticles(one, 1);
  ts.Step();
  EXPECT_NEAR(written->particles()[0].position.y, kDt, 1e-6f);

  // Played while disabled: it steps once enabled again.
  written->SetEnabled(false);
  // Clearing as well as stopping brings the count to zero, so any particle seen below comes from
  // the Play made while disabled.
  emitted->Stop(true);
  emitted->SetEnabled(false);
  emitted->rateOverTime = 60;
  emitted->Play();
  ts.Step(5);
  EXPECT_EQ(emitted->particleCount(), 0);
  emitted->SetEnabled(true);
  ts.Step();
  // One particle, not six: the five steps spent disabled are not made up for.
  EXPECT_EQ(emitted->particleCount(), 1);
}

TEST_F(Particles, PrefabFieldsCoverEveryAuthoredSetting) {
  Content::SetRoot(NG_TEST_DATA_DIR);
  std::string error;
  ASSERT_TRUE(Materials::LoadFile("render/materials.json", error)) << error;
  LoadResult r = Assets::LoadPrefab("render/props.json");
  ASSERT_TRUE(r) << r.error;
  GameObject* props = Instantiate(r.root);
  auto* ps = props->transform().Find("Sparks")->gameObject()->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  EXPECT_EQ(ps->duration, 1.5f);
  EXPECT_FALSE(ps->looping);
  EXPECT_FALSE(ps->playOnAwake);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->startLifetime, MinMax<float>::Between(0.5f, 1));
  EXPECT_EQ(ps->startSpeed, MinMax<float>(3));
  EXPECT_EQ(ps->startSize, MinMax<float>::Between(0.1f, 0.2f));
  Color gold;
  ASSERT_TRUE(Color::FromHex("#FFCC00", gold));
  EXPECT_EQ(ps->startColor, MinMax<Color>::Between(Color::white(), gold));
  EXPECT_EQ(ps->startRotation, MinMax<Vector3>(Vector3{0, 0, 45}));
  EXPECT_EQ(ps->angularVelocity, MinMax<Vector3>::Between({0, 0, -90}, {0, 0, 90}));
  EXPECT_EQ(ps->gravityModifier, 1);
  EXPECT_EQ(ps->simulationSpace, SimulationSpace::World);
  EXPECT_EQ(ps->maxParticles, 64);
  EXPECT_EQ(ps->rateOverTime, 0);
  ASSERT_EQ(ps->bursts.size(), 2u);
  EXPECT_EQ(ps->bursts[1].count, 5);
  EXPECT_EQ(ps->bursts[1].cycles, 2);
  EXPECT_EQ(ps->bursts[1].interval, 0.25f);
  EXPECT_EQ(ps->shape, ParticleShape::Sphere);
  EXPECT_FLOAT_EQ(ps->radius, 0.3f);
  // Primitives are shared through a cache, so the same shape, size and segments yield the same
  // mesh and comparing pointers is enough.
  EXPECT_EQ(ps->mesh, Mesh::Primitive("box"));
  EXPECT_EQ(ps->material, Materials::Find("Wood"));

  // The authored system runs: 20 at once, then 5 at 0.5 s and 5 at 0.75 s.
  ps->startLifetime = 10.0f;
  ps->Play();
  ts.Step();
  EXPECT_EQ(ps->particleCount(), 20);
  // One step plus 0.45 s is about 0.467 s, just before the second burst. The next 0.1 s passes 0.5
  // s but not 0.75 s, so only the first of its two cycles has fired.
  ts.Advance(0.45f);
  EXPECT_EQ(ps->particleCount(), 20);
  ts.Advance(0.1f);
  EXPECT_EQ(ps->particleCount(), 25);
  EXPECT_TRUE(CallOperation(*ps, "Clear"));
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, RunningSystemsAllocateNothingPerFrame) {
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < 4; ++i) {
    ParticleSystem* ps = Make();
    ps->maxParticles = 500;
    ps->rateOverTime = 200;
    ps->startLifetime = MinMax<float>::Between(0.5f, 1.5f);
    ps->startSpeed = MinMax<float>::Between(1, 2);
    ps->shape = ParticleShape::Cone;
    ps->gravityModifier = 0.5f;
    ps->bursts = {{.time = 0.2f, .count = 50}};
    ps->duration = 1;
    ps->simulationSpace = i % 2 ? SimulationSpace::World : SimulationSpace::Local;
    ps->Play();
    systems.push_back(ps);
  }
  std::vector<Particle> buf(500);
  // Two seconds outlast the longest life of 1.5 s, so births and deaths have balanced out before
  // counting starts. About 200 a second times a mean life of 1 s, plus the bursts, stays under the
  // maximum of 500.
  ts.Advance(2);  // warm: every system at its steady count
  uint64_t before = testing_support::AllocationCount();
  for (int f = 0; f < 120; ++f) {
    ts.Step();
    // Takes the systems in turn, so each is read and written back 30 times in the 120 frames.
    ParticleSystem* ps = systems[static_cast<size_t>(f) % systems.size()];
    ps->SetParticles(buf, ps->GetParticles(buf));
  }
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  // Shows that the count of zero was measured on busy systems. One that had stopped after its
  // first second would be empty by now.
  EXPECT_GT(systems[0]->particleCount(), 100);
}

// Long runs on the 1/60 s clock: the clock's float residue must neither stall the step (it
// would spin through empty stretches) nor lose or double emissions across the loops.
TEST_F(Particles, LongRunsAtSixtyHertzEmitTheirCountAndStepOncePerFrame) {
  struct Case {
    float duration, rate;
    int burstCount;
  };
  // Each duration is a whole number of frames (300, 60, 42 and 150), so wraps fall right at a
  // frame's edge, where rounding decides which side they land on.
  for (Case c : {Case{5, 10, 0}, Case{1, 30, 3}, Case{0.7f, 7, 2}, Case{2.5f, 60, 0}}) {
    SCOPED_TRACE("duration " + std::to_string(c.duration));
    ParticleSystem* ps = Make();
    ps->maxParticles = 100000;
    // Nothing expires within the minute and the maximum is far above the largest total of about
    // 3600, so the live count equals everything ever emitted.
    ps->startLifetime = 10000.0f;
    ps->duration = c.duration;
    ps->looping = true;
    ps->rateOverTime = c.rate;
    if (c.burstCount) ps->bursts = {ParticleBurst{0, c.burstCount, 1, 0.01f}};
    ps->Play();
    constexpr int kFrames = 60 * 60;  // a minute: dozens of wraps of every duration
    int maxSegments = 0, wraps = 0;
    for (int i = 0; i < kFrames; ++i) {
      float before = ps->time();
      ts.Step();
      maxSegments = std::max(maxSegments, ps->lastStepSegments());
      // The clock runs backwards only when it wraps to the start of the duration.
      if (ps->time() < before) ++wraps;
    }
    const double seconds = kFrames * double{kDt};
    const double loops = seconds / c.duration;
    // The last wrap may land just before or just after the final frame, hence the slack.
    EXPECT_NEAR(wraps, loops, 1.5);
    // A frame is far shorter than any of these durations: one stretch, or two at a wrap.
    EXPECT_LE(maxSegments, 2);
    // The rate's whole count, and each burst once per loop begun (the first and one per wrap).
    double expected = c.rate * seconds + c.burstCount * (wraps + 1);
    // For {1, 30, 3} with 60 wraps this is 30 * 60 + 3 * 61 = 1983. The slack of 1.5 is smaller
    // than any burst used here, so a single burst lost or doubled fails.
    EXPECT_NEAR(ps->particleCount(), expected, 1.5);
    Destroy(ps->gameObject());
  }
}
