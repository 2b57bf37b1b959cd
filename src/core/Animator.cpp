#include "core/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Time.h"
#include "core/Transform.h"

namespace ng {
namespace {

// Slack in normalised time: float frame times summed up land a hair short of an exact point
// (an event at 0.6 played at 1.8 a second, 20 frames of 1/60 s), a whole frame late.
constexpr double kEps = 1e-5;
// A huge step (a hitch, or a tiny clip at high speed) fires at most this many loops of events.
constexpr double kMaxLoopsPerStep = 1000;

// A static string, so getters that return a reference have something to point at when there is no
// state.
const std::string& EmptyName() {
  static const std::string s;
  return s;
}

// Is the exit point of a transition reached by a step from prev to next (see Animator.h)?
bool ExitDue(float exitTime, bool looping, double prev, double next) {
  // For a looping state this counts passes of x: kMax is the last pass at or before next, kMin the
  // first one after prev. With x = 0.6, a step from 1.5 to 1.7 gives kMax 1 and kMin 1, so it is
  // due; from 1.7 to 1.9 gives 1 and 2, so it is not. The test kMax >= 0 rules out passes at
  // negative time.
  double x = exitTime;
  if (looping && x <= 1) {
    double kMax = std::floor(next + kEps - x);
    double kMin = std::floor(prev + kEps - x) + 1;
    return kMax >= 0 && kMax >= kMin;
  }
  // Here the exit is a threshold and not a crossing: once reached it stays due on later steps, so
  // conditions may come true long afterwards.
  return next + kEps >= x;
}

// Separate bits, so one byte in a Binding can record any mix of written properties.
constexpr uint8_t kWrotePosition = 1, kWroteRotation = 2, kWroteScale = 4;

}  // namespace

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("controller", &Animator::controllerPath_).Field("speed", &Animator::speed_);
}

void RegisterAnimatorTypes() { Animator::StaticType(); }

// ---- setup ---------------------------------------------------------------------------------
void Animator::SetController(std::string contentPath) {
  controllerPath_ = std::move(contentPath);
  // Before Awake the path is only remembered: the hierarchy below may not be complete yet.
  if (initialized_) {
    // An empty path gives a null controller; Init still has to run then, to clear the lists that
    // belonged to the old one.
    ReplaceController(controllerPath_.empty() ? nullptr : AnimatorController::Load(controllerPath_));
    Init();
  }
}

// Sets up at once, even before Awake. Init marks the animator initialized, so a later Awake only
// rebinds and does not load controllerPath_ over this controller.
void Animator::SetController(std::shared_ptr<const AnimatorController> ctrl) {
  ReplaceController(std::move(ctrl));
  Init();
}

void Animator::Awake() {
  if (initialized_) {
    Rebind();  // set up early by a call; the hierarchy is complete now
    return;
  }
  EnsureInit();
}

void Animator::EnsureInit() const {
  if (initialized_) return;
  // Getters are const but may be the first call. Init sets initialized_ even when the load gave no
  // controller, so a failed load is not tried again on every call.
  auto* self = const_cast<Animator*>(this);
  self->ReplaceController(controllerPath_.empty() ? nullptr : AnimatorController::Load(controllerPath_));
  self->Init();
}

void Animator::Init() {
  initialized_ = true;
  ++controllerGen_;
  values_.clear();
  ++valuesGen_;
  layers_.clear();
  bindings_.clear();
  eventWarned_.clear();
  if (!ctrl_) return;
  values_.reserve(ctrl_->parameters.size());
  for (auto& p : ctrl_->parameters) values_.push_back(p.defaultValue);
  layers_.resize(ctrl_->layers.size());
  for (size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].weight = i == 0 ? 1.0f : ctrl_->layers[i].weight;
    Enter(i, ctrl_->layers[i].defaultState, 0);
  }
  eventWarned_.assign(static_cast<size_t>(ctrl_->eventCount), 0);
  Rebind();
}

