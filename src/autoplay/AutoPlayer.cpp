#include "autoplay/AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Animator.h"
#include "core/Input.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/Time.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/WinningsHolder.h"
#include "screens/GaleryItem.h"
#include "screens/GalleryGroup.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"

namespace ng {
namespace {

// Swipes on the gallery use the finger's own pointer id: they only happen while no level is
// being played, so they never overlap a press on the model.
constexpr int kSwipePointer = 0;

// The impact notification of the tools' striking states: where in a stroke the hit lands.
constexpr const char* kImpactOp = "ToolIsDown";

// The advert panel's controls, by the operations they call (the local ad network's panel).
constexpr const char* kAdCloseOp = "OnAdCloseClick";
constexpr const char* kAdSkipOp = "OnAdSkipClick";
constexpr const char* kAdBodyOp = "OnAdClick";  // the advert itself: there while it is on screen
constexpr float kSkipVideoChance = 0.15f;

std::string Money(float money) {
  char buf[32];
  return std::string(ScreenGame::FormatMoney(money, buf));
}

}  // namespace

AutoPlayer::AutoPlayer(Scene& scene, uint64_t seed)
    // Its own stream: the game's Random gets the same seed, the bot a scrambled one.
    : scene_(scene), rng_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
  buttons_.reserve(64);
  phaseStart_ = Now();
}

double AutoPlayer::Now() const { return Time::unscaledTimeAsDouble(); }

int AutoPlayer::Wait(float minSeconds, float maxSeconds) {
  return static_cast<int>(rng_.Range(minSeconds, maxSeconds) * 60.0f);
}

void AutoPlayer::Fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
}

void AutoPlayer::Emit(const std::string& line) {
  lines_.push_back(line);
  if (onLine) onLine(line);
}

bool AutoPlayer::Play(int levels, const std::function<void()>& stepFrame, int64_t maxFrames) {
  for (int64_t frame = 0; LevelsReported() < levels && !Failed(); ++frame) {
    if (maxFrames >= 0 && frame >= maxFrames) {
      Fail("stopped after " + std::to_string(frame) + " frames with " + std::to_string(LevelsReported()) + " of " +
           std::to_string(levels) + " levels played");
      break;
    }
    stepFrame();
    AfterFrame();
  }
  return LevelsReported() >= levels && !Failed();
}

void AutoPlayer::AfterFrame() {
  if (Failed()) return;
  if (Now() - phaseStart_ > stallSeconds) {
    Fail("level " + std::to_string(current_.level) + " did not end within " +
         std::to_string(static_cast<int>(stallSeconds)) + " s of game time");
    return;
  }
  // Adverts come between levels only (a level start or the end screen), never during play.
  if (phase_ != Phase::Playing && HandleAdvert()) return;
  Arena* arena = Arena::Instance();
  GameManager* gm = GameManager::Instance();
  if (!arena || !gm) return;

  Model* model = arena->CurrentModel.get();
  if (model && model != model_.get()) {
    if (levelJudged_) Settle();  // the next level started: the last one's money is in
    NoteLevelStart(*model);
  }

  switch (phase_) {
    case Phase::Waiting: break;
    case Phase::Playing:
      if (!model) break;
      CountVerdicts(*model);
      if (phase_ == Phase::Playing) PlayMark(*model);
      break;
    case Phase::LevelEnd:
      if (GalleryShown()) {
        Settle();
        phase_ = Phase::Gallery;
        ++tally_.galleryVisits;
        delayFrames_ = Wait(0.5f, 1.5f);
        break;
      }
      ActAtLevelEnd();
      break;
    case Phase::Gallery: ActInGallery(); break;
  }
}

