// Services: the game's doors to the outside services it only calls (ad mediation, analytics,
// the social platform, the device's vibrator, install attribution) and the class-wide locator
// that hands out the installed ones.
//
//   Services::Ads().LoadInterstitial();
//   Services::Analytics().DesignEvent("tutorial_done");
//   Services::Install(std::make_unique<MyAnalytics>(dataDir));   // the platform, at launch
//
// Events never arrive inside the call that caused them, nor from another thread: a service
// queues what happened (Raise...), and the scene's ServiceEventPump delivers the queue on the
// main thread once a frame, right after input and before Start and Update. Events raised while
// a delivery runs wait for the next frame. Components that subscribe create the pump with
// ServiceEventPump::EnsureIn(scene).
//
// Until the platform installs its own, and again after ResetProcessState, the locator serves
// safe defaults: an ad service that never has an advert ready, a MemoryAnalyticsService (events
// kept in memory, remote configuration never ready), a social platform that starts at once and
// a vibrator that does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Scene.h"

namespace ng {

// ---- event queue shared by the services --------------------------------------------------

using SubscriptionId = uint64_t;  // process-unique, never reused; 0 is "none"

namespace detail {
SubscriptionId NextSubscriptionId();
}

// Handlers of one service's events, and the events waiting for the next delivery.
template <class Event>
class ServiceEventQueue {
 public:
  using Handler = std::function<void(const Event&)>;
  static constexpr int kAnyKind = -1;

