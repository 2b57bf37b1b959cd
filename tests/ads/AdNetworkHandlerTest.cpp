// The ad network handler: how it starts the ad service (key from the settings, the units in
// order), which events it forwards to the advert policy, the app's pause, its subscriptions;
// then the interstitial's road on the real game scene with the local ad network's panel: shown
// and closed, and a show that fails still starting the waiting level.
#include "ads/AdNetworkHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "model/Model.h"
#include "platform/LocalAdNetwork.h"
#include "support/ScriptedAdService.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/Settings.h"

namespace ng {
namespace {

using testing_support::ScriptedAdService;
using testing_support::TestScene;

// A settings asset holding only `adAppKey`, chosen as the one the launch reads.
struct SettingsFile {
  // A member, so the folder lasts as long as the struct that points the launch at it.
  testing_support::TempFolder folder{"ad-settings"};
  explicit SettingsFile(const std::string& key) {
    // The key is pasted in unescaped, so it must hold no quote or backslash.
    folder.Write("settings.json", R"({"adAppKey": ")" + key + R"("})");
    // This choice outlives the struct; ResetProcessState is what forgets it.
    Settings::SetAssetPath(folder.Sub("settings.json"));
  }
};

// The policy and the handler on one object, with a scripted ad service and no game manager.
// Members initialise in declaration order, so the scene exists and the service is installed before
// the constructor body creates the components that use them.
struct HandlerRig {
  TestScene scene;
  ScriptedAdService* ads = ScriptedAdService::Install();
  AdsManager* policy = nullptr;
  AdNetworkHandler* handler = nullptr;

