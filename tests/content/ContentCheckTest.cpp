// The content checker: each small broken level is refused with exactly its one message, each
// planted geometric fault is found with exactly its messages, the baseline they were made from
// passes both, the Arena must carry a tool for every type used, and the game's own content
// passes as a whole (checked once here, geometry included).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "model/Model.h"
#include "model/ModelFrame.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// The result is used both as the path to load and as the file name expected back in each problem,
// so the two compare equal as plain strings.
std::string BadLevel(const std::string& name) { return std::string(NG_TEST_DATA_DIR) + "/levels-bad/" + name; }

class ContentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  }

  std::vector<ContentProblem> Check(const std::string& file, std::set<MarkType>* types = nullptr,
                                    GeometryCheck geometry = GeometryCheck::Skip) {
    std::vector<ContentProblem> problems;
    LoadResult r = Assets::LoadPrefab(file);
    EXPECT_TRUE(r) << r.error;
    if (!r) return problems;
    ContentCheckOptions options;
    options.geometry = geometry;
    bool ok = CheckLevel(*r.root, file, problems, types, options);
    EXPECT_EQ(ok, problems.empty());
    return problems;
  }

  TestScene scene_;
};

TEST_F(ContentCheckTest, EachBrokenLevelGivesExactlyItsMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  // Messages are compared whole, so a change of wording in the checker must be repeated here. The
  // numbers come from the level files: the third one asks for 5 marks where its curve gives only 4
  // samples.
  const Case cases[] = {
      {"no-region.json", "model has no mark region"},
      {"region-type-none.json", "region LidNails: type None is neither NailLevel nor NailScrew"},
      {"more-marks-than-samples.json", "region LidNails: 5 marks but only 4 curve samples"},
      {"no-samples.json", "region LidNails: has fewer than one curve sample"},
      {"no-screw-template.json", "no obstacle template for NailScrew"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = BadLevel(c.file);
    std::vector<ContentProblem> problems = Check(file);
    // Starts at 1 to print the surplus problems before the size assertion below ends the test;
    // otherwise only their count would be seen.
    for (size_t i = 1; i < problems.size(); ++i) ADD_FAILURE() << "also: " << problems[i].message;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, file);
    EXPECT_EQ(problems[0].message, c.message);
  }
}