void AutoPlayer::NoteLevelStart(Model& model) {
  GameManager* gm = GameManager::Instance();
  PlayerState& state = gm->State();
  if (holding_) scene_.System<InputSystem>().Queue({PointerPhase::Up, {}, false, 0});
  model_ = &model;
  current_ = AutoplayLevelResult{};
  current_.level = state.CurrentLevel;
  moneyAtLevelStart_ = state.Money;
  current_.paid = pendingPaid_;
  current_.packPaid = pendingPackPaid_;
  pendingPaid_ = 0;
  pendingPackPaid_ = 0;
  seenPerfect_ = seenGood_ = seenBad_ = 0;
  levelJudged_ = false;
  firstStarsEver_ = state.IsFirstLevelEver();
  current_.category = static_cast<int>(model.Group);
  current_.marks = model.TotalNails;
  {
    const LevelInfoBuySell* info = nullptr;
    current_.firstPlay = !state.GetLevelFinishedInfo(current_.level, info);
  }
  current_.startTime = Now();
  phase_ = Phase::Playing;
  phaseStart_ = Now();
  pressedFor_ = nullptr;
  waitingFor_ = nullptr;
  holding_ = false;
  delayFrames_ = 0;
  unlockPending_ = false;
  if (!startWritten_) {
    startWritten_ = true;
    Emit("start level=" + std::to_string(current_.level) + " money=" + Money(state.Money));
  }
}

void AutoPlayer::Settle() {
  GameManager* gm = GameManager::Instance();
  current_.money = gm ? gm->State().Money : 0;
  if (offerTaken_) {
    ScreenEnd* end = ScreenEnd::Instance();
    WinningsHolder* winnings = end ? end->winningsHolder.get() : nullptr;
    if (winnings && winnings->offersPanel) {
      current_.offer = winnings->offersPanel->ChosenOffer.Price;
      for (const Offer& o : winnings->offersPanel->generatedOffers)
        current_.bestOffer = std::max(current_.bestOffer, o.Price);
    }
    // Asked for the multiplier and never needed no-thanks: the video paid out.
    current_.multiplied = askedMultiplier_ && !noThanksPressed_;
    current_.askedMultiplier = askedMultiplier_;
    current_.askedBest = askedBest_;
  }
  current_.endTime = Now();
  current_.interstitials = pendingInterstitials_;
  current_.rewardedVideos = pendingVideos_;
  pendingInterstitials_ = pendingVideos_ = 0;
  current_.maxUnlockedCategory = gm ? gm->State().MaxUnlockedCategory : 0;
  levelJudged_ = false;
  phaseStart_ = Now();
  if (current_.money < 0) Fail("money went below zero after level " + std::to_string(current_.level));
  if (current_.money > moneyAtLevelStart_) ++tally_.sales;
  results_.push_back(current_);
  const AutoplayLevelResult& r = current_;
  Emit("level=" + std::to_string(r.level) + " stars=" + std::to_string(r.stars) + " perfect=" +
       std::to_string(r.perfect) + " good=" + std::to_string(r.good) + " notenough=" + std::to_string(r.notEnough) +
       " broken=" + std::to_string(r.broken) + " money=" + Money(r.money));
  if (onResult) onResult(r);
}

std::string AutoplayCatalogueLine() {
  GameManager* gm = GameManager::Instance();
  std::string out = "{\"catalogue\":[";
  if (gm) {
    for (size_t i = 0; i < gm->levels.size(); ++i) {
      const Model* m = gm->levels[i].get();
      if (i) out += ",";
      out += "{\"level\":" + std::to_string(i) +
             ",\"category\":" + std::to_string(m ? static_cast<int>(m->Group) : -1) +
             ",\"cost\":" + std::to_string(gm->State().GetLevelModelCost(static_cast<int32_t>(i))) + "}";
    }
  }
  return out + "]}";
}

std::string AutoplayReportLine(int play, const AutoplayLevelResult& r) {
  char buf[640];
  std::snprintf(buf, sizeof buf,
                "{\"play\":%d,\"level\":%d,\"category\":%d,\"marks\":%d,\"first\":%s,\"start\":%.3f,"
                "\"judged\":%.3f,\"end\":%.3f,\"stars\":%d,\"perfect\":%d,\"good\":%d,\"notenough\":%d,"
                "\"broken\":%d,\"money\":%.0f,\"paid\":%d,\"packPaid\":%d,\"offer\":%.0f,\"multiplied\":%s,"
                "\"interstitials\":%d,\"rewarded\":%d,\"maxCategory\":%d}",
                play, r.level, r.category, r.marks, r.firstPlay ? "true" : "false", r.startTime, r.judgedTime,
                r.endTime, r.stars, r.perfect, r.good, r.notEnough, r.broken, static_cast<double>(r.money), r.paid,
                r.packPaid, static_cast<double>(r.offer), r.multiplied ? "true" : "false", r.interstitials,
                r.rewardedVideos, r.maxUnlockedCategory);
  return buf;
}

