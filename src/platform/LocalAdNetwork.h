// LocalAdNetwork: the ad service of the game binary. It serves test adverts of its own, so the
// adverts' whole road (load, show, close, reward) plays out on the desktop without any outside
// network.
//
//   LocalAdOptions o;                 // or leave the defaults
//   o.seed = launchSeed;              // one seed plays one game
//   Services::Install(std::make_unique<LocalAdNetwork>(o));
//
// Loading: every load answers after `loadLatencySeconds`, filled with chance `fillRate` (drawn
// from the network's own PCG32, seeded with `seed`). A filled interstitial raises
// InterstitialReady, an empty one InterstitialLoadFailed and waits for the next LoadInterstitial.
// Rewarded videos load on their own once Init names the unit, and again after each show or
// empty answer; each change raises RewardedVideoAvailabilityChanged. A banner that comes back
// empty is asked for again after the same latency. Loads asked for before Init wait for it.
//
// Showing: a show builds a full-screen panel in the active scene, on a canvas of its own above
// everything else (sort order kPanelSortOrder), that takes every press under it.
//   - Interstitial: "Opened" and "ShowSucceeded" at once; a close control (it calls
//     "OnAdCloseClick") appears after `interstitialCloseDelay` seconds; closing raises "Closed".
//   - Rewarded video: "Opened" and "Started"; a progress bar runs for `rewardedVideoSeconds`
//     while a skip control ("OnAdSkipClick") closes it early: "Closed" and no reward. Watched to
//     the end it raises "Ended" and "Rewarded" (with the placement), and the skip control gives
//     way to the close control ("OnAdCloseClick"), which raises "Closed".
//   - Nothing ready, another advert on screen, or no scene: the show-failed event.
// The banner is a strip across the bottom on its own canvas (kBannerSortOrder); it is only
// shown and takes no presses, so the game's controls under it stay usable.
//
// Time is unscaled game time, counted by a scene system of the active scene each frame. While
// the app is paused (OnApplicationPause(true)) nothing counts: loads and countdowns wait.
// Every event goes through the service's queue and reaches subscribers at the next pump.
// Per frame, once an advert is up, nothing is allocated.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Object.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "core/Services.h"

namespace ng {

class Button;
class GameObject;
class ProgressBar;
class Text;

struct LocalAdOptions {
  float loadLatencySeconds = 1.0f;      // from a load request to its answer
  float fillRate = 0.9f;                // chance that a load comes back with an advert, 0..1
  float interstitialCloseDelay = 3.0f;  // seconds before an interstitial can be closed
  float rewardedVideoSeconds = 8.0f;    // length of a rewarded video
  uint64_t seed = 0;                    // the fill draws
};

class LocalAdNetwork final : public AdMediationService {
 public:
  static constexpr int kPanelSortOrder = 10000;
  static constexpr int kBannerSortOrder = 9000;
  static constexpr float kBannerHeight = 150;  // canvas units
  static constexpr const char* kCloseOp = "OnAdCloseClick";
  static constexpr const char* kSkipOp = "OnAdSkipClick";
  static constexpr const char* kClickOp = "OnAdClick";
  static constexpr const char* kNoFillError = "no fill";

  explicit LocalAdNetwork(LocalAdOptions options = {});
  ~LocalAdNetwork() override;

  // The installed ad service when it is a LocalAdNetwork, else null.
  static LocalAdNetwork* Installed();

  void Init(const std::string& appKey, const std::vector<AdUnit>& units) override;
  void ValidateIntegration() override;
  void LoadBanner(BannerSize size, BannerPosition position) override;
  void LoadInterstitial() override;
  bool IsInterstitialReady() override { return interstitialReady_; }
  void ShowInterstitial(const std::string& placement) override;
  bool IsRewardedVideoAvailable() override { return rewardedAvailable_; }
  void ShowRewardedVideo(const std::string& placement) override;
  void OnApplicationPause(bool paused) override { paused_ = paused; }

  // One frame of unscaled time (the scene system calls it).
  void Update(float unscaledDt);

  // The panel's controls.
  void CloseShownAdvert();
  void SkipRewardedVideo();
  void ClickShownAdvert();

  enum class Showing { Nothing, Interstitial, RewardedVideo };
  Showing showing() const { return showing_; }
  bool initialized() const { return initialized_; }
  bool paused() const { return paused_; }
  // Seconds the advert on screen has counted (paused time excluded).
  float shownSeconds() const { return shownSeconds_; }
  GameObject* panel() const;
  GameObject* banner() const;
  const LocalAdOptions& options() const { return options_; }

 private:
  // A load under way: seconds left, negative when none.
  struct Load {
    bool wanted = false;  // asked for (before Init it waits)
    float left = -1;
  };
  void Start(Load& l);
  bool Tick(Load& l, float dt);  // true when it answers now
  bool DrawFill();
  void EnsureTicker();
  bool BuildPanel(const char* title);
  void BuildBanner();
  void EndShow();
  void SetRewardedAvailable(bool available);
  void WriteCountdown();

  LocalAdOptions options_;
  Rng rng_;
  bool initialized_ = false;
  bool paused_ = false;
  bool rewardedUnit_ = false;
  Load interstitialLoad_, rewardedLoad_, bannerLoad_;
  bool interstitialReady_ = false;
  bool rewardedAvailable_ = false;

  Showing showing_ = Showing::Nothing;
  float shownSeconds_ = 0;
  bool rewardEarned_ = false;
  int countdownShown_ = -1;
  std::string placement_;
  Ref<GameObject> panel_;
  Ref<Button> close_;
  Ref<Button> skip_;
  Ref<Text> countdown_;
  Ref<ProgressBar> progress_;
  Ref<GameObject> banner_;
};

// The controls of a local advert's panel call these; they pass the press on to the installed
// LocalAdNetwork.
class LocalAdPanel final : public Component {
  NG_COMPONENT(LocalAdPanel, Component)
 public:
  void OnAdCloseClick();
  void OnAdSkipClick();
  void OnAdClick();

  static void Describe(TypeBuilder<LocalAdPanel>& t) {
    t.Op("OnAdCloseClick", &LocalAdPanel::OnAdCloseClick)
        .Op("OnAdSkipClick", &LocalAdPanel::OnAdSkipClick)
        .Op("OnAdClick", &LocalAdPanel::OnAdClick);
  }
};

// Counts the installed LocalAdNetwork's time once a frame, just before the service pump, so
// what it raises is delivered in the same frame.
class LocalAdTicker final : public SceneSystem {
 public:
  static constexpr int kOrder = -9100;
  int Order() const override { return kOrder; }
  void Tick() override;
};

// Registers the local advert panel's component by name.
void RegisterLocalAdTypes();

}  // namespace ng
