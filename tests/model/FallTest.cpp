// The falling parts of a failed model: the simulation's buffer (sizing, refresh after the
// frame's updates, stale entries), followers on fixed steps (y/z displacement only, the
// particle's rotation, zero records past the buffer), Model::LetComponentsFall wiring the
// pieces to the arena's system, and no allocation once falling.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "core/Time.h"
#include "core/Transform.h"
#include "flow/Arena.h"
#include "model/Model.h"
#include "model/ParticleFallSimulation.h"
#include "support/AllocCounter.h"
#include "support/GameRig.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {

// Angle() reads an arccos near 1, so nested poses land a few hundredths of a degree apart.
void ExpectSameRotation(Quaternion a, Quaternion b, const std::string& what = "") {
  EXPECT_LT(Quaternion::Angle(a, b), 0.2f) << what;
}

// The lifetime of 100 s is far longer than these tests run, so a particle placed this way does not
// expire and shrink the live count.
Particle At(Vector3 position, Vector3 rotation = {}) {
  Particle p;
  p.position = position;
  p.rotation = rotation;
  p.remainingLifetime = 100;
  p.startLifetime = 100;
  return p;
}

// Order matters here: MakeSimulation sets `system`, and MakeFollower reads it, so a test must call
// the first, or assign `system` itself, before making followers.
struct FallTest : ::testing::Test {
  // A quiet world-space system with the simulation on its object, at `position`.
  ParticleFallSimulation* MakeSimulation(Vector3 position, int maxParticles = 16) {
    GameObject* go = GameObject::Create("FallSim");
    // The object stays inactive while its components are added and configured, so that settings
    // such as playOnAwake are in place before it is switched on.
    go->SetActive(false);
    go->transform().SetPosition(position);
    system = go->AddComponent<ParticleSystem>();
    system->playOnAwake = false;
    system->looping = false;
    system->rateOverTime = 0;
    // With no speed, no emission over time and no play on awake, the particles present are those a
    // test puts in, and they stay where they were put.
    system->startSpeed = 0.0f;
    system->startLifetime = 100.0f;
    system->simulationSpace = SimulationSpace::World;
    system->maxParticles = maxParticles;
    system->render = false;
    auto* sim = go->AddComponent<ParticleFallSimulation>();
    go->SetActive(true);
    return sim;
  }
  // Requires `system` to be set. The starting rotation differs from the rotations the tests expect
  // of particles, so a follower that was never turned cannot pass by accident.
  ParticleFallSimulatedObject* MakeFollower(const char* name, Vector3 position, int index) {
    GameObject* go = GameObject::Create(name);
    go->transform().SetPosition(position);
    go->transform().SetLocalEulerAngles({10, 20, 30});
    auto* f = go->AddComponent<ParticleFallSimulatedObject>();
    // Called after the position is set, because Init records the current position as the
    // follower's start. The reference point for displacement is the system's position, not that of
    // the particle being followed.
    f->Init(index, system->transform().position());
    return f;
  }
  TestScene ts;
  // The system the current test works with; the scene holds the object, this is just a pointer to
  // it.
  ParticleSystem* system = nullptr;
};

}  // namespace

