// Animator: plays a data-driven state machine (AnimatorController.h) on its object.
//
//   auto* a = go->AddComponent<Animator>();
//   a->SetController("animators/hammer.json");   // or "controller" in a prefab
//   a->SetBool("Press", true);  a->SetFloat("press_speed", 4.2f);  a->SetTrigger("Show");
//   if (a->IsInState(0, "Idle") || a->GetNormalizedTime(0) > 0.6f) ...
//
// Each frame the AnimatorSystem (order 400: after Update, before LateUpdate) steps every
// enabled animator of an active object by the scaled frame time. One step of a layer:
//   1. a state entered since the last step fires its events that lie exactly at its entry
//      point (events at 0 for a normal entry);
//   2. the state's normalised time advances by dt * animator speed * state speed * (speed
//      parameter, if any) / clip length; it keeps growing past 1 (1 is once through) for
//      looping and non-looping states alike. A speed change applies from the next step on,
//      continuing from where the state was. The state's pose at that time is written to the
//      bound transforms (so event receivers see it);
//   3. every event whose time the playback passed fires, in time order: once per pass, so a
//      looping state fires it once per loop and a long step fires each pass it covers (at most
//      1000 loops a step). Non-looping clips fire their events once. Backwards play fires none;
//   4. at most one transition is taken: any-state transitions first, then the state's own, in
//      authored order; the first whose conditions all hold and whose exit time is due wins.
//      Triggers in its conditions are consumed; a trigger no transition uses stays set until
//      used or ResetTrigger. The target starts at normalised time 0 (also when it is the state
//      that was playing: re-entry restarts), fires its events at 0 and writes its pose at 0.
//      What the new state does not key keeps the value the old one left.
// Exit time x: on a looping state with x <= 1 it is due on the step that reaches x, x + 1,
// x + 2, ... (finish the current loop); otherwise whenever the normalised time is at least x.
// Transitions switch instantly ("duration" is not blended).
//
// Events call the named operation (Reflection.h) on every live component of this object that
// has one, disabled ones included; when none has it a warning is logged once per animator and
// event. An event that disables or destroys the animator, replaces its controller or Plays
// another state drops the rest of that layer's step; parameters it sets count in the same
// step's transition check.
//
// Layers are stepped in order; a layer's pose blends over what the layers below wrote this
// frame by its weight (or over the pose the object had when bound, when no layer below animates
// that property); "active" keys apply when the weight is above 0.
//
// Lifecycle: Awake loads the controller and enters each layer's default state (its pose is first
// written at the next step); a call made before Awake (a sibling's OnEnable firing a trigger)
// does that first. A disabled animator or one on an inactive object does nothing: no time
// passes, no events; when enabled again it continues where it was, parameters intact.
// Curve paths are resolved at load and again at Awake; call Rebind after changing the hierarchy
// below. Without a controller (none set, or the file failed to load) an animator is inert:
// setters do nothing, getters answer false / 0 / "".
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/AnimatorController.h"
#include "core/Component.h"
#include "core/Scene.h"

namespace ng {

class AnimatorSystem;

class Animator : public Component {
  NG_COMPONENT(Animator, Component)
 public:
  static void Describe(TypeBuilder<Animator>& t);

  // The controller file (content path); loading happens at Awake, or at once when awake.
  const std::string& controller() const { return controllerPath_; }
  void SetController(std::string contentPath);
  // A controller built in code (tests, tools); the path is left as it was.
  void SetController(std::shared_ptr<const AnimatorController> ctrl);
  const AnimatorController* controllerAsset() const { return ctrl_.get(); }
  bool HasController() const { return ctrl_ != nullptr; }

  // Multiplies every state's speed; 0 freezes the animator in place.
  float speed() const { return speed_; }
  void SetSpeed(float s) { speed_ = s; }

  // Parameters by name; an unknown name or a parameter of another type warns once per
  // controller and does nothing (getters answer false / 0).
  void SetBool(std::string_view name, bool value);
  void SetFloat(std::string_view name, float value);
  void SetInteger(std::string_view name, int value);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;  // also reads whether a trigger is set
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;

  int layerCount() const;
  const std::string& GetCurrentStateName(int layer = 0) const;
  bool IsInState(int layer, std::string_view stateName) const;
  // How far the current state has played: 1 is once through; grows past 1.
  float GetNormalizedTime(int layer = 0) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);  // clamped to 0..1; layer 0 stays at 1