TEST_F(ContentCheckTest, EachPlantedGeometricFaultIsFoundWithItsMessages) {
  const std::string frame = "outside the framed box (" + std::to_string(static_cast<int>(kModelFrameMin.x)) + ".00";
  struct Case {
    const char* file;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"geometry-tilted-mark.json",
       {"region LidNails: mark 0 at (1.50, 4.50, 1.50) is not on the model's surface: no face turned its way lies "
        "within 0.14 (2 % of the model's size)",
        "region LidNails: mark 1 at (-1.52, 4.50, 1.50) is not on the model's surface: no face turned its way lies "
        "within 0.14 (2 % of the model's size)"}},
      // On the top of the wedge's box, far above its slope.
      {"geometry-above-the-slope.json",
       {"region LidNails: mark 0 at (1.50, 4.50, 1.50) is not on the model's surface: no face turned its way lies "
        "within 0.14 (2 % of the model's size)",
        "region LidNails: mark 1 at (-1.52, 4.50, 1.50) is not on the model's surface: no face turned its way lies "
        "within 0.14 (2 % of the model's size)"}},
      {"geometry-part-not-in-place.json",
       {"region LidNails: mark 0 lies on Graphics/Lid/Board, which is not in place yet when the mark comes",
        "region LidNails: mark 1 lies on Graphics/Lid/Board, which is not in place yet when the mark comes"}},
      {"geometry-ring-off-edge.json",
       {"region LidNails: mark 0: its ring (radius 0.30) hangs 0.10 off the face of Graphics/Lid",
        "region LidNails: mark 1: its ring (radius 0.30) hangs 0.10 off the face of Graphics/Lid"}},
      {"geometry-rings-overlap.json",
       {"region LidNails: mark 0: its ring overlaps that of region LidNails: mark 1 (0.50 apart, rings need 0.60)"}},
      {"geometry-outside-frame.json",
       {"piece Graphics/Lid spans (-4.80, 4.00, -2.40) to (4.80, 4.50, 2.40), " + frame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = BadLevel(c.file);
    // Without the geometric checks the level plays: nothing is found.
    EXPECT_TRUE(Check(file).empty());
    std::vector<ContentProblem> problems = Check(file, nullptr, GeometryCheck::Require);
    ASSERT_EQ(problems.size(), c.messages.size());
    for (size_t i = 0; i < problems.size(); ++i) {
      EXPECT_EQ(problems[i].file, file);
      EXPECT_EQ(problems[i].kind, ProblemKind::Geometry);
      if (c.messages[i].find("outside the framed box") != std::string::npos)
        EXPECT_EQ(problems[i].message.rfind(c.messages[i], 0), 0u) << problems[i].message;
      else
        EXPECT_EQ(problems[i].message, c.messages[i]);
    }
  }
  // Reported, the same findings are listed but the level still passes.
  std::vector<ContentProblem> problems;
  LoadResult r = Assets::LoadPrefab(BadLevel("geometry-rings-overlap.json"));
  ASSERT_TRUE(r) << r.error;
  ContentCheckOptions report;
  report.geometry = GeometryCheck::Report;
  EXPECT_TRUE(CheckLevel(*r.root, BadLevel("geometry-rings-overlap.json"), problems, nullptr, report));
  EXPECT_EQ(problems.size(), 1u);
}

TEST_F(ContentCheckTest, TheBaselineOfTheBrokenLevelsPasses) {
  std::set<MarkType> types;
  std::vector<ContentProblem> problems = Check(BadLevel("baseline.json"), &types, GeometryCheck::Require);
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
  EXPECT_EQ(types, std::set<MarkType>{MarkType::NailLevel});
  // Nothing of the checked level is left in the scene.
  EXPECT_EQ(scene_.scene().FindFirst<Model>(), nullptr);
}

TEST_F(ContentCheckTest, TheArenaNeedsAToolForEveryTypeUsed) {
  const std::string scene = BadLevel("no-screwdriver-scene.json");
  std::vector<ContentProblem> problems;
  // The same scene is asked twice: it passes while only NailLevel is needed and fails once
  // NailScrew is added, so the refusal comes from the types passed in and not from the scene
  // alone.
  EXPECT_TRUE(CheckToolTemplates(scene, {MarkType::NailLevel}, problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(CheckToolTemplates(scene, {MarkType::NailLevel, MarkType::NailScrew}, problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].file, scene);
  EXPECT_EQ(problems[0].message, "no tool template for NailScrew");
  problems.clear();
  EXPECT_TRUE(CheckToolTemplates("scenes/game.json", {MarkType::NailLevel, MarkType::NailScrew}, problems));
  EXPECT_TRUE(problems.empty());
}

// A scene in `folder` whose level list starts with the baseline level at `firstCost`, then a
// free one.
std::string SceneWithFirstLevelCost(const testing_support::TempFolder& folder, int firstCost) {
  const std::string dir = folder.Str();
  Json level;
  std::string error;
  EXPECT_TRUE(Content::ReadJson(BadLevel("baseline.json"), level, error)) << error;
  // Changes the cost in place through the reference, and only in the ModelLevelCost component; the
  // rest of the baseline stays as it was.
  for (Json& c : level["components"])
    if (c["type"] == "ModelLevelCost") c["Cost"] = firstCost;
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // the checker opens it.
  std::ofstream(dir + "/priced.json") << level.dump();
  // In these nested braces a list of pairs that each start with a string becomes a JSON object,
  // and any other list becomes an array. The extra pair of braces around a single object is
  // therefore what makes "objects" and "components" arrays of one element.
  Json scene = {{"objects",
                 {{{"name", "GameManager"},
                   {"components",
                    {{{"type", "GameManager"},
                      {"levels", {{{"prefab", dir + "/priced.json"}}, {{"prefab", BadLevel("baseline.json")}}}}}}}}}}};
  std::ofstream(dir + "/scene.json") << scene.dump();
  return dir + "/scene.json";
}

TEST_F(ContentCheckTest, TheFirstLevelOfTheListMustBeFree) {
  // A player with no money and no level of their own can always start the first one.
  const testing_support::TempFolder freeFolder("first-level-cost"), pricedFolder("first-level-cost");
  const std::string free = SceneWithFirstLevelCost(freeFolder, 0);
  std::vector<ContentProblem> problems;
  EXPECT_TRUE(CheckFirstLevelIsFree(free, problems));
  EXPECT_TRUE(problems.empty());

  const std::string priced = SceneWithFirstLevelCost(pricedFolder, 25);
  EXPECT_FALSE(CheckFirstLevelIsFree(priced, problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].file, priced);
  // Rebuilds the level path exactly as the scene file spells it, because the message quotes that
  // spelling.
  const std::string level = std::filesystem::path(priced).parent_path().string() + "/priced.json";
  EXPECT_EQ(problems[0].message,
            "the first level (" + level + ") costs 25; it must cost 0 so a player without money can always play");

  // A scene without a level list is refused too, and the game's own scene passes.
  problems.clear();
  EXPECT_FALSE(CheckFirstLevelIsFree(BadLevel("no-screwdriver-scene.json"), problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].message, "no GameManager with a levels list");
  problems.clear();
  EXPECT_TRUE(CheckFirstLevelIsFree("scenes/game.json", problems));
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
}

// The one test that checks every shipped level (the others use small files of their own). The
// geometric findings fail it once kShippedGeometryRequired is set; until then they are listed.
TEST_F(ContentCheckTest, TheGamesContentPasses) {
  std::vector<ContentProblem> problems;
  ContentCheckOptions options;
  options.geometry = kShippedGeometryRequired ? GeometryCheck::Require : GeometryCheck::Report;
  EXPECT_TRUE(CheckContent(NG_CONTENT_DIR, problems, options));
  size_t listed = 0;
  for (const ContentProblem& p : problems) {
    if (Counts(p, options)) {
      ADD_FAILURE() << p.file << ": " << p.message;
    } else {
      std::cout << "geometry (not counted yet): " << p.file << ": " << p.message << "\n";
      ++listed;
    }
  }
  if (listed > 0) std::cout << listed << " geometric finding(s) on the shipped content, not counted yet\n";
}

TEST_F(ContentCheckTest, AMissingFolderIsAProblemNotACrash) {
  std::vector<ContentProblem> problems;
  EXPECT_FALSE(CheckContent(std::string(NG_TEST_DATA_DIR) + "/levels-bad/no-such-folder", problems));
  EXPECT_FALSE(problems.empty());
  // The content root is shared by the whole process, so it is set back to the game's folder for
  // later tests that load by content path, such as materials.json in SetUp.
  Content::SetRoot(NG_CONTENT_DIR);
}

}  // namespace
}  // namespace ng
