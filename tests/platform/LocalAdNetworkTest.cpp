// The game binary's local ad network on the deterministic clock: loads after the latency with
// the set fill (seeded), the interstitial's panel and its close control after the countdown,
// the rewarded video that pays out only when watched to the end, the banner strip, and the
// pause that stops its clock. Presses go through the real UI routing (UI::PressButton).
#include "platform/LocalAdNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Services.h"
#include "core/Time.h"
#include "core/UI.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// AdRig subscribes to exactly these kinds. One left out would never reach its event list, and a
// check that it did not occur would pass without testing anything.
constexpr AdEventKind kAllKinds[] = {
    AdEventKind::RewardedVideoOpened,
    AdEventKind::RewardedVideoClosed,
    AdEventKind::RewardedVideoAvailabilityChanged,
    AdEventKind::RewardedVideoStarted,
    AdEventKind::RewardedVideoEnded,
    AdEventKind::RewardedVideoRewarded,
    AdEventKind::RewardedVideoShowFailed,
    AdEventKind::InterstitialReady,
    AdEventKind::InterstitialLoadFailed,
    AdEventKind::InterstitialShowSucceeded,
    AdEventKind::InterstitialShowFailed,
    AdEventKind::InterstitialClicked,
    AdEventKind::InterstitialOpened,
    AdEventKind::InterstitialClosed,
};

// A scene with a local ad network installed as the service and a recorder of its events. Events
// reach the recorder while the scene steps, not inside the call that causes them, so tests step
// before they look. The subscriptions capture `this`, so a rig has to stay where it was built.
struct AdRig {
  TestScene scene;
  LocalAdNetwork* ads = nullptr;
  std::vector<AdEvent> events;  // as delivered

  explicit AdRig(LocalAdOptions o, bool init = true) {
    auto n = std::make_unique<LocalAdNetwork>(o);
    // Services takes over the ownership on the next line, so the plain pointer is taken first.
    ads = n.get();
    Services::Install(std::move(n));
    ServiceEventPump::EnsureIn(scene.scene());
    // Subscribing before Init means that even the earliest answers are recorded.
    for (AdEventKind k : kAllKinds) ads->Subscribe(k, [this](const AdEvent& e) { events.push_back(e); });
    if (!init) return;
    ads->Init("0a1b2c3d", {AdUnit::Interstitial, AdUnit::RewardedVideo, AdUnit::Banner});
    ads->LoadInterstitial();  // as the advert policy does at its start
  }
  std::vector<AdEventKind> Kinds() const {
    std::vector<AdEventKind> k;
    for (const AdEvent& e : events) k.push_back(e.kind);
    return k;
  }
  // Counts from the start of the recording, or from the last time a test cleared `events`.
  int Count(AdEventKind kind) const {
    int n = 0;
    for (const AdEvent& e : events) n += e.kind == kind ? 1 : 0;
    return n;
  }
  // The first active button in the scene whose onClick calls `op`.
  Button* Control(const char* op) {
    // Tests read a null result as "this control is not on screen".
    for (Button* b : scene.scene().FindAll<Button>())
      if (b->onClick.op == op) return b;
    return nullptr;
  }
};

// The latency is in seconds and the fill rate runs from 0 (no load succeeds) to 1 (each one does).
// The fixed default seed keeps runs repeatable.
LocalAdOptions Options(float latency, float fill, uint64_t seed = 1) {
  LocalAdOptions o;
  o.loadLatencySeconds = latency;
  o.fillRate = fill;
  o.seed = seed;
  return o;
}

