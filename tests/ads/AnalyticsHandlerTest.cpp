// AnalyticsHandler on the real game scene: the analytics service starts with the settings' social
// application id.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Services.h"
#include "platform/HeadlessRuntime.h"
#include "support/GameScene.h"
#include "support/TempFolder.h"
#include "tuning/Settings.h"

using namespace ng;

// ---- analytics --------------------------------------------------------------------------------

TEST(AnalyticsHandler, AnalyticsGetsTheConfiguredSocialAppId) {
  // The handler starts the service while the scene is being created, so the settings path and the
  // recording service both go in before LoadGameScene. Set any later, they would miss that start.
  testing_support::TempFolder dir("social-settings");
  dir.Write("settings.json", R"({"socialAppId": "123456789012345"})");
  Settings::SetAssetPath(dir.Sub("settings.json"));
  auto analytics = std::make_unique<MemoryAnalyticsService>();
  // Install takes over the unique_ptr, so the raw pointer for the check is taken before the move.
  MemoryAnalyticsService* seen = analytics.get();
  Services::Install(std::move(analytics));
  HeadlessRuntime rt;
  std::string error;
  ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
  EXPECT_EQ(seen->SocialId(), "123456789012345");
}
