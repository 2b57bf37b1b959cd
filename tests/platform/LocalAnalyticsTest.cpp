// The local analytics service: the exact lines of analytics.jsonl, and remote-config.json read
// when present, missing, or unreadable.
#include "platform/LocalAnalytics.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ads/AnalyticsHandler.h"
#include "core/Engine.h"
#include "core/Services.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"

namespace ng {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadLines;
using testing_support::TempFolder;
using testing_support::TestScene;

// Runs LocalAnalytics in temporary folders and compares what it writes, answers and logs. Events
// go through AnalyticsHandler to the installed service, or straight to an instance, and are read
// back from its events file. For the remote config a test writes the file with this helper first
// and then calls Initialize, since the file is read there and once only. A LogCapture is set up
// before the call under test, so that its lines show whether the service kept silent or warned.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(LocalAnalytics, EachEventIsOneJsonLineWithExactlyItsMembers) {
  TempFolder dir;
  TestScene scene(0.25f);                                        // exact times
  auto a = std::make_unique<LocalAnalytics>(dir.Sub("player"));  // made on the first event
  LocalAnalytics* analytics = a.get();
  Services::Install(std::move(a));
  analytics->Initialize();

  scene.Advance(12.5f);
  AnalyticsHandler::SendDesignEvent("tutorial_done");
  scene.Advance(60.75f);
  AnalyticsHandler::SendLevelComplete(9);  // the tenth level
  AnalyticsHandler::SendLevelComplete(0);

  EXPECT_EQ(analytics->EventsPath(), dir.Sub("player") + "/analytics.jsonl");
  std::vector<std::string> lines = ReadLines(analytics->EventsPath());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"({"kind":"design","name":"tutorial_done","time":12.5})");
  EXPECT_EQ(lines[1], R"({"kind":"progression","status":"Complete","level":"9","time":73.25})");
  EXPECT_EQ(lines[2], R"({"kind":"progression","status":"Complete","level":"0","time":73.25})");

  // A later run appends; names with quotes stay one valid line.
  LocalAnalytics second(dir.Sub("player"));
  second.DesignEvent("say \"hi\"\n");
  lines = ReadLines(analytics->EventsPath());
  ASSERT_EQ(lines.size(), 4u);
  Json j = Json::parse(lines[3]);
  EXPECT_EQ(j["name"], "say \"hi\"\n");
}

TEST(LocalAnalytics, TimeIsUnscaled) {
  TempFolder dir;
  TestScene scene(0.25f);
  LocalAnalytics analytics(dir.Str());
  // With scale 0 the scaled clock would stay at 0, so the 2.0 in the record can only come from
  // unscaled time.
  Time::SetTimeScale(0.0f);
  scene.Advance(2.0f);
  analytics.DesignEvent("x");
  EXPECT_EQ(ReadLines(analytics.EventsPath()).at(0), R"({"kind":"design","name":"x","time":2.0})");
}

TEST(LocalAnalytics, ARemoteConfigFileOfTextValuesIsReadyOnceRead) {
  TempFolder dir;
  WriteFile(dir.Sub("remote-config.json"), R"({"hammer_speed": "5.5", "greeting": "hello"})");
  LocalAnalytics analytics(dir.Str());
  // Until Initialize has run, even a key that is in the file gives the caller's fallback.
  EXPECT_FALSE(analytics.IsRemoteConfigReady());  // not before the service starts
  EXPECT_EQ(analytics.GetRemoteConfigValue("hammer_speed", "4.6"), "4.6");
  LogCapture log;
  analytics.Initialize();
  EXPECT_TRUE(analytics.IsRemoteConfigReady());
  EXPECT_EQ(analytics.GetRemoteConfigValue("hammer_speed", "4.6"), "5.5");
  EXPECT_EQ(analytics.GetRemoteConfigValue("greeting", ""), "hello");
  EXPECT_EQ(analytics.GetRemoteConfigValue("missing", "fallback"), "fallback");
  EXPECT_TRUE(log.Lines().empty());

  // Read once: a later edit waits for the next run.
  WriteFile(dir.Sub("remote-config.json"), R"({"hammer_speed": "9"})");
  // Calling Initialize again on the same instance keeps the values already read, so 5.5 stands
  // although the file now says 9.
  analytics.Initialize();
  EXPECT_EQ(analytics.GetRemoteConfigValue("hammer_speed", "4.6"), "5.5");
}

