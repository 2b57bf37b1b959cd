// Tool: the on-screen hammer or screwdriver the player drives by holding a finger down.
//
// The tool owns the press. The Arena creates one instance from its templates (one per mark
// type), calls Show() when a level or a mark needs it, UserStartPress() on finger-down (false:
// the tool is not ready, nothing changed) and UserEndPress() on finger-up. The tool's animator
// (content/animators/hammer.json, screwdriver.json) calls ToolIsDown at every impact,
// ToolIsUp when the press is over and the tool is back up, and ToolIsIdle at rest; the tool
// forwards each to the Arena.
//
//   if (tool->UserStartPress()) ...           // refused while another state is <= 0.6 played
//   tool->NotePerfectNail();                  // exactly driven nail: +0.2, capped at HammerSpeed
//   tool->GoMistake();                        // broken nail: back to the starting speed
//   tool->UpdateHeightAnimated(false);        // after every hit: follow the nail's new height
//
// Speed: Show() and GoMistake() set the starting speed (HammerSpeed - 0.4); it is handed to
// the animator's "press_speed" only at the start of a press. HammerSpeed is read anew at every
// use, so a remote change moves the cap at once. The press speed never goes below
// kMinPressSpeed: a tuned speed of 0.4 or less would otherwise never strike and hang the level.
//
// The strike lands by matching scales, not by moving the follow: the hammer follows 0.7 of the
// nail's height, so the nail's moving part (Drive/Pivot) hangs under a "Drive" scaled 0.7, while
// the screw's Drive is unscaled for the screwdriver's full-height follow. The hammer swings its
// Arm/Pivot about the end of its handle: its face lies flat on the head at ToolIsDown (held there
// 0.1 of the stroke, so the frame that fires it shows the contact) and rests raised 22 degrees
// above it; the screwdriver's blade sits in the screw's slot. A press released before the tool
// left its rest pose (a tap: down and up in one frame) drove nothing, so it frees the tool at once.
//
// Prefab JSON: {"type": "ToolHammer", "Type": "NailLevel", "toolAnimator": {"ref": ""},
//               "toolPivot": {"ref": "Pivot"}, "GalleryPivot": {"ref": "GalleryPivot"}}
#pragma once
#include "core/Animator.h"
#include "core/Component.h"
#include "core/GameTypes.h"
#include "core/UIRect.h"

namespace ng {

class Tool : public Component {
  NG_COMPONENT(Tool, Component)
 public:
  // The lowest "press_speed" a press is given.
  static constexpr float kMinPressSpeed = 0.5f;

  // The mark type this tool serves (JSON "Type"; a component's Type() is its reflection type,
  // so the member cannot carry that name in C++).
  MarkType ToolType = MarkType::NailLevel;
  Ref<Animator> toolAnimator;
  // Pose the gallery gives this tool when it shows it as a category bonus.
  Ref<RectTransform> GalleryPivot;
  // The turning part; a screw copies its rotation.
  Ref<Transform> toolPivot;

  static void Describe(TypeBuilder<Tool>& t);

  // Virtual operations, in their slot order (initialSpeed, protected, comes first).
  virtual bool UserStartPress();
  virtual void UserEndPress();
  virtual void GoMistake();
  virtual void StopMoving();
  // Moves the tool to the current obstacle's height (read from the Arena's current model).
  virtual void UpdateHeightAnimated(bool onInit);

  void Show();
  void GoAway();
  void ToolIsDown();
  void ToolIsUp();
  void ToolIsIdle();
  // Sets the tool's local height at once.
  void UpdateHeightNow(float y);
  void NotePerfectNail();

  // The speed the next press will get (before the floor); for the HUD and tests.
  float CurrentSpeed() const { return currentSpeed; }

  ~Tool() override = 0;  // only the hammer and the screwdriver are made

 protected:
  virtual float initialSpeed() const;
  // The current obstacle's height Y, or 0 when there is no current model or obstacle.
  static float CurrentObstacleY();
  // Tweens the tool's local position to (0, y, 0); no easing set (the default one).
  void MoveToHeight(float y, float duration);

  float currentSpeed = 0;  // the speed given to the next press
};

// The hammer follows the nail at 0.7 of its height.
class ToolHammer : public Tool {
  NG_COMPONENT(ToolHammer, Tool)
 public:
  void UpdateHeightAnimated(bool onInit) override;

 protected:
  float initialSpeed() const override;
};

// The screwdriver goes to the screw's full height when shown and is otherwise carried by the
// screw while it turns (NailScrew writes its height every frame).
class ToolScrewDriver : public Tool {
  NG_COMPONENT(ToolScrewDriver, Tool)
 public:
  void UpdateHeightAnimated(bool onInit) override;
};

// Touches every component type of the hitting folder so prefabs find them by name.
void RegisterHittingTypes();

}  // namespace ng