void Animator::Rebind() {
  if (!ctrl_) return;
  // Slots match bindingPaths by index, because curves refer to them by number. A path that finds
  // no object keeps its slot with a null target, which ApplyPose skips.
  bindings_.assign(ctrl_->bindingPaths.size(), Binding{});
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const std::string& path = ctrl_->bindingPaths[i];
    Transform* t = transform().Find(path);
    if (!t) {
      Log::Warning(ctrl_->path + ": no object at \"" + path + "\" under '" + name() + "'");
      continue;
    }
    Binding& b = bindings_[i];
    b.target = t;
    // The rest pose is whatever the transform holds at this moment, so a Rebind after animation
    // has run takes the animated pose as the new rest pose.
    b.position = t->localPosition();
    b.rotation = t->localRotation();
    b.scale = t->localScale();
  }
}

void Animator::OnEnable() {
  system_ = &gameObject()->scene()->System<AnimatorSystem>();
  system_->Add(*this);
}

void Animator::OnDisable() {
  if (system_) system_->Remove(*this);
}

// Only records the entry; events and pose are left to the step. The epoch goes up even when the
// same state is entered again, which is how a running StepLayer notices a Play made by a receiver.
void Animator::Enter(size_t layer, int state, double normalizedTime) {
  LayerRun& L = layers_[layer];
  L.state = state;
  L.time = normalizedTime;
  L.entryPending = true;
  ++L.epoch;
}

// ---- parameters ----------------------------------------------------------------------------
int Animator::Param(std::string_view name, AnimatorParamType a, AnimatorParamType b, const char* what) const {
  EnsureInit();
  if (!ctrl_) return -1;
  int i = ctrl_->FindParameter(name);
  if (i < 0) {
    ctrl_->WarnOnce(ctrl_->path + ": no parameter \"" + std::string(name) + "\"");
    return -1;
  }
  AnimatorParamType t = ctrl_->parameters[static_cast<size_t>(i)].type;
  if (t != a && t != b) {
    ctrl_->WarnOnce(ctrl_->path + ": \"" + std::string(name) + "\" is a " + AnimatorParamTypeName(t) +
                    " parameter, not a " + what);
    return -1;
  }
  return i;
}

void Animator::SetBool(std::string_view name, bool value) {
  int i = Param(name, AnimatorParamType::Bool, AnimatorParamType::Bool, "bool");
  if (i >= 0) {
    values_[static_cast<size_t>(i)].b = value;
    ++valuesGen_;
  }
}

void Animator::SetFloat(std::string_view name, float value) {
  int i = Param(name, AnimatorParamType::Float, AnimatorParamType::Float, "float");
  if (i >= 0) {
    values_[static_cast<size_t>(i)].f = value;
    ++valuesGen_;
  }
}

void Animator::SetInteger(std::string_view name, int value) {
  int i = Param(name, AnimatorParamType::Int, AnimatorParamType::Int, "int");
  if (i >= 0) {
    values_[static_cast<size_t>(i)].i = value;
    ++valuesGen_;
  }
}

void Animator::SetTrigger(std::string_view name) {
  int i = Param(name, AnimatorParamType::Trigger, AnimatorParamType::Trigger, "trigger");
  if (i >= 0) {
    values_[static_cast<size_t>(i)].b = true;
    ++valuesGen_;
  }
}

void Animator::ResetTrigger(std::string_view name) {
  int i = Param(name, AnimatorParamType::Trigger, AnimatorParamType::Trigger, "trigger");
  if (i >= 0) {
    values_[static_cast<size_t>(i)].b = false;
    ++valuesGen_;
  }
}

bool Animator::GetBool(std::string_view name) const {
  int i = Param(name, AnimatorParamType::Bool, AnimatorParamType::Trigger, "bool");
  return i >= 0 && values_[static_cast<size_t>(i)].b;
}

float Animator::GetFloat(std::string_view name) const {
  int i = Param(name, AnimatorParamType::Float, AnimatorParamType::Float, "float");
  return i >= 0 ? values_[static_cast<size_t>(i)].f : 0.0f;
}

int Animator::GetInteger(std::string_view name) const {
  int i = Param(name, AnimatorParamType::Int, AnimatorParamType::Int, "int");
  return i >= 0 ? values_[static_cast<size_t>(i)].i : 0;
}

// ---- states --------------------------------------------------------------------------------
const std::string& Animator::GetCurrentStateName(int layer) const {
  EnsureInit();
  if (!ctrl_ || layer < 0 || layer >= layerCount()) return EmptyName();
  int s = layers_[static_cast<size_t>(layer)].state;
  // The reference points into the controller's data, so callers should copy the name if they need
  // it after the controller changes.
  return s < 0 ? EmptyName() : ctrl_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(s)].name;
}