// Having no file is a normal state: the fallbacks apply without a warning, unlike a file that
// exists but cannot be used.
TEST(LocalAnalytics, AMissingFileIsNeverReadyAndSaysNothing) {
  TempFolder dir;
  LocalAnalytics analytics(dir.Str());
  LogCapture log;
  analytics.Initialize();
  EXPECT_FALSE(analytics.IsRemoteConfigReady());
  EXPECT_EQ(analytics.GetRemoteConfigValue("hammer_speed", "4.6"), "4.6");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(LocalAnalytics, AnUnreadableFileWarnsAndIsNeverReady) {
  struct Case {
    const char* what;
    std::string text;
  };
  // A usable file is one JSON object whose values are all text. The last case has a good value
  // beside a bad one and is still refused as a whole, which the lookup of "a" below checks.
  for (const Case& c : {Case{"not JSON", "{\"hammer_speed\": \"5.5\""}, Case{"an array", "[\"5.5\"]"},
                        Case{"a number value", R"({"hammer_speed": 5.5})"}, Case{"empty", ""},
                        Case{"a nested object", R"({"a": "b", "c": {"d": "e"}})"}}) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    WriteFile(dir.Sub("remote-config.json"), c.text);
    LocalAnalytics analytics(dir.Str());
    LogCapture log;
    analytics.Initialize();
    EXPECT_FALSE(analytics.IsRemoteConfigReady());
    EXPECT_EQ(analytics.GetRemoteConfigValue("hammer_speed", "4.6"), "4.6");
    EXPECT_EQ(analytics.GetRemoteConfigValue("a", "-"), "-");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.Lines()[0].text.find("remote-config.json"), std::string::npos);
  }

  // A folder where the file should be: it exists but cannot be read as a file.
  TempFolder dir;
  fs::create_directory(dir.Sub("remote-config.json"));
  LocalAnalytics analytics(dir.Str());
  LogCapture log;
  analytics.Initialize();
  EXPECT_FALSE(analytics.IsRemoteConfigReady());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
}

TEST(LocalAnalytics, AnEventsFileItCannotWriteWarnsOnceAndTheGameGoesOn) {
  struct Case {
    const char* what;
    std::string dataDir;  // relative to the temp folder
    std::string blocker;  // made a folder (or a file, for the data folder) in the way
    bool blockerIsFile;
  };
  for (const Case& c : {Case{"the events file is a folder", "d", "d/analytics.jsonl", false},
                        Case{"the data folder is a file", "f", "f", true}}) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    fs::create_directories(dir.Sub("d"));
    if (c.blockerIsFile) {
      WriteFile(dir.Sub(c.blocker), "x");
    } else {
      fs::create_directory(dir.Sub(c.blocker));
    }
    LocalAnalytics analytics(dir.Sub(c.dataDir));
    LogCapture log;
    analytics.DesignEvent("a");
    analytics.DesignEvent("b");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.Lines()[0].text.find("local analytics: cannot record events"), std::string::npos);

    // Out of the way again: events are kept from then on, and a new failure warns again.
    fs::remove_all(dir.Sub(c.blocker));
    analytics.DesignEvent("c");
    EXPECT_EQ(ReadLines(analytics.EventsPath()),
              std::vector<std::string>{R"({"kind":"design","name":"c","time":0.0})"});
    EXPECT_EQ(log.Lines().size(), 1u);
    fs::remove(analytics.EventsPath());
    fs::create_directory(analytics.EventsPath());
    analytics.DesignEvent("d");
    EXPECT_EQ(log.Lines().size(), 2u);
  }
}

// A line left unfinished at the end of the file (a full disk, a crash mid-write) is dropped by
// the next write, so a reader meets only whole lines; a FIFO in the file's place is refused
// at once instead of blocking the game.
TEST(LocalAnalytics, AnUnfinishedLineIsDroppedAndAFifoIsRefused) {
  TempFolder dir;
  LocalAnalytics analytics(dir.Str());
  analytics.DesignEvent("first");
  {
    std::ofstream torn(analytics.EventsPath(), std::ios::binary | std::ios::app);
    torn << R"({"kind":"design","na)";
  }
  LogCapture log;
  analytics.DesignEvent("second");
  EXPECT_TRUE(log.Contains("dropped an unfinished line"));
  const std::vector<std::string> lines = ReadLines(analytics.EventsPath());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Json::parse(lines[0])["name"], "first");
  EXPECT_EQ(Json::parse(lines[1])["name"], "second");

  TempFolder fifoDir;
  ASSERT_EQ(mkfifo(fifoDir.Sub(LocalAnalytics::kEventsFile).c_str(), 0600), 0);
  LocalAnalytics blocked(fifoDir.Str());
  log.Clear();
  blocked.DesignEvent("a");  // would wait for a reader forever if it opened the FIFO to write
  EXPECT_TRUE(log.Contains("not a regular file"));
}

}  // namespace
}  // namespace ng