// ---- level play ------------------------------------------------------------------------------

void AutoPlayer::CountVerdicts(Model& model) {
  // The arena judges the obstacle and counts it on the same frame; the next one is placed at
  // least 0.15 s later, so the obstacle still current here is the one just judged.
  if (model.NailsProgressBad > seenBad_) {
    Obstacle* judged = model.CurrentObstacle.get();
    int n = model.NailsProgressBad - seenBad_;
    if (judged && judged->RemainingHits() > 0)
      current_.notEnough += n;
    else
      current_.broken += n;
    seenBad_ = model.NailsProgressBad;
  }
  seenPerfect_ = model.NailsProgressPerfect;
  seenGood_ = model.NailsProgressGood;
  current_.perfect = seenPerfect_;
  current_.good = seenGood_;
  if (model.TotalNails > 0 && seenPerfect_ + seenGood_ + seenBad_ >= model.TotalNails) {
    Arena* arena = Arena::Instance();
    current_.stars = arena ? arena->GetCurrentLevelStatus() : 0;
    current_.judgedTime = Now();
    levelJudged_ = true;
    phase_ = Phase::LevelEnd;
    if (holding_) scene_.System<InputSystem>().Queue({PointerPhase::Up, {}, false, 0});
    holding_ = false;
    offersSeen_ = 0;
    cardNoticed_ = false;
    offerTaken_ = false;
    askedBest_ = false;
    multiplierDecided_ = false;
    askedMultiplier_ = false;
    noThanksPressed_ = false;
    restartPressed_ = false;
    galleryPressed_ = false;
    delayFrames_ = Wait(0.3f, 1.0f);
  }
}

float AutoPlayer::Normal() {
  // Box-Muller on the bot's own stream; u1 is kept off 0 so the log stays finite.
  float u1 = std::max(rng_.Value(), 1e-7f);
  float u2 = rng_.Value();
  return std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831853f * u2);
}

float AutoPlayer::LiftError() {
  if (aim.slipChance > 0 && rng_.Value() < aim.slipChance) return aim.slipSd * Normal();
  return aim.liftMean + aim.liftSd * Normal();
}

bool AutoPlayer::SecondsToImpact(int impacts, double& seconds) const {
  Arena* arena = Arena::Instance();
  Tool* tool = arena ? arena->CurrentTool.get() : nullptr;
  Animator* a = tool ? tool->toolAnimator.get() : nullptr;
  const AnimatorController* c = a ? a->controllerAsset() : nullptr;
  if (!c || c->layers.empty()) return false;
  const int index = c->FindState(0, a->GetCurrentStateName(0));
  if (index < 0) return false;
  const AnimatorState& state = c->layers[0].states[static_cast<size_t>(index)];
  const AnimationClip* clip = c->ClipOf(state);
  if (!clip || !clip->loop) return false;  // not striking (yet): showing, at rest, coming up
  const ClipEvent* impact = nullptr;
  for (const ClipEvent& e : clip->events)
    if (e.op == kImpactOp) {
      impact = &e;
      break;
    }
  if (!impact) return false;
  // Strokes a second of real time, as the animator plays them: the state's speed times its
  // speed parameter (the press speed the tool gave it from HammerSpeed), over the clip's length.
  double rate = static_cast<double>(state.speed) * a->speed() * Time::timeScale() / clip->length;
  if (state.speedParam >= 0) rate *= a->GetFloat(c->parameters[static_cast<size_t>(state.speedParam)].name);
  if (!(rate > 0)) return false;
  // The press entered this state at normalised time 0; its n-th impact is at n - 1 + the event.
  const double at = (impacts - 1) + static_cast<double>(impact->time);
  seconds = (at - a->GetNormalizedTime(0)) / rate;
  return true;
}