TEST_F(FallTest, TheBufferIsSizedToTheSystemAndRefreshedAfterEachFrame) {
  ParticleFallSimulation* sim = MakeSimulation({0, 0, 0}, 8);
  // The buffer has no size until the simulation is initialized, which the next call does
  // explicitly instead of waiting for a frame.
  EXPECT_TRUE(sim->m_Particles.empty());
  sim->InitializeIfNeeded();
  EXPECT_EQ(sim->m_System.get(), system) << "the system on the same object";
  ASSERT_EQ(sim->m_Particles.size(), 8u);

  // Three live particles in a buffer of eight give both kinds of entry: 0 to 2 are filled by the
  // refresh, 3 to 7 stay zero.
  system->SetParticles({At({1, 0, 0}), At({2, 0, 0}), At({3, 0, 0})}, 3);
  ts.Step();
  EXPECT_EQ(sim->GetParticle(2).position, Vector3(3, 0, 0));
  EXPECT_EQ(sim->GetParticle(3), Particle{}) << "never emitted: a zero record";
  EXPECT_EQ(system->particleCount(), 3) << "written back unchanged";
  EXPECT_EQ(system->particles()[1].position, Vector3(2, 0, 0));

  // Fewer live particles: entries past the live count keep their old contents.
  system->SetParticles({At({9, 0, 0})}, 1);
  ts.Step();
  EXPECT_EQ(sim->GetParticle(0).position, Vector3(9, 0, 0));
  EXPECT_EQ(sim->GetParticle(2).position, Vector3(3, 0, 0)) << "stale";

  // Covers one below the range, the first index past a buffer of eight, and one far beyond; each
  // gives a zero record instead of reading outside the buffer.
  for (int index : {-1, 8, 1000}) EXPECT_EQ(sim->GetParticle(index), Particle{}) << index;

  // A larger system replaces the buffer with a zeroed one; a smaller one keeps it.
  system->maxParticles = 12;
  ts.Step();
  ASSERT_EQ(sim->m_Particles.size(), 12u);
  // Entry 2 still held the stale (3, 0, 0) before the growth, so a zero here shows that old
  // contents are not copied into the new buffer.
  EXPECT_EQ(sim->GetParticle(2), Particle{});
  EXPECT_EQ(sim->GetParticle(0).position, Vector3(9, 0, 0)) << "refreshed from the live particle";
  system->maxParticles = 4;
  ts.Step();
  // The limit is now 4, yet the buffer stays at 12: it is replaced when too small, not when too
  // large.
  EXPECT_EQ(sim->m_Particles.size(), 12u);
}

// A follower moves by its particle's position minus the system's, with x left out. A zero record
// therefore still moves it: with the system at (1, 5, -2) the offset is (0, -5, 2), taking a
// follower from (-4, 2, 7) to (-4, -3, 9).
TEST_F(FallTest, FollowersTakeTheYZDisplacementAndTheRotationOfTheirParticle) {
  const Vector3 sysPos{1, 5, -2};
  ParticleFallSimulation* sim = MakeSimulation(sysPos, 4);
  (void)sim;
  struct Case {
    const char* what;
    int index;
    Vector3 expectedOffset;  // from the follower's start
    Vector3 expectedEuler;
  };
  // Two particles in a buffer of four, so that index 2 is inside the buffer but not emitted, while
  // index 50 lies past its end. Both cases expect the same zero-record result by different routes.
  system->SetParticles({At(sysPos + Vector3{3, 0, 0}, {0, 0, 45}), At(sysPos + Vector3{1, -2, 0.5f}, {0, 90, 0})}, 2);
  const Case cases[] = {
      {"moves only along x: stands still, turned", 0, {0, 0, 0}, {0, 0, 45}},
      {"x dropped, y and z followed", 1, {0, -2, 0.5f}, {0, 90, 0}},
      {"not emitted: zero record in the buffer", 2, {0, -sysPos.y, -sysPos.z}, {0, 0, 0}},
      {"past the buffer: zero record", 50, {0, -sysPos.y, -sysPos.z}, {0, 0, 0}},
  };
  std::vector<ParticleFallSimulatedObject*> followers;
  // All followers share this start, so any difference between their final poses comes from the
  // particle index alone.
  Vector3 start{-4, 2, 7};
  for (const Case& c : cases) followers.push_back(MakeFollower(c.what, start, c.index));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(followers[i]->particleSourceIndex, cases[i].index);
    EXPECT_EQ(followers[i]->initialPositon, start);
    EXPECT_EQ(followers[i]->initialParticlePositon, sysPos);
  }
  // The buffer is refreshed at the end of a frame; the followers read it on the next fixed step.
  ts.Advance(0.2f);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ExpectNear(followers[i]->transform().position(), start + cases[i].expectedOffset, 1e-4f, cases[i].what);
    ExpectSameRotation(followers[i]->transform().rotation(), Quaternion::Euler(cases[i].expectedEuler), cases[i].what);
  }
}