  // Adds a handler for events of `kind` (kAnyKind: every kind), called after earlier ones.
  SubscriptionId Subscribe(int kind, Handler fn) {
    SubscriptionId id = detail::NextSubscriptionId();
    subs_.push_back(std::make_unique<Sub>(Sub{id, kind, std::move(fn), true}));
    return id;
  }
  // Unknown ids (from a service since replaced) are ignored. Safe from inside a handler.
  void Unsubscribe(SubscriptionId id) {
    for (size_t i = 0; i < subs_.size(); ++i) {
      if (subs_[i]->id != id) continue;
      subs_[i]->live = false;
      if (delivering_) {
        hasDead_ = true;
      } else {
        subs_.erase(subs_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
  }
  void Post(int kind, Event e) { pending_.push_back(Pending{kind, std::move(e)}); }
  bool HasPending() const { return !pending_.empty(); }
  int HandlerCount() const {
    int n = 0;
    for (auto& s : subs_) n += s->live ? 1 : 0;
    return n;
  }

  // Calls the handlers of every event posted before this call, in posting order.
  void Deliver() {
    if (delivering_ || pending_.empty()) return;
    delivering_ = true;
    batch_.swap(pending_);  // what handlers post now waits for the next delivery
    for (size_t e = 0; e < batch_.size(); ++e) {
      size_t n = subs_.size();  // handlers added during the walk hear the next event
      for (size_t i = 0; i < n; ++i) {
        Sub& s = *subs_[i];  // boxed: stays put while handlers subscribe
        if (s.live && (s.kind == kAnyKind || s.kind == batch_[e].kind)) s.fn(batch_[e].event);
      }
    }
    batch_.clear();
    delivering_ = false;
    if (hasDead_) {
      std::erase_if(subs_, [](const std::unique_ptr<Sub>& s) { return !s->live; });
      hasDead_ = false;
    }
  }

 private:
  struct Sub {
    SubscriptionId id;
    int kind;
    Handler fn;
    bool live;
  };
  struct Pending {
    int kind;
    Event event;
  };
  std::vector<std::unique_ptr<Sub>> subs_;
  std::vector<Pending> pending_;
  std::vector<Pending> batch_;
  bool delivering_ = false;
  bool hasDead_ = false;
};

// ---- ad mediation ------------------------------------------------------------------------

enum class AdUnit { Interstitial, RewardedVideo, Banner };
enum class BannerSize { Smart };  // the service picks the size that suits the device
enum class BannerPosition { Bottom, Top };

enum class AdEventKind {
  RewardedVideoOpened,
  RewardedVideoClosed,
  RewardedVideoAvailabilityChanged,  // `available`
  RewardedVideoStarted,
  RewardedVideoEnded,
  RewardedVideoRewarded,    // `placement`
  RewardedVideoShowFailed,  // `error`
  InterstitialReady,
  InterstitialLoadFailed,  // `error`
  InterstitialShowSucceeded,
  InterstitialShowFailed,  // `error`
  InterstitialClicked,
  InterstitialOpened,
  InterstitialClosed,
};

struct AdEvent {
  AdEvent() = default;
  explicit AdEvent(AdEventKind k) : kind(k) {}

  AdEventKind kind = AdEventKind::InterstitialReady;
  bool available = false;
  std::string placement;
  std::string error;
};

class AdMediationService {
 public:
  virtual ~AdMediationService() = default;

  // Starts serving the listed units; events follow afterwards.
  virtual void Init(const std::string& appKey, const std::vector<AdUnit>& units) = 0;
  // A diagnostic report of the set-up in the log; no effect on the game.
  virtual void ValidateIntegration() = 0;
  virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
  virtual void LoadInterstitial() = 0;
  virtual bool IsInterstitialReady() = 0;
  virtual void ShowInterstitial(const std::string& placement) = 0;
  virtual bool IsRewardedVideoAvailable() = 0;
  virtual void ShowRewardedVideo(const std::string& placement) = 0;
  virtual void OnApplicationPause(bool paused) = 0;

  SubscriptionId Subscribe(AdEventKind kind, std::function<void(const AdEvent&)> fn) {
    return events_.Subscribe(static_cast<int>(kind), std::move(fn));
  }
  void Unsubscribe(SubscriptionId id) { events_.Unsubscribe(id); }
  void DeliverEvents() { events_.Deliver(); }
  bool HasPendingEvents() const { return events_.HasPending(); }

 protected:
  void Raise(AdEvent e) {
    int kind = static_cast<int>(e.kind);
    events_.Post(kind, std::move(e));
  }
  void Raise(AdEventKind kind) { Raise(AdEvent{kind}); }

 private:
  ServiceEventQueue<AdEvent> events_;
};

// ---- analytics ---------------------------------------------------------------------------

enum class ProgressionStatus { Start, Complete, Fail };
const char* ProgressionStatusName(ProgressionStatus s);  // "Start", "Complete", "Fail"

struct RemoteConfigUpdated {};

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;

  virtual void Initialize() = 0;
  virtual void SetSocialId(const std::string& id) = 0;
  virtual void DesignEvent(const std::string& name) = 0;
  // `level` is the first progression level ("0" for the first level).
  virtual void ProgressionEvent(ProgressionStatus status, const std::string& level) = 0;
  virtual bool IsRemoteConfigReady() = 0;
  // The value of `key` as text, or `defaultValue` when not ready or not set.
  virtual std::string GetRemoteConfigValue(const std::string& key, const std::string& defaultValue) = 0;

  SubscriptionId SubscribeRemoteConfigUpdated(std::function<void()> fn) {
    return events_.Subscribe(ServiceEventQueue<RemoteConfigUpdated>::kAnyKind,
                             [fn = std::move(fn)](const RemoteConfigUpdated&) { fn(); });
  }
  void Unsubscribe(SubscriptionId id) { events_.Unsubscribe(id); }
  void DeliverEvents() { events_.Deliver(); }
  bool HasPendingEvents() const { return events_.HasPending(); }

 protected:
  void RaiseRemoteConfigUpdated() { events_.Post(0, RemoteConfigUpdated{}); }

 private:
  ServiceEventQueue<RemoteConfigUpdated> events_;
};

struct AnalyticsEvent {
  enum class Kind { Design, Progression };
  Kind kind = Kind::Design;
  std::string name;                                        // design events
  ProgressionStatus status = ProgressionStatus::Complete;  // progression events
  std::string level;                                       // progression events
  double time = 0;                                         // unscaled seconds when sent
};

// Keeps every event in memory; remote configuration is ready once values are given.
class MemoryAnalyticsService : public AnalyticsService {
 public:
  void Initialize() override { ++initializeCalls_; }
  void SetSocialId(const std::string& id) override { socialId_ = id; }
  void DesignEvent(const std::string& name) override;
  void ProgressionEvent(ProgressionStatus status, const std::string& level) override;
  bool IsRemoteConfigReady() override { return ready_; }
  std::string GetRemoteConfigValue(const std::string& key, const std::string& defaultValue) override;

  // Makes the configuration ready with these values and raises the updated event.
  void SetRemoteConfig(std::map<std::string, std::string> values);

  // The events sent, oldest first (the latest 4096 at most).
  const std::vector<AnalyticsEvent>& Events() const { return events_; }
  const std::string& SocialId() const { return socialId_; }
  int InitializeCalls() const { return initializeCalls_; }

 private:
  void Record(AnalyticsEvent&& e);
  std::vector<AnalyticsEvent> events_;
  std::map<std::string, std::string> config_;
  std::string socialId_;
  int initializeCalls_ = 0;
  bool ready_ = false;
};

// ---- social platform ---------------------------------------------------------------------

struct SocialEvent {
  enum class Kind { InitDone, Visibility };
  SocialEvent() = default;
  explicit SocialEvent(Kind k, bool shown = true) : kind(k), isGameShown(shown) {}

  Kind kind = Kind::InitDone;
  bool isGameShown = true;
};

class SocialService {
 public:
  virtual ~SocialService() = default;

  virtual bool IsInitialized() = 0;
  // Starts the platform. `onInitDone` runs once it has finished (successfully or not: ask
  // IsInitialized); `onVisibility(isGameShown)` runs whenever the platform's own screens cover
  // the game or leave it. A second Init replaces both callbacks.
  void Init(std::function<void()> onInitDone, std::function<void(bool isGameShown)> onVisibility);
  // Records an app activation for the platform.
  virtual void ActivateApp() = 0;
  // The app went to the background (true) or came back; a platform whose screens follow the
  // window reacts here. The pump passes the scene's pause on. Default: nothing.
  virtual void OnAppPaused(bool /*paused*/) {}

  void DeliverEvents() { events_.Deliver(); }
  bool HasPendingEvents() const { return events_.HasPending(); }

 protected:
  virtual void StartPlatform() = 0;  // Init's own work, after the callbacks are in place
  void RaiseInitDone() {
    events_.Post(static_cast<int>(SocialEvent::Kind::InitDone), SocialEvent{SocialEvent::Kind::InitDone});
  }
  void RaiseVisibility(bool isGameShown) {
    events_.Post(static_cast<int>(SocialEvent::Kind::Visibility),
                 SocialEvent{SocialEvent::Kind::Visibility, isGameShown});
  }

 private:
  ServiceEventQueue<SocialEvent> events_;
  SubscriptionId initSub_ = 0;
  SubscriptionId visibilitySub_ = 0;
};

// ---- device vibration --------------------------------------------------------------------

// The device's vibrator; calls return at once (the device vibrates on its own). Reached by the
// game through Vibrator (screens/Vibrator.h).
class VibrationService {
 public:
  virtual ~VibrationService() = default;
  // One vibration of `milliseconds`.
  virtual void Vibrate(int64_t milliseconds) = 0;
  // Alternating off and on durations in milliseconds, starting with a wait; `repeat` is the
  // index to loop back to at the end, -1 to play once.
  virtual void Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) = 0;
};

// ---- install attribution -----------------------------------------------------------------

// The install-attribution service: it is told, per app key, the app's sub-version, each app
// start (connect) and named events. Calls return at once; nothing comes back. The default
// (until the platform installs one, and after a process reset) drops everything.
class AttributionService {
 public:
  virtual ~AttributionService() = default;
  virtual void SetSubVersion(const std::string& key, int32_t subVersion) = 0;
  // Reports an app start with the sub-version last set for that key.
  virtual void Connect(const std::string& key) = 0;
  virtual void SendEvent(const std::string& key, const std::string& name) = 0;
  virtual void SendEvent(const std::string& key, const std::string& name, const std::string& value) = 0;
};

// ---- locator -----------------------------------------------------------------------------

class Services {
 public:
  static AdMediationService& Ads();
  static AnalyticsService& Analytics();
  static SocialService& Social();
  static VibrationService& Vibration();

