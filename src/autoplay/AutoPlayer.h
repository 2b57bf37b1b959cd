// AutoPlayer: a player bot that plays the game scene through the game's own inputs.
//
// It only looks at the game between frames and acts the way a finger would: finger down / up
// through the scene's input queue (the Arena's FingerInput gets them), and presses on buttons
// through UI::PressButton (a real tap at the button's centre, so a covered button cannot be
// pressed). Buttons are found by the operation their onClick calls, never by object names.
//
//   AutoPlayer bot(scene, seed);
//   bot.onLine = [](const std::string& line) { std::cout << line << "\n"; };
//   while (bot.LevelsReported() < 10 && !bot.Failed()) { scene.Frame(1.0f / 60); bot.AfterFrame(); }
//
// How it plays:
//   - Per mark: once input is open and the mark's obstacle is out, it waits a short human
//     reaction time and holds the finger down. It means to lift right when the impact that
//     completes the mark's hits lands, and reads when that is from the tool's animator (the
//     striking state's phase, where its clip's impact lies, and its speed: the press speed the
//     tool set from HammerSpeed). It lifts at that moment plus a person's timing error (`aim`,
//     drawn from its own PCG32 stream), on the frame nearest to it. It never counts impacts: the
//     error is in seconds, so in hits it grows with the tool's rate of strokes, and every mark
//     is one more chance to miss.
//   - At the level end: restart after 0 stars; otherwise it waits for the offer card and takes
//     or rejects it by its state word, sometimes asks for the best offer on the third card or for
//     the multiplier (with no advert service nothing pays out: it then takes the card, or presses
//     no-thanks once that control is shown). After the very first starred level it follows the
//     gallery hint.
//   - Adverts: an advert on screen comes first. It closes an interstitial once its close control
//     appears and watches a rewarded video to the end, then closes it; now and then (about one
//     video in seven) it skips a video early, which pays nothing. The advert's controls are
//     found by their operations too ("OnAdCloseClick", "OnAdSkipClick", the advert "OnAdClick").
//   - In the gallery: plays the cheapest level not finished yet that it owns or can pay (buying
//     it); else unlocks the next category when every level of the one bought last has been
//     finished and it can pay; else replays a level it owns, or buys back the dearest finished
//     level it can pay (it sells for the most), or replays a free one. It swipes the gallery's
//     pages to reach the control it wants.
//
// Output: "start level=I money=M" when the first level starts, then one line per finished level
//   "level=I stars=S perfect=P good=G notenough=N broken=B money=M", written once the level's
//   end is settled (the next level started or the gallery opened). The verdict counts come from
//   the model's judged nails of that level.
// Guard: when no level starts or ends for stallSeconds (ten minutes) of game time the bot fails
// with a message (Failed(), FailureText()). Game time is the scene's unscaled clock.
// Per frame it allocates nothing while a level is being played.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Object.h"
#include "core/Random.h"

