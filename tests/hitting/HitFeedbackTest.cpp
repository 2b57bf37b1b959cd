// HitFeedback on the real game scene: what a player sees at an impact (sparks big enough to see
// on a phone, chips, a flash, the head squashed and flashed, all back to rest afterwards), and
// that none of it draws from the game's random stream: the same seeded game with the looks-only
// stream seeded otherwise shows other sparks and leaves the game's stream where it was. An
// impact's burst allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/Particles.h"
#include "core/ProcessState.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "flow/Arena.h"
#include "hitting/HitFeedback.h"
#include "hitting/NailLevel.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"
#include "support/GameScene.h"

namespace ng {
// Spark positions read as numbers in a failure message.
static void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
}  // namespace ng

using namespace ng;

namespace {

constexpr uint64_t kSeed = 11;

// What one impact looked like, and where the game's stream stood after the press.
struct Impact {
  std::vector<Vector3> sparks;  // world positions on the impact's frame
  float smallestSparkPx = 0;    // on a 780x1688 phone
  int chips = 0;
  int flashes = 0;
  Vector3 headScale, headRest;
  bool headTinted = false;
  bool settled = false;             // head scale and tint back as they were, sparks gone
  uint64_t replayAllocations = 0;   // a second impact's feedback, played and stepped
  std::vector<uint32_t> gameDraws;  // the game stream's next draws after the press
  std::vector<uint32_t> effectsDraws;
};

// Plays the first level of a seeded game up to its first impact, looks, then finishes the press.
// `effectsSeed` (non-zero) reseeds the looks-only stream after the game's seeding; `bare` takes
// the sparks and the flash off the nail before its press.
Impact FirstImpact(uint64_t effectsSeed, bool bare = false) {
  ResetProcessState();
  Random::InitState(kSeed);
  if (effectsSeed) Random::Effects().Seed(effectsSeed);
  Impact out;
  HeadlessRuntime rt;
  rt.SetScreenSize({780, 1688});
  std::string error;
  if (!testing_support::LoadGameScene(rt, error)) {
    ADD_FAILURE() << error;
    return out;
  }
  rt.Step();
  Arena* arena = Arena::Instance();
  auto open = [&] {
    Model* m = arena ? arena->CurrentModel.get() : nullptr;
    return m && m->CurrentObstacle && !arena->haltedInteraction && !arena->toolIsMoving && arena->CurrentTool;
  };
  if (!rt.RunUntil(open, 900)) {
    ADD_FAILURE() << "input never opened";
    return out;
  }
  auto* nail = dynamic_cast<NailLevel*>(arena->CurrentModel->CurrentObstacle.get());
  HitFeedback* fb = nail ? nail->hitFeedback.get() : nullptr;
  if (!fb || !fb->sparks || !fb->flash || !fb->head || !fb->headMesh || !nail->hitParticles) {
    ADD_FAILURE() << "the first level's first obstacle is a nail with its hit feedback";
    return out;
  }
  out.headRest = fb->head->localScale();
  ParticleSystem* sparks = fb->sparks.get();
  if (bare) fb->sparks = fb->flash = nullptr;
  const int hits = nail->RemainingHits();
  rt.FingerDown();
  if (!rt.RunUntil([&] { return nail->RemainingHits() < hits; }, 600)) {
    ADD_FAILURE() << "no impact";
    return out;
  }
  // The impact's own frame: the burst is out already (the particles step after the animators).
  Camera* cam = Camera::main();
  const Vector3 right = cam->transform().right();
  out.smallestSparkPx = 1e9f;
  for (const Particle& p : sparks->particles()) {
    const Vector3 w = sparks->WorldPosition(p);
    out.sparks.push_back(w);
    const Vector3 a = cam->WorldToScreenPoint(w), b = cam->WorldToScreenPoint(w + right * p.size);
    out.smallestSparkPx = std::min(out.smallestSparkPx, std::hypot(b.x - a.x, b.y - a.y));
  }
  out.chips = nail->hitParticles->particleCount();
  out.flashes = fb->flash ? fb->flash->particleCount() : 0;
  out.headScale = fb->head->localScale();
  out.headTinted =
      fb->headMesh->hasColorOverride() && fb->headMesh->colorOverride.color != fb->headMesh->DrawMaterial().color;
  rt.FingerUp();
  // Well after the last impact of the press the head is as it was and the sparks are gone.
  rt.RunUntil([&] { return arena->haltedInteraction; }, 600);
  rt.Step(60);
  out.settled = fb->head->localScale() == out.headRest && !fb->headMesh->hasColorOverride() &&
                sparks->particleCount() == 0 && fb->squashAge() < 0 && fb->flashAge() < 0;
  Rng game = Random::Stream(), effects = Random::Effects();
  for (int i = 0; i < 4; ++i) {
    out.gameDraws.push_back(game.NextU32());
    out.effectsDraws.push_back(effects.NextU32());
  }
  if (!bare) {
    // Another impact's burst, stepped through its life: nothing allocated (storage reserved).
    const uint64_t before = testing_support::AllocationCount();
    fb->Play();
    for (int i = 0; i < 30; ++i) {
      sparks->Simulate(1.0f / 60);
      fb->flash->Simulate(1.0f / 60);
    }
    out.replayAllocations = testing_support::AllocationCount() - before;
    sparks->Clear();
    fb->flash->Clear();
  }
  return out;
}

}  // namespace

TEST(HitFeedback, AnImpactSparksSquashesAndFlashesTheHeadAndSettlesBack) {
  Impact i = FirstImpact(0);
  ASSERT_FALSE(HasFailure());
  EXPECT_GE(i.sparks.size(), 10u);
  EXPECT_GE(i.smallestSparkPx, 6.0f) << "every spark at least 3 points wide on a phone";
  EXPECT_GT(i.chips, 0) << "chips from the seat";
  EXPECT_EQ(i.flashes, 1);
  EXPECT_LT(i.headScale.y, 0.7f * i.headRest.y) << "the head squashed flat";
  EXPECT_GT(i.headScale.x, i.headRest.x) << "and wide";
  EXPECT_TRUE(i.headTinted);
  EXPECT_TRUE(i.settled);
  EXPECT_EQ(i.replayAllocations, 0u);
}

TEST(HitFeedback, SparksDrawFromTheLooksStreamAndLeaveTheGamesStreamAlone) {
  Impact a = FirstImpact(0);
  Impact b = FirstImpact(0xD1FFE12Eull);
  Impact bare = FirstImpact(0, true);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(a.sparks.size(), b.sparks.size());
  EXPECT_NE(a.sparks, b.sparks) << "another looks-only seed, other sparks";
  EXPECT_EQ(a.gameDraws, b.gameDraws) << "the game's stream stands where it would";
  EXPECT_NE(a.effectsDraws, b.effectsDraws);
  EXPECT_TRUE(bare.sparks.empty());
  EXPECT_EQ(a.gameDraws, bare.gameDraws) << "the sparks and the flash drew nothing from the game's stream";
  EXPECT_NE(a.effectsDraws, bare.effectsDraws) << "they drew from the looks-only one";
  // And the seeded game replays its sparks exactly.
  Impact again = FirstImpact(0);
  EXPECT_EQ(a.sparks, again.sparks);
}