void AutoPlayer::PlayMark(Model& model) {
  Arena* arena = Arena::Instance();
  InputSystem& input = scene_.System<InputSystem>();
  Obstacle* o = model.CurrentObstacle.get();

  if (holding_) {
    ++pressFrames_;
    // The down is delivered at the start of the next frame; after it the arena says whether the
    // tool took the press.
    if (pressFrames_ >= 2 && !arena->fingerIsDown && !arena->toolIsMoving) {
      input.Queue({PointerPhase::Up, {}, false, 0});
      holding_ = false;
      if (o == pressedFor_.get() && o && o->RemainingHits() == markHits_) {
        pressedFor_ = nullptr;  // refused: try again in a moment
        delayFrames_ = Wait(0.05f, 0.2f);
      }
      return;
    }
    // A broken nail ends the press (the tool stops): the finger comes up.
    bool done = !o || o != pressedFor_.get() || arena->toolBroke;
    if (!done && !liftPlanned_) {
      // The tool's first stroke is under way: when the impact that completes the mark lands
      // follows from the stroke's timing. The finger means to come up then and is off by a
      // person's timing error.
      double toImpact = 0;
      if (!SecondsToImpact(std::max(1, markHits_), toImpact)) return;
      liftAt_ = Now() + toImpact + static_cast<double>(LiftError());
      liftPlanned_ = true;
    }
    // The touch is sampled once a frame: it comes up on the frame nearest the moment.
    if (!done) done = Now() + 0.5 * static_cast<double>(Time::unscaledDeltaTime()) >= liftAt_;
    if (done) {
      input.Queue({PointerPhase::Up, {}, false, 0});
      holding_ = false;
    }
    return;
  }

  if (arena->haltedInteraction || arena->toolIsMoving || !arena->CurrentTool || !o) return;
  if (o == pressedFor_.get()) return;  // this mark had its press; the next one is coming
  if (o != waitingFor_.get()) {
    waitingFor_ = o;
    // Reaction time, now and then a longer look at the model.
    delayFrames_ = rng_.Value() < 0.1f ? Wait(0.6f, 1.4f) : Wait(0.12f, 0.45f);
    return;
  }
  if (delayFrames_ > 0) {
    --delayFrames_;
    return;
  }
  markHits_ = o->RemainingHits();
  liftPlanned_ = false;
  pressedFor_ = o;
  holding_ = true;
  pressFrames_ = 0;
  input.Queue({PointerPhase::Down, {}, false, 0});
}

// ---- buttons -----------------------------------------------------------------------------------

Button* AutoPlayer::FindButton(const char* op, const void* target) {
  // The UI system's list of live buttons, kept as screens change: no walk of the scene.
  UISystem& ui = UI::SystemOf(scene_);
  buttons_.clear();
  for (Button* b : ui.Buttons()) {
    if (!b || b->onClick.op != op || !b->IsInteractable()) continue;
    if (target && b->onClick.target.get() != target) continue;
    // In hierarchy order, as a finger scanning the screen would meet them (a handful at most).
    size_t j = buttons_.size();
    buttons_.push_back(b);
    for (; j > 0 && ui.InHierarchyOrder(b->transform(), buttons_[j - 1]->transform()); --j)
      buttons_[j] = buttons_[j - 1];
    buttons_[j] = b;
  }
  return buttons_.empty() ? nullptr : buttons_.front();
}

bool AutoPlayer::Press(const char* op, const void* target) {
  // Every matching control in turn: the first may be off screen while another is in view.
  if (!FindButton(op, target)) return false;
  UISystem& ui = UI::SystemOf(scene_);
  const uint64_t fired = ui.fireCount();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    Button* b = buttons_[i];
    if (!IsAlive(b) || !b->IsInteractable()) continue;  // an earlier press changed the screen
    if (!UI::PressButton(*b)) {
      if (ui.fireCount() != fired) {
        Log::Warning(std::string("autoplay: a tap on a control calling ") + op + " fired another one");
        return false;  // whatever fired may have changed the screen: look again next time
      }
      continue;
    }
    Log::Info(std::string("autoplay: pressed ") + op);
    return true;
  }
  return false;
}