namespace ng {

class Button;
class Model;
class Obstacle;
class Scene;

// One finished level as the bot saw it.
struct AutoplayLevelResult {
  int level = 0;  // 0-based level index
  int stars = 0;
  int perfect = 0;
  int good = 0;
  int notEnough = 0;
  int broken = 0;
  float money = 0;                      // once the level's end was settled
  int paid = 0;                         // what the gallery charged for this level just before it (0: owned, free)
  int packPaid = 0;                     // what categories unlocked in the gallery just before it cost
  float offer = 0;                      // the price of the offer taken at its end (0: nothing sold)
  bool multiplied = false;              // the multiplier's video paid out (the earnings are offer x multiplier)
  bool askedMultiplier = false;         // the multiplier control was pressed
  bool multiplierVideoSkipped = false;  // ... and its video closed before the end
  bool askedBest = false;               // the best-offer control was pressed
  bool bestOfferVideoSkipped = false;   // ... and its video closed before the end
  float bestOffer = 0;                  // the best of the offers made (0: nothing sold)
  // For the play report (--autoplay-report):
  int category = 0;             // the level's gallery category (ModelGroup value)
  int marks = 0;                // the level's marks
  bool firstPlay = false;       // the level had never been finished before this play
  double startTime = 0;         // game time (the unscaled clock, s) when its model came in
  double judgedTime = 0;        // ... when its last mark was judged
  double endTime = 0;           // ... when its end was settled (the line written)
  int interstitials = 0;        // interstitials closed since the previous result
  int rewardedVideos = 0;       // rewarded videos shown (watched or skipped) since then
  int maxUnlockedCategory = 0;  // the player's highest unlocked category once settled
};

// The play report's lines (JSON, one object a line): the level list first, then one per result.
//   {"catalogue":[{"level":0,"category":0,"cost":0},...]}
//   {"play":1,"level":0,"category":0,"marks":9,"first":true,"start":2.1,"judged":31.5,"end":40.2,
//    "stars":3,"perfect":8,"good":1,"notenough":0,"broken":0,"money":80,"paid":0,"packPaid":0,
//    "offer":0,"multiplied":false,"interstitials":0,"rewarded":0,"maxCategory":0}
std::string AutoplayCatalogueLine();
std::string AutoplayReportLine(int play, const AutoplayLevelResult& r);

class AutoPlayer {
 public:
  // Ten minutes of game time without a level ending (or the next one starting) stops the run.
  static constexpr double kStallSeconds = 600.0;
  double stallSeconds = kStallSeconds;

  // The finger's timing error at a lift, in seconds from the moment it means: most lifts are
  // normal around liftMean with liftSd; one in 1 / slipChance is a slip (a lost count, a glance
  // away) normal around 0 with slipSd. The defaults are a casual player's.
  struct Aim {
    float liftMean = 0.0f;
    float liftSd = 0.080f;
    float slipChance = 0.10f;
    float slipSd = 0.70f;
  };
  // A hand that lifts exactly when it means to (tests of everything but the aim).
  static constexpr Aim kExactAim{0, 0, 0, 0};
  Aim aim;

  AutoPlayer(Scene& scene, uint64_t seed);

  // Reads the game after a frame and queues what the finger does next.
  void AfterFrame();

  // Result lines as they are written (also kept in Lines()).
  std::function<void(const std::string&)> onLine;
  // Each result as it is settled, right after its line.
  std::function<void(const AutoplayLevelResult&)> onResult;