int Animator::layerCount() const {
  EnsureInit();
  return static_cast<int>(layers_.size());
}

bool Animator::IsInState(int layer, std::string_view stateName) const {
  const std::string& current = GetCurrentStateName(layer);
  // An empty name means there is no current state, so asking for "" answers false.
  return !current.empty() && current == stateName;
}

float Animator::GetNormalizedTime(int layer) const {
  EnsureInit();
  if (layer < 0 || layer >= layerCount()) return 0;
  return static_cast<float>(layers_[static_cast<size_t>(layer)].time);
}

float Animator::GetLayerWeight(int layer) const {
  EnsureInit();
  if (layer < 0 || layer >= layerCount()) return 0;
  return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  EnsureInit();
  if (layer <= 0 || layer >= layerCount()) return;
  layers_[static_cast<size_t>(layer)].weight = Mathf::Clamp01(weight);
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  EnsureInit();
  if (!ctrl_) return;
  if (layer < 0 || layer >= layerCount()) {
    ctrl_->WarnOnce(ctrl_->path + ": Play: no layer " + std::to_string(layer));
    return;
  }
  int s = ctrl_->FindState(layer, stateName);
  if (s < 0) {
    ctrl_->WarnOnce(ctrl_->path + ": Play: no state \"" + std::string(stateName) + "\" in layer " +
                    std::to_string(layer));
    return;
  }
  Enter(static_cast<size_t>(layer), s, normalizedTime > 0 ? normalizedTime : 0);
}

// ---- stepping ------------------------------------------------------------------------------
double Animator::StateRate(const AnimatorState& s) const {
  // The result is normalised time per second: speed 2, parameter 0.5 and a 4 second clip give
  // 0.25. A state without a clip counts as one second long, so its time still advances and exit
  // times work.
  double r = s.speed;
  if (s.speedParam >= 0) r *= values_[static_cast<size_t>(s.speedParam)].f;
  const AnimationClip* clip = ctrl_->ClipOf(s);
  return r / (clip ? clip->length : 1.0);
}

double Animator::LayerRate(LayerRun& L, const AnimatorState& s) const {
  const float speed = s.speedParam >= 0 ? values_[static_cast<size_t>(s.speedParam)].f : 1.0f;
  if (L.rateState != L.state || std::memcmp(&speed, &L.rateSpeed, sizeof speed) != 0) {
    L.rate = StateRate(s);
    L.rateState = L.state;
    L.rateSpeed = speed;
  }
  return L.rate;
}

void Animator::Update(float dt) {
  // The stepping_ test turns an Update called from a receiver or hook into a no-op; a nested step
  // would move layers the outer one is still reading.
  if (!ctrl_ || stepping_ || !isActiveAndEnabled()) return;
  const uint32_t gen = controllerGen_;
  stepping_ = true;
  // What the bindings say was written counts for this step only; on the wrap no stamp may be
  // taken for the new count.
  if (++step_ == 0) {
    // Without this, a stamp left from long ago could equal the restarted count and pass for a
    // write of the current step.
    for (auto& b : bindings_) b.writtenStep = 0;
    step_ = 1;
  }
  const double d = static_cast<double>(dt) * speed_;
  for (size_t i = 0; i < layers_.size(); ++i) {
    // Stopped ends only the layer that was re-entered, and the layers above still step. Aborted,
    // or a new generation, ends the whole walk.
    if (StepLayer(i, d) == StepResult::Aborted || gen != controllerGen_) break;
  }
  stepping_ = false;
  // Only now is nothing in the step still reading a replaced controller.
  retired_.clear();
}

// Swaps the pointer only. Callers must run Init next, or the lists would still be sized for the
// old controller.
void Animator::ReplaceController(std::shared_ptr<const AnimatorController> ctrl) {
  // An event may replace the controller while the step still reads its data: the old one is
  // kept until the step ends (cheaper than holding a second reference on every step).
  if (stepping_ && ctrl_) retired_.push_back(std::move(ctrl_));
  ctrl_ = std::move(ctrl);
}

