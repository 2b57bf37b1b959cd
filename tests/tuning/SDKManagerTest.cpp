// The publisher SDK's manager: the first installed version and isUserNew across upgrades, the
// attribution start with this launch's testing identifier, the reconnect on resume, events,
// and the one-instance rule. Attribution goes to the desktop's real file.
#include "tuning/OrlimoSDKManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/Reflection.h"
#include "core/Services.h"
#include "platform/LocalAttribution.h"
#include "platform/PublisherLaunch.h"
#include "support/TestScene.h"
#include "tuning/Config.h"
#include "tuning/LaunchTestSupport.h"

namespace ng {
namespace {

using testing_support::HttpsTestServer;
using testing_support::Relaunch;
using testing_support::ScratchFolder;
using testing_support::TestScene;
using testing_support::WriteLaunchSettings;

// The tests run a launch against a local HTTPS server, add an OrlimoSDKManager to a scene, and
// judge it by the preferences and the attribution file it leaves in a scratch folder. The order
// matters: the preference store is installed first, then the launch settles the settings and
// testing identifier, then the scene and manager are made, and the first frame triggers the
// connect. This helper parses the file one JSON object per line, and a file that does not exist
// yet gives an empty list.
std::vector<Json> AttributionLines(const ScratchFolder& data) {
  std::ifstream in(data.Sub("attribution.jsonl"));
  std::vector<Json> out;
  for (std::string l; std::getline(in, l);) out.push_back(Json::parse(l));
  return out;
}

// GoogleTest builds a new fixture for each test, so each has its own folder and server, while the
// launches within one test share them.
class SDKManager : public testing::Test {
 protected:
  // The store is kept in the scratch folder, so what one launch saves can be read after a Relaunch
  // on the same folder.
  void SetUp() override { Prefs::Install(SqlitePrefStore::Open(data.Str())); }

  // One process: the launch against the server, then the first scene with the manager.
  void Launch() {
    LaunchConfigInputs in;
    in.settingsFile = WriteLaunchSettings(data, &server);
    RunLaunchSequence(in);
    // Has to be in place before a manager is added and stepped, and writes to the folder that
    // AttributionLines reads.
    Services::Install(std::make_unique<LocalAttribution>(data.Str()));
  }
  OrlimoSDKManager* AddManager() { return GameObject::Create("Orlimo")->AddComponent<OrlimoSDKManager>(); }

  ScratchFolder data;
  // The two paths answer with different ids, so a test can tell which replies reached the testing
  // identifier.
  HttpsTestServer server{[](const HttpsTestServer::Request& r) {
    return HttpsTestServer::Reply{
        200, r.path == "/olappfirsttime" ? R"({"res":{"s_id":"12"}})" : R"({"res":{"s_id":"34"}})"};
  }};
};

TEST_F(SDKManager, TheFirstInstalledVersionDecidesIsUserNewForGood) {
  struct Step {
    const char* version;
    bool isUserNew;
  };
  // Installed as the build's version, two launches, an upgrade, and a later launch.
  const Step steps[] = {{nullptr, true}, {nullptr, true}, {"9.9", false}, {"9.9", false}};
  // Read before the loop, because SetAppVersion changes the current version in the later steps.
  const std::string build = OrlimoSDKManager::AppVersion();
  ASSERT_FALSE(build.empty());
  for (const Step& s : steps) {
    Relaunch(data);
    // A null version keeps the build's own. The upgraded version is set before Launch, so the
    // manager sees it from the start.
    if (s.version) OrlimoSDKManager::SetAppVersion(s.version);
    Launch();
    TestScene scene;
    OrlimoSDKManager* m = AddManager();
    // No frame has run yet, so the answer must be ready once the component is added. The first
    // step stores the build version and the second matches it; "9.9" then differs from it in both
    // later steps.
    EXPECT_EQ(m->IsUserNew(), s.isUserNew) << (s.version ? s.version : "build");
    // The upgrade must not overwrite the stored version, or the fourth step would find "9.9" equal
    // to itself and report a new user.
    EXPECT_EQ(Prefs::Get().GetString(OrlimoSDKManager::FIRST_VERSION_INSTALLED_KEY), build);
  }
}

TEST_F(SDKManager, ConnectsAtStartAndAgainOnEveryResumeWithThisLaunchsTestingId) {
  Launch();
  // The last digits, 12 and 34, are the server's two s_id answers, so the value needs both
  // replies.
  ASSERT_EQ(Config::NTESTING_ID(), 8881234);
  TestScene scene;
  OrlimoSDKManager* m = AddManager();
  EXPECT_TRUE(AttributionLines(data).empty());  // nothing before the first frame
  scene.Step();
  scene.scene().SetPaused(true);
  scene.Step(3);
  // The second connect is written by the resume itself: no frame follows before the events, yet it
  // comes ahead of them in the file.
  scene.scene().SetPaused(false);
  m->sendEvent("level_sold");
  m->sendEvent("level_sold", "3");

  std::vector<Json> lines = AttributionLines(data);
  ASSERT_EQ(lines.size(), 4u);
  // The file holds the key only in masked form, so the expected text is made with the same
  // function from the key in the launch settings.
  std::string masked = LocalAttribution::MaskKey("attr-key-0123456789");
  for (int i : {0, 1}) {
    EXPECT_EQ(lines[i]["kind"], "connect");
    EXPECT_EQ(lines[i]["key"], masked);
    EXPECT_EQ(lines[i]["subVersion"], 8881234);
  }
  EXPECT_LT(lines[0]["time"].get<double>(), lines[1]["time"].get<double>());
  EXPECT_EQ(lines[2]["kind"], "event");
  EXPECT_EQ(lines[2]["name"], "level_sold");
  // An event sent without a value has no such field at all, rather than an empty one.
  EXPECT_FALSE(lines[2].contains("value"));
  EXPECT_EQ(lines[3]["value"], "3");
}

TEST_F(SDKManager, ASecondManagerRemovesItselfAndTheFirstStays) {
  Launch();
  TestScene scene;
  OrlimoSDKManager* first = AddManager();
  GameObject* other = GameObject::Create("Later scene's manager");
  // The raw pointer would dangle once the object is destroyed, while the Ref turns false and can
  // still be tested.
  Ref<GameObject> otherRef = other;
  other->AddComponent<OrlimoSDKManager>();
  scene.Step();
  EXPECT_FALSE(otherRef);
  EXPECT_EQ(OrlimoSDKManager::Instance(), first);
  EXPECT_EQ(AttributionLines(data).size(), 1u);  // one connect, from the first
}

TEST_F(SDKManager, WithoutSettingsAttributionIsNeverStarted) {
  // Launch is skipped, but the service is installed, so an empty file means the manager held back
  // and not that nothing could write.
  Services::Install(std::make_unique<LocalAttribution>(data.Str()));
  Settings::SetAssetPath(data.Sub("missing.json"));
  TestScene scene;
  LogCapture log;
  OrlimoSDKManager* m = AddManager();
  scene.Step();
  // A resume and an event would each add a line in a started session; here both must leave the
  // file empty.
  scene.scene().SetPaused(true);
  scene.scene().SetPaused(false);
  m->sendEvent("x");
  EXPECT_TRUE(log.Contains("no settings, so attribution is not started"));
  EXPECT_TRUE(AttributionLines(data).empty());
  EXPECT_TRUE(m->IsUserNew());  // the version is remembered all the same
}

}  // namespace
}  // namespace ng
