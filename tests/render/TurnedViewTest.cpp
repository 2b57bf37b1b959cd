// A turned view drawn by the real renderer: the game scene played up to a mark on a side of a
// model (the pendulum clock's face, or the first side mark the levels have), the camera settled
// on it and the tool resting over the obstacle. The round base must not stand in the picture as
// a wall (no band along a side of the screen is base), and the tool is drawn in front of
// everything (nearly all of its silhouette is seen). The same picture with the base forced back
// in shows the wall the fade takes away.
// Set NG_TEST_PNG_DIR to a folder to keep the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/PrefStore.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/BaseFade.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "support/GameScene.h"
#include "support/GlFixture.h"
#include "tuning/DynamicVariable.h"

namespace ng {
namespace {

constexpr int kW = 540, kH = 960;

bool SideMark(const MarkDetails& m) { return (m.Rotation * Vector3{0, 1, 0}).y < 0.5f; }  // over 60 degrees

// Where two pictures differ (any channel by more than a little).
std::vector<bool> Differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<bool> out(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < out.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[i * 4 + c] - b[i * 4 + c]));
    out[i] = d > 6;
  }
  return out;
}

int Count(const std::vector<bool>& m) { return static_cast<int>(std::count(m.begin(), m.end(), true)); }

// The largest share of a band along one side of the screen (a fifth of its width or height)
// that the mask covers.
float WorstSide(const std::vector<bool>& m) {
  const int bw = kW / 5, bh = kH / 5;
  int left = 0, right = 0, top = 0, bottom = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!m[static_cast<size_t>(y) * kW + x]) continue;
      left += x < bw;
      right += x >= kW - bw;
      top += y < bh;
      bottom += y >= kH - bh;
    }
  const float side = static_cast<float>(bw * kH), band = static_cast<float>(bh * kW);
  return std::max({left / side, right / side, top / band, bottom / band});
}

class TurnedViewTest : public test::GlFixture {};

