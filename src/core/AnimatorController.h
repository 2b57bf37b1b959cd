// AnimatorController: a state machine asset the Animator plays (content/animators/*.json).
//
//   auto ctrl = AnimatorController::Load("animators/hammer.json");  // cached by path
//   if (!ctrl) return;                                                 // the error is logged
//
// File format (every member but "layers" may be left out):
//   {"parameters": {"Press": "bool", "press_speed": {"type": "float", "default": 1},
//                   "Show": "trigger", "level": {"type": "int", "default": 2}},
//    "clips": {"Strike": {"length": 1, "loop": true, "curves": [...], "events": [...]}},
//    "layers": [
//      {"name": "Base", "default": "Idle",
//       "states": {
//         "Idle":   {"clip": "Idle", "transitions": [{"to": "Strike", "conditions": [{"param": "Press", "is":
//         true}]}]}, "Strike": {"clip": "Strike", "speed": 1, "speed_param": "press_speed",
//                    "transitions": [{"to": "Up", "exit_time": 1, "conditions": [{"param": "Press", "is": false}]}]}},
//       "any_state": [{"to": "Show", "conditions": [{"param": "Show"}]}]},
//      {"name": "Blink", "weight": 0.5, "default": "Open", "states": {...}}]}
//
// A root "notes" text is ignored (for authors). Parameters: bool, float, int and trigger, with a default (false / 0
// unless given). Clips are described in AnimationClip.h; a state without a clip plays nothing for one second.
// Conditions: {"param": b, "is": true|false} (bool), {"param": x, "greater"|"less": v} (float or
// int), {"param": n, "equals"|"not_equals": v} (int), {"param": t} (trigger is set). A
// transition needs conditions, an exit time or both. "exit_time" is in normalised time of the
// source state; "duration" is accepted for authoring, but every switch is instant. Any-state
// transitions may go to the state already playing (restarting it) unless "self": false.
// The first layer always plays at full weight; further layers have a "weight" (0 to 1).
//
// Errors name the file and the JSON path ("animators/bad.json: /layers/0/default: unknown
// state \"Idel\""), are logged once, and the failure is cached like a success: every Animator
// using that file stays inert. ResetProcessState empties the cache.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/AnimationClip.h"
#include "core/Reflection.h"

namespace ng {

// The fastest a state may play, times its clip's own pace (a speed parameter multiplies on top).
inline constexpr float kMaxStateSpeed = 1000;

enum class AnimatorParamType { Bool, Float, Int, Trigger };
// The name a controller file uses for the type ("bool", "float", "int", "trigger").
const char* AnimatorParamTypeName(AnimatorParamType t);

// One parameter value; triggers and bools use `b`.
struct AnimatorValue {
  bool b = false;
  float f = 0;
  int i = 0;
};

struct AnimatorParameter {
  std::string name;
  AnimatorParamType type = AnimatorParamType::Bool;
  AnimatorValue defaultValue;
};

enum class ConditionMode { IsTrue, IsFalse, Greater, Less, Equals, NotEquals, TriggerSet };

struct AnimatorCondition {
  int param = -1;
  ConditionMode mode = ConditionMode::IsTrue;
  float threshold = 0;  // Greater / Less
  int value = 0;        // Equals / NotEquals
};

struct AnimatorTransition {
  int to = -1;  // state index in the layer
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0;               // normalised time of the source state
  float duration = 0;               // accepted, not blended: the switch is instant
  bool canTransitionToSelf = true;  // any-state transitions only
};

struct AnimatorState {
  std::string name;
  int clip = -1;  // index into the controller's clips, -1: none
  float speed = 1;
  int speedParam = -1;  // a float parameter multiplying the speed, -1: none
  std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
  std::string name;
  float weight = 1;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyState;
};

class AnimatorController {
 public:
  std::string path;  // the file it came from
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimationClip> clips;
  std::vector<AnimatorLayer> layers;
  std::vector<std::string> bindingPaths;  // distinct curve paths of every clip
  std::vector<int> clipEventBase;         // per clip: index of its first event in a flat list
  int eventCount = 0;

  int FindParameter(std::string_view name) const;
  int FindState(int layer, std::string_view name) const;
  int FindLayer(std::string_view name) const;
  // The clip a state plays, or null for a state without one.
  const AnimationClip* ClipOf(const AnimatorState& s) const {
    return s.clip >= 0 ? &clips[static_cast<size_t>(s.clip)] : nullptr;
  }

  // The controller of a content file, read once and then served from the cache. Null when the
  // file is missing or wrong; the error is logged the first time.
  static std::shared_ptr<const AnimatorController> Load(std::string_view contentPath);
  // Builds a controller from parsed JSON; `file` names it in errors. Null with `error` set.
  static std::shared_ptr<const AnimatorController> FromJson(const Json& j, std::string file, std::string& error);
  static void ClearCache();

  // Logs `text` as a warning the first time this controller is asked to (unknown names).
  void WarnOnce(const std::string& text) const;

 private:
  mutable std::vector<std::string> warned_;
};

}  // namespace ng