// ---- adverts -----------------------------------------------------------------------------------

bool AutoPlayer::HandleAdvert() {
  bool closable = FindButton(kAdCloseOp) != nullptr;
  bool skippable = !closable && FindButton(kAdSkipOp) != nullptr;
  if (!closable && !skippable) {
    advertSeen_ = false;
    // An interstitial still counting down: no control yet, and everything else is covered.
    return FindButton(kAdBodyOp) != nullptr;
  }
  if (skippable) advertHadSkip_ = true;
  if (!advertSeen_) {
    advertSeen_ = true;
    advertDelayFrames_ = Wait(0.3f, 1.0f);
    skipAfterFrames_ = skippable && rng_.Value() < kSkipVideoChance ? Wait(1.0f, 4.0f) : -1;
  }
  if (skippable) {
    if (skipAfterFrames_ < 0) return true;  // watching
    if (skipAfterFrames_ > 0) {
      --skipAfterFrames_;
      return true;
    }
    if (Press(kAdSkipOp)) {
      ++tally_.videosSkipped;
      ++pendingVideos_;
      advertHadSkip_ = false;
      // The multiplier is asked for only once an offer is taken, the best offer before.
      if (phase_ == Phase::LevelEnd)
        (askedMultiplier_ ? current_.multiplierVideoSkipped : current_.bestOfferVideoSkipped) = true;
      advertSeen_ = false;
    }
    return true;
  }
  if (advertDelayFrames_ > 0) {
    --advertDelayFrames_;
    return true;
  }
  if (Press(kAdCloseOp)) {
    ++tally_.advertsClosed;
    ++(advertHadSkip_ ? pendingVideos_ : pendingInterstitials_);
    advertHadSkip_ = false;
    advertSeen_ = false;
  }
  return true;
}

// ---- level end -------------------------------------------------------------------------------

