/*
 * Plays an ad service with timed loads, random fills and panels built from scene objects. Requests
 * only mark a load; LocalAdTicker calls Update each frame, which counts the loads down, draws
 * whether each is filled, and then moves on the advert on screen. A show sets showing_, builds the
 * panel and raises its opening events, and presses come back through LocalAdPanel to the network
 * installed at that moment. However a show ends, EndShow clears the shared panel references before
 * the closing event is raised. No load starts counting before Init.
 */
#include "platform/LocalAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Time.h"
#include "core/UI.h"

namespace ng {

namespace {

// With equal anchors, size is the element's own size; with anchors {0, 0} and {1, 1} it is added
// to the parent's, so a size of zero fills the parent.
GameObject* Element(const char* name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                    Vector2 size, Vector2 pos) {
  GameObject* go = GameObject::Create(name, parent ? &parent->transform() : nullptr);
  auto* rt = go->AddComponent<RectTransform>();
  rt->SetAnchors(anchorMin, anchorMax);
  rt->SetPivot(pivot);
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(pos);
  return go;
}

Text* Label(const char* name, GameObject* parent, const char* text, float fontSize, Vector2 pos) {
  GameObject* go = Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, fontSize * 1.5f}, pos);
  auto* t = go->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  return t;
}

}  // namespace

LocalAdNetwork::LocalAdNetwork(LocalAdOptions options) : options_(options), rng_(options.seed) {
  options_.fillRate = std::clamp(options_.fillRate, 0.0f, 1.0f);
  options_.loadLatencySeconds = std::max(0.0f, options_.loadLatencySeconds);
  // Room made once, so storing a placement of up to 64 characters need not allocate during a show.
  placement_.reserve(64);
}

// The panels belong to the scene and go with it. A panel left behind by a network that was
// replaced takes itself away at its next press (LocalAdPanel).
LocalAdNetwork::~LocalAdNetwork() = default;

LocalAdNetwork* LocalAdNetwork::Installed() { return dynamic_cast<LocalAdNetwork*>(&Services::Ads()); }

GameObject* LocalAdNetwork::panel() const { return panel_.get(); }
GameObject* LocalAdNetwork::banner() const { return banner_.get(); }

// Called on every load and show, not just at Init, because the active scene may have changed since
// and a scene without the ticker would never count a load down.
void LocalAdNetwork::EnsureTicker() {
  if (Scene* s = Scene::Active()) {
    s->System<LocalAdTicker>();
    ServiceEventPump::EnsureIn(*s);
  }
}

void LocalAdNetwork::Init(const std::string& appKey, const std::vector<AdUnit>& units) {
  if (initialized_) {
    Log::Warning("local ads: started twice; the second start is ignored");
    return;
  }
  initialized_ = true;
  // The key is never logged; a local network serves test adverts with or without one.
  if (appKey.empty()) Log::Info("local ads: no application key set; serving test adverts anyway");
  rewardedUnit_ = std::find(units.begin(), units.end(), AdUnit::RewardedVideo) != units.end();
  // Only marked here; the loop below starts it together with the loads that were asked for early.
  if (rewardedUnit_) rewardedLoad_.wanted = true;
  EnsureTicker();
  // Loads asked for before the start begin now.
  for (Load* l : {&interstitialLoad_, &rewardedLoad_, &bannerLoad_})
    if (l->wanted) Start(*l);
  Log::Info("local ads: started, test adverts only");
}

void LocalAdNetwork::ValidateIntegration() {
  char line[200];
  std::snprintf(line, sizeof line,
                "local ads: integration: %s, rewarded videos %s, load latency %.2f s, fill rate %.2f",
                initialized_ ? "started" : "not started", rewardedUnit_ ? "on" : "off",
                static_cast<double>(options_.loadLatencySeconds), static_cast<double>(options_.fillRate));
  Log::Info(line);
}

void LocalAdNetwork::Start(Load& l) {
  l.wanted = true;
  // A repeated request does not restart the countdown. Zero counts as under way, so a load with no
  // latency still waits for the next Update to answer.
  if (!initialized_ || l.left >= 0) return;  // waits for Init, or already under way
  l.left = options_.loadLatencySeconds;
}

// Answers once per load: with 1 s of latency and frames of 0.25 s, left goes 0.75, 0.5, 0.25, 0
// and the fourth call returns true. The load is back to idle by then, so the caller may Start it
// again at once.
bool LocalAdNetwork::Tick(Load& l, float dt) {
  if (l.left < 0) return false;
  l.left -= dt;
  if (l.left > 0) return false;
  l.left = -1;
  l.wanted = false;
  return true;
}

