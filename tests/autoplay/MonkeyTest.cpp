// The random-input soak on the real game scene: a few levels with no broken invariant, and a
// broken one (money out of nowhere) named with its frame, level and seed.
#include "autoplay/Monkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/GameManager.h"
#include "platform/HeadlessRuntime.h"
#include "support/GameScene.h"

using namespace ng;

namespace {
struct MonkeyRun {
  HeadlessRuntime rt;
  std::vector<std::string> lines;
  bool Load() {
    std::string error;
    bool ok = testing_support::LoadGameScene(rt, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  void Step(Monkey& m) {
    m.BeforeFrame();
    rt.Step();
    m.AfterFrame();
  }
};
}  // namespace

TEST(Monkey, AFewLevelsOfRandomInputBreakNoInvariant) {
  MonkeyRun run;
  ASSERT_TRUE(run.Load());
  Monkey monkey(run.rt.scene(), 7);
  monkey.onLine = [&](const std::string& l) { run.lines.push_back(l); };
  // Ten minutes of game time per level at most, as the soak's own invariant says.
  const int64_t limit = 3 * 36000;
  while (monkey.LevelsPlayed() < 3 && !monkey.Broken() && monkey.Frames() < limit) run.Step(monkey);
  EXPECT_FALSE(monkey.Broken()) << monkey.BrokenText();
  EXPECT_EQ(monkey.LevelsPlayed(), 3);
  ASSERT_GE(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0].rfind("start level=0 money=80", 0), 0u) << run.lines[0];
  for (size_t i = 1; i < run.lines.size(); ++i) EXPECT_EQ(run.lines[i].rfind("level=", 0), 0u) << run.lines[i];
}

TEST(Monkey, MoneyFromNowhereIsABrokenInvariantNamedWithFrameLevelAndSeed) {
  MonkeyRun run;
  ASSERT_TRUE(run.Load());
  Monkey monkey(run.rt.scene(), 11);
  for (int i = 0; i < 120; ++i) run.Step(monkey);
  ASSERT_FALSE(monkey.Broken()) << monkey.BrokenText();
  GameManager::Instance()->State().Money += 50;
  run.Step(monkey);
  ASSERT_TRUE(monkey.Broken());
  EXPECT_NE(monkey.BrokenText().find("broken invariant money at frame 121 level 0 seed 11"), std::string::npos)
      << monkey.BrokenText();
}
