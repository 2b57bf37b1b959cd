// The offer's 3D view: whatever model is on sale fills the view, centred, and is seen from an
// angle that shows its face (a flat picture frame is no slab, a flower box no plank). Every
// level of the game's list goes through the real scene's view once; a small fixture shows the
// fit itself (centring, filling, and writing nothing once the model sits right).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/GameObject.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "rewards/PreviewFit.h"
#include "support/GameScene.h"
#include "support/TestScene.h"

namespace ng {
namespace {

TEST(PreviewFit, CentresAndFillsTheViewThenHoldsStill) {
  testing_support::TestScene ts;
  GameObject* view =
      RectTransform::CreateElement("View", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200}, {0, 0});
  GameObject* fitGo = ts.scene().CreateObject("Fit", &view->transform());
  auto* fit = fitGo->AddComponent<PreviewFit>();
  fit->fill = 0.8f;
  GameObject* box = ts.scene().CreateObject("Box", &fitGo->transform());
  box->transform().SetLocalPosition({30, -12, 0});  // off-centre and small: 4 x 1 units
  box->transform().SetLocalScale({4, 1, 1});
  auto* r = box->AddComponent<MeshRenderer>();
  ASSERT_TRUE(r->SetMesh("box"));

  ASSERT_TRUE(fit->Fit());
  Bounds b;
  ASSERT_TRUE(fit->MeasureInView(b));
  // Width-bound (4:1 in a 2:1 view): 80 % of 400 wide, centred on the view's pivot.
  EXPECT_NEAR(b.size().x, 320, 0.5f);
  EXPECT_NEAR(b.size().y, 80, 0.5f);
  EXPECT_NEAR(b.center.x, 0, 0.5f);
  EXPECT_NEAR(b.center.y, 0, 0.5f);
  EXPECT_FALSE(fit->Fit()) << "a fitted model is left alone";

  // The view grows (an animation scales it, a landscape window resizes it): the model follows.
  view->GetComponent<RectTransform>()->SetSizeDelta({400, 40});
  ASSERT_TRUE(fit->Fit());
  ASSERT_TRUE(fit->MeasureInView(b));
  EXPECT_NEAR(b.size().y, 32, 0.5f);
  EXPECT_NEAR(b.center.x, 0, 0.5f);
}

TEST(PreviewFit, EveryLevelsModelFillsTheOfferViewFaceOn) {
  HeadlessRuntime rt;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  Transform* offers = rt.scene().Find("EndScreen")->transform().Find("Winnings/Offers");
  ASSERT_NE(offers, nullptr);
  Transform* fitT = offers->Find("PreviewView/Fit");
  ASSERT_NE(fitT, nullptr);
  auto* fit = fitT->gameObject()->GetComponent<PreviewFit>();
  Transform* holder = fitT->Find("Preview");
  ASSERT_TRUE(fit && holder);
  const RectF view = offers->Find("PreviewView")->gameObject()->GetComponent<RectTransform>()->LocalRect();
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  ASSERT_FALSE(gm->levels.empty());
  for (size_t i = 0; i < gm->levels.size(); ++i) {
    const Model* level = gm->levels[i].get();
    ASSERT_NE(level, nullptr);
    const std::string name = std::to_string(i) + " " + level->gameObject()->name();
    for (int c = holder->childCount() - 1; c >= 0; --c) Destroy(holder->GetChild(c)->gameObject());
    rt.Step();  // the previous model goes at the frame's end
    // As the sale does it: the model keeps its local pose, the holder takes the pivot's scale.
    GameObject* model = Instantiate(level->gameObject(), holder);
    ASSERT_NE(model, nullptr) << name;
    if (Model* m = model->GetComponent<Model>(); m && m->galleryPivot)
      holder->SetLocalScale(m->galleryPivot->transform().localScale());
    fit->Fit();
    Bounds b;
    ASSERT_TRUE(fit->MeasureInView(b)) << name;
    const Vector3 size = b.size();
    const float widthShare = size.x / view.width, heightShare = size.y / view.height;
    EXPECT_NEAR(std::max(widthShare, heightShare), fit->fill, 0.01f) << name << ": fills the view";
    EXPECT_LE(std::min(widthShare, heightShare), fit->fill + 0.01f) << name;
    EXPECT_NEAR(b.center.x, view.center().x, 1) << name;
    EXPECT_NEAR(b.center.y, view.center().y, 1) << name;
    // Seen from above at an angle, no model shows as a thin strip.
    EXPECT_GE(std::min(size.x, size.y) / std::max(size.x, size.y), 0.3f) << name << ": seen edge-on";
    EXPECT_FALSE(fit->Fit()) << name << ": moves once, then holds still";
  }
}

}  // namespace
}  // namespace ng