void AutoPlayer::ActAtLevelEnd() {
  if (delayFrames_ > 0) {
    --delayFrames_;
    return;
  }
  // Between attempts a short pause, like a finger looking for the control.
  auto retryLater = [this] { delayFrames_ = Wait(0.1f, 0.25f); };

  if (current_.stars == 0) {
    if (!restartPressed_) {
      if (Press("OnUserRestartClick")) {
        restartPressed_ = true;
        ++tally_.restarts;
      } else {
        retryLater();
      }
    }
    return;
  }
  if (firstStarsEver_) {
    // The first starred level sells nothing: the hint points at the gallery button.
    if (!galleryPressed_) {
      if (Press("OnUserGalleryClick"))
        galleryPressed_ = true;
      else
        retryLater();
    }
    return;
  }

  ScreenEnd* end = ScreenEnd::Instance();
  WinningsHolder* winnings = end ? end->winningsHolder.get() : nullptr;
  OffersDisplay* offers = winnings ? winnings->offersPanel.get() : nullptr;
  if (!offers) return;

  if (!offerTaken_) {
    // A paid-out best-offer video takes the offer without a press.
    if (askedBest_ && !FindButton("OnAcceptOfferClick") && FindButton("OnNoThanksPress")) offerTaken_ = true;
    if (askedBest_ && FindButton("OnMultyplyerPress") && !FindButton("OnAcceptOfferClick")) offerTaken_ = true;
    if (offerTaken_) {
      ++tally_.offersAccepted;
      return;
    }
    // The panel keeps the last sale's offers until this sale starts (its activation), and a
    // rejected card is replaced only when the next card's animation prepares it.
    size_t made = offers->generatedOffers.size();
    bool cardUp = offers->gameObject()->activeInHierarchy() && made > 0 &&
                  made == static_cast<size_t>(offers->offerNumber) && made > offersSeen_;
    if (!cardUp) return;
    if (!cardNoticed_) {
      // Reads the card and makes up its mind once; the presses may take a few tries.
      cardNoticed_ = true;
      const Offer& card = offers->generatedOffers.back();
      bool last = made >= static_cast<size_t>(OffersDisplay::kMaxOffers);
      if (last)
        cardChoice_ = !askedBest_ && rng_.Value() < 0.3f ? CardChoice::AskBest : CardChoice::Accept;
      else if (card.State == OfferState::Poor)
        cardChoice_ = rng_.Value() < 0.15f ? CardChoice::Accept : CardChoice::Reject;
      else if (card.State == OfferState::Average)
        cardChoice_ = rng_.Value() < 0.65f ? CardChoice::Accept : CardChoice::Reject;
      else
        cardChoice_ = CardChoice::Accept;
      delayFrames_ = Wait(0.4f, 1.2f);
      return;
    }
    if (cardChoice_ == CardChoice::AskBest) {
      if (Press("OnChooseBestOfferPress")) {
        askedBest_ = true;
        ++tally_.bestOfferAsks;
        cardChoice_ = CardChoice::Accept;  // if no video pays out, the third card it is
        delayFrames_ = Wait(1.0f, 2.0f);
      } else {
        retryLater();
      }
      return;
    }
    bool accept = cardChoice_ == CardChoice::Accept;
    if (accept) {
      if (Press("OnAcceptOfferClick")) {
        offerTaken_ = true;
        ++tally_.offersAccepted;
        delayFrames_ = Wait(0.5f, 1.2f);
      } else {
        retryLater();
      }
    } else {
      if (Press("OnNextOfferClick")) {
        offersSeen_ = made;
        cardNoticed_ = false;
        ++tally_.offersRejected;
      } else {
        retryLater();
      }
    }
    return;
  }

  if (winnings->committed) return;  // the coins are flying
  if (!multiplierDecided_ && FindButton("OnMultyplyerPress")) {
    multiplierDecided_ = true;
    if (rng_.Value() < 0.35f && Press("OnMultyplyerPress")) {
      askedMultiplier_ = true;
      ++tally_.multiplierAsks;
      delayFrames_ = Wait(0.5f, 1.5f);
      return;
    }
  }
  // No-thanks comes in 3 s after the offer was taken; until then the presses find nothing.
  if (!noThanksPressed_) {
    if (Press("OnNoThanksPress"))
      noThanksPressed_ = true;
    else
      retryLater();
  }
}

// ---- gallery ---------------------------------------------------------------------------------

bool AutoPlayer::GalleryShown() {
  ScreenGallery* g = ScreenGallery::Instance();
  if (!g) return false;
  if (Animator* a = g->anim.get()) return a->GetBool("Visible");
  return g->holder && g->holder->activeInHierarchy();
}

void AutoPlayer::Swipe(Vector2 from, Vector2 to) {
  Log::Info("autoplay: swipes the gallery from " + std::to_string(static_cast<int>(from.x)) + "," +
            std::to_string(static_cast<int>(from.y)) + " to " + std::to_string(static_cast<int>(to.x)) + "," +
            std::to_string(static_cast<int>(to.y)));
  scene_.System<InputSystem>().Queue({PointerPhase::Down, from, true, kSwipePointer});
  swipeTo_ = to;
  swipeUpFrames_ = 3;
}