// Decides how to go on after outside code has run. The size test must come before the epoch is
// read, since a new controller may have fewer layers.
Animator::StepResult Animator::CheckAfterCall(size_t layer, uint32_t epoch) const {
  if (!IsAlive() || !isActiveAndEnabled()) return StepResult::Aborted;
  if (layers_.size() <= layer) return StepResult::Aborted;  // the controller was replaced
  return layers_[layer].epoch == epoch ? StepResult::Done : StepResult::Stopped;
}

Animator::StepResult Animator::FireEvent(size_t layer, uint32_t epoch, int clip, size_t eventIndex) {
  const uint32_t gen = controllerGen_;
  const ClipEvent& e = ctrl_->clips[static_cast<size_t>(clip)].events[eventIndex];
  const size_t flag = static_cast<size_t>(ctrl_->clipEventBase[static_cast<size_t>(clip)]) + eventIndex;
  GameObject* go = gameObject();
  bool heard = false;
  // Components added by a receiver wait for the next event.
  const size_t n = go->components().size();
  for (size_t k = 0; k < n && k < go->components().size(); ++k) {
    Component* c = go->components()[k].get();
    if (c->IsAlive() && CallOperation(*c, e.op)) heard = true;
  }
  if (!heard && gen == controllerGen_ && !eventWarned_[flag]) {
    eventWarned_[flag] = 1;
    Log::Warning(ctrl_->path + ": no component of '" + name() + "' has the operation \"" + e.op + "\" that clip \"" +
                 ctrl_->clips[static_cast<size_t>(clip)].name + "\" calls");
  }
  if (gen != controllerGen_) return StepResult::Aborted;
  return CheckAfterCall(layer, epoch);
}

Animator::StepResult Animator::FireEntryEvents(size_t layer, uint32_t epoch) {
  LayerRun& L = layers_[layer];
  // Cleared before any event fires, so that a Play made by a receiver can set it again and have
  // its own entry events fired on the next step.
  L.entryPending = false;
  const AnimatorState& st = ctrl_->layers[layer].states[static_cast<size_t>(L.state)];
  const AnimationClip* clip = ctrl_->ClipOf(st);
  if (!clip) return StepResult::Done;
  // Event times lie within one loop, so only the fraction counts on a looping clip: entering at
  // 2.6 fires the events at 0.6.
  double at = clip->loop ? L.time - std::floor(L.time) : L.time;
  for (size_t i = 0; i < clip->events.size(); ++i) {
    if (std::fabs(clip->events[i].time - at) > kEps) continue;
    StepResult r = FireEvent(layer, epoch, st.clip, i);
    if (r != StepResult::Done) return r;
  }
  return StepResult::Done;
}

Animator::StepResult Animator::StepLayer(size_t layer, double dt) {
  if (layers_[layer].state < 0) return StepResult::Done;
  const uint32_t gen = controllerGen_;
  uint32_t epoch = layers_[layer].epoch;
  if (layers_[layer].entryPending) {
    StepResult r = FireEntryEvents(layer, epoch);
    if (r != StepResult::Done) return r;
  }
  const AnimatorLayer& def = ctrl_->layers[layer];
  const AnimatorState& st = def.states[static_cast<size_t>(layers_[layer].state)];
  const AnimationClip* clip = ctrl_->ClipOf(st);
  const double prev = layers_[layer].time;
  const double next = prev + dt * LayerRate(layers_[layer], st);
  layers_[layer].time = next;
  // Written before the events (receivers see this step's pose) and before any transition, so a
  // state that ends here leaves its last keys in place for what the next state does not key.
  if (clip) ApplyPose(layer);  // a state without a clip writes nothing
  if (gen != controllerGen_) return StepResult::Aborted;

  if (clip && !clip->events.empty() && next > prev) {
    const double lo = prev + kEps, hi = next + kEps;
    if (!clip->loop) {
      for (size_t i = 0; i < clip->events.size(); ++i) {
        double e = clip->events[i].time;
        if (e <= lo || e > hi) continue;
        StepResult r = FireEvent(layer, epoch, st.clip, i);
        if (r != StepResult::Done) return r;
      }
    } else {
      // Counted in integers: past 2^53 (or at infinity) adding 1 to a double changes nothing.
      double k1 = std::floor(hi);
      double k0 = std::max(std::floor(lo), k1 - kMaxLoopsPerStep);
      if (!std::isfinite(k1)) k0 = k1 = 0;  // a step to infinity has no loop count to walk
      const int loops = static_cast<int>(std::min(k1 - k0, kMaxLoopsPerStep));
      for (int n = 0; n <= loops; ++n) {
        const double k = k0 + n;
        for (size_t i = 0; i < clip->events.size(); ++i) {
          double e = k + clip->events[i].time;
          if (e <= lo || e > hi) continue;
          StepResult r = FireEvent(layer, epoch, st.clip, i);
          if (r != StepResult::Done) return r;
        }
      }
    }
  }

  // The common answer, known without the call: nothing due (see PickTransition).
  const LayerRun& quiet = layers_[layer];
  if (quiet.quietEpoch == quiet.epoch && quiet.quietValues == valuesGen_) return StepResult::Done;
  if (const AnimatorTransition* t = PickTransition(layer, prev, next)) {
    for (auto& c : t->conditions)
      if (c.mode == ConditionMode::TriggerSet) values_[static_cast<size_t>(c.param)].b = false;
    ++valuesGen_;
    Enter(layer, t->to, 0);
    StepResult r = FireEntryEvents(layer, layers_[layer].epoch);
    if (r != StepResult::Done) return r;
    ApplyPose(layer);
  }
  return StepResult::Done;
}

