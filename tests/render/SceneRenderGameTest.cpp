// The real game scene drawn by the renderer mid-press on the first level: the model and tool
// lit and shadowed in the middle, in a handful of instanced draws.
// Set NG_TEST_PNG_DIR to a folder to keep the picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Particles.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "flow/GameTypes.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "support/GlFixture.h"
#include "tuning/DVR.h"

namespace ng {
namespace {

constexpr int kW = 540, kH = 960;

class SceneRenderGameTest : public test::GlFixture {};

TEST_F(SceneRenderGameTest, FirstLevelMidPressShowsTheLitModelInAFewDraws) {
  HeadlessRuntime rt;
  Scene::SetActive(&rt.scene());
  Content::SetRoot(NG_CONTENT_DIR);
  DVR::Setup();
  std::string error;
  ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  LoadResult loaded = LoadScene("scenes/game.json");
  ASSERT_TRUE(loaded) << loaded.error;
  rt.SetScreenSize({kW, kH});
  rt.Step();
  Arena* arena = Arena::Instance();
  ASSERT_NE(arena, nullptr);
  ASSERT_TRUE(rt.RunUntil([&] { return !arena->haltedInteraction && arena->CurrentTool && arena->CurrentModel; }, 600));
  rt.FingerDown();
  rt.Step(12);  // the tool is striking, sparks are out

  Renderer renderer;
  RenderSettings settings;
  settings.fontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
  ASSERT_TRUE(renderer.Init(settings, error)) << error;
  renderer.Render(rt.scene(), kW, kH);
  std::vector<uint8_t> px;
  gl::ReadPixelsTopDown(kW, kH, px);
  EXPECT_EQ(gl::TakeError(), "");
  if (const char* dir = std::getenv("NG_TEST_PNG_DIR"))
    WritePng(std::string(dir) + "/game_mid_press.png", kW, kH, px, error);

  const RenderStats& s = renderer.stats();
  EXPECT_TRUE(s.shadowPass);
  EXPECT_GT(s.shadowCasters, 3);
  // One draw per distinct mesh (and per particle system), however many renderers share it.
  std::set<const Mesh*> meshes;
  for (MeshRenderer* r : rt.scene().System<RenderSystem>().Renderers())
    if (!r->gameObject()->GetComponentInParent<Canvas>()) meshes.insert(r->mesh.get());
  int liveSystems = 0;
  for (ParticleSystem* ps : rt.scene().FindAll<ParticleSystem>()) liveSystems += ps->render && ps->particleCount() > 0;
  EXPECT_GT(s.instances, 15);
  EXPECT_LE(s.drawCalls - s.shadowDrawCalls, static_cast<int>(meshes.size()) + liveSystems);
  EXPECT_LT(s.drawCalls - s.shadowDrawCalls, s.instances);

  // The middle of the screen shows the model, not the sky colour, in more than one shade.
  auto at = [&](int x, int y) {
    size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
  };
  const std::array<int, 3> sky{0xBF, 0xE3, 0xF2};
  int modelPixels = 0, shades = 0;
  std::array<int, 3> first{-1, -1, -1};
  for (int y = kH * 3 / 8; y < kH * 5 / 8; y += 6)
    for (int x = kW / 4; x < kW * 3 / 4; x += 6) {
      auto c = at(x, y);
      if (std::abs(c[0] - sky[0]) + std::abs(c[1] - sky[1]) + std::abs(c[2] - sky[2]) > 30) ++modelPixels;
      if (first[0] < 0) first = c;
      if (std::abs(c[0] - first[0]) + std::abs(c[1] - first[1]) + std::abs(c[2] - first[2]) > 40) ++shades;
    }
  EXPECT_GT(modelPixels, 200);
  EXPECT_GT(shades, 50);
  renderer.Shutdown();
  Scene::SetActive(nullptr);
}

}  // namespace
}  // namespace ng