// The system exists only because MakeFollower needs its position; its object has no
// ParticleFallSimulation, so there is no buffer to read. The follower must keep its pose rather
// than treat this as a zero record, which would move it.
TEST_F(FallTest, WithoutTheSimulationAFollowerStaysPut) {
  GameObject* go = GameObject::Create("Sys");
  system = go->AddComponent<ParticleSystem>();
  system->playOnAwake = false;
  ParticleFallSimulatedObject* f = MakeFollower("Piece", {1, 2, 3}, 0);
  Quaternion rot = f->transform().rotation();
  ts.Advance(0.2f);
  EXPECT_EQ(f->transform().position(), Vector3(1, 2, 3));
  ExpectSameRotation(f->transform().rotation(), rot);
}

// Model > Graphics (renderer) > {Wing (renderer) > Tip (renderer), Hidden (renderer, inactive),
// Bare (no renderer)}; the arena's fall system is the simulation's system.
TEST_F(FallTest, LetComponentsFallHandsEachPieceToAParticleAndThePiecesFollowIt) {
  const Vector3 sysPos{0, 3, 1};
  ParticleFallSimulation* sim = MakeSimulation(sysPos, 16);
  system->bursts = {ParticleBurst{.time = 0, .count = 6}};
  system->startSpeed = MinMax<float>::Between(1, 3);
  system->shape = ParticleShape::Sphere;
  system->radius = 0.5f;
  system->gravityModifier = 1;
  system->angularVelocity = MinMax<Vector3>::Between({-90, -90, -90}, {90, 90, 90});
  auto* arena = GameObject::Create("Arena")->AddComponent<Arena>();
  arena->fallSimulatorParticleSystem = system;

  GameObject* root = GameObject::Create("Model");
  root->transform().SetPosition({0, 0, 10});
  auto* model = root->AddComponent<Model>();
  GameObject* graphics = GameObject::Create("Graphics", &root->transform());
  graphics->AddComponent<MeshRenderer>();
  model->graphicsComponentsHolder = &graphics->transform();
  GameObject* wing = GameObject::Create("Wing", &graphics->transform());
  wing->transform().SetLocalPosition({2, 1, 0});
  wing->AddComponent<MeshRenderer>();
  GameObject* tip = GameObject::Create("Tip", &wing->transform());
  tip->transform().SetLocalPosition({1, 0, 0});
  tip->AddComponent<MeshRenderer>();
  GameObject* hidden = GameObject::Create("Hidden", &graphics->transform());
  hidden->AddComponent<MeshRenderer>();
  hidden->SetActive(false);
  GameObject* bare = GameObject::Create("Bare", &graphics->transform());
  ts.Step();

  EXPECT_FALSE(system->isPlaying());
  model->LetComponentsFall();
  EXPECT_TRUE(system->isPlaying());
  const std::vector<GameObject*> pieces{graphics, wing, tip};
  std::vector<Vector3> starts;
  for (size_t i = 0; i < pieces.size(); ++i) {
    auto* f = pieces[i]->GetComponent<ParticleFallSimulatedObject>();
    ASSERT_TRUE(f) << pieces[i]->name();
    EXPECT_EQ(f->particleSourceIndex, static_cast<int>(i)) << "numbered in hierarchy order";
    EXPECT_EQ(f->initialPositon, pieces[i]->transform().position());
    EXPECT_EQ(f->initialParticlePositon, sysPos);
    starts.push_back(f->initialPositon);
  }
  EXPECT_FALSE(hidden->GetComponent<ParticleFallSimulatedObject>()) << "inactive pieces stay";
  EXPECT_FALSE(bare->GetComponent<ParticleFallSimulatedObject>()) << "only renderable pieces";

  // Frame by frame: a fixed step reads the buffer as the previous frame left it.
  bool fell = false;
  for (int frame = 0; frame < 45; ++frame) {
    std::vector<Particle> before = sim->m_Particles;
    std::vector<Vector3> posBefore;
    for (GameObject* p : pieces) posBefore.push_back(p->transform().position());
    float fixedBefore = Time::fixedTime();
    ts.Step();
    bool stepped = Time::fixedTime() != fixedBefore;
    for (size_t i = 0; i < pieces.size(); ++i) {
      Transform& tr = pieces[i]->transform();
      if (!stepped) {
        EXPECT_EQ(tr.position(), posBefore[i]) << "no fixed step, no move";
        continue;
      }
      const Particle& p = before[i];
      Vector3 d = p.position - sysPos;
      ExpectNear(tr.position(), starts[i] + Vector3{0, d.y, d.z}, 1e-4f,
                 pieces[i]->name() + " frame " + std::to_string(frame));
      ExpectSameRotation(tr.rotation(), Quaternion::Euler(p.rotation), pieces[i]->name());
      EXPECT_NEAR(tr.position().x, starts[i].x, 1e-4f) << "x never changes";
    }
    // And the refresh mirrors the live particles.
    for (int i = 0; i < system->particleCount(); ++i)
      EXPECT_EQ(sim->GetParticle(i), system->particles()[static_cast<size_t>(i)]);
    if (pieces[0]->transform().position().y < starts[0].y - 0.5f) fell = true;
  }
  EXPECT_TRUE(fell) << "gravity pulls the pieces down";

  // Steady state: falling allocates nothing.
  ts.Step(5);
  uint64_t allocs = ng::testing_support::AllocationCount();
  ts.Step(30);
  EXPECT_EQ(ng::testing_support::AllocationCount(), allocs);
}

