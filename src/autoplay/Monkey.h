// Monkey: a random-input soak of the game scene, with invariants checked after every frame.
//
// It plays the way a restless child would: finger downs and ups at random times and lengths
// (one frame to seconds, bursts of taps a frame apart, presses held across a level end), taps on
// whatever buttons are live at random moments (several in one frame, during their show and
// hide animations too), swipes, pause and resume, and the local adverts' controls (closed,
// skipped, or left to play out). Buttons come from the UI system's list kept as screens change,
// never from a walk of the scene.
//
//   Monkey monkey(scene, seed);
//   monkey.onLine = [](const std::string& line) { std::cout << line << "\n"; };
//   while (monkey.LevelsPlayed() < n && !monkey.Broken()) {
//     monkey.BeforeFrame(); scene.Frame(1.0f / 60); monkey.AfterFrame();
//   }
//
// Invariants (the first broken one stops it; BrokenText() names it, the frame, level and seed):
//   money         never negative; changes only by a sale (the level's sold price), a level's
//                 price or a category's unlock price
//   payout        one sale per level end
//   offers        never more than three offers, the shown number never past three
//   verdict       each obstacle judged once; a judged obstacle never driven or moved again
//   level-time    every level ends within ten minutes of game time
//   one-level     no more than one level's model in play
//   save          after every save the stored document loads and matches money and ownership
//   leftover      nothing of a finished level stays active in the next one
//   stray-button  no button on screen and pressable that no shown screen owns (the HUD's
//                 gallery button over the first starred end screen is by design)
// Lines: "start level=I money=M", "level=I stars=S perfect=P good=G notenough=N broken=B
// money=M" per finished level (as --autoplay writes them).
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

class Monkey {
 public:
  static constexpr double kLevelSeconds = 600.0;

  Monkey(Scene& scene, uint64_t seed);

  // Queues this frame's random input (before the scene's frame).
  void BeforeFrame();
  // Checks the invariants after the frame and notes level starts and ends.
  void AfterFrame();

  std::function<void(const std::string&)> onLine;

  int LevelsPlayed() const { return levels_; }
  int64_t Frames() const { return frame_; }
  bool Broken() const { return !broken_.empty(); }
  const std::string& BrokenText() const { return broken_; }

 private:
  struct Watched {
    Ref<Obstacle> obstacle;
    bool judged = false;
    int remaining = 0;
    float pivotY = 0;
  };

  void Break(const char* invariant, const std::string& detail);
  void Emit(const std::string& line);
  void RandomFinger();
  void RandomButtons();
  void RandomPause();
  void NoteLevel();
  void CheckMoney();
  void CheckOffers();
  void CheckObstacles();
  void CheckSave();
  void CheckLevels();
  void CheckButtons();
  bool GalleryShown() const;
  int Frames(float minSeconds, float maxSeconds);

  Scene& scene_;
  uint64_t seed_;
  Rng rng_;
  int64_t frame_ = 0;
  int levels_ = 0;
  std::string broken_;

  // Input.
  bool fingerDown_ = false;
  int fingerFrames_ = 0;  // frames left in the current hold or gap
  int burstTaps_ = 0;     // taps a frame apart still to come
  int swipeFrames_ = 0;   // a swipe's release waits this many frames
  Vector2 swipeTo_{};
  int pausedFrames_ = 0;       // > 0: the app is paused for this many more frames
  std::vector<Button*> pick_;  // scratch: the buttons a tap may go to

  // The level.
  Ref<Model> model_;
  Ref<Model> lastModel_;  // the level before: nothing of it may stay active
  int level_ = -1;
  bool judgedAll_ = false;  // every mark of model_ has its verdict
  bool reported_ = false;   // its line is out
  bool firstStarredEnd_ = false;
  double levelStart_ = 0;
  int payouts_ = 0;  // sales since the level started
  int perfect_ = 0, good_ = 0, notEnough_ = 0, brokenNails_ = 0, stars_ = 0;
  bool startWritten_ = false;
  std::vector<Watched> watched_;

  // Money and the stored document.
  float money_ = 0;
  bool moneyKnown_ = false;
  std::vector<bool> owned_;
  std::vector<float> soldPrice_;
  std::vector<int> packPrice_;
  std::string lastSave_;
};

}  // namespace ng
