// A landscape placement moves only the axes it names, lets a slide of the other axis play on,
// and turning the screen back to portrait restores what the element had.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/UI.h"
#include "core/UITweens.h"
#include "screens/LandscapePlacement.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

TEST(LandscapePlacement, MovesTheNamedAxesOnAWideScreenAndPutsThemBackInPortrait) {
  TestScene ts;
  ts.scene().System<InputSystem>().SetScreenSize({540, 960});
  GameObject* root =
      RectTransform::CreateElement("Canvas", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {});
  root->AddComponent<Canvas>();
  GameObject* go = RectTransform::CreateElement("Panel", root, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {400, 120}, {10, -30});
  auto* rt = go->GetComponent<RectTransform>();
  auto* place = go->AddComponent<LandscapePlacement>();
  place->moveX = true;
  place->resize = true;
  place->anchoredPosition = {-300, 999};
  place->sizeDelta = {500, 170};
  ts.Step();
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{10, -30})) << "portrait keeps the authored placement";

  ts.scene().System<InputSystem>().SetScreenSize({1024, 640});
  ts.Step();
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{-300, -30})) << "only x moves";
  EXPECT_EQ(rt->sizeDelta(), (Vector2{500, 170}));
  // A slide of y plays on in landscape.
  Tweens::AnchorPosY(*rt, -400, 0.2f);
  ts.Advance(0.5f);
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{-300, -400}));

  ts.scene().System<InputSystem>().SetScreenSize({540, 960});
  ts.Step();
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{10, -400})) << "back in portrait: the authored x, the slid y";
  EXPECT_EQ(rt->sizeDelta(), (Vector2{400, 120}));
}

}  // namespace
}  // namespace ng