// Covers two separate ways to have no fall system: no arena at all, then an arena whose system is
// unset. The same model is used for both calls, and the missing follower at the end speaks for
// both.
TEST_F(FallTest, LetComponentsFallWithoutAFallSystemDoesNothing) {
  GameObject* root = GameObject::Create("Model");
  auto* model = root->AddComponent<Model>();
  GameObject* graphics = GameObject::Create("Graphics", &root->transform());
  graphics->AddComponent<MeshRenderer>();
  model->graphicsComponentsHolder = &graphics->transform();
  model->LetComponentsFall();  // no arena
  GameObject::Create("Arena")->AddComponent<Arena>();
  model->LetComponentsFall();  // an arena without a fall system
  EXPECT_FALSE(graphics->GetComponent<ParticleFallSimulatedObject>());
}

// ---- on the real game scene ------------------------------------------------------------------

using testing_support::Game;
using testing_support::kLevelWallShelf;

TEST(FallOnTheGameScene, ASecondFailureSoonAfterTheFirstDropsItsPiecesFromWhereTheyAre) {
  Game g;
  // The shortest level, a fast hammer and one-hit marks; the fall system's particles live
  // longer than the authored 10 s so the second fall surely comes while the first one's fly.
  ASSERT_TRUE(g.Start(kLevelWallShelf, false, 2, 6.0));
  ASSERT_TRUE(g.arena->fallSimulatorParticleSystem);
  g.arena->fallSimulatorParticleSystem->startLifetime = 30.0f;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "failure " << round);
    Ref<Model> m = g.model();
    Button* restart = nullptr;
    g.PlayLevel(4);
    // The pieces start to fall 1.02 s after the finish; follow them for half a second of it.
    ASSERT_TRUE(g.rt.RunUntil(
        [&] { return m->gameObject()->GetComponentInChildren<ParticleFallSimulatedObject>() != nullptr; }, 300));
    std::vector<ParticleFallSimulatedObject*> pieces;
    m->gameObject()->GetComponentsInChildren(pieces);
    ASSERT_FALSE(pieces.empty());
    std::map<ParticleFallSimulatedObject*, Vector3> last;
    ParticleFallSimulation* sim = ParticleFallSimulation::Instance();
    ASSERT_NE(sim, nullptr);
    for (int frame = 0; frame < 30; ++frame) {
      // What the followers read this frame: the buffer as the last frame left it.
      std::vector<Particle> buffer = sim->m_Particles;
      for (auto* p : pieces) last[p] = p->transform().position();
      g.rt.Step();
      for (auto* p : pieces) {
        Vector3 pos = p->transform().position();
        ASSERT_LT((pos - p->initialPositon).magnitude(), 20.0f) << "a piece fell far away at once";
        // The piece stands where its particle put it, lifted by the base it landed on (or where
        // it stood, on a frame without a fixed step): nothing else moves it.
        Particle q = static_cast<size_t>(p->particleSourceIndex) < buffer.size()
                         ? buffer[static_cast<size_t>(p->particleSourceIndex)]
                         : Particle{};
        Vector3 d = q.position - p->initialParticlePositon;
        Vector3 want = p->initialPositon + Vector3{0, d.y + p->lift(), d.z};
        bool followed = (pos - want).magnitude() < 1e-3f || (pos - last[p]).magnitude() < 1e-3f;
        ASSERT_TRUE(followed) << "piece " << p->particleSourceIndex << " drifted off its particle at frame " << frame;
      }
    }
    if (round == 0) {
      ASSERT_TRUE(g.rt.RunUntil(
          [&] {
            restart = Game::ButtonOf(g.end()->winningsHolder->restartPanel);
            return restart && restart->IsInteractable();
          },
          600));
      ASSERT_TRUE(UI::PressButton(*restart));
      ASSERT_TRUE(g.rt.RunUntil([&] { return !m && g.model(); }, 60));
    }
  }
}