  // Replaces the current one (handlers subscribed to the old one are dropped with it). Null
  // puts the default back. Not from inside one of that service's handlers.
  static void Install(std::unique_ptr<AdMediationService> s);
  static void Install(std::unique_ptr<AnalyticsService> s);
  static void Install(std::unique_ptr<SocialService> s);
  static void Install(std::unique_ptr<VibrationService> s);
  // The attribution slot lives with the publisher SDK (src/tuning/Attribution.cpp), which
  // also puts its default back at a process reset.
  static AttributionService& Attribution();
  static void Install(std::unique_ptr<AttributionService> s);
  // Back to the defaults (ResetProcessState calls it).
  static void Reset();

  // Delivers every service's queued events (the pump, once a frame).
  static void DeliverEvents();
};

// Delivers the services' events once a frame, after input and before Start and Update; also
// passes the scene's pause to the social platform.
class ServiceEventPump final : public SceneSystem {
 public:
  static constexpr int kOrder = -9000;
  static ServiceEventPump& EnsureIn(Scene& scene) { return scene.System<ServiceEventPump>(); }

  int Order() const override { return kOrder; }
  void Tick() override { Services::DeliverEvents(); }
  void OnPause(bool paused) override { Services::Social().OnAppPaused(paused); }
};

}  // namespace ng
