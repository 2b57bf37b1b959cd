// Playing the running level of the loaded game scene as a player would: a finger on the middle
// of the screen (where no HUD element may catch it) holds each obstacle until it is exactly in,
// then lets go. The content tests share it.
//   PlayLevelByTouch(scene, *Arena::Instance(), &toolPerMark);
//   ASSERT_TRUE(LevelFinished(*Arena::Instance()));
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/GameTypes.h"
#include "core/Input.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "support/TestScene.h"

namespace ng::testing_support {

inline bool LevelFinished(const Arena& arena) {
  const Model* m = arena.CurrentModel.get();
  return m && m->TotalNails > 0 &&
         m->NailsProgressPerfect + m->NailsProgressGood + m->NailsProgressBad == m->TotalNails;
}

inline bool ReadyForPress(const Arena& arena) {
  return arena.CurrentTool && arena.CurrentModel && arena.CurrentModel->CurrentObstacle && !arena.haltedInteraction &&
         !arena.toolIsMoving;
}

inline void TouchScreenMiddle(TestScene& scene, PointerPhase phase) {
  InputSystem& input = scene.scene().System<InputSystem>();
  Vector2 size = input.ScreenSize();
  input.Queue({phase, {size.x * 0.5f, size.y * 0.5f}, true, 0});
}

// Plays the running level to its end; each mark's tool must serve the mark's type, and is
// recorded in `toolPerMark` when given. Check HasFatalFailure() after it.
inline void PlayLevelByTouch(TestScene& scene, Arena& arena, std::vector<MarkType>* toolPerMark = nullptr) {
  for (int guard = 0; guard < 64 && !LevelFinished(arena); ++guard) {
    ASSERT_TRUE(scene.StepUntil([&] { return ReadyForPress(arena) || LevelFinished(arena); }, 600));
    if (LevelFinished(arena)) break;
    Model* m = arena.CurrentModel.get();
    int index = m->CurrentObstacleIndex;
    EXPECT_EQ(arena.CurrentTool->ToolType, m->CurrentMark.Type) << "mark " << index;
    if (toolPerMark) toolPerMark->push_back(arena.CurrentTool->ToolType);
    // The tool refuses a press until its show motion is far enough along.
    ASSERT_TRUE(scene.StepUntil(
        [&] {
          if (!arena.fingerIsDown) TouchScreenMiddle(scene, PointerPhase::Down);
          return arena.fingerIsDown;
        },
        120));
    ASSERT_TRUE(scene.StepUntil([&] { return m->CurrentObstacle->RemainingHits() <= 0; }, 1200));
    TouchScreenMiddle(scene, PointerPhase::Up);
    ASSERT_TRUE(scene.StepUntil([&] { return LevelFinished(arena) || m->CurrentObstacleIndex > index; }, 600));
  }
}

}  // namespace ng::testing_support
