// The difficulty curve check: a small content folder (tests/data/levels-bad/curve) whose list
// follows its curve passes; each planted fault (a level with a mark too many, a level off its
// price, a list out of the curve's order, a curve that falls back at a category's start, a curve
// whose price stands still as the marks rise) is found with exactly its FILE: MESSAGE lines.
// The shipped levels are held to content/difficulty.json by ContentCheckTest's whole-content run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Content.h"
#include "flow/GameTypes.h"
#include "model/DifficultyCheck.h"
#include "support/TestScene.h"

namespace ng {
namespace {

std::vector<std::string> Findings(const std::string& scene, const std::string& curve) {
  Content::SetRoot(std::string(NG_TEST_DATA_DIR) + "/levels-bad/curve");
  RegisterGameTypes();
  std::vector<ContentProblem> problems;
  bool ok = CheckDifficulty(scene, curve, problems);
  EXPECT_EQ(ok, problems.empty());
  std::vector<std::string> lines;
  for (const ContentProblem& p : problems) lines.push_back(p.file + ": " + p.message);
  Content::SetRoot(NG_CONTENT_DIR);
  return lines;
}

TEST(DifficultyCheck, AListThatFollowsItsCurvePassesAndEachPlantedFaultIsNamed) {
  testing_support::TestScene scene;
  struct Case {
    const char* scene;
    const char* curve;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      // Player order puts the list's third level (Decorations) before its second (Furniture).
      {"scenes/game.json", "difficulty.json", {}},
      // The planted levels, in the row of the level they were made from.
      {"scenes/marks.json",
       "difficulty-marks.json",
       {"levels/frame-marks.json: has 8 marks where difficulty-marks.json asks for 7 (rank 1 in player order, list "
        "index 2)"}},
      {"scenes/price.json",
       "difficulty-price.json",
       {"levels/frame-price.json: costs 25 where difficulty-price.json prices it at 20 (rank 1 in player order, list "
        "index 2)"}},
      // A level in the wrong place is named, not measured against another's row.
      {"scenes/order.json",
       "difficulty.json",
       {"levels/frame.json: is where difficulty.json puts levels/shelf.json (rank 0 in player order, list index 0)",
        "levels/shelf.json: is where difficulty.json puts levels/frame.json (rank 1 in player order, list index 2)"}},
      {"scenes/game.json",
       "difficulty-falls.json",
       {"difficulty-falls.json: rank 2 (levels/crate.json): 5 marks after 7; the marks never fall in player order",
        "levels/crate.json: has 8 marks where difficulty-falls.json asks for 5 (rank 2 in player order, list index "
        "1)"}},
      {"scenes/game.json",
       "difficulty-flat.json",
       {"difficulty-flat.json: rank 1 (levels/frame.json): more marks than rank 0 at the same price 0; the price rises "
        "with the marks",
        "levels/frame.json: costs 20 where difficulty-flat.json prices it at 0 (rank 1 in player order, list index "
        "2)"}},
      {"scenes/game.json", "no-such-curve.json", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " against " + c.curve);
    std::vector<std::string> found = Findings(c.scene, c.curve);
    if (std::string(c.curve) == "no-such-curve.json") {
      // No curve at all is a finding on the curve's name, not a crash or a pass.
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found[0].rfind("no-such-curve.json: ", 0), 0u) << found[0];
      continue;
    }
    EXPECT_EQ(found, c.findings);
  }
}

}  // namespace
}  // namespace ng
