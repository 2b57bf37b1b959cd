// The press hint's place: the free band it picks beside the model, and on the real game scene
// that it shows clear of the model and, once faded in, never moves or changes again (a screen
// resting on it has nothing to redraw).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "screens/HintPlacement.h"
#include "support/GameScene.h"

namespace ng {
namespace {

TEST(HintPlacement, PicksTheBandUnderAboveOrBesideTheModel) {
  const RectF area{0, 100, 400, 700};  // pointer pixels: x 0..400, y 100..800
  const Vector2 hint{300, 100};
  struct Case {
    const char* what;
    RectF model;
    Vector2 centre;
  };
  const Case cases[] = {
      // Room under it: right under the model (gap 10), across the middle.
      {"high model", {50, 120, 300, 400}, {200, 580}},
      // No room under, room above: right above it.
      {"low model", {50, 500, 300, 290}, {200, 440}},
      // Tall and on the left: beside it on the right, level with its middle, kept in the area.
      {"tall model", {0, 110, 60, 680}, {230, 450}},
  };
  for (const Case& c : cases) {
    Vector2 at;
    ASSERT_TRUE(HintPlacement::ChooseCentre(area, c.model, hint, 10, at)) << c.what;
    EXPECT_NEAR(at.x, c.centre.x, 0.5f) << c.what;
    EXPECT_NEAR(at.y, c.centre.y, 0.5f) << c.what;
  }
  // Nowhere to fit: the band it fits best, never past the area's sides.
  Vector2 at;
  ASSERT_TRUE(HintPlacement::ChooseCentre(area, {10, 110, 380, 680}, hint, 10, at));
  EXPECT_GE(at.x - hint.x / 2, area.xMin());
  EXPECT_LE(at.x + hint.x / 2, area.xMax());
  EXPECT_GE(at.y - hint.y / 2, area.yMin());
  EXPECT_LE(at.y + hint.y / 2, area.yMax());
}

struct Pose {
  Vector3 position, scale;
  Quaternion rotation;
  Color color;
  bool operator==(const Pose&) const = default;
};

void CollectPoses(Transform& t, std::vector<Pose>& out) {
  Image* img = t.gameObject()->GetComponent<Image>();
  out.push_back({t.position(), t.lossyScale(), t.rotation(), img ? img->color : Color{}});
  for (int i = 0; i < t.childCount(); ++i) CollectPoses(*t.GetChild(i), out);
}

std::vector<Pose> PosesOf(GameObject* root) {
  std::vector<Pose> out;
  CollectPoses(root->transform(), out);
  return out;
}

TEST(HintPlacement, TheFirstLevelsHintShowsClearOfTheModelAndThenHoldsStill) {
  for (Vector2 screen : {Vector2{540, 960}, Vector2{1024, 640}}) {
    HeadlessRuntime rt;
    rt.SetScreenSize(screen);
    std::string error;
    ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
    GameObject* hint = rt.scene().Find("HUD")->transform().Find("Hint")->gameObject();
    auto* group = hint->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    // Nobody touches the screen: the hint fades in.
    ASSERT_TRUE(rt.RunUntil([&] { return group->alpha >= 1; }, 60 * 10)) << screen.x;
    Arena* arena = Arena::Instance();
    ASSERT_TRUE(arena && arena->CurrentModel);
    RectF model;
    std::vector<MeshRenderer*> scratch;
    ASSERT_TRUE(HintPlacement::ScreenBox(*arena->CurrentModel->gameObject(), *Camera::main(), screen, model, scratch));
    const RectF at = hint->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_FALSE(at.xMin() < model.xMax() && model.xMin() < at.xMax() && at.yMin() < model.yMax() &&
                 model.yMin() < at.yMax())
        << screen.x << ": the hint covers the model";
    const std::vector<Pose> shown = PosesOf(hint);
    rt.Advance(3);
    EXPECT_EQ(group->alpha, 1) << screen.x;
    EXPECT_TRUE(PosesOf(hint) == shown) << screen.x << ": something on the shown hint moved";
  }
}

}  // namespace
}  // namespace ng