bool AutoPlayer::PressInGallery(Button& button) {
  UISystem& ui = UI::SystemOf(scene_);
  ScreenGallery* g = ScreenGallery::Instance();
  ScrollViewPaged* view = g ? g->horizontalScroll.get() : nullptr;
  // The page the control sits on (its ancestor right under the paged view's content), and the
  // column of tiles it lies in on that page, if any.
  int page = -1;
  Transform* pageT = nullptr;
  if (view && view->content) {
    Transform* content = &view->content->transform();
    pageT = &button.transform();
    while (pageT && pageT->parent() != content) pageT = pageT->parent();
    if (pageT) {
      page = 0;
      for (int i = 0; i < content->childCount(); ++i) {
        Transform* c = content->GetChild(i);
        if (c == pageT) break;
        if (c->gameObject()->activeSelf()) ++page;
      }
    }
  }
  ScrollViewVertical* column = nullptr;
  for (Transform* p = button.transform().parent(); p && p != pageT && !column; p = p->parent())
    column = p->gameObject()->GetComponent<ScrollViewVertical>();
  if (page >= 0 && (view->IsMoving() || (column && column->IsMoving()))) return false;  // still gliding
  if (page >= 0 && page != view->CurrentPage()) {
    RectTransform* rect = view->GetComponent<RectTransform>();
    if (!rect) return false;
    RectF r = rect->ScreenRect();
    Vector2 c = r.center();
    float dx = r.width * 0.3f;
    // Pointer pixels: a swipe to the left shows the next page.
    if (page > view->CurrentPage())
      Swipe({c.x + dx, c.y}, {c.x - dx, c.y});
    else
      Swipe({c.x - dx, c.y}, {c.x + dx, c.y});
    return false;
  }
  if (column) {
    // On its page but not wholly in the page's column of tiles: a tap at its centre could land
    // on what lies below the column. Drag the column, as a finger would, by what it takes to
    // show the tile (most of the column at a time at most).
    RectTransform* tile = button.GetComponent<RectTransform>();
    RectTransform* columnRect = column->GetComponent<RectTransform>();
    float need = tile && columnRect ? column->ScrollNeededFor(*tile) : 0.0f;
    if (need != 0) {
      RectF r = columnRect->ScreenRect();
      Canvas* canvas = columnRect->canvas();
      // Never a drag short enough to be a tap on whatever tile it starts on.
      if (std::fabs(need) < column->dragThreshold * 2)
        need = need < 0 ? -column->dragThreshold * 2 : column->dragThreshold * 2;
      float px = need * (canvas ? canvas->ScaleFactor() : 1.0f);
      px = Mathf::Clamp(px, -r.height * 0.8f, r.height * 0.8f);
      Vector2 c = r.center();
      // Pointer pixels run down: pulling the column up (a finger moving up) shows what is below.
      Swipe({c.x, c.y + px * 0.5f}, {c.x, c.y - px * 0.5f});
      return false;
    }
  }
  uint64_t fired = ui.fireCount();
  if (UI::PressButton(button)) return true;
  if (ui.fireCount() != fired) {
    // Something drawn over the control took the tap: the layout is wrong, a player would hit it too.
    const Button* other = ui.lastFired();
    Log::Warning("autoplay: a tap on a control calling " + button.onClick.op + " fired another one" +
                 (other ? " calling " + other->onClick.op : std::string()));
  }
  return false;  // on screen but not pressable yet (covered, coming in)
}