TEST(FallOnTheGameScene, AFailedLevelsPiecesNeverSinkIntoTheBase) {
  Game g;
  ASSERT_TRUE(g.Start(kLevelWallShelf, false, 2, 6.0));
  Ref<Model> m = g.model();
  g.PlayLevel(1000);
  ASSERT_TRUE(g.rt.RunUntil(
      [&] { return m->gameObject()->GetComponentInChildren<ParticleFallSimulatedObject>() != nullptr; }, 300));
  ParticleFallSimulation* sim = ParticleFallSimulation::Instance();
  ASSERT_TRUE(sim && sim->m_Base) << "the scene's fall knows no base";
  const Vector3 c = sim->m_Base->position();
  const float top = c.y + sim->m_BaseTop, r = sim->m_BaseRadius;
  std::vector<ParticleFallSimulatedObject*> pieces;
  m->gameObject()->GetComponentsInChildren(pieces);
  ASSERT_FALSE(pieces.empty());
  int landed = 0, clear = 0;
  // Four seconds of the fall: long enough for every piece to land or leave the base.
  for (int frame = 0; frame < 240; ++frame) {
    g.rt.Step();
    for (auto* p : pieces) {
      Vector3 at = p->transform().position();
      float dx = at.x - c.x, dz = at.z - c.z;
      if (dx * dx + dz * dz < r * r) {
        ASSERT_GE(at.y, top - 1e-3f) << "piece " << p->particleSourceIndex << " sank into the base at frame " << frame;
      }
    }
  }
  for (auto* p : pieces) {
    landed += p->lift() > 0;
    clear += p->transform().position().y < top - 1;
  }
  // Some land on the base (the case that used to sink), some fly off it and fall past its rim.
  EXPECT_GT(landed + clear, 0);
  EXPECT_GT(clear, 0) << "no piece fell past the base";
}
