// The content checker: each small broken level is refused with exactly its one message, the
// baseline it was made from passes, the Arena must carry a tool for every type used, and the
// game's own content passes as a whole.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "model/Model.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

std::string BadLevel(const std::string& name) { return std::string(NG_TEST_DATA_DIR) + "/levels-bad/" + name; }

class ContentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  }

  std::vector<ContentProblem> Check(const std::string& file, std::set<MarkType>* types = nullptr) {
    std::vector<ContentProblem> problems;
    LoadResult r = Assets::LoadPrefab(file);
    EXPECT_TRUE(r) << r.error;
    if (!r) return problems;
    bool ok = CheckLevel(*r.root, file, problems, types);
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
    for (size_t i = 1; i < problems.size(); ++i) ADD_FAILURE() << "also: " << problems[i].message;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, file);
    EXPECT_EQ(problems[0].message, c.message);
  }
}

TEST_F(ContentCheckTest, TheBaselineOfTheBrokenLevelsPasses) {
  std::set<MarkType> types;
  std::vector<ContentProblem> problems = Check(BadLevel("baseline.json"), &types);
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
  EXPECT_EQ(types, std::set<MarkType>{MarkType::NailLevel});
  // Nothing of the checked level is left in the scene.
  EXPECT_EQ(scene_.scene().FindFirst<Model>(), nullptr);
}

TEST_F(ContentCheckTest, TheArenaNeedsAToolForEveryTypeUsed) {
  const std::string scene = BadLevel("no-screwdriver-scene.json");
  std::vector<ContentProblem> problems;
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

TEST_F(ContentCheckTest, TheGamesContentPasses) {
  std::vector<ContentProblem> problems;
  EXPECT_TRUE(CheckContent(NG_CONTENT_DIR, problems));
  for (const ContentProblem& p : problems) ADD_FAILURE() << p.file << ": " << p.message;
}

TEST_F(ContentCheckTest, AMissingFolderIsAProblemNotACrash) {
  std::vector<ContentProblem> problems;
  EXPECT_FALSE(CheckContent(std::string(NG_TEST_DATA_DIR) + "/levels-bad/no-such-folder", problems));
  EXPECT_FALSE(problems.empty());
  Content::SetRoot(NG_CONTENT_DIR);
}

}  // namespace
}  // namespace ng