inline bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (auto& c : t.conditions) {
    const AnimatorValue& v = values_[static_cast<size_t>(c.param)];
    bool ok = false;
    switch (c.mode) {
      case ConditionMode::IsTrue:
      case ConditionMode::TriggerSet: ok = v.b; break;
      case ConditionMode::IsFalse: ok = !v.b; break;
      case ConditionMode::Greater:
      case ConditionMode::Less: {
        const bool isInt = ctrl_->parameters[static_cast<size_t>(c.param)].type == AnimatorParamType::Int;
        const float num = isInt ? static_cast<float>(v.i) : v.f;
        ok = c.mode == ConditionMode::Greater ? num > c.threshold : num < c.threshold;
        break;
      }
      case ConditionMode::Equals: ok = v.i == c.value; break;
      case ConditionMode::NotEquals: ok = v.i != c.value; break;
    }
    if (!ok) return false;
  }
  return true;
}

const AnimatorTransition* Animator::PickTransition(size_t layer, double prev, double next) {
  LayerRun& L = layers_[layer];
  // Nothing was due at this state with these parameters, and nothing here waits on time: the
  // answer is the same (most animators, most frames: a nail's verdict ring waiting for its
  // trigger).
  if (L.quietEpoch == L.epoch && L.quietValues == valuesGen_) return nullptr;
  const AnimatorLayer& def = ctrl_->layers[layer];
  const int current = L.state;
  const AnimatorState& st = def.states[static_cast<size_t>(current)];
  const AnimationClip* clip = ctrl_->ClipOf(st);
  const bool looping = clip && clip->loop;
  bool timed = false;  // an exit time is part of some answer: it may change as time goes on
  // Both tests are pure, so the cheaper one (the conditions, mostly one flag) goes first.
  for (auto& t : def.anyState) {
    if (t.to == current && !t.canTransitionToSelf) continue;
    timed = timed || t.hasExitTime;
    if (!ConditionsHold(t)) continue;
    if (t.hasExitTime && !ExitDue(t.exitTime, looping, prev, next)) continue;
    return &t;
  }
  for (auto& t : st.transitions) {
    timed = timed || t.hasExitTime;
    if (!ConditionsHold(t)) continue;
    if (t.hasExitTime && !ExitDue(t.exitTime, looping, prev, next)) continue;
    return &t;
  }
  if (!timed) {
    L.quietEpoch = L.epoch;
    L.quietValues = valuesGen_;
  }
  return nullptr;
}

