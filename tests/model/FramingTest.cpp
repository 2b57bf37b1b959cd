// The play view's framing on the real game scene and content, at a desktop window, a tall phone
// and a landscape window: at every mark of the first level, of the level with the most marks on
// a side and of the tallest model, the model (every piece at rest, and every piece shown now) and
// the tool over its whole press project inside the free area between the HUD and the banner; at
// the presentation the turning model stays inside the area below the stars and the money; at the
// level start the model fills at least half the free height or width with at most 30 % of the
// free height empty above it. The free area comes from the real layout at each size: the bottom
// of the level label, progress bar, options and (at the end) stars and money, and the top of the
// ad network's banner strip. No pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "model/ModelPart.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "support/GameScene.h"
#include "tuning/DynamicVariable.h"

namespace ng {
namespace {

struct Size {
  int w, h;
};

// A box on the screen in pointer pixels (y down); empty until something is added.
struct Box {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  bool empty() const { return x1 < x0; }
  void Add(float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void Add(const Box& b) {
    if (b.empty()) return;
    Add(b.x0, b.y0);
    Add(b.x1, b.y1);
  }
  std::string Text() const {
    char s[96];
    std::snprintf(s, sizeof s, "[%.0f..%.0f x %.0f..%.0f]", x0, x1, y0, y1);
    return s;
  }
};

Camera* GameCamera(Scene& scene) {
  for (Camera* c : scene.FindAll<Camera>())
    if (!c->isUICamera() && c->gameObject()->activeInHierarchy()) return c;
  return nullptr;
}

void AddCorners(Box& box, const Camera& cam, const Matrix4x4& toWorld, const Bounds& b, float screenH) {
  const Vector3 lo = b.min(), hi = b.max();
  for (int i = 0; i < 8; ++i) {
    Vector3 w = toWorld.MultiplyPoint3x4({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    Vector3 s = cam.WorldToScreenPoint(w);
    if (s.z <= 0) s = {-1e6f, -1e6f, 0};  // behind the camera: fails every test
    box.Add(s.x, screenH - s.y);
  }
}

// The pieces as they are drawn now (a piece scaled to nothing is not drawn).
Box Drawn(GameObject* root, const Camera& cam, float screenH) {
  Box box;
  for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>()) {
    if (!r->enabled() || !r->mesh) continue;
    const Vector3 s = r->transform().lossyScale();
    if (std::fabs(s.x * s.y * s.z) < 1e-6f) continue;
    AddCorners(box, cam, r->transform().localToWorldMatrix(), r->mesh->bounds(), screenH);
  }
  return box;
}

// The model with every part in its place and at full size, as it will stand.
Box AtRest(Model& model, const Camera& cam, float screenH) {
  Box box;
  const Transform* root = &model.transform();
  for (MeshRenderer* r : model.graphicsComponentsHolder->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
    if (!r->mesh) continue;
    Matrix4x4 m = Matrix4x4::Identity();
    for (const Transform* t = &r->transform(); t != root; t = t->parent()) {
      const ModelPart* part = t->gameObject()->GetComponent<ModelPart>();
      m = Matrix4x4::TRS(part ? part->placePosition : t->localPosition(), t->localRotation(),
                         part ? Vector3::one() : t->localScale()) *
          m;
    }
    AddCorners(box, cam, root->localToWorldMatrix() * m, r->mesh->bounds(), screenH);
  }
  return box;
}

// The screen box of every graphic under the element (its own rectangle included).
Box Laid(Scene& scene, const char* root, const char* path) {
  Box box;
  GameObject* r = scene.Find(root);
  Transform* t = r ? (path[0] ? r->transform().Find(path) : &r->transform()) : nullptr;
  if (!t || !t->gameObject()->activeInHierarchy()) return box;
  for (Graphic* g : t->gameObject()->GetComponentsInChildren<Graphic>()) {
    auto* rt = g->gameObject()->GetComponent<RectTransform>();
    if (!rt || !g->enabled()) continue;
    RectF s = rt->ScreenRect();
    box.Add(s.xMin(), s.yMin());
    box.Add(s.xMax(), s.yMax());
  }
  return box;
}

struct Seen {
  std::string what;
  Box box;
  bool presentation = false;
};

struct LevelPick {
  int index;
  const char* why;
};

// Which levels to look at: the first, the one with the most marks on a side (turned more than
// 35 degrees from upright) and the tallest model, from the content itself.
std::vector<LevelPick> PickLevels() {
  HeadlessRuntime rt;
  std::string error;
  EXPECT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  GameManager* gm = GameManager::Instance();
  std::vector<LevelPick> picks = {{0, "the first level"}};
  if (!gm) return picks;
  int mostSide = -1, sideCount = -1, tallest = -1;
  float height = -1;
  GameObject* holder = GameObject::Create("Probe");
  for (size_t i = 0; i < gm->levels.size(); ++i) {
    if (!gm->levels[i]) continue;
    GameObject* live = Instantiate(gm->levels[i]->gameObject(), &holder->transform());
    Model* m = live->GetComponent<Model>();
    float lo = 1e30f, hi = -1e30f;
    for (MeshRenderer* r : live->GetComponentsInChildren<MeshRenderer>(true)) {
      if (!r->mesh) continue;
      Bounds b = r->worldBounds();
      lo = std::min(lo, b.min().y);
      hi = std::max(hi, b.max().y);
    }
    m->Reset();
    int side = 0;
    bool finished = false;
    for (int guard = 0; guard < 200 && !finished; ++guard) {
      const MarkDetails& mark = m->CurrentMark;
      side += (mark.Rotation * Vector3{0, 1, 0}).y < std::cos(35.0f * 3.14159265f / 180);
      m->PrepareTargetPosition(true, finished);
    }
    if (side > sideCount) sideCount = side, mostSide = static_cast<int>(i);
    if (hi - lo > height) height = hi - lo, tallest = static_cast<int>(i);
    Destroy(live);
    rt.Step();
  }
  if (mostSide > 0) picks.push_back({mostSide, "the most side marks"});
  if (tallest > 0 && tallest != mostSide) picks.push_back({tallest, "the tallest model"});
  return picks;
}

class Framing : public ::testing::Test {
 protected:
  // Plays `level` at `size` and returns what was seen, with the free areas.
  void Play(Size size, LevelPick pick) {
    const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h) + " level " +
                              std::to_string(pick.index) + " (" + pick.why + ")";
    ResetProcessState();  // a fresh player, store and services for each play
    HeadlessRuntime rt;
    Random::InitState(11);
    LocalAdOptions ads;
    ads.seed = 11;
    ads.fillRate = 1;
    Services::Install(std::make_unique<LocalAdNetwork>(ads));
    RegisterLocalAdTypes();
    if (pick.index > 0) {
      PlayerState s;
      s.CurrentLevel = pick.index;
      s.levelsInfo.resize(static_cast<size_t>(pick.index) + 1);
      s.levelsInfo[static_cast<size_t>(pick.index)] = LevelInfoBuySell{};
      s.levelsInfo[static_cast<size_t>(pick.index)]->Own = true;
      Prefs::Get().SetString("save", s.ToJson());
    }
    rt.SetScreenSize({static_cast<float>(size.w), static_cast<float>(size.h)});
    std::string error;
    ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
    DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 2);  // one-hit marks: short levels
    rt.Step();
    Scene& scene = rt.scene();
    Arena* arena = Arena::Instance();
    ASSERT_TRUE(arena && arena->CurrentModel);
    Camera* cam = GameCamera(scene);
    ASSERT_NE(cam, nullptr);
    const float H = static_cast<float>(size.h);
    Model* model = arena->CurrentModel.get();
    ASSERT_EQ(GameManager::Instance()->levels[static_cast<size_t>(pick.index)].get()->gameObject()->name(),
              model->gameObject()->name());

    std::vector<Seen> seen;
    auto working = [&](Tool* tool) {
      Animator* a = tool->toolAnimator.get();
      return a && !a->IsInState(0, "Show") && !a->IsInState(0, "Away");
    };
    auto lookAtTool = [&](const std::string& what) {
      Tool* tool = arena->CurrentTool.get();
      if (tool && working(tool)) seen.push_back({what + " tool", Drawn(tool->gameObject(), *cam, H)});
    };
    auto verdicts = [&] { return model->NailsProgressBad + model->NailsProgressGood + model->NailsProgressPerfect; };
    auto ready = [&] {
      return !arena->haltedInteraction && !arena->toolIsMoving && arena->CurrentTool && model->CurrentObstacle &&
             verdicts() == model->CurrentObstacleIndex - 1;
    };
    Box start, startTool;  // the model at rest and the tool resting over the first mark
    float playTop = 0;
    for (int mark = 0; verdicts() < model->TotalNails; ++mark) {
      ASSERT_TRUE(rt.RunUntil(ready, 600)) << where << ": mark " << mark << " never opened";
      rt.Step(36);  // the glide (0.5 s) and any part's flight (0.55 s) are over
      const std::string m = "mark " + std::to_string(mark);
      seen.push_back({m + " model at rest", AtRest(*model, *cam, H)});
      seen.push_back({m + " model drawn", Drawn(model->graphicsComponentsHolder->gameObject(), *cam, H)});
      if (mark == 0) {
        start = seen[seen.size() - 2].box;
        startTool = Drawn(arena->CurrentTool->gameObject(), *cam, H);
        // The HUD's bottom in play, where it rests: the level label, the progress bar with its
        // badge, and the options button.
        Box hud = Laid(scene, "HUD", "LevelProgress");
        hud.Add(Laid(scene, "HUD", "OptionsButton"));
        ASSERT_FALSE(hud.empty()) << where;
        playTop = hud.y1;
      }
      lookAtTool(m + " resting");
      Obstacle* o = model->CurrentObstacle.get();
      const int before = verdicts();
      rt.FingerDown();
      // The whole press: the strokes until the obstacle is in, the rise, the rest.
      for (int f = 0; f < 600 && o->RemainingHits() > 0; ++f) {
        rt.Step();
        lookAtTool(m + " striking");
      }
      rt.FingerUp();
      for (int f = 0; f < 600 && verdicts() == before; ++f) {
        rt.Step();
        lookAtTool(m + " rising");
      }
      ASSERT_GT(verdicts(), before) << where << ": " << m << " never judged";
    }
    // The presentation: the camera arrives after 1 s, the model turns until 1.7 s, the stars
    // land from 2.5 s.
    rt.Advance(1.05f);
    for (int f = 0; f < 150; ++f) {
      rt.Step();
      seen.push_back(
          {"presentation " + std::to_string(f), Drawn(model->graphicsComponentsHolder->gameObject(), *cam, H), true});
    }
    rt.Advance(1.0f);
    ASSERT_TRUE(rt.RunUntil(
        [&] {
          GameObject* b = scene.Find("LocalAdBanner");
          return b && b->activeInHierarchy();
        },
        600))
        << where << ": no banner";

    // The free areas, from the layout as it is now.
    Box banner = Laid(scene, "LocalAdBanner", "Strip");
    ASSERT_FALSE(banner.empty());
    Box ends = Laid(scene, "EndScreen", "Stars");
    ends.Add(Laid(scene, "HUD", "MoneyPanel"));
    ends.Add(Laid(scene, "HUD", "OptionsButton"));
    ASSERT_FALSE(ends.empty()) << where << ": the stars and money are not up";
    const float endTop = ends.y1, bottom = banner.y0;
    ASSERT_GT(bottom - playTop, H * 0.3f) << where;

    int outside = 0;
    for (const Seen& s : seen) {
      const float top = s.presentation ? endTop : playTop;
      constexpr float kSlack = 1;  // a pixel of rounding
      if (s.box.empty()) continue;
      if (s.box.x0 < -kSlack || s.box.x1 > size.w + kSlack || s.box.y0 < top - kSlack || s.box.y1 > bottom + kSlack) {
        if (++outside <= 8)
          ADD_FAILURE() << where << ": " << s.what << " at " << s.box.Text() << " leaves the free area [0.." << size.w
                        << " x " << top << ".." << bottom << "]";
      }
    }
    EXPECT_EQ(outside, 0) << where;

    // The level start fills the free area.
    const float freeH = bottom - playTop, freeW = static_cast<float>(size.w);
    const float fillH = (start.y1 - start.y0) / freeH, fillW = (start.x1 - start.x0) / freeW;
    // Empty above: the sky over the model, or over the tool where it stands higher (a first mark
    // on the model's top puts the tool above it).
    const float above = (std::min(start.y0, startTool.empty() ? start.y0 : startTool.y0) - playTop) / freeH;
    const float aboveModel = (start.y0 - playTop) / freeH;
    EXPECT_TRUE(fillH >= 0.5f || fillW >= 0.5f)
        << where << ": the model fills " << fillW << " of the free width and " << fillH << " of its height";
    EXPECT_LE(above, 0.3f) << where << ": " << above << " of the free height empty above the model";
    std::printf(
        "[framing] %dx%d level %d (%s): the model fills %.0f%% of the free width, %.0f%% of its height; "
        "%.0f%% of the height empty above the model and tool (%.0f%% above the model)\n",
        size.w, size.h, pick.index, pick.why, fillW * 100, fillH * 100, above * 100, aboveModel * 100);
  }
};

TEST_F(Framing, ModelAndToolFillTheFreeAreaAtEveryMarkAndThePresentation) {
  const std::vector<LevelPick> picks = PickLevels();
  ASSERT_GE(picks.size(), 2u);
  for (Size size : {Size{540, 960}, Size{780, 1688}, Size{1024, 640}}) {
    for (const LevelPick& pick : picks) {
      Play(size, pick);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ng
