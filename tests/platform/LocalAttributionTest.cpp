// The desktop attribution service: the exact lines of attribution.jsonl, the masked key, and
// a folder it cannot write to.
#include "platform/LocalAttribution.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/HttpsTestServer.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::ReadLines;
using testing_support::ScratchFolder;
using testing_support::TestScene;

TEST(LocalAttribution, ConnectsAndEventsAreOneJsonLineEach) {
  ScratchFolder dir;
  // Steps of 0.25 add up without rounding in binary, so the clock reads 0.5 after the two steps
  // below and the "time" text can be compared literally.
  TestScene scene(0.25f);  // exact times
  LocalAttribution a(dir.Sub("nested"));
  a.Connect("key-abcdefgh1234");  // before any sub-version: 0
  a.SetSubVersion("key-abcdefgh1234", 8881234);
  scene.Step(2);
  a.Connect("key-abcdefgh1234");
  a.SendEvent("key-abcdefgh1234", "level_sold");
  // A five-character key comes out as five stars. The extra argument adds a "value" field between
  // name and time, and it is written as the string "3", not as a number.
  a.SendEvent("short", "level_sold", "3");
  EXPECT_EQ(ReadLines(dir.Sub("nested/attribution.jsonl")),
            (std::vector<std::string>{
                R"({"kind":"connect","key":"************1234","subVersion":0,"time":0.0})",
                R"({"kind":"connect","key":"************1234","subVersion":8881234,"time":0.5})",
                R"({"kind":"event","key":"************1234","name":"level_sold","time":0.5})",
                R"({"kind":"event","key":"*****","name":"level_sold","value":"3","time":0.5})",
            }));
}

TEST(LocalAttribution, KeysAreNeverWrittenWhole) {
  struct Case {
    const char* key;
    const char* masked;
  };
  // The mask keeps the key's length. The last two cases sit on either side of the limit: 11
  // characters are hidden entirely, 12 leave the last four readable.
  const Case cases[] = {{"", ""}, {"abc", "***"}, {"abcdefghijk", "***********"}, {"abcdefghijkl", "********ijkl"}};
  for (const Case& c : cases) EXPECT_EQ(LocalAttribution::MaskKey(c.key), c.masked) << c.key;
}

TEST(LocalAttribution, AnUnwritableFolderWarnsOnceAndTheGameGoesOn) {
  ScratchFolder dir;
  // A regular file in the middle of the path makes the folder impossible to create, whatever
  // rights the test runs with.
  dir.Write("file", "not a folder");
  LocalAttribution a(dir.Sub("file/sub"));
  LogCapture log;
  a.Connect("k");
  a.SendEvent("k", "e");
  int warnings = 0;
  for (const LogLine& l : log.Lines()) warnings += l.level == LogLevel::Warning ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(log.Contains("local attribution:"));
}

}  // namespace
}  // namespace ng
