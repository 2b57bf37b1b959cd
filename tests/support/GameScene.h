// GameScene: the real game scene on a headless runtime, loaded the way the game binary loads it
// (types, content root, tunable variables, materials, scenes/game.json), for tests and
// benchmarks. Seed Random first when the game must replay exactly.
//
//   HeadlessRuntime rt;
//   std::string error;
//   ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
#pragma once
#include <string>

#include "core/Content.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "platform/HeadlessRuntime.h"
#include "tuning/DVR.h"

namespace ng::testing_support {

inline bool LoadGameScene(HeadlessRuntime& rt, std::string& error) {
  RegisterGameTypes();
  Scene::SetActive(&rt.scene());
  Content::SetRoot(NG_CONTENT_DIR);
  DVR::Setup();
  if (!Materials::LoadFile("materials.json", error)) return false;
  LoadResult loaded = LoadScene("scenes/game.json");
  if (!loaded) {
    error = loaded.error;
    return false;
  }
  return true;
}

}  // namespace ng::testing_support
