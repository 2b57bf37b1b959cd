// The publisher SDK's settings file: its members, what refuses it, and the shipped one.
#include "tuning/Settings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Content.h"
#include "core/Log.h"
#include "platform/HttpsTestServer.h"

namespace ng {
namespace {

using testing_support::ScratchFolder;

// Checks Settings::Load on small files in a scratch folder, then the path that LoadAsset reads
// from. A JSON object with members of the right kinds gives settings: an unknown member is
// ignored, and an empty object reads as empty texts and false. Wrong content gives no settings and
// one error line, while a missing file gives none silently.
TEST(Settings, ReadsEveryMemberAndTakesARelativeCaFileFromItsOwnFolder) {
  ScratchFolder dir;
  dir.Write("s.json", R"({"androidAppID":"com.a","iOSAppID":"id9","attributionKey":"k1","debugEnabled":true,
    "configHost":"127.0.0.1:8443","configCaFile":"certs/ca.pem","adAppKey":"k2","socialAppId":"s3","extra":1})");
  std::optional<Settings> s = Settings::Load(dir.Sub("s.json"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetAndroidID(), "com.a");
  EXPECT_EQ(s->GetIOSAppID(), "id9");
  EXPECT_EQ(s->GetAttributionKey(), "k1");
  EXPECT_TRUE(s->IsDebugEnabled());
  EXPECT_EQ(s->GetConfigHost(), "127.0.0.1:8443");
  EXPECT_EQ(s->GetConfigCaFile(), dir.Sub("certs/ca.pem"));
  EXPECT_EQ(s->GetAdAppKey(), "k2");
  EXPECT_EQ(s->GetSocialAppId(), "s3");

  dir.Write("empty.json", "{}");
  std::optional<Settings> e = Settings::Load(dir.Sub("empty.json"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetAndroidID(), "");
  EXPECT_FALSE(e->IsDebugEnabled());
  // An absent CA file stays empty; joining it to the folder like a relative path would give a
  // directory.
  EXPECT_EQ(e->GetConfigCaFile(), "");
}

TEST(Settings, AFileThatIsNotSettingsIsRefusedWithoutShowingItsValues) {
  struct Case {
    const char* text;
    const char* logged;
  };
  // The first two are valid JSON with one member of the wrong kind, the third is an array, and the
  // fourth lacks its closing brace.
  const Case cases[] = {
      {R"({"adAppKey": 123456789, "attributionKey": "s3cr3t-value"})", "\"adAppKey\" is not a text"},
      {R"({"debugEnabled": "yes", "attributionKey": "s3cr3t-value"})", "\"debugEnabled\" is not true or false"},
      {R"(["s3cr3t-value"])", "is not one JSON object"},
      {R"({"attributionKey": "s3cr3t-value")", "is not one JSON object"},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.Write("s.json", c.text);
    LogCapture log;
    EXPECT_FALSE(Settings::Load(dir.Sub("s.json")));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.Lines()[0].text.find(c.logged), std::string::npos) << log.Lines()[0].text;
    // Searching for only the start of the value also catches a log line that quotes a shortened
    // piece of the file.
    EXPECT_FALSE(log.Contains("s3cr3t"));
    // This is the refused value itself, from the first case.
    EXPECT_FALSE(log.Contains("123456789"));
  }
  // No file: no settings, and nothing to say about it.
  LogCapture log;
  EXPECT_FALSE(Settings::Load(dir.Sub("none.json")));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Settings, TheAssetIsTheShippedFileUnlessTheLaunchNamedAnother) {
  // Set first, since the default asset path is expected to lie under this root.
  Content::SetRoot(NG_CONTENT_DIR);
  EXPECT_EQ(Settings::AssetPath(), Content::PathOf("Settings.json"));
  std::optional<Settings> shipped = Settings::LoadAsset();
  ASSERT_TRUE(shipped);
  EXPECT_FALSE(shipped->GetAndroidID().empty());
  EXPECT_EQ(shipped->GetConfigHost(), "");  // the shipped build asks no server
  EXPECT_EQ(shipped->GetAttributionKey(), "");
  EXPECT_EQ(shipped->GetAdAppKey(), "");

  ScratchFolder dir;
  dir.Write("mine.json", R"({"androidAppID":"com.mine"})");
  Settings::SetAssetPath(dir.Sub("mine.json"));
  // The shipped file was already loaded above, so this also shows that a new path takes effect on
  // the next LoadAsset.
  EXPECT_EQ(Settings::LoadAsset()->GetAndroidID(), "com.mine");
}

}  // namespace
}  // namespace ng
