// Arena: runs one level, from the first mark to the star rating and the level-end timeline.
//
// It clones the level's model under modelHolder, walks the model from mark to mark, keeps the
// tool of the current mark's type under toolHolder, turns finger down / finger up into presses
// and takes the tool's notifications (an impact, the press over, rest). It holds no judgement
// numbers: obstacles judge, the tool moves, the model and its marks say what comes next. The
// flags below are the only guard between input, routines, sequences and animation callbacks.
// An obstacle's verdict is final (Obstacle::Judged: no hit, move or second verdict after it), a
// tool-up with nothing to end moves no mark on, and each level start ends any press left from a
// level abandoned halfway (a newer start also stops an older one), so a stale press never
// drives the next level.
//
//   // the game manager, as its own step routine:
//   StartRoutine(gameManager, Arena::Instance()->StartGame(levels[current]));
//   // the scene binds FingerInput's onFingerDown / onFingerUp to "OnUserFingerDown" / "OnUserFingerUp"
//   if (Arena* a = Arena::Instance(); a && a->CanGoToNextLevel()) ...
//
// Timelines (seconds from the call, on the scene's clock):
//   PrepareNextAndGo(true)   0.15 wait, then the next obstacle at max(0, delay - 0.2); input
//                            is halted from the tool-up and opens with that obstacle
//   CheckToolAndShow         same tool: height and input at 0.5; new tool: old one away at 0,
//                            spawn at 0.3 (0 with none), height and input at 0.9 (0.6)
//   ModelFinished            LevelFinished and the presentation at 0, PresentFinished at 0.08,
//                            confetti / parts fall and nails removed at 1.02, gallery hint at 4.0
//   hint panel               fades in 2 s after the level's tool check unless an impact came first
#pragma once
#include <cstdint>
#include <vector>

#include "core/Object.h"
#include "core/Routine.h"
#include "core/Sequence.h"
#include "core/Singleton.h"

namespace ng {

class Animator;
class CanvasGroup;
class HorizontalAnchorHider;
class LevelProgress;
class Model;
class ParticleSystem;
class Tool;
class Transform;

// The hint panel's state. Started exists for the stored format's sake and is never entered.
enum class TutorialState : int32_t { Waiting = 0, Started = 1, Ended = 2 };

class Arena : public Singleton<Arena> {
  NG_COMPONENT(Arena, Singleton<Arena>)
 public:
  // ---- set in the scene ----
  Ref<Transform> toolHolder;                        // parent and spawn pose of the tool instance
  std::vector<Ref<Tool>> tools;                     // templates, indexed by MarkType value
  Ref<LevelProgress> levelProgress;                 // the HUD's level progress bar
  Ref<Transform> modelHolder;                       // parent and spawn pose of the level's model
  Ref<CanvasGroup> tutorialCanvas;                  // the hint panel; shown and hidden only by its alpha
  Ref<ParticleSystem> confetti;                     // played at a starred level end
  Ref<HorizontalAnchorHider> moneyHolder;           // the money panel; hidden at every level start
  Ref<Animator> moneyAnimator;                      // "NoMoney" when the player cannot pay
  Ref<ParticleSystem> fallSimulatorParticleSystem;  // read by the model when its parts fall

  // ---- run time ----
  Ref<Tool> CurrentTool;          // kept from level to level; replaced only for the other mark type
  Ref<Model> CurrentModel;        // the running level's model instance
  bool toolIsMoving = false;      // a press is under way: finger-downs are ignored
  bool toolBroke = false;         // this press broke a nail: no press, no hit until tool-up
  bool fingerIsDown = false;      // set by an accepted press, cleared by an accepted finger-up
  bool haltedInteraction = true;  // input ignored (tool change, between marks, level end)
  TutorialState tutorialActive = TutorialState::Ended;
  int toolTaps = 0;            // impacts that found the hint visible after it stopped waiting
  SequenceHandle seq;          // the next-obstacle timeline, or the level-end timeline
  SequenceHandle tutorialSeq;  // the pending fade-in of the hint panel
  SequenceHandle toolsSeq;     // the pending tool change
  uint32_t levelStarts_ = 0;   // StartGame calls so far: an older start stops at its next step

  // Starts a level on a new instance of `model` (a template from the game manager's list).
  Routine StartGame(Ref<Model> model);
  // Clears the level: the model goes, the HUD and its bar start over, the hint waits again.
  // The tool, haltedInteraction and the press flags are left as they are.
  void Reset();
  // Makes the current tool match the current mark (spawning or swapping it when needed).
  void CheckToolAndShow(bool increment);

  // Finger input, bound in the scene.
  void OnUserFingerDown();
  void OnUserFingerUp();

  // The current tool forwards its animation's notifications here.
  void ToolIsDown();
  void ToolIsUp();
  void ToolIsIdle();

  // A nail driven past its safe extra hits asks this; true (the finger is still down) breaks it.
  bool OnNailHeadBreak();
  // Lets the current tool speed up, as an exactly driven nail does.
  void ObstacleSucceded();
  // Camera shake and a 70 ms vibration.
  void ObstacleFailed();

  // ---- level end and the money panel ----
  // Plays the level-end timeline (kept in seq).
  void ModelFinished();
  // 0 to 3 stars from the current model's counts of judged nails (0 without a model).
  int GetCurrentLevelStatus() const;
  // At least one star.
  bool CanGoToNextLevel() const;
  void NoteShowEndScreen();
  void NoteShowGallery();
  // An 80 ms vibration and "NoMoney" on the money panel's animator.
  void ShowNoMoney();

  // The star table on plain counts; GetCurrentLevelStatus reads them from the current model.
  static int StarsFor(int totalNails, int good, int bad);

  static void Describe(TypeBuilder<Arena>& t);

 private:
  // Judges the finished obstacle, prepares the next mark (or ends the level) and schedules
  // the next obstacle.
  Routine PrepareNextAndGo(bool increment);
  // Failure feedback when the finger is down and the obstacle went beyond its mark's hits.
  void CheckObstacle();
  // Opens input when the current obstacle exists, waits for its first hit, and a tool is there.
  void OpenInput();
  void ShowMoneyPanel();
};

// Touches every component type of the flow folder (GameManager, Arena) so scenes find them by name.
void RegisterFlowTypes();

}  // namespace ng

NG_ENUM_NAMES(ng::TutorialState, {"Waiting", 0}, {"Started", 1}, {"Ended", 2})
