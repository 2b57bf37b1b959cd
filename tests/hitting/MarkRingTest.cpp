// The verdict ring measures the model as it stands at each verdict: a piece that moved since the
// last ring was fitted (the model's triangles are kept from verdict to verdict) is met where it
// is now.
#include <gtest/gtest.h>

#include <string>

#include "core/GameObject.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "flow/GameTypes.h"
#include "hitting/MarkRing.h"
#include "model/Model.h"
#include "support/TestScene.h"

namespace ng {
namespace {

TEST(MarkRing, TheRingLiesOnTheFaceWhereThePieceIsNow) {
  RegisterGameTypes();
  testing_support::TestScene s;
  std::string error;
  ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  GameObject* modelGo = GameObject::Create("Model");
  Model* model = modelGo->AddComponent<Model>();
  GameObject* pieces = GameObject::Create("Pieces", &modelGo->transform());
  GameObject* board = GameObject::Create("Board", &pieces->transform());
  ASSERT_TRUE(board->AddComponent<MeshRenderer>()->SetMesh("box", {4, 1, 4}));
  board->transform().SetLocalPosition({0, -0.5f, 0});  // its top face at y = 0
  model->graphicsComponentsHolder = &pieces->transform();

  LoadResult loaded = Assets::LoadPrefab("prefabs/nail.json");
  ASSERT_TRUE(loaded) << loaded.error;
  GameObject* nail = Instantiate(loaded.root, &modelGo->transform());
  ASSERT_NE(nail, nullptr);
  MarkRing* ring = nail->transform().Find("ShadowPerfect")->gameObject()->GetComponent<MarkRing>();
  ASSERT_TRUE(ring && ring->fit);

  for (float y : {0.0f, 0.2f, -0.15f}) {
    SCOPED_TRACE(y);
    board->transform().SetLocalPosition({0, y - 0.5f, 0});
    nail->transform().SetLocalPosition({0.5f, y, 0.5f});
    ring->Fit();
    EXPECT_TRUE(ring->FoundFace());
    EXPECT_NEAR(ring->fit->position().y, y + ring->lift, 1e-4f);
  }
}

}  // namespace
}  // namespace ng
