// The remote-configuration poll on the 1/60 s clock: the exact frame the flag goes up when the
// configuration is ready at once, later, or never, and the log line it writes on updates.
#include "ads/RemoteConfigHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/Engine.h"
#include "core/Prefab.h"
#include "core/Services.h"
#include "core/TimedCalls.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// Drives the handler with a fixed-step scene and an in-memory analytics service whose
// configuration each test sets by hand. One poll runs in the handler's first frame and then every
// 12 frames (0.2 s), and a poll lowers the tries by one whether or not it succeeds. The flag is
// static, so it outlives handlers, while the tries belong to the component. Updates take a second
// path: they are queued by the service and logged in a later step.
class RemoteConfigHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    auto a = std::make_unique<MemoryAnalyticsService>();
    analytics = a.get();
    // Ownership moves to the locator here, so the raw pointer must be taken beforehand and stays
    // usable until another analytics service is installed.
    Services::Install(std::move(a));
  }
  RemoteConfigHandler* MakeHandler() { return GameObject::Create("Remote")->AddComponent<RemoteConfigHandler>(); }
  // Steps until the flag is up; the frame it went up in, or -1.
  int FrameOfFlag(int maxFrames = 200) {
    // The flag is tested before each step, so a flag that is already up costs no frame and the
    // current frame number is returned.
    for (int i = 0; i < maxFrames && !GameManager::RemoteConfigFlag; ++i) scene.Step();
    return GameManager::RemoteConfigFlag ? Time::frameCount() : -1;
  }

  TestScene scene;
  MemoryAnalyticsService* analytics = nullptr;
};

