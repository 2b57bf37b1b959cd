// A steady level allocates nothing but its saves: once a level has started, none of its frames
// (the strikes, each next mark opening with its obstacle and tool cloned and the old ones
// destroyed, the last judgement and the second after it) asks the heap for memory, and nor does
// the start itself once the level was played before. A save builds its document as a JSON value
// (about two allocations a level record), so the two frames that save (the start and the
// level's end) allocate what a save of the same progress does, and nothing more. The first plays of the run warm the engine's storage
// (free lists, kept buffers, recorders); the same level started again is counted frame by frame,
// on the headless runtime's fixed 1/60 s clock.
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

struct CountedFrames {
  int frames = 0;
  int allocating = 0;     // frames that allocated at all
  int firstFrame = -1;    // the first of them, counted from the level's start
  uint64_t firstCount = 0;
  uint64_t total = 0;
};

class LevelRun {
 public:
  explicit LevelRun(HeadlessRuntime& rt) : rt_(rt) {}

  // One frame; counted when `counts` is set. Only the frame itself is counted, not the test's
  // own look at the game between frames.
  void Step() {
    const uint64_t before = testing_support::AllocationCount();
    rt_.Step();
    const uint64_t made = testing_support::AllocationCount() - before;
    if (!counts) return;
    if (made > 0) {
      if (counted.allocating++ == 0) {
        counted.firstFrame = counted.frames;
        counted.firstCount = made;
      }
      counted.total += made;
    }
    ++counted.frames;
  }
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

  bool counts = false;
  CountedFrames counted;

 private:
  HeadlessRuntime& rt_;
};

}  // namespace

TEST(LevelAllocations, ALevelPlayedAgainAllocatesNothingAfterItsStart) {
  HeadlessRuntime rt;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  rt.Step();  // start-up: progress loaded, level 0 started
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(Arena::Instance(), nullptr);
  LevelRun run(rt);
  ASSERT_NO_FATAL_FAILURE(run.PlayToEnd());  // the warm-up
  // Played once more: a start clones the new model while the old one's release waits for the
  // frame's end, so the engine's storage holds two of them from the second start on.
  gm->StartLevel(0);
  run.Step();
  ASSERT_NO_FATAL_FAILURE(run.PlayToEnd());

  // The start, a press's work and the frame it happens in: the level's model is cloned, its
  // marks laid out, its parts and the winnings panel looked up.
  const uint64_t beforeSave = testing_support::AllocationCount();
  gm->State().SaveGame();
  const uint64_t saveAllocs = testing_support::AllocationCount() - beforeSave;
  const uint64_t beforeStart = testing_support::AllocationCount();
  gm->StartLevel(0);
  run.Step();
  const uint64_t startAllocs = testing_support::AllocationCount() - beforeStart;
  EXPECT_EQ(startAllocs, saveAllocs) << "allocations in the start frame of a level played before, its save's "
                                     << saveAllocs << " included";
  run.counts = true;
  ASSERT_NO_FATAL_FAILURE(run.PlayToEnd());
  ASSERT_GT(run.counted.frames, 100);
  EXPECT_EQ(run.counted.total, saveAllocs) << "the level end's save only";
  EXPECT_EQ(run.counted.allocating, 1) << run.counted.total << " allocations in " << run.counted.allocating
                                       << " of " << run.counted.frames << " frames; the first in frame "
                                       << run.counted.firstFrame << " (" << run.counted.firstCount << ")";
}
