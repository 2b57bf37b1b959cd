// Levels played one after another leave nothing behind: a level's model, its obstacles and
// tools are cloned at its start and at each mark and released again, and the heap held once a
// level has ended is the same after the next plays. Levels are played from the first mark to
// the second after the last judgement (the save included) on the headless runtime's fixed
// 1/60 s clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"
#include "support/GameScene.h"

using namespace ng;

namespace {

class LevelRun {
 public:
  explicit LevelRun(HeadlessRuntime& rt) : rt_(rt) {}

  void Step() { rt_.Step(); }
  template <class Pred>
  bool StepUntil(Pred&& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }

  // Plays the running level from its first mark to the second after its last judgement.
  void PlayToEnd() {
    Arena* arena = Arena::Instance();
    Model* model = arena->CurrentModel.get();
    ASSERT_NE(model, nullptr);
    const int total = model->TotalNails;
    ASSERT_GT(total, 0);
    auto open = [&] { return !arena->haltedInteraction && arena->CurrentTool && model->CurrentObstacle; };
    for (int mark = 0; mark < total; ++mark) {
      SCOPED_TRACE(testing::Message() << "mark " << mark);
      ASSERT_TRUE(StepUntil(open, 600));
      Obstacle* o = model->CurrentObstacle.get();
      rt_.FingerDown();
      ASSERT_TRUE(StepUntil([&] { return o->RemainingHits() <= 0; }, 600));
      rt_.FingerUp();
      if (mark + 1 < total) {
        ASSERT_TRUE(StepUntil([&] { return model->CurrentObstacle.get() != o && open(); }, 600));
      }
    }
    for (int i = 0; i < 60; ++i) Step();  // the level's end
  }

 private:
  HeadlessRuntime& rt_;
};

}  // namespace

TEST(LevelMemory, LevelsPlayedOneAfterAnotherDoNotGrowTheHeap) {
  HeadlessRuntime rt;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  rt.Step();  // start-up: progress loaded, level 0 started
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(Arena::Instance(), nullptr);
  LevelRun run(rt);
  // Two different levels, each twice: the first round fills what the game keeps for the session
  // (recorders, the renderer-free caches, the second model's templates).
  auto round = [&] {
    for (int level : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "level " << level);
      gm->StartLevel(level);
      run.Step();
      ASSERT_NO_FATAL_FAILURE(run.PlayToEnd());
    }
  };
  ASSERT_NO_FATAL_FAILURE(round());
  ASSERT_NO_FATAL_FAILURE(round());
  const int64_t settled = testing_support::LiveHeapBytes();
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(round());
  const int64_t after = testing_support::LiveHeapBytes();
  // A model left behind is tens of kilobytes; a few hundred bytes of slack take the log's and
  // the analytics' rounding.
  EXPECT_LE(after - settled, 512) << "the heap grew by " << (after - settled) << " bytes over six more levels";
}