TEST_F(RemoteConfigHandlerTest, ReadyAtTheFirstPollRaisesTheFlagAtOnceWithOneTryLeft) {
  analytics->SetRemoteConfig({{"hammer_speed", "5.25"}});
  RemoteConfigHandler* h = MakeHandler();
  LogCapture log;
  EXPECT_FALSE(GameManager::RemoteConfigFlag);
  scene.Step();  // Start, and the first poll at 0 s
  EXPECT_TRUE(GameManager::RemoteConfigFlag);
  // The successful poll uses up a try as well: 2 becomes 1.
  EXPECT_EQ(h->remoteConfigTries, 1);
  EXPECT_FALSE(IsInvoking(h, "StoreRemoteConfig"));
  EXPECT_EQ(log.Count("local analytics: hammer_speed = 5.25"), 1);
  // Two seconds are 120 frames, room for ten more polls if the repeating call were still active.
  scene.Advance(2.0f);
  EXPECT_EQ(h->remoteConfigTries, 1);  // no more polls
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(RemoteConfigHandlerTest, NeverReadyPollsFourTimesAndGivesUpAtSixTenthsOfASecond) {
  RemoteConfigHandler* h = MakeHandler();
  LogCapture log;
  // Start is at frame 1; polls every 12 frames: tries 2, 1, 0 wait, -1 gives up.
  struct Poll {
    int frame;
    int triesAfter;
    bool flag;
  };
  for (Poll p : {Poll{1, 1, false}, Poll{13, 0, false}, Poll{25, -1, false}, Poll{37, -2, true}}) {
    // Stops one frame short of the poll, so the checks on both sides pin the exact frame. For the
    // poll at 13, with frame 1 done, this steps 11 times to frame 12.
    scene.Step(p.frame - Time::frameCount() - 1);
    EXPECT_EQ(h->remoteConfigTries, p.triesAfter + 1) << "before the poll at frame " << p.frame;
    EXPECT_FALSE(GameManager::RemoteConfigFlag);
    scene.Step();
    EXPECT_EQ(h->remoteConfigTries, p.triesAfter) << "frame " << p.frame;
    EXPECT_EQ(GameManager::RemoteConfigFlag, p.flag) << "frame " << p.frame;
  }
  // The first poll falls in frame 1, not at time zero, so one frame is taken off: 37/60 - 1/60 =
  // 0.6 s.
  EXPECT_NEAR(Time::time() - 1.0f / 60.0f, 0.6f, 1e-4f);
  EXPECT_FALSE(IsInvoking(h, "StoreRemoteConfig"));
  EXPECT_EQ(log.Count("local analytics: hammer_speed = 4.6"), 1);  // the default text
  scene.Advance(2.0f);
  EXPECT_EQ(h->remoteConfigTries, -2);
}

TEST(RemoteConfigPoll, TheFlagGoesUpAtThePollAfterTheConfigurationArrivesOrTheTriesRunOut) {
  struct Case {
    int authoredTries;
    int readyAtFrame;  // 0: never
    int flagFrame;
    int triesLeft;
  };
  // Without a configuration the flag frame is 1 + 12 * (tries + 1): 5 tries give 73, 0 give 13 and
  // -1 gives 1. Ready at frame 20 misses the poll at 13 and is seen at 25; ready at 13 is seen in
  // that same frame.
  for (Case c : {Case{2, 20, 25, -1}, Case{2, 13, 13, 0}, Case{0, 0, 13, -2}, Case{-1, 0, 1, -2}, Case{5, 0, 73, -2}}) {
    SCOPED_TRACE("tries " + std::to_string(c.authoredTries) + ", ready at frame " + std::to_string(c.readyAtFrame));
    // A flag left up by the previous case would be taken for one raised in frame 1.
    ResetProcessState();
    TestScene scene;
    auto a = std::make_unique<MemoryAnalyticsService>();
    MemoryAnalyticsService* analytics = a.get();
    Services::Install(std::move(a));
    auto* h = GameObject::Create("Remote")->AddComponent<RemoteConfigHandler>();
    // Must come before the first step, which runs Start and the first poll.
    h->remoteConfigTries = c.authoredTries;
    int flagFrame = -1;
    for (int i = 0; i < 120 && flagFrame < 0; ++i) {
      // Arrives between frames, just before the frame numbered readyAtFrame.
      if (Time::frameCount() + 1 == c.readyAtFrame) analytics->SetRemoteConfig({{"hammer_speed", "7"}});
      scene.Step();
      if (GameManager::RemoteConfigFlag) flagFrame = Time::frameCount();
    }
    EXPECT_EQ(flagFrame, c.flagFrame);
    EXPECT_EQ(h->remoteConfigTries, c.triesLeft);
  }
}

TEST_F(RemoteConfigHandlerTest, EveryReportedUpdateLogsTheValueUntilTheHandlerIsGone) {
  RemoteConfigHandler* h = MakeHandler();
  ASSERT_EQ(FrameOfFlag(), 37);
  // Capture starts after the handler gave up, so the default value logged at that point is not
  // counted below.
  LogCapture log;
  analytics->SetRemoteConfig({{"hammer_speed", "6"}, {"other", "x"}});
  EXPECT_EQ(log.Lines().size(), 0u);  // reported at the next delivery, not inside the call
  scene.Step();
  EXPECT_EQ(log.Count("local analytics: hammer_speed = 6"), 1);
  // The new set replaces the old one instead of merging with it, so the earlier hammer_speed of 6
  // is gone.
  analytics->SetRemoteConfig({{"other", "y"}});
  scene.Step();
  EXPECT_EQ(log.Count("local analytics: hammer_speed = 4.6"), 1);  // missing key: the default

  Destroy(h->gameObject());
  // Lets the destruction finish before the next update is raised.
  scene.Step();
  analytics->SetRemoteConfig({{"hammer_speed", "8"}});
  scene.Step();
  EXPECT_FALSE(log.Contains("hammer_speed = 8"));
  EXPECT_TRUE(GameManager::RemoteConfigFlag);  // never lowered
}

TEST_F(RemoteConfigHandlerTest, DestroyedWhileWaitingStopsPollingAndLeavesTheFlagDown) {
  RemoteConfigHandler* h = MakeHandler();
  // Frame 15 lies after the polls at 1 and 13; the one at 37 would have raised the flag.
  scene.Step(15);
  Destroy(h->gameObject());
  scene.Advance(2.0f);
  EXPECT_FALSE(GameManager::RemoteConfigFlag);
}

TEST_F(RemoteConfigHandlerTest, TheAuthoredTriesAreClonedAndThePollIsADescribedOperation) {
  RemoteConfigHandler* original = MakeHandler();
  original->remoteConfigTries = 7;
  auto* copy = Instantiate(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->remoteConfigTries, 7);
  ASSERT_NE(RemoteConfigHandler::StaticType().FindOp("StoreRemoteConfig"), nullptr);
  ASSERT_NE(RemoteConfigHandler::StaticType().FindField("remoteConfigTries"), nullptr);
}

}  // namespace
}  // namespace ng