  HandlerRig() {
    DVR::Setup();
    GameObject* go = GameObject::Create("Services");
    policy = go->AddComponent<AdsManager>();
    handler = go->AddComponent<AdNetworkHandler>();
    scene.Step();  // Start of both
  }
};

TEST(AdNetworkHandler, StartsTheServiceOnceWithTheSettingsKeyAndTheUnitsInOrder) {
  // The last two keys break the expected form by letter case and by length (nine digits). A
  // missing or malformed key brings a warning, yet the service is still started with the key as it
  // stands.
  struct Case {
    const char* key;
    const char* warning;  // part of the warning line; null: none
  } cases[] = {
      {"0a1b2c3d", nullptr},
      {"", "no adAppKey"},
      {"0A1B2C3D", "not 8 lowercase hexadecimal digits"},
      {"0a1b2c3d9", "not 8 lowercase hexadecimal digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "'");
    // Must come before SettingsFile: the reset also clears the asset path, so running it later
    // would undo the choice.
    ResetProcessState();
    SettingsFile settings(c.key);
    // Opened before the rig, so lines written while the handler starts are captured.
    LogCapture log;
    {
      // The rig lives in its own scope, so the key check below also covers what is logged while it
      // is torn down.
      HandlerRig rig;
      EXPECT_EQ(AdNetworkHandler::Instance(), rig.handler);
      EXPECT_TRUE(rig.handler->started());
      EXPECT_EQ(rig.ads->appKey, c.key);
      EXPECT_EQ(rig.ads->units, (std::vector<AdUnit>{AdUnit::Interstitial, AdUnit::RewardedVideo, AdUnit::Banner}));
      EXPECT_EQ(rig.ads->validations, 1);
      // Thirty more frames give a repeated start the chance to show itself.
      rig.scene.Step(30);
      EXPECT_EQ(rig.ads->validations, 1) << "started once";
    }
    bool warned = false;
    for (const LogLine& l : log.Lines()) {
      // Searching for an empty text matches every line at position 0, so the empty key has to be
      // left out.
      if (c.key[0] != '\0') {
        EXPECT_EQ(l.text.find(c.key), std::string::npos) << "the key reached the log: " << l.text;
      }
      if (c.warning && l.level == LogLevel::Warning && l.text.find(c.warning) != std::string::npos) warned = true;
    }
    EXPECT_EQ(warned, c.warning != nullptr);
  }
}

TEST(AdNetworkHandler, ForwardsTheFourEventsThatMatterToTheAdvertPolicy) {
  // What can be observed after an event. ShownResets and PaidOutResets both zero the level count
  // and load an interstitial, but only the first logs the success line; LevelStarts means that
  // OnInterstitialDone was reached.
  enum class Effect { None, ShownResets, LevelStarts, PaidOutResets };
  struct Case {
    AdEventKind kind;
    Effect effect;
  } cases[] = {
      {AdEventKind::RewardedVideoOpened, Effect::None},
      {AdEventKind::RewardedVideoClosed, Effect::None},
      {AdEventKind::RewardedVideoAvailabilityChanged, Effect::None},
      {AdEventKind::RewardedVideoStarted, Effect::None},
      {AdEventKind::RewardedVideoEnded, Effect::None},
      {AdEventKind::RewardedVideoRewarded, Effect::PaidOutResets},
      {AdEventKind::RewardedVideoShowFailed, Effect::None},
      {AdEventKind::InterstitialReady, Effect::None},
      {AdEventKind::InterstitialLoadFailed, Effect::None},
      {AdEventKind::InterstitialShowSucceeded, Effect::ShownResets},
      {AdEventKind::InterstitialShowFailed, Effect::LevelStarts},
      {AdEventKind::InterstitialClicked, Effect::None},
      {AdEventKind::InterstitialOpened, Effect::None},
      {AdEventKind::InterstitialClosed, Effect::LevelStarts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("event " + std::to_string(static_cast<int>(c.kind)));
    ResetProcessState();
    HandlerRig rig;
    // Two starts make the count differ from 0, so a reset is visible, and they stay within the
    // default interval of 2, so no interstitial falls due yet.
    rig.policy->OnLevelBegin();
    rig.policy->OnLevelBegin();
    ASSERT_EQ(rig.policy->interstitialLevelsPassed, 2);
    // The policy's own Start has already asked for a load, so only the difference is compared.
    int loads = rig.ads->interstitialLoads;
    AdEvent e{c.kind};
    e.placement = "SomePlacement";  // whatever the placement, the payout is forwarded
    e.error = "broken";
    e.available = true;
    LogCapture log;
    rig.ads->RaiseEvent(e);
    rig.ads->RaiseEvent(e);  // twice: each one forwarded once
    rig.scene.Step();
    bool resets = c.effect == Effect::ShownResets || c.effect == Effect::PaidOutResets;
    EXPECT_EQ(rig.policy->interstitialLevelsPassed, resets ? 0 : 2);
    // Each reset asks for one load, so two events give 2. The level count could not show the
    // second forward, as resetting 0 leaves 0.
    EXPECT_EQ(rig.ads->interstitialLoads - loads, resets ? 2 : 0);
    EXPECT_EQ(log.Count("interstitial succeded."), c.effect == Effect::ShownResets ? 2 : 0);
    // No game manager here: the policy's OnInterstitialDone says so, once per event.
    int done = 0;
    for (const LogLine& l : log.Lines()) done += l.text.find("no game manager") != std::string::npos ? 1 : 0;
    EXPECT_EQ(done, c.effect == Effect::LevelStarts ? 2 : 0);
  }
  ResetProcessState();
}

TEST(AdNetworkHandler, TellsTheServiceWhenTheAppIsPausedAndResumed) {
  HandlerRig rig;
  rig.scene.scene().SetPaused(true);
  rig.scene.scene().SetPaused(false);
  // Comparing the whole list also catches a repeated or reordered notification.
  EXPECT_EQ(rig.ads->pauses, (std::vector<bool>{true, false}));
}

TEST(AdNetworkHandler, InterstitialEventsFollowTheEnabledFlagAndEverythingStopsWithTheHandler) {
  HandlerRig rig;
  // Raises one shown event and answers how often the policy logged it: 1 with one subscription, 0
  // with none, 2 if enabling had subscribed a second time.
  auto shownResets = [&] {
    rig.policy->OnLevelBegin();
    rig.ads->RaiseEvent(AdEvent{AdEventKind::InterstitialShowSucceeded});
    // Opening the capture after RaiseEvent loses nothing, because the event is delivered during
    // the step.
    LogCapture log;
    rig.scene.Step();
    return log.Count("interstitial succeded.");
  };
  EXPECT_EQ(shownResets(), 1);
  rig.handler->SetEnabled(false);
  rig.scene.Step();
  EXPECT_EQ(shownResets(), 0) << "disabled: no interstitial events";
  rig.handler->SetEnabled(true);
  rig.scene.Step();
  EXPECT_EQ(shownResets(), 1) << "enabled again: subscribed once, not twice";

  // Rewarded events stay subscribed while disabled.
  rig.handler->SetEnabled(false);
  rig.scene.Step();
  rig.policy->OnLevelBegin();
  rig.ads->RaiseEvent(AdEvent{AdEventKind::RewardedVideoRewarded});
  rig.scene.Step();
  // The count was 1 after the OnLevelBegin above, so 0 shows that the payout got through.
  EXPECT_EQ(rig.policy->interstitialLevelsPassed, 0);

  Destroy(rig.handler);
  rig.scene.Step();
  rig.policy->OnLevelBegin();
  rig.ads->RaiseEvent(AdEvent{AdEventKind::RewardedVideoRewarded});
  rig.ads->RaiseEvent(AdEvent{AdEventKind::InterstitialShowSucceeded});
  rig.scene.Step();
  // The 1 is the level begun just above; either event, if still forwarded, would have made it 0.
  EXPECT_EQ(rig.policy->interstitialLevelsPassed, 1) << "nothing forwarded once the handler is gone";
}

// ---- the real game scene with the local ad network ---------------------------------------------

struct GameWithLocalAds {
  TestScene scene;
  // Borrowed: the network is handed to Services in Start. Null until then.
  LocalAdNetwork* ads = nullptr;
  // Why Start failed; the tests print it with their assertion.
  std::string error;

  // Installs the ad network and registers the types before loading the scene, whose file names
  // those types and whose objects use the service. On false, `error` tells why, and the rest of
  // the struct is not ready for use.
  bool Start() {
    LocalAdOptions o;
    // With 0.2 s to load and a fill rate of 1, the adverts are in hand after the one second
    // advanced at the end.
    o.loadLatencySeconds = 0.2f;
    o.fillRate = 1.0f;
    auto n = std::make_unique<LocalAdNetwork>(o);
    // Taken before the move below, which leaves `n` empty.
    ads = n.get();
    Services::Install(std::move(n));
    DVR::Setup();
    RegisterGameTypes();
    RegisterLocalAdTypes();
    if (!Materials::LoadFile("materials.json", error)) return false;
    LoadResult loaded = LoadScene("scenes/game.json");
    if (!loaded) {
      error = loaded.error;
      return false;
    }
    scene.Advance(1.0f);  // the first level is under way, the adverts loaded
    return true;
  }
  // Null without an arena or a current model. The tests recognise a newly started level by this
  // pointer changing.
  Model* Level() { return Arena::Instance() ? Arena::Instance()->CurrentModel.get() : nullptr; }
  // Finds a button by the operation its click calls. Null when there is none, which is also how a
  // test checks that a control has not appeared yet.
  Button* Control(const char* op) {
    for (Button* b : scene.scene().FindAll<Button>())
      if (b->onClick.op == op) return b;
    return nullptr;
  }
};

TEST(AdNetworkHandler, AShownInterstitialResetsTheCapAndItsCloseStartsTheWaitingLevel) {
  GameWithLocalAds game;
  ASSERT_TRUE(game.Start()) << game.error;
  ASSERT_NE(AdNetworkHandler::Instance(), nullptr) << "the game scene carries the handler";
  ASSERT_TRUE(game.ads->initialized());
  ASSERT_TRUE(game.ads->IsInterstitialReady());
  AdsManager* policy = AdsManager::Instance();
  GameManager* gm = GameManager::Instance();
  Model* first = game.Level();
  ASSERT_NE(first, nullptr);

  ASSERT_TRUE(DynamicVariable<int64_t>::Update("I_AD_FREQUENCY_LEVELS", 0));  // due at the next start
  int counted = policy->interstitialLevelsPassed;
  gm->StartLevel(gm->State().CurrentLevel);
  ASSERT_EQ(game.ads->showing(), LocalAdNetwork::Showing::Interstitial);
  // The start is counted inside the call; the shown event that zeroes the count comes with the
  // next step.
  EXPECT_EQ(policy->interstitialLevelsPassed, counted + 1);
  game.scene.Step();
  EXPECT_EQ(policy->interstitialLevelsPassed, 0) << "the shown event reset the cap";
  EXPECT_EQ(game.Level(), first) << "the level start waits for the advert";

  // Brackets the moment the close control appears: absent after about 2 s on screen, present after
  // about 3.1 s.
  game.scene.Advance(2.0f);
  EXPECT_EQ(game.Control(LocalAdNetwork::kCloseOp), nullptr);
  game.scene.Advance(1.1f);
  Button* close = game.Control(LocalAdNetwork::kCloseOp);
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(UI::PressButton(*close));
  // The press returns with the old level still current; the closed event takes effect in the steps
  // that follow.
  EXPECT_EQ(game.Level(), first) << "nothing inside the press";
  game.scene.Step(2);
  // Null would also differ from `first`, so it is ruled out separately.
  EXPECT_NE(game.Level(), nullptr);
  EXPECT_NE(game.Level(), first) << "the closed event started the level";
}

TEST(AdNetworkHandler, AnInterstitialThatFailsToShowStillStartsTheLevelAndKeepsTheCap) {
  GameWithLocalAds game;
  ASSERT_TRUE(game.Start()) << game.error;
  // Both adverts must be loaded: the video to occupy the screen, and the interstitial because the
  // policy asks for a show only when one is ready.
  ASSERT_TRUE(game.ads->IsInterstitialReady());
  ASSERT_TRUE(game.ads->IsRewardedVideoAvailable());
  AdsManager* policy = AdsManager::Instance();
  GameManager* gm = GameManager::Instance();
  Model* first = game.Level();

  // A rewarded video is on screen, so the interstitial, though ready, cannot be shown.
  policy->ShowRewardedVideo();
  ASSERT_EQ(game.ads->showing(), LocalAdNetwork::Showing::RewardedVideo);
  ASSERT_TRUE(DynamicVariable<int64_t>::Update("I_AD_FREQUENCY_LEVELS", 0));
  // Read while the video is open and before the start, so any change seen below comes from the
  // failed show.
  float reset = policy->lastInterstitialShowedTime;
  int counted = policy->interstitialLevelsPassed;
  gm->StartLevel(gm->State().CurrentLevel);
  // The failure arrives as an event in the steps below, so the old level is still there right
  // after the call.
  EXPECT_EQ(game.Level(), first);
  game.scene.Step(2);
  EXPECT_NE(game.Level(), first) << "the show-failed event released the level start";
  EXPECT_EQ(policy->interstitialLevelsPassed, counted + 1) << "no reset";
  EXPECT_EQ(policy->lastInterstitialShowedTime, reset);
  EXPECT_TRUE(game.ads->IsInterstitialReady()) << "still in hand for the next start";
}

}  // namespace
}  // namespace ng

namespace ng {
namespace {

TEST(AdNetworkHandler, OnlyARewardedVideoWatchedToTheEndResetsTheCap) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "skipped");
    ResetProcessState();
    GameWithLocalAds game;
    ASSERT_TRUE(game.Start()) << game.error;
    AdsManager* policy = AdsManager::Instance();
    policy->OnLevelBegin();
    int counted = policy->interstitialLevelsPassed;
    // From a count of 0 a reset would change nothing, and the watched and skipped runs would look
    // alike.
    ASSERT_GT(counted, 0);
    float reset = policy->lastInterstitialShowedTime;
    ASSERT_TRUE(game.ads->IsRewardedVideoAvailable());
    policy->ShowRewardedVideo();
    if (watched) {
      // Start leaves this option at its default, so a fresh LocalAdOptions gives the real length;
      // the extra 0.1 s keeps clear of the exact end.
      game.scene.Advance(LocalAdOptions{}.rewardedVideoSeconds + 0.1f);
      ASSERT_TRUE(UI::PressButton(*game.Control(LocalAdNetwork::kCloseOp)));
    } else {
      // Leaves through the skip control instead, which closes the panel without a payout.
      game.scene.Advance(2.0f);
      ASSERT_TRUE(UI::PressButton(*game.Control(LocalAdNetwork::kSkipOp)));
    }
    game.scene.Step(2);
    EXPECT_FALSE(game.ads->panel());
    EXPECT_EQ(policy->interstitialLevelsPassed, watched ? 0 : counted);
    if (watched) {
      // Strictly later, because the clock moved on while the video played; the skipped run must
      // keep the old time exactly.
      EXPECT_GT(policy->lastInterstitialShowedTime, reset);
    } else {
      EXPECT_EQ(policy->lastInterstitialShowedTime, reset);
    }
  }
}

}  // namespace
}  // namespace ng