bool LocalAdNetwork::DrawFill() {
  // Always one draw per answer, so the sequence only depends on the seed and the loads made.
  float r = rng_.Value();
  // At a rate of 0.9 a draw of 0.89 is filled and one of 0.95 is empty. A rate of 0 never fills,
  // and a rate of 1 fills whatever was drawn.
  return options_.fillRate >= 1.0f || r < options_.fillRate;
}

void LocalAdNetwork::LoadBanner(BannerSize, BannerPosition) {
  if (banner_) return;  // one banner, never reloaded
  EnsureTicker();
  Start(bannerLoad_);
}

void LocalAdNetwork::LoadInterstitial() {
  if (interstitialReady_) return;  // the one in hand stays
  EnsureTicker();
  Start(interstitialLoad_);
}

void LocalAdNetwork::SetRewardedAvailable(bool available) {
  // Subscribers hear of changes only, so setting the same state twice raises nothing.
  if (rewardedAvailable_ == available) return;
  rewardedAvailable_ = available;
  AdEvent e{AdEventKind::RewardedVideoAvailabilityChanged};
  e.available = available;
  Raise(std::move(e));
}

void LocalAdNetwork::Update(float dt) {
  // Returning before the draws as well as the countdowns means a pause cannot shift the random
  // sequence.
  if (paused_ || dt <= 0) return;
  if (Tick(interstitialLoad_, dt)) {
    if (DrawFill()) {
      interstitialReady_ = true;
      Raise(AdEventKind::InterstitialReady);
    } else {
      AdEvent e{AdEventKind::InterstitialLoadFailed};
      e.error = kNoFillError;
      Raise(std::move(e));
    }
  }
  if (Tick(rewardedLoad_, dt)) {
    if (DrawFill())
      SetRewardedAvailable(true);
    else
      Start(rewardedLoad_);  // rewarded videos keep loading on their own
  }
  if (Tick(bannerLoad_, dt)) {
    if (DrawFill())
      BuildBanner();
    else
      Start(bannerLoad_);
  }

  // The loads above run whether or not an advert is up; the rest needs one on screen.
  if (showing_ == Showing::Nothing) return;
  if (!panel_) {
    // The scene took the panel away: the advert is over, without a reward.
    Showing was = showing_;
    // EndShow resets showing_, so the kind is copied first to choose the right closing event.
    EndShow();
    Raise(was == Showing::Interstitial ? AdEventKind::InterstitialClosed : AdEventKind::RewardedVideoClosed);
    return;
  }
  shownSeconds_ += dt;
  if (showing_ == Showing::Interstitial) {
    // The test for an inactive control makes this swap happen once; later frames find the close
    // control already up.
    if (shownSeconds_ >= options_.interstitialCloseDelay && close_ && !close_->gameObject()->activeSelf()) {
      close_->gameObject()->SetActive(true);
      if (countdown_) countdown_->gameObject()->SetActive(false);
    }
    WriteCountdown();
    return;
  }
  // A rewarded video.
  float length = std::max(options_.rewardedVideoSeconds, 0.0001f);
  // The length is held just above zero so that a video of 0 s does not divide by zero. With 8 s,
  // the bar stands at 0.25 after 2 s.
  if (progress_) progress_->SetValue(shownSeconds_ / length);
  WriteCountdown();
  // rewardEarned_ lets the reward out once, though the time stays past the end until the panel is
  // closed. It also makes SkipRewardedVideo refuse from here on.
  if (!rewardEarned_ && shownSeconds_ >= options_.rewardedVideoSeconds) {
    rewardEarned_ = true;
    Raise(AdEventKind::RewardedVideoEnded);
    AdEvent e{AdEventKind::RewardedVideoRewarded};
    e.placement = placement_;
    Raise(std::move(e));
    // Skip and close sit in the same corner, so one has to go when the other appears.
    if (skip_) skip_->gameObject()->SetActive(false);
    if (close_) close_->gameObject()->SetActive(true);
    if (countdown_) countdown_->gameObject()->SetActive(false);
  }
}

// Rounds the time left up and touches the text only when the number changes: of 3 s, 0.4 s in
// leaves 2.6 and shows 3, and 2 first appears at 1 s. Once the label is hidden, calls do nothing.
void LocalAdNetwork::WriteCountdown() {
  if (!countdown_ || !countdown_->gameObject()->activeSelf()) return;
  float total = showing_ == Showing::Interstitial ? options_.interstitialCloseDelay : options_.rewardedVideoSeconds;
  int left = std::max(0, static_cast<int>(std::ceil(total - shownSeconds_)));
  if (left == countdownShown_) return;
  countdownShown_ = left;
  char buf[48];
  if (showing_ == Showing::Interstitial)
    std::snprintf(buf, sizeof buf, "Close in %d", left);
  else
    std::snprintf(buf, sizeof buf, "Reward in %d", left);
  countdown_->SetText(buf);
}

