/*
 * Plays the game by random touches and checks a set of rules after each frame. BeforeFrame queues
 * finger, button and pause events for the coming frame; AfterFrame then compares the game's state
 * with what earlier frames recorded. The two must bracket each scene frame, because holds, swipes
 * and pauses are counted in calls. NoteLevel tracks which model is being played, and the checks
 * for verdicts, payouts and buttons lean on that record. The first broken rule is stored as text,
 * after which both entry points return at once.
 */
#include "autoplay/Monkey.h"

#include <cmath>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/Scene.h"
#include "core/Time.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/NailLevel.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/WinningsHolder.h"
#include "screens/AnchorHider.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"

namespace ng {
namespace {

constexpr int kFingerId = 0;   // the finger with no place, straight to the game
constexpr int kPointerId = 1;  // taps and swipes at a place on the screen
constexpr const char* kAdCloseOp = "OnAdCloseClick";
constexpr const char* kAdSkipOp = "OnAdSkipClick";

// The string is built before the return because FormatMoney is handed a buffer that dies with this
// function.
std::string MoneyText(float money) {
  char buf[32];
  return std::string(ScreenGame::FormatMoney(money, buf));
}

Transform& RootOf(Transform& t) {
  Transform* r = &t;
  while (r->parent()) r = r->parent();
  return *r;
}

// The walk starts at t itself, so an object counts as being under itself. CheckButtons passes null
// for a HUD button that does not exist, and that matches no object.
bool Under(const Transform& t, const GameObject* ancestor) {
  for (const Transform* p = &t; p; p = p->parent())
    if (p->gameObject() == ancestor) return true;
  return false;
}

}  // namespace

Monkey::Monkey(Scene& scene, uint64_t seed)
    // Its own stream apart from the game's Random (seeded with the same seed) and the bot's.
    : scene_(scene), seed_(seed), rng_(seed * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull) {
  pick_.reserve(128);
  watched_.reserve(32);
}

// Turns a random span of seconds into frames at 60 a second, cutting off the fraction: 0.02 to
// 0.25 seconds becomes 1 to 15 frames. A result of 0 is normal and means the next change comes on
// the very next frame.
int Monkey::Frames(float minSeconds, float maxSeconds) {
  return static_cast<int>(rng_.Range(minSeconds, maxSeconds) * 60.0f);
}

// The callback is optional; calling an empty std::function would throw.
void Monkey::Emit(const std::string& line) {
  if (onLine) onLine(line);
}

// Several checks may fail in one frame, or one may fail repeatedly in a loop, so the first text is
// kept and the rest are dropped. Later failures are often consequences of the first.
void Monkey::Break(const char* invariant, const std::string& detail) {
  if (!broken_.empty()) return;
  broken_ = "monkey: broken invariant " + std::string(invariant) + " at frame " + std::to_string(frame_) + " level " +
            std::to_string(level_) + " seed " + std::to_string(seed_) + ": " + detail;
}

// ---- input ------------------------------------------------------------------------------------

void Monkey::BeforeFrame() {
  if (Broken()) return;
  // The pause is counted here, before any input. With pausedFrames_ at 2, the frame that set it
  // and the next one run paused; the second call after it resumes the scene but still queues
  // nothing. Finger and swipe counters stand still meanwhile, so a hold that was under way
  // continues afterwards.
  if (pausedFrames_ > 0) {
    if (--pausedFrames_ == 0) scene_.SetPaused(false);
    return;  // a paused app gets no touches
  }
  RandomFinger();
  RandomButtons();
  RandomPause();
}

// A two-state machine: fingerFrames_ runs down to 0, then the finger changes between down and up
// and a new wait is drawn. A wait of 3 drawn with a Down on frame 10 is counted off on frames 11
// to 13, and the Up goes out on frame 14. Down and Up therefore strictly alternate and never share
// a frame.
void Monkey::RandomFinger() {
  InputSystem& input = scene_.System<InputSystem>();
  if (fingerFrames_ > 0) {
    --fingerFrames_;
    return;
  }
  if (fingerDown_) {
    input.Queue({PointerPhase::Up, {}, false, kFingerId});
    fingerDown_ = false;
    if (burstTaps_ > 0) {
      --burstTaps_;
      fingerFrames_ = 0;  // the next tap a frame later
    } else {
      // The gap before the next press: 40% are under a tenth of a second, 40% reach up to 0.7
      // seconds, and the last 20% are long enough for the game to run on untouched.
      float r = rng_.Value();
      fingerFrames_ = r < 0.4f ? Frames(0, 0.1f) : r < 0.8f ? Frames(0.1f, 0.7f) : Frames(0.7f, 2.5f);
    }
    return;
  }
  input.Queue({PointerPhase::Down, {}, false, kFingerId});
  fingerDown_ = true;
  // Inside a burst the press lasts one frame and no new length is drawn.
  if (burstTaps_ > 0) {
    fingerFrames_ = 0;
    return;
  }
  // One press in twenty outside a burst starts one. The counter drops at each release: starting
  // from 2 it gives two one-frame taps, and the press after them comes a frame later with its
  // length drawn afresh.
  if (rng_.Value() < 0.05f) {
    burstTaps_ = rng_.Range(2, 7);
    fingerFrames_ = 0;
    return;
  }
  // One frame, short, long, or held for seconds (across a level end, now and then).
  float r = rng_.Value();
  fingerFrames_ = r < 0.3f ? 0 : r < 0.65f ? Frames(0.02f, 0.25f) : r < 0.9f ? Frames(0.25f, 1.5f) : Frames(1.5f, 7.0f);
}

// One random number per frame chooses the action: below 0.006 a swipe, up to 0.09 a round of taps,
// otherwise nothing. That makes taps on about 8 frames in 100, or some five rounds a second at 60
// frames. While a swipe is under way no buttons are pressed.
void Monkey::RandomButtons() {
  UISystem& ui = UI::SystemOf(scene_);
  InputSystem& input = scene_.System<InputSystem>();
  if (swipeFrames_ > 0) {
    // The release uses the end point stored when the swipe began. With swipeFrames_ at 3, it is
    // queued three calls after the Down.
    if (--swipeFrames_ == 0) input.Queue({PointerPhase::Up, swipeTo_, true, kPointerId});
    return;
  }
  float r = rng_.Value();
  if (r < 0.006f) {
    // A swipe across the middle of the screen (the gallery's pages follow it).
    Vector2 screen{1080, 1920};
    for (Button* b : ui.Buttons())
      if (b)
        if (auto* rt = b->GetComponent<RectTransform>(); rt && rt->canvas()) {
          screen = rt->canvas()->ScreenSize();
          break;
        }
    float y = screen.y * rng_.Range(0.3f, 0.7f);
    // The swipe runs from one side of the centre to the other, in either direction. At a width of
    // 1080, dx is 324 or -324, so it goes from x 864 to 216 or back, covering 60% of the width.
    float dx = screen.x * 0.3f * (rng_.Value() < 0.5f ? 1.0f : -1.0f);
    input.Queue({PointerPhase::Down, {screen.x * 0.5f + dx, y}, true, kPointerId});
    swipeTo_ = {screen.x * 0.5f - dx, y};
    swipeFrames_ = rng_.Range(2, 8);
    return;
  }
  if (r > 0.09f) return;
  // One tap, sometimes two or three in the same frame.
  int taps = rng_.Value() < 0.8f ? 1 : rng_.Range(2, 4);
  for (int t = 0; t < taps; ++t) {
    // The list is rebuilt for each tap of the round, since the press before may have disabled,
    // hidden or removed buttons.
    pick_.clear();
    Button* advert = nullptr;
    for (Button* b : ui.Buttons()) {
      if (!b || !b->IsInteractable()) continue;
      pick_.push_back(b);
      if (b->onClick.op == kAdCloseOp || b->onClick.op == kAdSkipOp) advert = b;
    }
    if (pick_.empty()) return;
    // An advert's control gets a fair share of the taps, or the run would mostly watch adverts.
    Button* b = advert && rng_.Value() < 0.3f
                    ? advert
                    : pick_[static_cast<size_t>(rng_.Range(0, static_cast<int>(pick_.size())))];
    // AfterFrame raises frame_, so the frame about to run is frame_ + 1, the number a Break in
    // that frame would report.
    if (UI::PressButton(*b)) Log::Info("monkey: pressed " + b->onClick.op + " at frame " + std::to_string(frame_ + 1));
  }
}

// At 0.0008 a frame, a pause comes about once in 1250 unpaused frames, some 21 seconds. The added
// 1 makes up for the count being lowered before it is tested, and keeps the value above 0 so that
// BeforeFrame gets to resume the scene.
void Monkey::RandomPause() {
  if (rng_.Value() >= 0.0008f) return;
  scene_.SetPaused(true);
  Prefs::Get().Flush();
  pausedFrames_ = Frames(0.02f, 2.0f) + 1;
}

// ---- after the frame ------------------------------------------------------------------------

void Monkey::AfterFrame() {
  if (Broken()) return;
  ++frame_;
  CheckMoney();  // first: a sale pays the level that ended, even when the next one started this frame
  // The checks below read model_, lastModel_ and judgedAll_, so a change of level has to be noted
  // before them. CheckObstacles comes before CheckButtons because it may set judgedAll_, which
  // makes the end screen's buttons legitimate in this same frame.
  NoteLevel();
  CheckObstacles();
  CheckOffers();
  CheckSave();
  CheckLevels();
  CheckButtons();
}

bool Monkey::GalleryShown() const {
  ScreenGallery* g = ScreenGallery::Instance();
  if (!g) return false;
  // With an animator its flag decides, even while the holder's active state says otherwise; the
  // holder is only asked when there is no animator.
  if (Animator* a = g->anim.get()) return a->GetBool("Visible");
  return g->holder && g->holder->activeInHierarchy();
}

void Monkey::NoteLevel() {
  Arena* arena = Arena::Instance();
  GameManager* gm = GameManager::Instance();
  if (!arena || !gm) return;
  PlayerState& state = gm->State();
  // Writes the finished level's line at most once. A level whose marks were not all judged gets no
  // line and does not count as played, even if another model replaces it.
  auto settle = [&] {
    if (!model_ || !judgedAll_ || reported_) return;
    reported_ = true;
    ++levels_;
    Emit("level=" + std::to_string(level_) + " stars=" + std::to_string(stars_) + " perfect=" +
         std::to_string(perfect_) + " good=" + std::to_string(good_) + " notenough=" + std::to_string(notEnough_) +
         " broken=" + std::to_string(brokenNails_) + " money=" + MoneyText(state.Money));
    levelStart_ = Time::unscaledTimeAsDouble();  // the wait for the next level counts too
  };
  Model* m = arena->CurrentModel.get();
  // A different model in the arena means a new level. The old level is settled first, because its
  // line is made from the fields that are overwritten below.
  if (m && m != model_.get()) {
    settle();
    if (!startWritten_) {
      startWritten_ = true;
      Emit("start level=" + std::to_string(state.CurrentLevel) + " money=" + MoneyText(state.Money));
    }
    lastModel_ = model_;
    model_ = m;
    level_ = state.CurrentLevel;
    judgedAll_ = reported_ = false;
    // Taken once at the start and kept through the end screen, where CheckButtons needs it.
    firstStarredEnd_ = state.IsFirstLevelEver();
    levelStart_ = Time::unscaledTimeAsDouble();
    payouts_ = 0;
    perfect_ = good_ = notEnough_ = brokenNails_ = stars_ = 0;
    watched_.clear();
  } else if (judgedAll_ && GalleryShown()) {
    settle();
  }
}

void Monkey::CheckObstacles() {
  Model* m = model_.get();
  if (!m) return;
  Obstacle* current = m->CurrentObstacle.get();
  // An obstacle is noted when it is the current one at the end of a frame and differs from the
  // last one noted, so the list follows the order of play.
  if (current && (watched_.empty() || watched_.back().obstacle.get() != current)) {
    Watched w;
    w.obstacle = current;
    watched_.push_back(w);
  }
  int judged = 0;
  for (Watched& w : watched_) {
    Obstacle* o = w.obstacle.get();
    // The first frame in which an obstacle is judged freezes its remaining hits and pivot height.
    // From the next frame on, the branch below compares it with these values.
    if (o && !w.judged && o->Judged()) {
      w.judged = true;
      w.remaining = o->RemainingHits();
      auto* nail = dynamic_cast<NailLevel*>(o);
      w.pivotY = nail && nail->pivot ? nail->pivot->localPosition().y : 0;
      // With safeExtraHits at 1, an unbroken nail with 1, 0 or -1 hits remaining passes. Otherwise
      // 3 remaining counts as not enough and -2 as broken. A nail that broke at exactly 0 counts
      // as broken too.
      if (nail && !nail->NailBroke() && std::abs(w.remaining) <= nail->safeExtraHits) {
        // Perfect and good are the model's own counts.
      } else if (w.remaining > 0) {
        ++notEnough_;
      } else {
        ++brokenNails_;
      }
    } else if (o && w.judged) {
      auto* nail = dynamic_cast<NailLevel*>(o);
      // Obstacles without a pivot give 0 here as they did when judged, so the height test cannot
      // fail for them.
      float y = nail && nail->pivot ? nail->pivot->localPosition().y : 0;
      if (o->RemainingHits() != w.remaining)
        Break("verdict", "a judged obstacle was driven from " + std::to_string(w.remaining) + " to " +
                             std::to_string(o->RemainingHits()) + " hits");
      else if (std::abs(y - w.pivotY) > 1e-4f)
        Break("verdict",
              "a judged obstacle moved from height " + std::to_string(w.pivotY) + " to " + std::to_string(y));
    }
    // Counted from the stored flag, so a judged obstacle whose reference has gone empty still
    // matches its verdict in the model's totals.
    if (w.judged) ++judged;
  }
  const int verdicts = m->NailsProgressBad + m->NailsProgressGood + m->NailsProgressPerfect;
  if (verdicts != judged)
    Break("verdict",
          std::to_string(verdicts) + " verdicts counted for " + std::to_string(judged) + " judged obstacles");
  perfect_ = m->NailsProgressPerfect;
  good_ = m->NailsProgressGood;
  // Requiring TotalNails above 0 keeps a model with no marks from being finished at 0 of 0. The
  // stars are read once, in the frame that completes the verdicts.
  if (!judgedAll_ && m->TotalNails > 0 && verdicts >= m->TotalNails) {
    judgedAll_ = true;
    if (Arena* arena = Arena::Instance()) stars_ = arena->GetCurrentLevelStatus();
  }
}

// Balances the books between two frames. Whatever was bought is added back to the change in money,
// and what is left over must be nothing or one sale. If money goes from 100 to 120 while a level
// costing 30 becomes owned, the remainder is 120 - 100 + 30 = 50, which must be the sold price of
// level_.
void Monkey::CheckMoney() {
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  PlayerState& s = gm->State();
  const size_t levels = gm->levels.size();
  const size_t packs = static_cast<size_t>(ModelGroup::Coming_Soon) + 1;
  auto owned = [&](size_t i) { return s.GetLevelOwnedState(static_cast<int32_t>(i)); };
  auto packPrice = [&](size_t i) { return s.GetPackInfo(static_cast<ModelGroup>(i)).Price; };
  // The first call has nothing to compare with and only takes a baseline. The lists get their size
  // here, so later calls rely on gm->levels not growing.
  if (!moneyKnown_) {
    moneyKnown_ = true;
    money_ = s.Money;
    owned_.assign(levels, false);
    packPrice_.assign(packs, 0);
    for (size_t i = 0; i < levels; ++i) owned_[i] = owned(i);
    for (size_t i = 0; i < packs; ++i) packPrice_[i] = packPrice(i);
    return;
  }
  if (s.Money < 0) Break("money", "money is " + MoneyText(s.Money));
  double spent = 0;
  for (size_t i = 0; i < levels; ++i) {
    bool now = owned(i);
    if (now && !owned_[i]) spent += s.GetLevelModelCost(static_cast<int32_t>(i));
    owned_[i] = now;
  }
  for (size_t i = 0; i < packs; ++i) {
    int now = packPrice(i);
    // An unlocked category is recognised by its price falling to 0, and the price of the frame
    // before is what was paid. A change between two prices above 0 is only recorded.
    if (now == 0 && packPrice_[i] > 0) spent += packPrice_[i];
    packPrice_[i] = now;
  }
  // Differences up to 0.5 either way count as none, which leaves room for float rounding in the
  // amounts.
  const double residual = static_cast<double>(s.Money) - money_ + spent;
  if (residual > 0.5) {
    // A sale: the current level's sold price, once per level end.
    const LevelInfoBuySell* info = nullptr;
    bool recorded =
        s.GetLevelFinishedInfo(level_, info) && info && std::abs(static_cast<double>(info->SoldPrice) - residual) < 0.5;
    if (!recorded)
      Break("money", "money rose by " + std::to_string(residual) + " with no sale of level " + std::to_string(level_));
    else if (++payouts_ > 1)
      Break("payout", "a second payout (" + std::to_string(residual) + ") for one level end");
  } else if (residual < -0.5) {
    Break("money", "money fell by " + std::to_string(-residual) + " with no purchase");
  }
  money_ = s.Money;
}

// The list and the shown number are tested separately, as either can pass the limit alone. If any
// link from the end screen to the panel is missing, there is nothing to check.
void Monkey::CheckOffers() {
  ScreenEnd* end = ScreenEnd::Instance();
  WinningsHolder* w = end ? end->winningsHolder.get() : nullptr;
  OffersDisplay* offers = w ? w->offersPanel.get() : nullptr;
  if (!offers) return;
  if (offers->generatedOffers.size() > static_cast<size_t>(OffersDisplay::kMaxOffers) ||
      offers->offerNumber > OffersDisplay::kMaxOffers)
    Break("offers", std::to_string(offers->generatedOffers.size()) + " offers made, number " +
                        std::to_string(offers->offerNumber) + "/3 shown");
}

void Monkey::CheckSave() {
  // Parsing the stored document is only done when the saved text has changed. Memory is compared
  // at the end of that same frame, so a change to money or ownership made after the save, without
  // another save, is reported.
  if (PlayerState::saveJson == lastSave_) return;
  lastSave_ = PlayerState::saveJson;
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  PlayerState stored;
  std::string error;
  if (!PlayerState::FromJson(Prefs::Get().GetString(PlayerState::SAVE_KEY), stored, error)) {
    Break("save", "the stored document does not load: " + error);
    return;
  }
  const PlayerState& s = gm->State();
  if (std::abs(stored.Money - s.Money) > 0.01f)
    Break("save", "stored money " + MoneyText(stored.Money) + ", in memory " + MoneyText(s.Money));
  for (int32_t i = 0; i < static_cast<int32_t>(gm->levels.size()); ++i)
    if (stored.GetLevelOwnedState(i) != s.GetLevelOwnedState(i))
      Break("save", "level " + std::to_string(i) + " ownership differs between the store and memory");
}

// Counts the active models directly under the arena's holder and under the offers' preview holder,
// so a preview together with a played level is already two.
void Monkey::CheckLevels() {
  Arena* arena = Arena::Instance();
  if (!arena) return;
  int models = 0;
  auto count = [&](Transform* holder) {
    if (!holder) return;
    for (int i = 0; i < holder->childCount(); ++i) {
      GameObject* go = holder->GetChild(i)->gameObject();
      if (go->IsAlive() && go->activeInHierarchy() && go->GetComponent<Model>()) ++models;
    }
  };
  count(arena->modelHolder.get());
  ScreenEnd* end = ScreenEnd::Instance();
  WinningsHolder* w = end ? end->winningsHolder.get() : nullptr;
  if (OffersDisplay* offers = w ? w->offersPanel.get() : nullptr)
    if (offers->previewModelHolder) count(&offers->previewModelHolder->transform());
  if (models > 1) Break("one-level", std::to_string(models) + " level models in play");
  if (Model* last = lastModel_.get(); last && last->gameObject()->activeInHierarchy())
    Break("leftover", "the model of the level before is still active");
  // The clock restarts when a model arrives and again when its line is written, so a level and the
  // wait after it each have the full limit. The message collects the state that could be holding
  // play up, since the run stops here.
  if (model_ && Time::unscaledTimeAsDouble() - levelStart_ > kLevelSeconds) {
    Model* m = model_.get();
    Obstacle* o = m ? m->CurrentObstacle.get() : nullptr;
    Break(
        "level-time",
        std::string(judgedAll_ ? "no level followed within ten minutes" : "the level did not end within ten minutes") +
            " (gallery " + (GalleryShown() ? "shown" : "hidden") + ", input " +
            (arena->haltedInteraction ? "halted" : "open") + ", tool " + (arena->CurrentTool ? "there" : "none") +
            ", obstacle " + (o ? (o->Judged() ? "judged" : "waiting") : "none") + ", marks " +
            std::to_string(m ? m->CurrentObstacleIndex : -1) + "/" + std::to_string(m ? m->TotalNails : -1) +
            ", moving " + std::to_string(arena->toolIsMoving) + ", broke " + std::to_string(arena->toolBroke) +
            ", tool state " +
            (arena->CurrentTool && arena->CurrentTool->toolAnimator
                 ? arena->CurrentTool->toolAnimator->GetCurrentStateName(0)
                 : std::string("-")) +
            ")");
  }
}

// Finds who owns each live button by its root or by the HUD button above it. Buttons that belong
// to none of these count as owned, so only the gallery, the end screen and the two HUD buttons can
// cause a failure.
void Monkey::CheckButtons() {
  UISystem& ui = UI::SystemOf(scene_);
  ScreenGallery* gallery = ScreenGallery::Instance();
  ScreenEnd* end = ScreenEnd::Instance();
  ScreenGame* hud = ScreenGame::Instance();
  Transform* galleryRoot = gallery ? &RootOf(gallery->transform()) : nullptr;
  Transform* endRoot = end ? &RootOf(end->transform()) : nullptr;
  const bool galleryShown = GalleryShown();
  // The end screen's buttons are allowed from the last verdict until the next model arrives,
  // whether or not the screen has appeared yet.
  const bool endShown = judgedAll_;
  // The HUD's gallery and shop buttons belong to play; over an end screen only to the first
  // starred one, whose hint brings the gallery button in.
  const bool hudButtonsOwned = !judgedAll_ || firstStarredEnd_ || galleryShown;
  const GameObject* hudGallery = hud && hud->galleryButton ? hud->galleryButton->gameObject() : nullptr;
  const GameObject* hudShop = hud && hud->shopButton ? hud->shopButton->gameObject() : nullptr;
  for (Button* b : ui.Buttons()) {
    if (!b || !b->IsInteractable()) continue;
    Transform& root = RootOf(b->transform());
    bool owned = true;
    if (&root == galleryRoot)
      owned = galleryShown;
    else if (&root == endRoot)
      owned = endShown;
    else if (Under(b->transform(), hudGallery) || Under(b->transform(), hudShop))
      owned = hudButtonsOwned;
    if (owned) continue;
    auto* rt = b->GetComponent<RectTransform>();
    Canvas* canvas = rt ? rt->canvas() : nullptr;
    if (!canvas) continue;
    // Only the button's centre is tested: it must lie on the screen and the raycast there must
    // return this very button. A leftover button that a player could not hit there is no failure.
    Vector2 p = rt->ScreenCenter();
    Vector2 screen = canvas->ScreenSize();
    if (p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y) continue;  // off screen
    if (ui.Raycast(p).button != b) continue;                               // covered
    Break("stray-button", "the control calling " + b->onClick.op + " (" + b->gameObject()->name() +
                              ") is pressable with no screen of it shown");
    return;
  }
}

}  // namespace ng