// Runs the same timeline with a full and an empty network, so each step shows both how a load
// succeeds and how it fails.
TEST(LocalAdNetwork, LoadsAnswerAfterTheLatencyWithTheSetFill) {
  struct Case {
    float fill;
    bool ready;
  } cases[] = {{1.0f, true}, {0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("fill " + std::to_string(c.fill));
    AdRig rig(Options(0.5f, c.fill), /*init=*/false);
    // Asked before the start: waits for it.
    rig.ads->LoadInterstitial();
    // Four times the latency passes without an answer, which shows that the early request is held
    // until Init and not timed from the call.
    rig.scene.Advance(2.0f);
    EXPECT_TRUE(rig.events.empty());
    rig.ads->Init("", {AdUnit::Interstitial, AdUnit::RewardedVideo});

    // 0.45 s is just short of the 0.5 s latency; the 0.1 s that follows takes the clock to 0.55 s,
    // just past it.
    rig.scene.Advance(0.45f);
    EXPECT_TRUE(rig.events.empty()) << "answered before the latency";
    EXPECT_FALSE(rig.ads->IsInterstitialReady());
    rig.scene.Advance(0.1f);
    EXPECT_EQ(rig.ads->IsInterstitialReady(), c.ready);
    EXPECT_EQ(rig.ads->IsRewardedVideoAvailable(), c.ready);
    EXPECT_EQ(rig.Count(AdEventKind::InterstitialReady), c.ready ? 1 : 0);
    EXPECT_EQ(rig.Count(AdEventKind::InterstitialLoadFailed), c.ready ? 0 : 1);
    // Availability is reported only when it changes. With no fill it stays false, so there is no
    // event at all, unlike the interstitial's explicit failure.
    EXPECT_EQ(rig.Count(AdEventKind::RewardedVideoAvailabilityChanged), c.ready ? 1 : 0);

    // An empty interstitial waits for the next request; rewarded videos keep trying on their own.
    rig.scene.Advance(5.0f);
    // Ten more latencies pass. A failed interstitial is not retried by itself, and the repeated
    // rewarded video attempts stay silent while nothing changes.
    EXPECT_EQ(rig.Count(AdEventKind::InterstitialLoadFailed), c.ready ? 0 : 1);
    EXPECT_EQ(rig.Count(AdEventKind::RewardedVideoAvailabilityChanged), c.ready ? 1 : 0);
    // With no fill this request draws again and fails a second time; with a full fill the loaded
    // advert is kept and no second ready event comes.
    rig.ads->LoadInterstitial();
    rig.scene.Advance(0.6f);
    EXPECT_EQ(rig.Count(AdEventKind::InterstitialReady), c.ready ? 1 : 0) << "a ready one stays, no reload";
    EXPECT_EQ(rig.Count(AdEventKind::InterstitialLoadFailed), c.ready ? 0 : 2);
  }
}

// The interstitial fills of `loads` requests in a row.
std::vector<bool> Fills(uint64_t seed, float fill, int loads) {
  // With zero latency a request is answered in the very next step, so each round of the loop
  // records one draw.
  AdRig rig(Options(0.0f, fill, seed));
  std::vector<bool> out;
  for (int i = 0; i < loads; ++i) {
    rig.ads->LoadInterstitial();
    rig.scene.Step();
    out.push_back(rig.ads->IsInterstitialReady());
    if (rig.ads->IsInterstitialReady()) {
      rig.ads->ShowInterstitial("p");  // used up, so the next load draws again
      // By 3.1 s the countdown is over, so the advert can be closed and the next round starts with
      // nothing showing.
      rig.scene.Advance(3.1f);
      rig.ads->CloseShownAdvert();
    }
    rig.scene.Step();
  }
  return out;
}

// The same seed must repeat all 60 results and another seed must differ somewhere. At a fill of
// one half about 30 are expected; 16 to 44 are accepted, and as the seed is fixed the count cannot
// vary from run to run.
TEST(LocalAdNetwork, OneSeedGivesOneSequenceOfFills) {
  std::vector<bool> a = Fills(7, 0.5f, 60);
  EXPECT_EQ(a, Fills(7, 0.5f, 60));
  EXPECT_NE(a, Fills(8, 0.5f, 60));
  int filled = 0;
  for (bool f : a) filled += f ? 1 : 0;
  EXPECT_GT(filled, 15);  // about half
  EXPECT_LT(filled, 45);
}

// Follows one interstitial from show to close: first it blocks the game's own button, then it
// offers a close control, and afterwards the button works again.
TEST(LocalAdNetwork, AnInterstitialCoversEverythingAndCanBeClosedAfterItsCountdown) {
  AdRig rig(Options(0.2f, 1.0f));
  // The game's own UI, with a control where the advert will be.
  GameObject* hud = GameObject::Create("HUD");
  hud->AddComponent<Canvas>()->sortOrder = 1100;
  GameObject* go = GameObject::Create("Play", &hud->transform());
  auto* playRect = go->AddComponent<RectTransform>();
  playRect->SetAnchors({0, 0}, {0, 0});  // a corner: under the advert's backdrop
  playRect->SetPivot({0, 0});
  playRect->SetSizeDelta({300, 200});
  Button* play = go->AddComponent<Button>();
  play->onClick = {play, "Nothing"};
  rig.scene.Advance(0.3f);
  ASSERT_TRUE(rig.ads->IsInterstitialReady());
  // Drops the load events, so that the exact comparison below sees only what the show produces.
  rig.events.clear();

  rig.ads->ShowInterstitial("DefaultInterstitial");
  EXPECT_TRUE(rig.events.empty()) << "nothing inside the call";
  GameObject* panel = rig.ads->panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->GetComponent<Canvas>(), nullptr);
  EXPECT_EQ(panel->GetComponent<Canvas>()->sortOrder, LocalAdNetwork::kPanelSortOrder);
  // Showing uses the loaded advert up at once, not when it is closed.
  EXPECT_FALSE(rig.ads->IsInterstitialReady());
  rig.scene.Step();
  EXPECT_EQ(rig.Kinds(),
            (std::vector<AdEventKind>{AdEventKind::InterstitialOpened, AdEventKind::InterstitialShowSucceeded}));
  EXPECT_FALSE(UI::PressButton(*play)) << "the game's control is covered";
  EXPECT_EQ(play->clickCount(), 0);

  // A second show while this one is up fails.
  rig.ads->ShowInterstitial("DefaultInterstitial");
  rig.scene.Step();
  EXPECT_EQ(rig.Count(AdEventKind::InterstitialShowFailed), 1);

  // With the two single steps before it this ends a little past 2.5 s, still inside the countdown;
  // the next 0.6 s go beyond 3.1 s, when the control must be there.
  rig.scene.Advance(2.5f);
  EXPECT_EQ(rig.Control(LocalAdNetwork::kCloseOp), nullptr) << "no close control during the countdown";
  rig.scene.Advance(0.6f);
  Button* close = rig.Control(LocalAdNetwork::kCloseOp);
  ASSERT_NE(close, nullptr);
  // The click is reported but does not close the panel, so `close` can still be pressed
  // afterwards.
  ASSERT_TRUE(UI::PressButton(*rig.Control(LocalAdNetwork::kClickOp)));
  rig.scene.Step();
  EXPECT_EQ(rig.Count(AdEventKind::InterstitialClicked), 1) << "the advert itself is a control";
  EXPECT_EQ(rig.Count(AdEventKind::InterstitialClosed), 0);

  ASSERT_TRUE(UI::PressButton(*close));
  // The panel is gone as soon as the press returns, while the closed event needs another step to
  // arrive.
  EXPECT_FALSE(rig.ads->panel());
  rig.scene.Step();
  EXPECT_EQ(rig.Count(AdEventKind::InterstitialClosed), 1);
  EXPECT_EQ(rig.ads->showing(), LocalAdNetwork::Showing::Nothing);
  EXPECT_TRUE(UI::PressButton(*play)) << "uncovered again";

  // Shown once: another show needs another load.
  rig.ads->ShowInterstitial("DefaultInterstitial");
  rig.scene.Step();
  // Two in total: the refusal while the first advert was up, and this one with nothing loaded.
  EXPECT_EQ(rig.Count(AdEventKind::InterstitialShowFailed), 2);
  EXPECT_FALSE(rig.ads->panel());
}