void AutoPlayer::ActInGallery() {
  if (swipeUpFrames_ > 0) {
    if (--swipeUpFrames_ == 0) {
      scene_.System<InputSystem>().Queue({PointerPhase::Up, swipeTo_, true, kSwipePointer});
      delayFrames_ = Wait(0.5f, 0.8f);  // the page glides in
    }
    return;
  }
  if (delayFrames_ > 0) {
    --delayFrames_;
    return;
  }
  ScreenGallery* g = ScreenGallery::Instance();
  GameManager* gm = GameManager::Instance();
  if (!g || !gm) return;
  PlayerState& state = gm->State();
  const float money = state.Money;
  auto finished = [&](int level) {
    const LevelInfoBuySell* info = nullptr;
    return state.GetLevelFinishedInfo(level, info);
  };
  auto unlocked = [&](GaleryItem& item) {
    return item.level && static_cast<int>(item.level->Group) <= state.MaxUnlockedCategory;
  };
  auto cost = [&](GaleryItem& item) {
    auto* priced = dynamic_cast<GaleryItemCost*>(&item);
    return priced ? priced->levelCost : 0;
  };
  auto buttonOf = [&](Component& c) -> Button* { return FindButton("OnUserClick", &c); };
  if (unlockPending_) {
    // The purchase lands 2.6 s after the press; pressing again would start the wait over.
    if (state.MaxUnlockedCategory != unlockFrom_) {
      unlockPending_ = false;
      ++tally_.categoriesUnlocked;
      pendingPackPaid_ += unlockPrice_;
    } else if (Now() - unlockPressedAt_ > 6.0) {
      unlockPending_ = false;  // it did not happen (the money went elsewhere): think again
    } else {
      return;
    }
  }

  // 1. The cheapest level of an unlocked category never finished that it owns or can pay.
  GaleryItem* pick = nullptr;
  int pickCost = 0;
  for (const Ref<GaleryItem>& ref : g->AddedModels) {
    GaleryItem* item = ref.get();
    if (!item || !unlocked(*item) || finished(item->levelIndex)) continue;
    int c = state.GetLevelOwnedState(item->levelIndex) ? 0 : cost(*item);
    if (c > money) continue;
    if (!pick || c < pickCost) {
      pick = item;
      pickCost = c;
    }
  }
  Button* target = pick ? buttonOf(*pick) : nullptr;

  // 2. The next category, once every level of the one bought last has been finished.
  GalleryGroupCost* unlock = nullptr;
  if (!target) {
    for (const Ref<GalleryGroup>& ref : g->galleryCategories) {
      auto* group = dynamic_cast<GalleryGroupCost*>(ref.get());
      if (!group) continue;
      int next = group->categoryIndex + 1;
      if (next >= static_cast<int>(ModelGroup::Coming_Soon)) continue;  // nothing to play there yet
      if (state.GetPackInfo(static_cast<ModelGroup>(group->categoryIndex)).Price != 0) continue;
      int price = state.GetPackInfo(static_cast<ModelGroup>(next)).Price;
      if (price <= 0 || price > money) continue;
      bool pageDone = true;
      for (const Ref<GaleryItem>& item : g->AddedModels)
        if (item && item->level && static_cast<int>(item->level->Group) == group->categoryIndex &&
            !finished(item->levelIndex))
          pageDone = false;
      if (!pageDone) continue;
      Button* b = nullptr;
      if (group->nextPackButtonBundle && group->nextPackButtonBundle->gameObject()->activeInHierarchy())
        b = group->nextPackButtonBundle.get();
      else if (group->nextPackButton)
        b = group->nextPackButton->GetComponent<Button>();
      if (b && b->IsInteractable()) {
        unlock = group;
        unlockPrice_ = price;
        target = b;
        break;
      }
    }
  }

  // 3. Replay a level it owns; 4. else buy back the dearest finished level it can pay (it sells
  // for the most); 5. else replay a free one.
  if (!target) {
    GaleryItem* owned = nullptr;
    GaleryItem* dearest = nullptr;
    GaleryItem* free = nullptr;
    for (const Ref<GaleryItem>& ref : g->AddedModels) {
      GaleryItem* item = ref.get();
      if (!item || !unlocked(*item)) continue;
      int c = cost(*item);
      if (state.GetLevelOwnedState(item->levelIndex)) {
        if (!owned) owned = item;
      } else if (c == 0) {
        if (!free) free = item;
      } else if (c <= money && (!dearest || c > cost(*dearest))) {
        dearest = item;
      }
    }
    pick = owned ? owned : dearest ? dearest : free;
    target = pick ? buttonOf(*pick) : nullptr;
  }
  if (!target) {
    delayFrames_ = Wait(0.5f, 1.0f);
    return;  // nothing to do: the stall guard ends the run if this lasts
  }
  bool wasOwned = pick && state.GetLevelOwnedState(pick->levelIndex);
  int price = pick ? cost(*pick) : 0;
  if (PressInGallery(*target)) {
    Log::Info("autoplay: pressed " + target->onClick.op +
              (pick && !unlock ? " for level " + std::to_string(pick->levelIndex) : std::string()));
    if (unlock) {
      unlockPending_ = true;
      unlockFrom_ = state.MaxUnlockedCategory;
      unlockPressedAt_ = Now();
    } else if (pick && !wasOwned && state.GetLevelOwnedState(pick->levelIndex)) {
      ++tally_.levelsBought;  // the press bought the level (a free one for 0) and starts it
      pendingPaid_ = price;
    }
    delayFrames_ = Wait(0.3f, 0.6f);
  } else if (swipeUpFrames_ == 0) {
    delayFrames_ = Wait(0.1f, 0.3f);
  }
}

}  // namespace ng