// The caller must set showing_ first: it decides whether the skip control and progress bar are
// built and which countdown is written. Without an active scene it returns false and has built
// nothing, so the caller only has to put showing_ back.
bool LocalAdNetwork::BuildPanel(const char* title) {
  if (!Scene::Active()) return false;
  EnsureTicker();
  GameObject* root = GameObject::Create("LocalAdvert");
  root->SetActive(false);  // every part in place before the canvas registers
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortOrder = kPanelSortOrder;
  LocalAdPanel* controls = root->AddComponent<LocalAdPanel>();

  GameObject* backdrop = Element("Backdrop", root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  backdrop->AddComponent<Image>()->color = Color{0.08f, 0.08f, 0.12f, 1};  // opaque: takes every press

  GameObject* body = Element("Body", backdrop, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {800, 800}, {0, 0});
  auto* bodyImage = body->AddComponent<Image>();
  bodyImage->sprite = "rounded";
  bodyImage->color = Color{0.25f, 0.45f, 0.85f, 1};
  // The target method is given by name, so the strings used for onClick must match those
  // registered in LocalAdPanel::Describe.
  body->AddComponent<Button>()->onClick = {controls, kClickOp};
  Label("Title", backdrop, title, 72, {0, 520});
  Label("Notice", body, "Advert from the local test network", 40, {0, 0});
  countdown_ = Label("Countdown", backdrop, "", 48, {0, -520});
  // No countdown gives -1, so the first WriteCountdown always writes its text.
  countdownShown_ = -1;

  // Each control is anchored to the top right corner and starts hidden; whoever needs it turns it
  // on.
  auto control = [&](const char* name, const char* op, const char* text) {
    GameObject* go = Element(name, backdrop, {1, 1}, {1, 1}, {1, 1}, {220, 140}, {-40, -40});
    auto* image = go->AddComponent<Image>();
    image->sprite = "rounded";
    image->color = Color{0.9f, 0.9f, 0.9f, 1};
    auto* b = go->AddComponent<Button>();
    b->pressedScale = 0.92f;
    b->onClick = {controls, op};
    Label("Label", go, text, 44, {0, 0})->color = Color{0.1f, 0.1f, 0.1f, 1};
    go->SetActive(false);
    return b;
  };
  close_ = control("Close", kCloseOp, "Close");
  skip_ = nullptr;
  progress_ = nullptr;
  if (showing_ == Showing::RewardedVideo) {
    Button* skip = control("Skip", kSkipOp, "Skip");
    skip->gameObject()->SetActive(true);
    skip_ = skip;
    GameObject* bar = Element("Progress", backdrop, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {900, 40}, {0, 200});
    progress_ = bar->AddComponent<ProgressBar>();
  }
  panel_ = root;
  root->SetActive(true);
  // Fills the label before the first Update. It relies on shownSeconds_ being 0 already, as
  // EndShow leaves it.
  WriteCountdown();
  return true;
}

void LocalAdNetwork::BuildBanner() {
  if (banner_ || !Scene::Active()) return;
  GameObject* root = GameObject::Create("LocalAdBanner");
  root->SetActive(false);
  auto* canvas = root->AddComponent<Canvas>();
  // Lower than kPanelSortOrder, so a full-screen advert covers the banner.
  canvas->sortOrder = kBannerSortOrder;
  // Scaled like the game's canvases (the width on a portrait screen, the height on a wide one),
  // so the strip takes the same share of the game's layout on every screen.
  canvas->matchWidthOrHeight = 1;
  canvas->portraitMatch = 0;
  GameObject* strip = Element("Strip", root, {0, 0}, {1, 0}, {0.5f, 0}, {0, kBannerHeight}, {0, 0});
  auto* img = strip->AddComponent<Image>();
  img->color = Color{0.15f, 0.15f, 0.15f, 0.9f};
  img->raycastTarget = false;  // shown only: presses reach the game's controls below
  GameObject* label = Element("Label", strip, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  label->AddComponent<Text>()->text = "Test banner";
  banner_ = root;
  root->SetActive(true);
}

void LocalAdNetwork::ShowInterstitial(const std::string& placement) {
  auto fail = [this](const char* why) {
    AdEvent e{AdEventKind::InterstitialShowFailed};
    e.error = why;
    Raise(std::move(e));
  };
  if (!interstitialReady_) return fail("no interstitial ready");
  if (showing_ != Showing::Nothing) return fail("another advert is on screen");
  // Set before the build because BuildPanel reads it, and put back if the build fails.
  showing_ = Showing::Interstitial;
  if (!BuildPanel("Test advert")) {
    showing_ = Showing::Nothing;
    return fail("no scene to show the advert in");
  }
  // Reached only after the panel is up, so a refused show keeps the loaded advert for another try.
  interstitialReady_ = false;  // shown once; the next needs a load
  placement_ = placement;
  shownSeconds_ = 0;
  Raise(AdEventKind::InterstitialOpened);
  Raise(AdEventKind::InterstitialShowSucceeded);
}

void LocalAdNetwork::ShowRewardedVideo(const std::string& placement) {
  auto fail = [this](const char* why) {
    AdEvent e{AdEventKind::RewardedVideoShowFailed};
    e.error = why;
    Raise(std::move(e));
  };
  if (!rewardedAvailable_) return fail("no rewarded video available");
  if (showing_ != Showing::Nothing) return fail("another advert is on screen");
  showing_ = Showing::RewardedVideo;
  if (!BuildPanel("Test rewarded video")) {
    showing_ = Showing::Nothing;
    return fail("no scene to show the video in");
  }
  placement_ = placement;
  shownSeconds_ = 0;
  rewardEarned_ = false;
  // The advert is used up, so subscribers get the availability change ahead of the opening events.
  SetRewardedAvailable(false);
  // If this load is filled during the video, availability is raised again, but a second show is
  // still refused until this one ends.
  Start(rewardedLoad_);  // the next one loads while this one plays
  Raise(AdEventKind::RewardedVideoOpened);
  Raise(AdEventKind::RewardedVideoStarted);
}

// The common end of closing, skipping and losing the panel with its scene. It raises no event,
// since the callers differ in what they report, and rewardEarned_ stays as it is until the next
// video starts.
void LocalAdNetwork::EndShow() {
  if (panel_) Destroy(panel_.get());
  panel_ = nullptr;
  close_ = nullptr;
  skip_ = nullptr;
  countdown_ = nullptr;
  progress_ = nullptr;
  showing_ = Showing::Nothing;
  shownSeconds_ = 0;
}

void LocalAdNetwork::CloseShownAdvert() {
  // Only once the control is up: the interstitial's countdown, the video's end.
  if (showing_ == Showing::Nothing || !close_ || !close_->gameObject()->activeSelf()) return;
  Showing was = showing_;
  EndShow();
  Raise(was == Showing::Interstitial ? AdEventKind::InterstitialClosed : AdEventKind::RewardedVideoClosed);
}

void LocalAdNetwork::SkipRewardedVideo() {
  // Once the reward is earned a skip does nothing, and the close control is the way out.
  if (showing_ != Showing::RewardedVideo || rewardEarned_) return;
  EndShow();
  Raise(AdEventKind::RewardedVideoClosed);  // early: no reward
}

void LocalAdNetwork::ClickShownAdvert() {
  // Presses on a rewarded video's body reach this too, but raise nothing.
  if (showing_ == Showing::Interstitial) Raise(AdEventKind::InterstitialClicked);
}

// ---- panel controls and the ticker -------------------------------------------------------------

namespace {
// The network that shows this panel, or null after the panel was orphaned (it then goes).
LocalAdNetwork* Owner(LocalAdPanel& panel) {
  // Compared by panel and not just by type, because a newly installed LocalAdNetwork must not act
  // on a press meant for the panel of the one before.
  LocalAdNetwork* n = LocalAdNetwork::Installed();
  if (n && n->panel() == panel.gameObject()) return n;
  Destroy(panel.gameObject());
  return nullptr;
}
}  // namespace

void LocalAdPanel::OnAdCloseClick() {
  if (LocalAdNetwork* n = Owner(*this)) n->CloseShownAdvert();
}
void LocalAdPanel::OnAdSkipClick() {
  if (LocalAdNetwork* n = Owner(*this)) n->SkipRewardedVideo();
}
void LocalAdPanel::OnAdClick() {
  if (LocalAdNetwork* n = Owner(*this)) n->ClickShownAdvert();
}

void LocalAdTicker::Tick() {
  // Looked up each frame, so the ticker follows a change of service and idles when another kind is
  // installed. Unscaled time keeps adverts counting while the game's time scale is zero.
  if (LocalAdNetwork* n = LocalAdNetwork::Installed()) n->Update(Time::unscaledDeltaTime());
}

void RegisterLocalAdTypes() { LocalAdPanel::StaticType(); }

}  // namespace ng