TEST_F(TurnedViewTest, ASideMarkShowsNoBaseWallAndTheToolInFront) {
  HeadlessRuntime rt;
  std::string error;
  // Which level: the pendulum clock if the list has it, else the first with a side mark.
  int level = -1;
  {
    HeadlessRuntime probe;
    ASSERT_TRUE(testing_support::LoadGameScene(probe, error)) << error;
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    for (size_t i = 0; i < gm->levels.size() && level < 0; ++i)
      if (gm->levels[i] && gm->levels[i]->gameObject()->name() == "PendulumClock") level = static_cast<int>(i);
    GameObject* holder = GameObject::Create("Probe");
    for (size_t i = 0; i < gm->levels.size() && level < 0; ++i) {
      GameObject* live = Instantiate(gm->levels[i]->gameObject(), &holder->transform());
      Model* m = live->GetComponent<Model>();
      m->Reset();
      bool finished = false;
      for (int guard = 0; guard < 200 && !finished && level < 0; ++guard) {
        if (SideMark(m->CurrentMark)) level = static_cast<int>(i);
        m->PrepareTargetPosition(true, finished);
      }
      Destroy(live);
    }
    Scene::SetActive(nullptr);
  }
  ASSERT_GE(level, 0) << "no level has a mark on a side";
  Prefs::Get().DeleteKey("save");
  if (level > 0) {
    PlayerState s;
    s.CurrentLevel = level;
    s.levelsInfo.resize(static_cast<size_t>(level) + 1);
    s.levelsInfo[static_cast<size_t>(level)] = LevelInfoBuySell{};
    s.levelsInfo[static_cast<size_t>(level)]->Own = true;
    Prefs::Get().SetString("save", s.ToJson());
  }
  rt.SetScreenSize({kW, kH});
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 2);
  rt.Step();
  Arena* arena = Arena::Instance();
  ASSERT_TRUE(arena && arena->CurrentModel);
  Model* model = arena->CurrentModel.get();
  auto verdicts = [&] { return model->NailsProgressBad + model->NailsProgressGood + model->NailsProgressPerfect; };
  auto ready = [&] {
    return !arena->haltedInteraction && !arena->toolIsMoving && arena->CurrentTool && model->CurrentObstacle &&
           verdicts() == model->CurrentObstacleIndex - 1;
  };
  // Drive marks in until one on a side is up, then let the camera and the tool settle on it.
  for (int guard = 0; guard < 200; ++guard) {
    ASSERT_TRUE(rt.RunUntil(ready, 600));
    if (SideMark(model->CurrentMark)) break;
    Obstacle* o = model->CurrentObstacle.get();
    const int before = verdicts();
    rt.FingerDown();
    ASSERT_TRUE(rt.RunUntil([&] { return o->RemainingHits() <= 0; }, 600));
    rt.FingerUp();
    ASSERT_TRUE(rt.RunUntil([&] { return verdicts() > before; }, 600));
  }
  ASSERT_TRUE(SideMark(model->CurrentMark));
  rt.Step(60);

  Renderer renderer;
  RenderSettings settings;
  ASSERT_TRUE(renderer.Init(settings, error)) << error;
  const char* dir = std::getenv("NG_TEST_PNG_DIR");
  auto draw = [&](const char* name) {
    renderer.Render(rt.scene(), kW, kH);
    std::vector<uint8_t> px;
    gl::ReadPixelsTopDown(kW, kH, px);
    EXPECT_EQ(gl::TakeError(), "");
    if (dir) WritePng(std::string(dir) + "/turned_" + name + ".png", kW, kH, px, error);
    return px;
  };
  std::vector<MeshRenderer*> all = rt.scene().FindAll<MeshRenderer>();
  Tool* tool = arena->CurrentTool.get();
  std::vector<MeshRenderer*> toolPieces = tool->gameObject()->GetComponentsInChildren<MeshRenderer>();
  auto isTool = [&](MeshRenderer* r) { return std::find(toolPieces.begin(), toolPieces.end(), r) != toolPieces.end(); };
  std::vector<bool> was;
  for (MeshRenderer* r : all) was.push_back(r->enabled());
  auto only = [&](const std::function<bool(MeshRenderer*)>& keep) {
    for (size_t i = 0; i < all.size(); ++i) all[i]->SetEnabled(was[i] && keep(all[i]));
  };

  const std::vector<uint8_t> full = draw("full");
  only([&](MeshRenderer* r) { return !isTool(r); });
  const std::vector<uint8_t> noTool = draw("no_tool");
  only([&](MeshRenderer* r) { return isTool(r); });
  const std::vector<uint8_t> toolAlone = draw("tool_alone");
  only([](MeshRenderer*) { return false; });
  const std::vector<uint8_t> nothing = draw("nothing");
  only([](MeshRenderer*) { return true; });

  const int silhouette = Count(Differs(toolAlone, nothing));
  const int seen = Count(Differs(full, noTool));
  ASSERT_GT(silhouette, 500) << "the tool is not in the picture";
  EXPECT_GE(seen, silhouette * 0.9f) << "the tool is hidden: " << seen << " of its " << silhouette << " pixels seen";

  GameObject* table = rt.scene().Find("Table");
  ASSERT_NE(table, nullptr);
  MeshRenderer* base = table->GetComponent<MeshRenderer>();
  BaseFade* fade = table->GetComponent<BaseFade>();
  ASSERT_TRUE(base && fade);
  EXPECT_EQ(fade->opacity(), 0) << "the view is turned: the base is faded out";
  const bool shown = base->enabled();
  const std::shared_ptr<Material> material = base->sharedMaterial;
  base->SetEnabled(false);
  const std::vector<uint8_t> noBase = draw("no_base");
  // The base forced back in as authored: the wall the fade takes away (the check can see one).
  base->SetEnabled(true);
  ASSERT_TRUE(base->SetMaterial("WoodLight"));
  const std::vector<uint8_t> forced = draw("base_forced");
  base->SetMaterial(material);
  base->SetEnabled(shown);
  const float wall = WorstSide(Differs(forced, noBase));
  EXPECT_GT(wall, 0.3f) << "the authored base would stand along a side";
  const float inGame = WorstSide(Differs(full, noBase));
  EXPECT_LT(inGame, 0.02f) << "the base covers " << inGame << " of a band along a side of the game's picture";

  renderer.Shutdown();
  Scene::SetActive(nullptr);
}

}  // namespace
}  // namespace ng
