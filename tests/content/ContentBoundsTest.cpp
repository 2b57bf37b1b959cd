// The readers behind the content checker keep every bound the game relies on: numbers that
// don't fit their field, sizes that would allocate gigabytes, nesting that would overflow the
// stack and numbers no double holds are refused with the file and the JSON path, never read
// wrapped, allocated or crashed on. The checker also loads every state machine and every level
// the scene names.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/AnimatorController.h"
#include "core/Content.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"

namespace ng {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::TestScene;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct ContentBounds : ::testing::Test {
  TestScene scene;
  TempFolder dir{"content-bounds"};
  std::string baseline = ReadFile(fs::path(NG_TEST_DATA_DIR) / "levels-bad" / "baseline.json");
  void SetUp() override {
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  }
  // The load error of the text as a level file.
  std::string LoadError(const std::string& name, const std::string& text) {
    dir.Write(name, text);
    LoadResult r = Assets::LoadPrefab(dir.Sub(name));
    return r ? std::string() : r.error;
  }
};

TEST_F(ContentBounds, NumbersPastTheirFieldAndSizesPastTheirBoundAreRefusedWithTheirPath) {
  struct Case {
    const char* from;
    const char* to;
    const char* error;  // the end of the load error, after the file name
  };
  const Case cases[] = {
      {"\"Cost\": 0", "\"Cost\": 4294967296", "/components/1/Cost: out of range (-2147483648 to 2147483647)"},
      {"\"Cost\": 0", "\"Cost\": 3e9", "/components/1/Cost: out of range (-2147483648 to 2147483647)"},
      {"\"Cost\": 0", "\"Cost\": -1e300", "/components/1/Cost: out of range (-2147483648 to 2147483647)"},
      {"\"Cost\": 0", "\"Cost\": 2.5", "/components/1/Cost: expected an integer"},
      {"\"MarksNumber\": 2", "\"MarksNumber\": 2, \"precision\": 2000000000", "precision: out of range (0 to 100000)"},
      {"\"primitive\": \"box\"", "\"primitive\": \"cylinder\", \"segments\": 2000000000",
       "segments: segments out of range (0 to 256)"},
      {"\"MarksNumber\": 2", "\"MarksNumber\": 2, \"p0\": [1e300, 0, 0]", "p0/0: out of range for a float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string error = LoadError("level.json", Replaced(baseline, c.from, c.to));
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.find(dir.Sub("level.json") + ": "), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(ContentBounds, TextTheJsonLibraryCannotHoldIsAnUnreadableFileNotACrash) {
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "{\"name\": \"n\", \"children\": [";
  for (int i = 0; i < 50000; ++i) deep += "]}";
  const std::pair<std::string, const char*> cases[] = {
      {Replaced(baseline, "\"Cost\": 0", "\"Cost\": 1e400"), "not readable JSON"},
      {Replaced(baseline, "\"Cost\": 0", "\"Cost\": -1e999"), "not readable JSON"},
      {deep, "nested deeper than 64 levels"},
  };
  for (const auto& [text, error] : cases) {
    std::string got = LoadError("odd.json", text);
    EXPECT_NE(got.find(error), std::string::npos) << got;
  }
}

TEST_F(ContentBounds, StateMachinesKeepClipLengthsAndSpeedsTheAnimatorCanPlay) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"clips": {"C": {"length": 0}}, "layers": [{"default": "S", "states": {"S": {"clip": "C"}}}]})",
       "/clips/C/length: a clip lasts at least 0.001 seconds"},
      {R"({"clips": {"C": {"length": 1e-30}}, "layers": [{"default": "S", "states": {"S": {"clip": "C"}}}]})",
       "/clips/C/length: a clip lasts at least 0.001 seconds"},
      {R"({"layers": [{"default": "S", "states": {"S": {"speed": 1e20}}}]})",
       "/layers/0/states/S/speed: a state's speed lies between -1000 and 1000"},
      {R"({"layers": [{"default": "S", "states": {"S": {"speed": 1e300}}}]})",
       "/layers/0/states/S/speed: out of range for a float"},
  };
  for (const auto& [text, error] : cases) {
    Json j;
    std::string why;
    ASSERT_TRUE(ParseJsonText(text, j, why)) << why;
    EXPECT_FALSE(AnimatorController::FromJson(j, "a.json", why));
    EXPECT_EQ(why, std::string("a.json: ") + error);
  }
}

// A copy of the game's content with one broken state machine beside the others and a scene
// whose level list names a file that is not there: the checker refuses both by name.
TEST_F(ContentBounds, TheCheckerLoadsEveryStateMachineAndEveryLevelTheSceneNames) {
  fs::copy(NG_CONTENT_DIR, dir.Sub("content"), fs::copy_options::recursive);
  const fs::path root = dir.Sub("content");
  {
    std::ofstream(root / "animators" / "broken.json")
        << R"({"layers": [{"default": "S", "states": {"S": {"speed": 1e20}}}]})";
    std::ofstream(root / "animators" / "garbage.json") << "\x01\x02 not json";
  }
  const fs::path scenePath = root / "scenes" / "game.json";
  std::string sceneText = ReadFile(scenePath);
  std::ofstream(scenePath, std::ios::trunc) << Replaced(sceneText, "{\"prefab\": \"levels/picture_frame.json\"}",
                                                        "{\"prefab\": \"levels/no_such_level.json\"}");
  std::vector<ContentProblem> problems;
  EXPECT_FALSE(CheckContent(root.string(), problems));
  std::string all;
  for (const ContentProblem& p : problems) all += p.file + ": " + p.message + "\n";
  EXPECT_NE(all.find("animators/broken.json: animators/broken.json: /layers/0/states/S/speed"), std::string::npos)
      << all;
  EXPECT_NE(all.find("animators/garbage.json: animators/garbage.json: not valid JSON"), std::string::npos) << all;
  EXPECT_NE(all.find("levels/no_such_level.json: cannot be read"), std::string::npos) << all;
  Content::SetRoot(NG_CONTENT_DIR);
}

}  // namespace
}  // namespace ng