  int LevelsReported() const { return static_cast<int>(results_.size()); }
  const std::vector<AutoplayLevelResult>& Results() const { return results_; }
  // The level being played (or ended and not settled yet), counted so far.
  const AutoplayLevelResult& Current() const { return current_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Failed() const { return !failure_.empty(); }
  // A level is under way and not all of its marks are judged yet.
  bool PlayingLevel() const { return phase_ == Phase::Playing; }
  const std::string& FailureText() const { return failure_; }

  // What it did, for tests and the log: purchases, unlocks, restarts, offers.
  struct Tally {
    int levelsBought = 0;
    int categoriesUnlocked = 0;
    int restarts = 0;
    int offersRejected = 0;
    int offersAccepted = 0;
    int bestOfferAsks = 0;
    int multiplierAsks = 0;
    int sales = 0;  // levels whose end brought money in
    int galleryVisits = 0;
    int advertsClosed = 0;  // interstitials and watched videos closed from their close control
    int videosSkipped = 0;  // rewarded videos closed before their end
  };
  const Tally& Counts() const { return tally_; }

  // Steps the game with `stepFrame` until `levels` results are out, the bot failed or
  // `maxFrames` ran. True when the levels were played.
  bool Play(int levels, const std::function<void()>& stepFrame, int64_t maxFrames = -1);

 private:
  enum class Phase { Waiting, Playing, LevelEnd, Gallery };
  enum class CardChoice { Accept, Reject, AskBest };

  void Fail(const std::string& why);
  void Emit(const std::string& line);
  void NoteLevelStart(Model& model);
  void Settle();
  void PlayMark(Model& model);
  void CountVerdicts(Model& model);
  // True while an advert's controls are on screen (it acted on it, or waits for it).
  bool HandleAdvert();
  void ActAtLevelEnd();
  void ActInGallery();
  bool GalleryShown();
  // The first active, interactable button whose onClick calls `op` (and, when given, on `target`).
  Button* FindButton(const char* op, const void* target = nullptr);
  bool Press(const char* op, const void* target = nullptr);
  // Presses a gallery control, swiping its page into view first. True once it was pressed.
  bool PressInGallery(Button& button);
  void Swipe(Vector2 from, Vector2 to);
  // Frames of a human pause between minSeconds and maxSeconds.
  int Wait(float minSeconds, float maxSeconds);
  // A standard normal draw from the bot's stream.
  float Normal();
  // Seconds the finger comes up off the moment it means (`aim`).
  float LiftError();
  // Seconds from now to the `impacts`-th impact of the press, from the tool's striking state;
  // false while the tool is not striking.
  bool SecondsToImpact(int impacts, double& seconds) const;
  double Now() const;

  Scene& scene_;
  Rng rng_;
  Phase phase_ = Phase::Waiting;
  bool startWritten_ = false;

  // The level being played or ended.
  Ref<Model> model_;
  AutoplayLevelResult current_;
  bool levelJudged_ = false;     // every mark judged: the result waits to be settled
  bool firstStarsEver_ = false;  // no level had stars before this one: no sale, the gallery hint
  float moneyAtLevelStart_ = 0;
  int pendingPaid_ = 0;      // the price of the level the last gallery press bought
  int pendingPackPaid_ = 0;  // prices of the categories unlocked since the last level start
  int unlockPrice_ = 0;      // the price of the category being unlocked
  int seenPerfect_ = 0, seenGood_ = 0, seenBad_ = 0;
  double phaseStart_ = 0;

  // The mark being driven.
  Ref<Obstacle> pressedFor_;  // obstacle the last press was for
  Ref<Obstacle> waitingFor_;  // obstacle the reaction delay runs for
  int markHits_ = 0;          // the mark's hits when the finger went down
  bool liftPlanned_ = false;  // the lift moment is set (the tool's first stroke was seen)
  double liftAt_ = 0;         // game time the finger comes up
  bool holding_ = false;
  int pressFrames_ = 0;  // frames since the finger went down
  int delayFrames_ = 0;  // frames to wait before the next action

  // Level end and gallery.
  size_t offersSeen_ = 0;     // offers made when the bot last rejected one
  bool cardNoticed_ = false;  // the current card has been looked at
  CardChoice cardChoice_ = CardChoice::Accept;
  bool offerTaken_ = false;
  bool askedBest_ = false;
  bool multiplierDecided_ = false;
  bool askedMultiplier_ = false;
  bool noThanksPressed_ = false;
  bool restartPressed_ = false;
  bool galleryPressed_ = false;
  bool unlockPending_ = false;  // a next-pack control was pressed; the purchase comes 2.6 s later
  int unlockFrom_ = 0;          // MaxUnlockedCategory when it was pressed
  double unlockPressedAt_ = 0;
  int swipeUpFrames_ = 0;  // a swipe's release waits this many frames
  Vector2 swipeTo_{};

  // The advert on screen.
  bool advertSeen_ = false;
  bool advertHadSkip_ = false;                        // the advert on screen offered a skip: a rewarded video
  int pendingInterstitials_ = 0, pendingVideos_ = 0;  // adverts since the last result
  int advertDelayFrames_ = 0;                         // reaction time before pressing its close control
  int skipAfterFrames_ = -1;                          // a video to skip: frames left before the skip; -1: watch it

  std::vector<Button*> buttons_;  // reused scan buffer
  std::vector<AutoplayLevelResult> results_;
  std::vector<std::string> lines_;
  std::string failure_;
  Tally tally_;
};

}  // namespace ng
