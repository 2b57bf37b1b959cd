// The fuzz corpus and every input that ever crashed a fuzz target, replayed through the same
// entries the libFuzzer targets call (fuzz/FuzzEntries.h), in the sanitized build of every
// test run. An entry aborts on a broken invariant; the sanitizers catch the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/FuzzEntries.h"
#include "support/TestScene.h"

namespace ng {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = fs::path(NG_TEST_DATA_DIR) / ".." / ".." / "fuzz";

std::vector<fs::path> Inputs(const char* target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "crashes"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kFuzzDir / kind / target, ec))
      if (e.is_regular_file() && e.path().filename() != ".gitkeep") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzReplay, EveryCorpusAndCrashInputGoesThroughItsReaderCleanly) {
  fuzz::Setup();
  LogCapture quiet;  // refused inputs log; what matters is that nothing breaks
  for (const fuzz::NamedEntry& e : fuzz::kEntries) {
    std::vector<fs::path> inputs = Inputs(e.name);
    EXPECT_FALSE(inputs.empty()) << "no seed corpus for " << e.name;
    for (const fs::path& p : inputs) {
      SCOPED_TRACE(p.string());
      std::ifstream in(p, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string bytes = s.str();
      EXPECT_EQ(e.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
  }
}

}  // namespace
}  // namespace ng
