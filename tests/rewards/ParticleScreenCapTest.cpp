// The confetti's cap: pieces near the camera are shrunk to a share of the view's height, far
// ones keep their size, and the cap holds from the frame the piece comes near.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/GameObject.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "rewards/ParticleScreenCap.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

TEST(ParticleScreenCap, PiecesNearTheCameraAreShrunkToTheCapAndFarOnesKeepTheirSize) {
  TestScene ts;
  GameObject* eye = GameObject::Create("Camera");
  Camera* cam = eye->AddComponent<Camera>();
  cam->fieldOfView = 60;
  GameObject* go = GameObject::Create("Confetti");
  ParticleSystem* ps = go->AddComponent<ParticleSystem>();
  ps->Stop(true);
  ps->rateOverTime = 0;
  ps->simulationSpace = SimulationSpace::World;
  ps->gravityModifier = 0;
  ps->startLifetime = 10.0f;
  ParticleScreenCap* cap = go->AddComponent<ParticleScreenCap>();
  cap->camera = cam;
  cap->maxScreenFraction = 0.04f;
  ts.Step();

  // A piece 1 unit ahead (it would cover 87% of the view), one 100 units ahead (0.9%), one
  // behind the camera, and one flying at the camera from 20 units.
  std::vector<Particle> in(4);
  for (Particle& p : in) {
    p.size = 1;
    p.remainingLifetime = p.startLifetime = 10;
  }
  in[0].position = {0, 0, 1};
  in[1].position = {3, 0, 100};
  in[2].position = {0, 0, -2};
  in[3].position = {0, 0, 20};
  in[3].velocity = {0, 0, -12};
  ps->SetParticles(in, 4);
  const float viewAt1 = 2 * std::tan(30 * Mathf::Deg2Rad);
  for (int frame = 0; frame < 90; ++frame) {
    ts.Step();
    for (const Particle& p : ps->particles()) {
      float d = std::max(p.position.z, cam->nearClipPlane);
      EXPECT_LE(p.size, 0.04f * viewAt1 * d + 1e-5f) << "a piece at z " << p.position.z << " frame " << frame;
    }
  }
  const std::vector<Particle>& out = ps->particles();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_NEAR(out[0].size, 0.04f * viewAt1, 1e-4f);
  EXPECT_FLOAT_EQ(out[1].size, 1.0f);
  EXPECT_NEAR(out[2].size, 0.04f * viewAt1 * cam->nearClipPlane, 1e-4f);
  EXPECT_LT(out[3].size, 0.1f) << "the piece that flew at the camera kept its size";
}

}  // namespace
}  // namespace ng
