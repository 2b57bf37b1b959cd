// The strike lands: on the real game scene with the real tool and obstacle prefabs at the default
// tuning, at every impact (the frame the tool's animation calls ToolIsDown) the tool's striking
// face touches the obstacle's head, for the hammer on nails and the screwdriver on screws; and
// between strikes the face rests above the head. The verdict ring of an obstacle lies flat on its
// face and fits it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Mesh.h"
#include "core/Rendering.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/MarkRing.h"
#include "hitting/Obstacle.h"
#include "hitting/ShaftTrim.h"
#include "hitting/Tool.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "support/GameScene.h"

using namespace ng;

namespace {

Transform* Find(Transform& root, const std::string& name) {
  if (root.gameObject()->name() == name) return &root;
  for (int i = 0; i < root.childCount(); ++i)
    if (Transform* t = Find(*root.GetChild(i), name)) return t;
  return nullptr;
}

// The centre of a mesh piece's bottom (below = true) or top, in world space.
Vector3 MeshEnd(Transform& t, bool below) {
  MeshRenderer* r = t.gameObject()->GetComponent<MeshRenderer>();
  const Bounds& b = r->mesh->bounds();
  return t.TransformPoint({0, below ? b.min().y : b.max().y, 0});
}

struct Impact {
  MarkType type;
  float distance;  // from the striking face to the head
  float length;    // the obstacle's length
};

// Measures at every impact, before the hit moves anything (the obstacle's pivot only moves on a
// later frame). Added to the live tool; its animator calls every component that answers the op.
class StrikeProbe : public Component {
  NG_COMPONENT(StrikeProbe, Component)
 public:
  std::vector<Impact>* impacts = nullptr;
  void ToolIsDown() {
    Arena* arena = Arena::Instance();
    Tool* tool = arena->CurrentTool.get();
    Obstacle* o = arena->CurrentModel->CurrentObstacle.get();
    if (!tool || !o) return;
    Transform* face = Find(tool->transform(), tool->ToolType == MarkType::NailLevel ? "Face" : "Blade");
    Transform* head = Find(o->transform(), "Head");
    ShaftTrim* trim = o->gameObject()->GetComponent<ShaftTrim>();
    ASSERT_TRUE(face && head && trim);
    const float length = trim->shaftLength * trim->shaft->parent()->lossyScale().y;
    impacts->push_back({tool->ToolType, (MeshEnd(*face, true) - MeshEnd(*head, false)).magnitude(), length});
  }
  static void Describe(TypeBuilder<StrikeProbe>& t) { t.Op("ToolIsDown", &StrikeProbe::ToolIsDown); }
};

bool HasScrews(Model* m) {
  for (MarkRegion* r : m->gameObject()->GetComponentsInChildren<MarkRegion>())
    if (r->RegionType == MarkType::NailScrew) return true;
  return false;
}

}  // namespace

TEST(StrikeLands, ToolFaceMeetsTheHeadAtEveryImpactAndRestsAboveIt) {
  HeadlessRuntime rt;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  rt.Step();
  Arena* arena = Arena::Instance();
  GameManager* gm = GameManager::Instance();
  ASSERT_TRUE(arena && gm);

  std::vector<Impact> impacts;
  float restGap[2] = {1e9f, 1e9f};  // the smallest gap between strikes, per tool
  int ringsChecked = 0;
  auto playMarks = [&](int marks) {
    Model* model = arena->CurrentModel.get();
    ASSERT_NE(model, nullptr);
    for (int mark = 0; mark < marks && mark < model->TotalNails; ++mark) {
      SCOPED_TRACE(testing::Message() << "level " << gm->State().CurrentLevel << " mark " << mark);
      auto open = [&] { return !arena->haltedInteraction && arena->CurrentTool && model->CurrentObstacle; };
      ASSERT_TRUE(rt.RunUntil(open, 900));
      // The tool check moves the tool to the new height 0.5 s after the mark (the screwdriver over
      // 0.5 s more): wait until it has arrived, as a player reading the new nail does.
      rt.Advance(1.1f);
      Tool* tool = arena->CurrentTool.get();
      if (!tool->gameObject()->GetComponent<StrikeProbe>())
        tool->gameObject()->AddComponent<StrikeProbe>()->impacts = &impacts;
      Ref<Obstacle> held = model->CurrentObstacle;
      Obstacle* o = held.get();
      // At rest: the face above the head (along the mark's up).
      {
        Transform* face = Find(tool->transform(), tool->ToolType == MarkType::NailLevel ? "Face" : "Blade");
        Transform* head = Find(o->transform(), "Head");
        const Vector3 d = MeshEnd(*face, true) - MeshEnd(*head, false);
        const float gap = Vector3::Dot(d, o->transform().up());
        float& g = restGap[tool->ToolType == MarkType::NailLevel ? 0 : 1];
        g = std::min(g, gap);
        // Straight above it, not beside it.
        EXPECT_LT((d - o->transform().up() * gap).magnitude(), 0.1f);
      }
      rt.FingerDown();
      ASSERT_TRUE(rt.RunUntil([&] { return o->RemainingHits() <= 0; }, 900));
      rt.FingerUp();
      ASSERT_TRUE(rt.RunUntil([&] { return model->CurrentObstacle.get() != o; }, 900));
      if (!held) return;  // the last mark: the level end took the nails away
      // The judged obstacle's ring: flat on its face, inside its size bounds.
      for (MarkRing* ring : o->gameObject()->GetComponentsInChildren<MarkRing>()) {
        if (!ring->FoundFace()) continue;
        ++ringsChecked;
        EXPECT_GE(ring->FittedRadius(), std::min(ring->minRadius, ring->AuthoredRadius()) - 1e-4f);
        EXPECT_LE(ring->FittedRadius(), ring->maxRadius + 1e-4f);
      }
    }
  };
  ASSERT_NO_FATAL_FAILURE(playMarks(3));
  // A level with screws, for the screwdriver.
  int screwLevel = -1;
  for (size_t i = 0; i < gm->levels.size() && screwLevel < 0; ++i)
    if (gm->levels[i] && HasScrews(gm->levels[i].get())) screwLevel = static_cast<int>(i);
  ASSERT_GE(screwLevel, 0);
  gm->StartLevel(screwLevel);
  ASSERT_NO_FATAL_FAILURE(playMarks(40));

  int seen[2] = {0, 0};
  for (const Impact& i : impacts) {
    const int t = i.type == MarkType::NailLevel ? 0 : 1;
    ++seen[t];
    EXPECT_LE(i.distance, 0.05f * i.length)
        << (t ? "screwdriver" : "hammer") << ": " << i.distance << " of " << i.length;
  }
  EXPECT_GT(seen[0], 3);
  EXPECT_GT(seen[1], 3);
  EXPECT_GT(restGap[0], 0.3f) << "the hammer rests on or below the head";
  EXPECT_GT(restGap[1], 0.0f) << "the screwdriver rests in the head";
  EXPECT_GT(ringsChecked, 0);
}
