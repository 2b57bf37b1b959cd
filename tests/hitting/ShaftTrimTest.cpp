// The shaft of a nail or screw reaches only a little way below the surface, however far it is
// driven: the real screw prefab, its pivot set to heights from fully out to fully in.
#include <gtest/gtest.h>

#include <string>

#include "core/GameObject.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "flow/GameTypes.h"
#include "hitting/ShaftTrim.h"
#include "support/TestScene.h"

namespace ng {
namespace {

TEST(ShaftTrim, TheShaftEndsJustBelowTheSurfaceAndDeepThreadRingsHide) {
  RegisterGameTypes();
  testing_support::TestScene s;
  std::string error;
  ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  LoadResult loaded = Assets::LoadPrefab("prefabs/screw.json");
  ASSERT_TRUE(loaded) << loaded.error;
  GameObject* screw = Instantiate(loaded.root);
  ASSERT_NE(screw, nullptr);
  ShaftTrim* trim = screw->GetComponent<ShaftTrim>();
  ASSERT_NE(trim, nullptr);
  Transform* pivot = trim->pivot.get();
  Transform* shaft = trim->shaft.get();
  ASSERT_TRUE(pivot && shaft);
  ASSERT_EQ(trim->hidden.size(), 8u);

  struct Case {
    float height;       // the pivot above the surface
    float shownLength;  // what is left of the 3.0 shaft
    int ringsShown;     // rings at 0.5, 0.85, ... 2.95 under the pivot within 0.3 of the surface
  };
  for (Case c : {Case{2.8f, 3.0f, 8}, Case{1.5f, 1.8f, 4}, Case{0.6f, 0.9f, 2}, Case{0.0f, 0.3f, 0}}) {
    SCOPED_TRACE(c.height);
    pivot->SetLocalPosition({0, c.height, 0});
    trim->Apply();
    EXPECT_NEAR(shaft->localScale().y * trim->shaftLength, c.shownLength, 1e-4f);
    // The shaft still hangs from the pivot: its top at the pivot, its bottom `depth` under the surface.
    EXPECT_NEAR(shaft->localPosition().y, -0.5f * c.shownLength, 1e-4f);
    int shown = 0;
    for (const Ref<GameObject>& ring : trim->hidden) shown += ring->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, c.ringsShown);
  }
}

}  // namespace
}  // namespace ng