// The panel lives in the scene, not in the network, so it can outlast the network that made it.
// Pressing it then must clear it away instead of leaving it over the game.
TEST(LocalAdNetwork, APanelLeftByAReplacedNetworkGoesAtItsNextPress) {
  AdRig rig(Options(0.1f, 1.0f));
  rig.scene.Advance(0.2f);
  rig.ads->ShowInterstitial("DefaultInterstitial");
  // The reference turns false once the object is destroyed, so it can be tested after the panel
  // has gone.
  Ref<GameObject> panel(rig.ads->panel());
  ASSERT_TRUE(panel);
  // rig.ads still points at the replaced network, so the rest of the test does without it and
  // finds the control through the scene.
  Services::Install(std::make_unique<LocalAdNetwork>(Options(0.1f, 1.0f)));
  rig.scene.Step();
  EXPECT_TRUE(panel) << "the scene keeps it until it is pressed";
  ASSERT_TRUE(UI::PressButton(*rig.Control(LocalAdNetwork::kClickOp)));
  EXPECT_FALSE(panel);
}

// The skip times lie at both ends of a video of about 8 s, since a skip 0.2 s before the end must
// pay as little as one right at the start.
TEST(LocalAdNetwork, ARewardedVideoPaysOutOnlyWhenWatchedToTheEnd) {
  struct Case {
    const char* name;
    float skipAfter;  // seconds into the video; < 0: watched to the end
    bool rewarded;
  } cases[] = {{"watched", -1, true}, {"skipped at once", 0.1f, false}, {"skipped just before the end", 7.8f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdRig rig(Options(0.2f, 1.0f));
    rig.scene.Advance(0.3f);
    ASSERT_TRUE(rig.ads->IsRewardedVideoAvailable());
    rig.events.clear();
    rig.ads->ShowRewardedVideo("DefaultRewardedVideo");
    EXPECT_FALSE(rig.ads->IsRewardedVideoAvailable());
    // A playing video offers only the skip control; the close control takes its place once the
    // reward is paid.
    ASSERT_NE(rig.Control(LocalAdNetwork::kSkipOp), nullptr);
    EXPECT_EQ(rig.Control(LocalAdNetwork::kCloseOp), nullptr);
    if (c.skipAfter >= 0) {
      rig.scene.Advance(c.skipAfter);
      ASSERT_TRUE(UI::PressButton(*rig.Control(LocalAdNetwork::kSkipOp)));
    } else {
      // 7.9 s is just before the end and the next 0.2 s reach 8.1 s, so the reward has to fall
      // between the two.
      rig.scene.Advance(7.9f);
      EXPECT_EQ(rig.Count(AdEventKind::RewardedVideoRewarded), 0) << "paid before the end";
      rig.scene.Advance(0.2f);
      EXPECT_EQ(rig.Control(LocalAdNetwork::kSkipOp), nullptr) << "nothing to skip once paid";
      ASSERT_NE(rig.Control(LocalAdNetwork::kCloseOp), nullptr);
      EXPECT_EQ(rig.Count(AdEventKind::RewardedVideoRewarded), 1);
      rig.scene.Advance(3.0f);  // the panel waits for its close control
      EXPECT_TRUE(rig.ads->panel());
      ASSERT_TRUE(UI::PressButton(*rig.Control(LocalAdNetwork::kCloseOp)));
    }
    EXPECT_FALSE(rig.ads->panel());
    rig.scene.Step();
    // Each run opens, starts and closes; only the one watched to the end adds ended and rewarded,
    // in that order and before closed.
    std::vector<AdEventKind> expected = {AdEventKind::RewardedVideoOpened, AdEventKind::RewardedVideoStarted};
    if (c.rewarded) {
      expected.push_back(AdEventKind::RewardedVideoEnded);
      expected.push_back(AdEventKind::RewardedVideoRewarded);
    }
    expected.push_back(AdEventKind::RewardedVideoClosed);
    // The next video loads while this one plays.
    std::vector<AdEventKind> got;
    // Availability events are left out because their place depends on the case: a skip at 0.1 s
    // comes before the 0.2 s load latency is over, a skip at 7.8 s long after it.
    for (const AdEvent& e : rig.events)
      if (e.kind != AdEventKind::RewardedVideoAvailabilityChanged) got.push_back(e.kind);
    EXPECT_EQ(got, expected);
    for (const AdEvent& e : rig.events)
      if (e.kind == AdEventKind::RewardedVideoRewarded) {
        EXPECT_EQ(e.placement, "DefaultRewardedVideo");
      }
    // 0.3 s covers the whole latency, so the next video is ready even after the earliest skip.
    rig.scene.Advance(0.3f);
    EXPECT_TRUE(rig.ads->IsRewardedVideoAvailable());
  }
}

// Pauses once during a load and once during a countdown. In both, the time from before the pause
// must still count and the paused time must not.
TEST(LocalAdNetwork, APausedAppStopsTheCountdownsAndTheLoads) {
  AdRig rig(Options(0.5f, 1.0f));
  // Half of the 0.5 s latency passes before the pause and 0.3 s after it, 0.55 s in all. A load
  // that started afresh on resume would not be ready yet.
  rig.scene.Advance(0.25f);
  rig.ads->OnApplicationPause(true);
  rig.scene.Advance(10.0f);
  EXPECT_FALSE(rig.ads->IsInterstitialReady()) << "the load waited";
  rig.ads->OnApplicationPause(false);
  rig.scene.Advance(0.3f);
  ASSERT_TRUE(rig.ads->IsInterstitialReady());

  rig.ads->ShowInterstitial("DefaultInterstitial");
  rig.scene.Advance(1.0f);
  rig.ads->OnApplicationPause(true);
  rig.scene.Advance(20.0f);
  // The tolerance leaves room for the clock moving in whole frames.
  EXPECT_NEAR(rig.ads->shownSeconds(), 1.0f, 0.02f);
  EXPECT_EQ(rig.Control(LocalAdNetwork::kCloseOp), nullptr);
  rig.ads->OnApplicationPause(false);
  // 1.0 s before the pause plus 1.9 s is 2.9 s, so the control is still missing; another 0.2 s
  // makes 3.1 s and brings it.
  rig.scene.Advance(1.9f);
  EXPECT_EQ(rig.Control(LocalAdNetwork::kCloseOp), nullptr);
  rig.scene.Advance(0.2f);
  EXPECT_NE(rig.Control(LocalAdNetwork::kCloseOp), nullptr);

  // The game's time scale has no say: the clock is unscaled time.
  rig.ads->CloseShownAdvert();
  rig.scene.Step();
  // Twice the latency, so the rewarded video is certain to be loaded before the time scale drops
  // to zero.
  rig.scene.Advance(1.0f);
  ASSERT_TRUE(rig.ads->IsRewardedVideoAvailable());
  Time::SetTimeScale(0);
  rig.ads->ShowRewardedVideo("DefaultRewardedVideo");
  // At a scale of zero scaled time stands still, so a reward after 8.1 s can only come from
  // unscaled time.
  rig.scene.Advance(8.1f);
  EXPECT_EQ(rig.Count(AdEventKind::RewardedVideoRewarded), 1);
}

// Puts a game button where the banner will lie, to show that the strip is drawn over it without
// catching its presses.
TEST(LocalAdNetwork, TheBannerIsAStripAcrossTheBottomThatTakesNoPresses) {
  AdRig rig(Options(0.5f, 1.0f));
  GameObject* hud = GameObject::Create("HUD");
  hud->AddComponent<Canvas>();
  GameObject* go = GameObject::Create("Bottom", &hud->transform());
  auto* rt = go->AddComponent<RectTransform>();
  // Centred on the bottom edge, 200 by 100, so that the full-width strip runs across it.
  rt->SetAnchors({0.5f, 0}, {0.5f, 0});
  rt->SetPivot({0.5f, 0});
  rt->SetSizeDelta({200, 100});
  Button* under = go->AddComponent<Button>();
  under->onClick = {under, "Nothing"};

  rig.ads->LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  // 0.4 s is short of the 0.5 s latency and the next 0.2 s pass it: banners wait for their load
  // like the other adverts.
  rig.scene.Advance(0.4f);
  EXPECT_FALSE(rig.ads->banner());
  rig.scene.Advance(0.2f);
  GameObject* banner = rig.ads->banner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->GetComponent<Canvas>()->sortOrder, LocalAdNetwork::kBannerSortOrder);
  RectTransform* strip = banner->transform().GetChild(0)->gameObject()->GetComponent<RectTransform>();
  ASSERT_NE(strip, nullptr);
  // Anchors from (0, 0) to (1, 0) with a width delta of 0 stretch the strip over its parent's full
  // width; only the height is a fixed size.
  EXPECT_EQ(strip->anchorMin(), (Vector2{0, 0}));
  EXPECT_EQ(strip->anchorMax(), (Vector2{1, 0}));
  EXPECT_EQ(strip->sizeDelta(), (Vector2{0, LocalAdNetwork::kBannerHeight}));
  EXPECT_TRUE(UI::PressButton(*under));
  rig.ads->LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  rig.scene.Advance(1.0f);
  // The two canvases are the HUD's and the banner's. A second request that built another banner
  // would make three, and 1 s is twice the latency it would need.
  EXPECT_EQ(rig.scene.scene().FindAll<Canvas>().size(), 2u) << "one banner, never reloaded";
}

}  // namespace
}  // namespace ng
