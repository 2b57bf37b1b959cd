// The social platform's start-up through the handler, and the freeze while the game is covered:
// the local platform, one that is already running and one that fails to start.
#include "ads/SocialHandler.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/Engine.h"
#include "core/Services.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalSocial.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

LocalSocial* InstallLocalSocial() {
  auto s = std::make_unique<LocalSocial>();
  LocalSocial* raw = s.get();
  Services::Install(std::move(s));
  return raw;
}

// A platform that reports its start as finished but never comes up.
class BrokenSocial final : public SocialService {
 public:
  bool IsInitialized() override { return false; }
  void ActivateApp() override { ++activations; }
  int starts = 0;
  int activations = 0;

 protected:
  void StartPlatform() override {
    ++starts;
    RaiseInitDone();
  }
};

SocialHandler* MakeHandler() { return GameObject::Create("Social")->AddComponent<SocialHandler>(); }

TEST(SocialHandler, StartsTheLocalPlatformAndActivatesTheAppWhenItReportsIn) {
  TestScene scene;
  LocalSocial* social = InstallLocalSocial();
  LogCapture log;
  MakeHandler();
  EXPECT_TRUE(social->IsInitialized());  // starts at once...
  EXPECT_EQ(social->Activations(), 0);   // ...but reports it at the next delivery
  scene.Step();
  EXPECT_EQ(social->Activations(), 1);
  EXPECT_TRUE(log.HasLine(LogLevel::Info, "local social: app activated"));
  scene.Step(10);
  EXPECT_EQ(social->Activations(), 1);
}

TEST(SocialHandler, CoveringTheGameStopsScaledTimeUntilItIsShownAgain) {
  TestScene scene;
  LocalSocial* social = InstallLocalSocial();
  MakeHandler();
  scene.Step();

  social->SetGameShown(false);
  EXPECT_EQ(Time::timeScale(), 1.0f);  // delivered with the next frame
  scene.Step();
  EXPECT_EQ(Time::timeScale(), 0.0f);
  float frozenAt = Time::time();
  scene.Step(30);
  EXPECT_EQ(Time::time(), frozenAt);
  social->SetGameShown(false);  // no change, no callback
  social->SetGameShown(true);
  scene.Step();
  EXPECT_EQ(Time::timeScale(), 1.0f);
  scene.Step();
  EXPECT_GT(Time::time(), frozenAt);
}

TEST(SocialHandler, TheHeadlessRuntimesPauseCoversAndUncoversTheGame) {
  HeadlessRuntime rt;
  LocalSocial* social = InstallLocalSocial();
  MakeHandler();
  rt.Step();
  rt.SetPaused(true);
  EXPECT_FALSE(social->GameShown());
  rt.Step();
  EXPECT_EQ(Time::timeScale(), 0.0f);
  rt.SetPaused(false);
  rt.Step();
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST(SocialHandler, AnAlreadyRunningPlatformIsActivatedAtOnceWithoutASecondStart) {
  TestScene scene;
  LocalSocial* social = InstallLocalSocial();
  int done = 0;
  social->Init([&done] { ++done; }, nullptr);
  MakeHandler();
  EXPECT_EQ(social->Activations(), 1);  // at creation, no frame needed
  scene.Step();
  EXPECT_EQ(done, 1);  // the earlier caller's callback is kept
  // The handler gave no visibility callback here, so covering the game changes nothing.
  social->SetGameShown(false);
  scene.Step();
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST(SocialHandler, APlatformThatFailsToStartIsLoggedOnceAndNeverActivated) {
  TestScene scene;
  auto s = std::make_unique<BrokenSocial>();
  BrokenSocial* social = s.get();
  Services::Install(std::move(s));
  LogCapture log;
  MakeHandler();
  EXPECT_EQ(social->starts, 1);
  scene.Step(5);
  EXPECT_EQ(log.Count("local social: failed to initialise"), 1);
  EXPECT_EQ(social->activations, 0);
}

TEST(SocialHandler, AHandlerDestroyedBeforeThePlatformReportsInIsLeftAlone) {
  TestScene scene;
  LocalSocial* social = InstallLocalSocial();
  SocialHandler* h = MakeHandler();
  Destroy(h->gameObject());
  social->SetGameShown(false);
  scene.Step(3);
  EXPECT_EQ(social->Activations(), 0);
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

}  // namespace
}  // namespace ng
