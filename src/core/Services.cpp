/*
 * Hands out one current instance of each outside service and supplies the defaults used while
 * nothing is installed. The accessors fill an empty slot on first use, Install swaps the occupant,
 * and Reset empties the slots so that later calls build fresh defaults. Services queue their
 * events, and DeliverEvents hands them to the subscribers later. The in-memory analytics keeps a
 * bounded log of events and a configuration map, and the social service's Init rewires its two
 * callbacks before starting the platform.
 */
#include "core/Services.h"

#include "core/ProcessState.h"
#include "core/Time.h"

namespace ng {

namespace detail {
// One counter serves every queue, so an id held from a replaced service cannot match a handler in
// its successor. The first id is 1.
SubscriptionId NextSubscriptionId() {
  static SubscriptionId next = 0;
  return ++next;
}
}  // namespace detail

const char* ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start: return "Start";
    case ProgressionStatus::Complete: return "Complete";
    case ProgressionStatus::Fail: return "Fail";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Complete";
}

// ---- MemoryAnalyticsService --------------------------------------------------------------
namespace {
constexpr size_t kMaxEvents = 4096;  // a long headless run keeps the latest ones
constexpr size_t kEventsDropped = 1024;
}  // namespace

void MemoryAnalyticsService::Record(AnalyticsEvent&& e) {
  // Dropping a block spares shifting the whole log on every record: at 4096 events the oldest 1024
  // go, 3072 stay, and the next trim is 1024 records away.
  if (events_.size() >= kMaxEvents)
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(kEventsDropped));
  if (events_.capacity() < kMaxEvents) events_.reserve(kMaxEvents);  // once: recording then never allocates
  events_.push_back(std::move(e));
}

void MemoryAnalyticsService::DesignEvent(const std::string& name) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Design;
  e.name = name;
  e.time = Time::unscaledTimeAsDouble();
  Record(std::move(e));
}

void MemoryAnalyticsService::ProgressionEvent(ProgressionStatus status, const std::string& level) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Progression;
  e.status = status;
  e.level = level;
  e.time = Time::unscaledTimeAsDouble();
  Record(std::move(e));
}

std::string MemoryAnalyticsService::GetRemoteConfigValue(const std::string& key, const std::string& defaultValue) {
  // A key that is set to an empty text returns that text, not the default.
  if (!ready_) return defaultValue;
  auto it = config_.find(key);
  return it == config_.end() ? defaultValue : it->second;
}

void MemoryAnalyticsService::SetRemoteConfig(std::map<std::string, std::string> values) {
  // The whole map is replaced, so keys missing from the new values fall back to the caller's
  // default.
  config_ = std::move(values);
  ready_ = true;
  RaiseRemoteConfigUpdated();
}

// ---- SocialService -----------------------------------------------------------------------

void SocialService::Init(std::function<void()> onInitDone, std::function<void(bool)> onVisibility) {
  // Safe on a first Init, as no handler has id 0. Events are matched at delivery, so one still
  // queued from before a second Init reaches the new callback.
  events_.Unsubscribe(initSub_);
  events_.Unsubscribe(visibilitySub_);
  initSub_ = visibilitySub_ = 0;
  if (onInitDone)
    initSub_ = events_.Subscribe(static_cast<int>(SocialEvent::Kind::InitDone),
                                 [fn = std::move(onInitDone)](const SocialEvent&) { fn(); });
  if (onVisibility)
    visibilitySub_ = events_.Subscribe(static_cast<int>(SocialEvent::Kind::Visibility),
                                       [fn = std::move(onVisibility)](const SocialEvent& e) { fn(e.isGameShown); });
  StartPlatform();
}

// ---- defaults ----------------------------------------------------------------------------

namespace {

// No advert is ever ready and nothing is loaded; shows are never asked for by a caller that
// checks readiness first.
class NeverReadyAdService final : public AdMediationService {
 public:
  void Init(const std::string&, const std::vector<AdUnit>&) override {}
  void ValidateIntegration() override {}
  void LoadBanner(BannerSize, BannerPosition) override {}
  void LoadInterstitial() override {}
  bool IsInterstitialReady() override { return false; }
  void ShowInterstitial(const std::string&) override {}
  bool IsRewardedVideoAvailable() override { return false; }
  void ShowRewardedVideo(const std::string&) override {}
  void OnApplicationPause(bool) override {}
};

// Initialises at once (the completion arrives with the next delivery); activation is a no-op.
class InstantSocialService final : public SocialService {
 public:
  bool IsInitialized() override { return initialized_; }
  void ActivateApp() override {}

 protected:
  void StartPlatform() override {
    // Set before the event is raised.
    initialized_ = true;
    RaiseInitDone();
  }

 private:
  bool initialized_ = false;
};

// A device without a vibrator (desktop, the headless game).
class NoVibrationService final : public VibrationService {
 public:
  void Vibrate(int64_t) override {}
  void Vibrate(const std::vector<int64_t>&, int32_t) override {}
};

struct Installed {
  std::unique_ptr<AdMediationService> ads;
  std::unique_ptr<AnalyticsService> analytics;
  std::unique_ptr<SocialService> social;
  std::unique_ptr<VibrationService> vibration;
};

// Built on the first call, so it works during static initialisation too, whatever order the files
// initialise in.
Installed& Current() {
  static Installed s;
  return s;
}

ResetHook resetServices([] { Services::Reset(); });

}  // namespace

// The reference lasts until this slot is next installed or reset, so ask again rather than keep
// it.
AdMediationService& Services::Ads() {
  auto& p = Current().ads;
  if (!p) p = std::make_unique<NeverReadyAdService>();
  return *p;
}

AnalyticsService& Services::Analytics() {
  auto& p = Current().analytics;
  if (!p) p = std::make_unique<MemoryAnalyticsService>();
  return *p;
}

SocialService& Services::Social() {
  auto& p = Current().social;
  if (!p) p = std::make_unique<InstantSocialService>();
  return *p;
}

VibrationService& Services::Vibration() {
  auto& p = Current().vibration;
  if (!p) p = std::make_unique<NoVibrationService>();
  return *p;
}

// The old service dies here with its queue, undelivered events included; from one of its handlers,
// that would destroy the list being walked.
void Services::Install(std::unique_ptr<AdMediationService> s) { Current().ads = std::move(s); }
void Services::Install(std::unique_ptr<AnalyticsService> s) { Current().analytics = std::move(s); }
void Services::Install(std::unique_ptr<SocialService> s) { Current().social = std::move(s); }
void Services::Install(std::unique_ptr<VibrationService> s) { Current().vibration = std::move(s); }

void Services::Reset() {
  // Empty slots fill with the defaults on the next use.
  Current().ads.reset();
  Current().analytics.reset();
  Current().social.reset();
  Current().vibration.reset();
}

// Each queue is swapped out at its own turn, so an analytics event raised by an ad handler is
// delivered in this same call, while an ad event raised by an analytics handler waits for the
// next.
void Services::DeliverEvents() {
  Ads().DeliverEvents();
  Analytics().DeliverEvents();
  Social().DeliverEvents();
}

}  // namespace ng