void Animator::ApplyPose(size_t layer) {
  LayerRun& L = layers_[layer];
  const AnimationClip* clip = ctrl_->ClipOf(ctrl_->layers[layer].states[static_cast<size_t>(L.state)]);
  if (!clip) return;
  const float w = layer == 0 ? 1.0f : L.weight;
  if (w <= 0) return;
  const float at = clip->LocalTime(L.time);
  const uint32_t gen = controllerGen_;
  // At full weight and at the same point of the same state entry as this layer's last pose, a
  // curve writes what it wrote then: where its target has not moved since, it is still there.
  const bool held = w >= 1 && L.poseEpoch == L.epoch && std::memcmp(&at, &L.poseAt, sizeof at) == 0;
  L.poseEpoch = w >= 1 ? L.epoch : ~0u;
  L.poseAt = at;
  const auto self = static_cast<int8_t>(layer);
  auto unmoved = [&](const Binding& b, const Transform& t, int k) {
    return held && b.seenLayer[k] == self && b.seenVersion[k] == t.localVersion();
  };
  auto seen = [&](Binding& b, const Transform& t, int k) {
    b.seenLayer[k] = self;
    b.seenVersion[k] = t.localVersion();
  };
  for (const ClipCurve& curve : clip->curves) {
    Binding& b = bindings_[static_cast<size_t>(curve.binding)];
    Transform* t = b.target.get();
    if (!t) continue;
    switch (curve.property) {
      case ClipProperty::Position: {
        if (!unmoved(b, *t, 0)) {
          Vector3 v = curve.SampleVector(at);
          if (w < 1)
            v = Vector3::LerpUnclamped((WrittenThisStep(b) & kWrotePosition) ? t->localPosition() : b.position, v, w);
          t->SetLocalPosition(v);
          seen(b, *t, 0);
        }
        MarkWritten(b, kWrotePosition);
        break;
      }
      case ClipProperty::Rotation:
      case ClipProperty::Quaternion: {
        if (!unmoved(b, *t, 1)) {
          Quaternion q = curve.SampleRotation(at);
          if (w < 1)
            q = Quaternion::Slerp((WrittenThisStep(b) & kWroteRotation) ? t->localRotation() : b.rotation, q, w);
          t->SetLocalRotation(q);
          seen(b, *t, 1);
        }
        MarkWritten(b, kWroteRotation);
        break;
      }
      case ClipProperty::Scale: {
        if (!unmoved(b, *t, 2)) {
          Vector3 v = curve.SampleVector(at);
          if (w < 1) v = Vector3::LerpUnclamped((WrittenThisStep(b) & kWroteScale) ? t->localScale() : b.scale, v, w);
          t->SetLocalScale(v);
          seen(b, *t, 2);
        }
        MarkWritten(b, kWroteScale);
        break;
      }
      case ClipProperty::Active: {
        // Activation runs hooks, which may replace the controller under us; a state held as it
        // is (the common case, every frame) runs none.
        GameObject* go = t->gameObject();
        const bool on = curve.SampleActive(at);
        if (go->activeSelf() == on) break;
        go->SetActive(on);
        if (gen != controllerGen_) return;
        break;
      }
    }
  }
}

// ---- system --------------------------------------------------------------------------------
void AnimatorSystem::Add(Animator& a) {
  // Each animator remembers its slot, so Remove needs no search.
  a.systemIndex_ = static_cast<int>(list_.size());
  list_.push_back(&a);
  ++live_;
}

// Leaves a null in the slot instead of erasing it, as Tick may be walking the list and the other
// indices must stay true. A second call finds -1 and does nothing.
void AnimatorSystem::Remove(Animator& a) {
  if (a.systemIndex_ < 0) return;
  list_[static_cast<size_t>(a.systemIndex_)] = nullptr;
  a.systemIndex_ = -1;
  holes_ = true;
  --live_;
}

// Closes the gaps and keeps the order: A, null, B becomes A, B, with B's index going from 2 to 1.
// It must not run during the walk in Tick, where moved entries could be skipped.
void AnimatorSystem::Compact() {
  size_t w = 0;
  for (size_t r = 0; r < list_.size(); ++r) {
    if (Animator* a = list_[r]) {
      a->systemIndex_ = static_cast<int>(w);
      list_[w++] = a;
    }
  }
  list_.resize(w);
  holes_ = false;
}

void AnimatorSystem::Tick() {
  // Drops the holes left by animators disabled since the last tick.
  if (holes_) Compact();
  const float dt = Time::deltaTime();
  // The list can only grow during the walk, so indices below n stay valid. An animator disabled
  // and enabled again meanwhile gets a new slot at the end and also waits.
  const size_t n = list_.size();  // animators enabled during the walk start next frame
  for (size_t i = 0; i < n; ++i)
    if (Animator* a = list_[i]) a->Update(dt);
  if (holes_) Compact();
}

}  // namespace ng