  // Switches the layer to `stateName` at `normalizedTime` (>= 0) now, without a transition:
  // the next step fires the events at that point and advances from there. Unknown: warns.
  void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0);

  // One step by `dt` scaled seconds (the AnimatorSystem calls this every frame). Does nothing
  // when disabled, inactive or without a controller.
  void Update(float dt);

  // Resolves the curve paths again (after children were added, renamed or replaced).
  void Rebind();

 protected:
  using Component::Update;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimatorSystem;
  struct LayerRun {
    int state = -1;
    double time = 0;            // normalised time of the current state
    bool entryPending = false;  // entered since the last step: events at the entry point owed
    uint32_t epoch = 0;         // bumped on every state entry
    float weight = 1;
    // PickTransition found nothing at this epoch with the parameters of this generation, and no
    // transition it looked at has an exit time: asked again unchanged, it answers the same.
    uint32_t quietEpoch = ~0u;
    uint64_t quietValues = 0;
    // The current state's rate (StateRate) and the speed parameter it was worked out with: the
    // same state at the same speed steps at the same rate, without dividing by the clip's length.
    int rateState = -1;
    float rateSpeed = 0;
    double rate = 0;
    // The state entry and clip time of the last pose written at full weight: the same again (a
    // held pose) samples the same values, which need no writing where nothing moved since.
    uint32_t poseEpoch = ~0u;
    float poseAt = 0;
  };
  // Rest pose of a bound transform and which of its properties a layer wrote this step.
  struct Binding {
    Ref<Transform> target;
    Vector3 position, scale{1, 1, 1};
    Quaternion rotation;
    uint8_t written = 0;  // which properties, on step writtenStep
    uint32_t writtenStep = 0;
    // Per property (position, rotation, scale): the layer that wrote it last and the target's
    // localVersion right after.
    int8_t seenLayer[3] = {-1, -1, -1};
    uint32_t seenVersion[3] = {};
  };
  // Stamped, so a step need not clear every binding first.
  uint8_t WrittenThisStep(const Binding& b) const { return b.writtenStep == step_ ? b.written : 0; }
  void MarkWritten(Binding& b, uint8_t what) {
    if (b.writtenStep != step_) {
      b.writtenStep = step_;
      b.written = 0;
    }
    b.written |= what;
  }
  enum class StepResult { Done, Stopped, Aborted };

  void Init();
  void EnsureInit() const;  // loads on first use; logically const (getters may be first)
  void Enter(size_t layer, int state, double normalizedTime);
  StepResult StepLayer(size_t layer, double dt);
  StepResult FireEntryEvents(size_t layer, uint32_t epoch);
  StepResult FireEvent(size_t layer, uint32_t epoch, int clip, size_t eventIndex);
  StepResult CheckAfterCall(size_t layer, uint32_t epoch) const;
  const AnimatorTransition* PickTransition(size_t layer, double prev, double next);
  bool ConditionsHold(const AnimatorTransition& t) const;
  void ApplyPose(size_t layer);
  int Param(std::string_view name, AnimatorParamType a, AnimatorParamType b, const char* what) const;
  double StateRate(const AnimatorState& s) const;
  double LayerRate(LayerRun& L, const AnimatorState& s) const;

  std::string controllerPath_;  // "controller" in JSON
  float speed_ = 1;             // "speed" in JSON

  std::shared_ptr<const AnimatorController> ctrl_;
  void ReplaceController(std::shared_ptr<const AnimatorController> ctrl);
  std::vector<std::shared_ptr<const AnimatorController>> retired_;  // replaced during a step
  std::vector<AnimatorValue> values_;
  std::vector<LayerRun> layers_;
  std::vector<Binding> bindings_;
  std::vector<uint8_t> eventWarned_;
  bool initialized_ = false;
  bool stepping_ = false;
  uint32_t controllerGen_ = 0;  // bumped when the controller is replaced
  uint32_t step_ = 0;           // counts steps, from 1 (0: never written)
  uint64_t valuesGen_ = 1;      // bumped by every change of a parameter
  AnimatorSystem* system_ = nullptr;
  int systemIndex_ = -1;
};

// Steps the scene's enabled animators once a frame. Animators enabled during the walk wait for
// the next frame; those disabled or destroyed during it are skipped and dropped afterwards.
class AnimatorSystem : public SceneSystem {
 public:
  static constexpr int kOrder = 400;
  int Order() const override { return kOrder; }
  void Tick() override;
  int Count() const { return live_; }

 private:
  friend class Animator;
  void Add(Animator& a);
  void Remove(Animator& a);
  void Compact();
  std::vector<Animator*> list_;
  int live_ = 0;
  bool holes_ = false;
};

void RegisterAnimatorTypes();

}  // namespace ng
