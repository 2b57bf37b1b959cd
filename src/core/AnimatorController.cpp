/*
 * Turns animator controller JSON into an AnimatorController in which names have become indices:
 * transitions hold state numbers, conditions hold parameter numbers and states hold clip numbers.
 * Load serves one shared controller per path from a process-wide cache and calls FromJson on a
 * miss. FromJson runs the nested Read functions from controller down to condition, then numbers
 * curve paths and events. Each reader returns false at the first error, which stops the whole
 * load, while LoadPath objects mark the JSON position that the message reports. Order matters
 * throughout, because a name can be resolved only once the list it points into is filled.
 */
#include "core/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "core/Content.h"
#include "core/Log.h"
#include "core/ProcessState.h"

namespace ng {
namespace {

// Controllers hold no object references, so a path or prefab reference is always an error.
class ControllerLoadContext final : public LoadContext {
 public:
  using LoadContext::LoadContext;
  GameObject* ResolvePath(std::string_view) override {
    Fail("an animator controller cannot refer to objects");
    return nullptr;
  }
  GameObject* LoadPrefab(std::string_view) override {
    Fail("an animator controller cannot refer to prefabs");
    return nullptr;
  }
};

// Looked up by the path as given (no text made per look-up: every cloned animator asks).
using Cache = std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>>;
// A function-local static is built on first use, so the cache works even if another file's static
// initialiser asks for it first.
Cache& TheCache() {
  static Cache c;
  return c;
}
ResetHook g_resetControllers([] { AnimatorController::ClearCache(); });

// Fails on the first key outside the allowed list, so a misspelt optional member is an error
// instead of being silently ignored. The offending key is put on the path before Fail, so the
// message points at the member itself and not just at its parent object.
bool OnlyMembers(const Json& j, std::initializer_list<const char*> allowed, LoadContext& ctx) {
  for (auto& [key, value] : j.items()) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || key == a;
    if (!ok) {
      LoadPath p(ctx, key);
      return ctx.Fail("unknown member \"" + key + "\"");
    }
  }
  return true;
}

// Compares against AnimatorParamTypeName, the same function that error texts use, so both share
// one spelling. A new parameter type has to be added to this list and to that switch. A value that
// is not a string and a string that matches nothing end in the same error.
bool ReadParamType(const Json& j, AnimatorParamType& out, LoadContext& ctx) {
  if (j.is_string()) {
    auto s = j.get<std::string>();
    for (auto t :
         {AnimatorParamType::Bool, AnimatorParamType::Float, AnimatorParamType::Int, AnimatorParamType::Trigger})
      if (s == AnimatorParamTypeName(t)) {
        out = t;
        return true;
      }
  }
  return ctx.Fail("expected \"bool\", \"float\", \"int\" or \"trigger\"");
}

// Accepts a short form, "bool", and a long form, {"type": "int", "default": 2}. The short form
// leaves defaultValue at false / 0.
bool ReadParameter(const std::string& name, const Json& j, AnimatorParameter& p, LoadContext& ctx) {
  p.name = name;
  if (j.is_string()) return ReadParamType(j, p.type, ctx);
  if (!j.is_object()) return ctx.Fail("expected a type name or {\"type\": name, \"default\": value}");
  if (!OnlyMembers(j, {"type", "default"}, ctx)) return false;
  if (!j.contains("type")) return ctx.Fail("a parameter needs a \"type\"");
  {
    // The type is read before the default because it decides how the default is parsed and which
    // member of AnimatorValue receives it. The braces end this path entry, so an error in the
    // default is not reported below "type".
    LoadPath lp(ctx, "type");
    if (!ReadParamType(j["type"], p.type, ctx)) return false;
  }
  if (!j.contains("default")) return true;
  LoadPath lp(ctx, "default");
  const Json& d = j["default"];
  switch (p.type) {
    case AnimatorParamType::Bool: return FieldTraits<bool>::Read(d, p.defaultValue.b, ctx);
    case AnimatorParamType::Float: return FieldTraits<float>::Read(d, p.defaultValue.f, ctx);
    case AnimatorParamType::Int: return FieldTraits<int>::Read(d, p.defaultValue.i, ctx);
    case AnimatorParamType::Trigger:
      if (!FieldTraits<bool>::Read(d, p.defaultValue.b, ctx)) return false;
      return true;
  }
  return true;
}

// Needs c.parameters to be complete, since the parameter's type decides which tests are allowed.
// For example {"param": "level", "greater": 3} on an int parameter gives mode Greater with
// threshold 3, while "is" on the same parameter is refused.
bool ReadCondition(const Json& j, const AnimatorController& c, AnimatorCondition& out, LoadContext& ctx) {
  if (!j.is_object() || !j.contains("param"))
    return ctx.Fail("expected {\"param\": name} with \"is\", \"greater\", \"less\", \"equals\" or \"not_equals\"");
  if (!OnlyMembers(j, {"param", "is", "greater", "less", "equals", "not_equals"}, ctx)) return false;
  // "param" is known to be present, so a size of 1 means no test and a size of 2 means exactly
  // one. The code below relies on this when it picks out the test.
  if (j.size() > 2) return ctx.Fail("a condition tests one thing: \"param\" and at most one test");
  {
    LoadPath lp(ctx, "param");
    if (!j["param"].is_string()) return ctx.Fail("expected a parameter name");
    auto name = j["param"].get<std::string>();
    out.param = c.FindParameter(name);
    if (out.param < 0) return ctx.Fail("unknown parameter \"" + name + "\"");
  }
  const AnimatorParameter& p = c.parameters[static_cast<size_t>(out.param)];
  // Builds the error for a test that does not fit the parameter type. It returns what Fail
  // returns, so callers can return it directly.
  auto wrong = [&](const char* test) {
    return ctx.Fail(std::string("\"") + test + "\" does not apply to the " + AnimatorParamTypeName(p.type) +
                    " parameter \"" + p.name + "\"");
  };
  if (j.size() == 1) {
    if (p.type != AnimatorParamType::Trigger)
      return ctx.Fail("only a trigger can be tested without \"is\", \"greater\", ...");
    out.mode = ConditionMode::TriggerSet;
    return true;
  }
  // With exactly two members, the one that is not "param" is the test, whichever of them comes
  // first in iteration.
  auto it = j.begin();
  if (it.key() == "param") ++it;
  const std::string test = it.key();
  LoadPath lp(ctx, test);
  if (test == "is") {
    if (p.type != AnimatorParamType::Bool && p.type != AnimatorParamType::Trigger) return wrong("is");
    bool v = false;
    if (!FieldTraits<bool>::Read(*it, v, ctx)) return false;
    if (p.type == AnimatorParamType::Trigger) {
      if (!v) return ctx.Fail("a trigger can only be tested for being set");
      out.mode = ConditionMode::TriggerSet;
    } else {
      // The wanted value is folded into the mode, so a bool condition needs no stored operand.
      out.mode = v ? ConditionMode::IsTrue : ConditionMode::IsFalse;
    }
    return true;
  }
  if (test == "greater" || test == "less") {
    if (p.type != AnimatorParamType::Float && p.type != AnimatorParamType::Int) return wrong(test.c_str());
    out.mode = test == "greater" ? ConditionMode::Greater : ConditionMode::Less;
    // The threshold is a float for int parameters too, so an int can be tested against 2.5.
    return FieldTraits<float>::Read(*it, out.threshold, ctx);
  }
  // equals / not_equals: exact comparison only makes sense for whole numbers.
  if (p.type != AnimatorParamType::Int) return wrong(test.c_str());
  out.mode = test == "equals" ? ConditionMode::Equals : ConditionMode::NotEquals;
  return FieldTraits<int>::Read(*it, out.value, ctx);
}

// Reads one transition of a state or of the layer's any-state list. The target is looked up in
// layer.states, so every state name must already be there; t.to must come in as -1, because a
// value still negative after the search means the name is unknown. "self" is accepted only for
// any-state transitions.
bool ReadTransition(const Json& j, bool anyState, const AnimatorController& c, const AnimatorLayer& layer,
                    AnimatorTransition& t, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"to\": state, \"conditions\": [...], \"exit_time\": t}");
  if (anyState ? !OnlyMembers(j, {"to", "conditions", "exit_time", "duration", "self"}, ctx)
               : !OnlyMembers(j, {"to", "conditions", "exit_time", "duration"}, ctx))
    return false;
  if (!j.contains("to")) return ctx.Fail("a transition needs a \"to\" state");
  {
    LoadPath lp(ctx, "to");
    if (!j["to"].is_string()) return ctx.Fail("expected a state name");
    auto name = j["to"].get<std::string>();
    for (size_t i = 0; i < layer.states.size(); ++i)
      if (layer.states[i].name == name) t.to = static_cast<int>(i);
    if (t.to < 0) return ctx.Fail("unknown state \"" + name + "\"");
  }
  if (j.contains("conditions")) {
    LoadPath lp(ctx, "conditions");
    const Json& cj = j["conditions"];
    if (!cj.is_array()) return ctx.Fail("expected an array");
    t.conditions.resize(cj.size());
    for (size_t i = 0; i < cj.size(); ++i) {
      LoadPath li(ctx, i);
      if (!ReadCondition(cj[i], c, t.conditions[i], ctx)) return false;
    }
  }
  if (j.contains("exit_time")) {
    LoadPath lp(ctx, "exit_time");
    if (!FieldTraits<float>::Read(j["exit_time"], t.exitTime, ctx)) return false;
    if (t.exitTime < 0) return ctx.Fail("an exit time cannot be negative");
    // The flag is separate from the time because 0 is a valid exit time and also the field's
    // default; without it, "exit_time": 0 would look like no exit time.
    t.hasExitTime = true;
  }
  if (j.contains("duration")) {
    LoadPath lp(ctx, "duration");
    if (!FieldTraits<float>::Read(j["duration"], t.duration, ctx)) return false;
    if (t.duration < 0) return ctx.Fail("a duration cannot be negative");
  }
  if (j.contains("self")) {
    LoadPath lp(ctx, "self");
    if (!FieldTraits<bool>::Read(j["self"], t.canTransitionToSelf, ctx)) return false;
  }
  // Without either it would fire on every frame.
  if (t.conditions.empty() && !t.hasExitTime) return ctx.Fail("a transition needs conditions or an exit time");
  return true;
}

// Shared by ordinary states and the any-state list; the anyState flag only decides whether "self"
// is allowed. Resizing an empty vector first gives every transition its default values, including
// the -1 target that ReadTransition relies on.
bool ReadTransitions(const Json& j, bool anyState, const AnimatorController& c, const AnimatorLayer& layer,
                     std::vector<AnimatorTransition>& out, LoadContext& ctx) {
  if (!j.is_array()) return ctx.Fail("expected an array");
  out.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    LoadPath lp(ctx, i);
    if (!ReadTransition(j[i], anyState, c, layer, out[i], ctx)) return false;
  }
  return true;
}

// Fills in a state whose name ReadLayer has already set. Clips and parameters are resolved to
// indices, so both lists in the controller must be complete. A state without "clip" keeps -1,
// which ClipOf turns into null.
bool ReadState(const Json& j, const AnimatorController& c, const AnimatorLayer& layer, AnimatorState& s,
               LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"clip\", \"speed\", \"speed_param\", \"transitions\"}");
  if (!OnlyMembers(j, {"clip", "speed", "speed_param", "transitions"}, ctx)) return false;
  if (j.contains("clip")) {
    LoadPath lp(ctx, "clip");
    if (!j["clip"].is_string()) return ctx.Fail("expected a clip name");
    auto name = j["clip"].get<std::string>();
    for (size_t i = 0; i < c.clips.size(); ++i)
      if (c.clips[i].name == name) s.clip = static_cast<int>(i);
    if (s.clip < 0) return ctx.Fail("unknown clip \"" + name + "\"");
  }
  if (j.contains("speed")) {
    LoadPath lp(ctx, "speed");
    if (!FieldTraits<float>::Read(j["speed"], s.speed, ctx)) return false;
    // Written as a negated <= so that NaN fails too, since every comparison with NaN is false. A
    // speed of -1000 passes, and so does 1000; 1000.5 is refused.
    if (!(std::fabs(s.speed) <= kMaxStateSpeed))
      return ctx.Fail("a state's speed lies between -" + std::to_string(static_cast<int>(kMaxStateSpeed)) + " and " +
                      std::to_string(static_cast<int>(kMaxStateSpeed)));
  }
  if (j.contains("speed_param")) {
    LoadPath lp(ctx, "speed_param");
    if (!j["speed_param"].is_string()) return ctx.Fail("expected a parameter name");
    auto name = j["speed_param"].get<std::string>();
    s.speedParam = c.FindParameter(name);
    if (s.speedParam < 0) return ctx.Fail("unknown parameter \"" + name + "\"");
    if (c.parameters[static_cast<size_t>(s.speedParam)].type != AnimatorParamType::Float)
      return ctx.Fail("the speed parameter \"" + name + "\" must be a float");
  }
  if (j.contains("transitions")) {
    LoadPath lp(ctx, "transitions");
    if (!ReadTransitions(j["transitions"], false, c, layer, s.transitions, ctx)) return false;
  }
  return true;
}

// Reads a layer in two passes over its states: the first creates them by name, the second reads
// their contents. Any-state transitions and the default state come after that, as both refer to
// states by name.
bool ReadLayer(const Json& j, size_t index, const AnimatorController& c, AnimatorLayer& layer, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"name\", \"default\", \"states\", \"any_state\"}");
  if (!OnlyMembers(j, {"name", "weight", "default", "states", "any_state"}, ctx)) return false;
  // Used when the file gives no name: index 0 becomes "Base", index 2 becomes "Layer 2".
  layer.name = index == 0 ? "Base" : "Layer " + std::to_string(index);
  if (j.contains("name")) {
    LoadPath lp(ctx, "name");
    if (!FieldTraits<std::string>::Read(j["name"], layer.name, ctx)) return false;
  }
  if (j.contains("weight")) {
    LoadPath lp(ctx, "weight");
    if (!FieldTraits<float>::Read(j["weight"], layer.weight, ctx)) return false;
    if (layer.weight < 0 || layer.weight > 1) return ctx.Fail("a weight lies between 0 and 1");
    // Writing "weight": 1 on the first layer is allowed; any other value is an error rather than
    // being quietly ignored.
    if (index == 0 && layer.weight != 1) return ctx.Fail("the first layer always plays at weight 1");
  }
  if (!j.contains("states")) return ctx.Fail("a layer needs \"states\"");
  const Json& sj = j["states"];
  {
    LoadPath lp(ctx, "states");
    if (!sj.is_object() || sj.empty()) return ctx.Fail("expected {\"StateName\": {...}, ...} with at least one state");
  }
  // Names first, so transitions can point at states written later.
  for (auto& [name, value] : sj.items()) {
    AnimatorState s;
    s.name = name;
    layer.states.push_back(std::move(s));
  }
  // Both loops walk the same unchanged object, so si pairs each value with the state created for
  // its name. The vector no longer grows here, which keeps the reference passed to ReadState
  // valid.
  size_t si = 0;
  for (auto& [name, value] : sj.items()) {
    LoadPath lp(ctx, "states");
    LoadPath ln(ctx, name);
    if (!ReadState(value, c, layer, layer.states[si++], ctx)) return false;
  }
  if (j.contains("any_state")) {
    LoadPath lp(ctx, "any_state");
    if (!ReadTransitions(j["any_state"], true, c, layer, layer.anyState, ctx)) return false;
  }
  // The path entry is opened before the presence check, so a missing "default" is also reported at
  // that member.
  LoadPath lp(ctx, "default");
  if (!j.contains("default")) return ctx.Fail("a layer needs a \"default\" state");
  if (!j["default"].is_string()) return ctx.Fail("expected a state name");
  auto name = j["default"].get<std::string>();
  // The field starts at 0, a valid index, so it is set to -1 here to let the check below notice a
  // name that matched nothing.
  layer.defaultState = -1;
  for (size_t i = 0; i < layer.states.size(); ++i)
    if (layer.states[i].name == name) layer.defaultState = static_cast<int>(i);
  if (layer.defaultState < 0) return ctx.Fail("unknown state \"" + name + "\"");
  return true;
}

// Parameters and clips are read before layers whatever their order in the file, because states and
// conditions look both up by name. On failure c is left partly filled, and FromJson discards it.
bool ReadController(const Json& j, AnimatorController& c, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"parameters\", \"clips\", \"layers\"}");
  // "notes": free text for authors (which child objects the clips expect, and so on).
  if (!OnlyMembers(j, {"notes", "parameters", "clips", "layers"}, ctx)) return false;
  if (j.contains("parameters")) {
    LoadPath lp(ctx, "parameters");
    const Json& pj = j["parameters"];
    if (!pj.is_object()) return ctx.Fail("expected {\"name\": type, ...}");
    for (auto& [name, value] : pj.items()) {
      LoadPath ln(ctx, name);
      AnimatorParameter p;
      if (!ReadParameter(name, value, p, ctx)) return false;
      c.parameters.push_back(std::move(p));
    }
  }
  if (j.contains("clips")) {
    LoadPath lp(ctx, "clips");
    const Json& cj = j["clips"];
    if (!cj.is_object()) return ctx.Fail("expected {\"ClipName\": {...}, ...}");
    for (auto& [name, value] : cj.items()) {
      LoadPath ln(ctx, name);
      AnimationClip clip;
      clip.name = name;
      if (!AnimationClip::Read(value, clip, ctx)) return false;
      c.clips.push_back(std::move(clip));
    }
  }
  LoadPath lp(ctx, "layers");
  if (!j.contains("layers")) return ctx.Fail("a controller needs \"layers\"");
  const Json& lj = j["layers"];
  if (!lj.is_array() || lj.empty()) return ctx.Fail("expected an array with at least one layer");
  // Sized once, so each layer is read in place and references to it stay valid during the loop.
  c.layers.resize(lj.size());
  for (size_t i = 0; i < lj.size(); ++i) {
    LoadPath li(ctx, i);
    if (!ReadLayer(lj[i], i, c, c.layers[i], ctx)) return false;
  }
  return true;
}

// One binding slot per distinct path, so each Animator resolves every path once.
void AssignBindings(AnimatorController& c) {
  for (auto& clip : c.clips) {
    for (auto& curve : clip.curves) {
      auto it = std::find(c.bindingPaths.begin(), c.bindingPaths.end(), curve.path);
      // For a new path, `it` is the end, so the distance equals the current size, which is the
      // slot the push below fills. It has to be computed before that push, which may move the
      // vector's storage and invalidate the iterator.
      curve.binding = static_cast<int>(it - c.bindingPaths.begin());
      if (it == c.bindingPaths.end()) c.bindingPaths.push_back(curve.path);
    }
    // The base is the number of events in all earlier clips. Clips with 2, 0 and 3 events get
    // bases 0, 2 and 2, and eventCount ends at 5; event k of a clip is entry base + k in the flat
    // list.
    c.clipEventBase.push_back(c.eventCount);
    c.eventCount += static_cast<int>(clip.events.size());
  }
}

}  // namespace

int AnimatorController::FindParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

// An out-of-range layer gives -1, the same answer as an unknown state, so callers need no check of
// their own on the layer index.
int AnimatorController::FindState(int layer, std::string_view name) const {
  if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
  const auto& states = layers[static_cast<size_t>(layer)].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindLayer(std::string_view name) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return static_cast<int>(i);
  return -1;
}

// Does not touch the cache, so each call builds a separate controller. `error` is written only on
// failure. The path is copied before `file` is moved into the context.
std::shared_ptr<const AnimatorController> AnimatorController::FromJson(const Json& j, std::string file,
                                                                       std::string& error) {
  auto c = std::make_shared<AnimatorController>();
  c->path = file;
  ControllerLoadContext ctx(std::move(file));
  if (!ReadController(j, *c, ctx)) {
    error = ctx.Error();
    return nullptr;
  }
  AssignBindings(*c);
  return c;
}

// A hit returns before any string is built. On a miss, the result is stored even when it is null,
// so a broken file is neither read nor logged again until ClearCache.
std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view contentPath) {
  Cache& cache = TheCache();
  if (auto it = cache.find(contentPath); it != cache.end()) return it->second;
  std::string key(contentPath);
  Json j;
  std::string error;
  std::shared_ptr<const AnimatorController> c;
  // Both steps write to the same `error`, so the log line below reports whichever failed, the file
  // read or the controller's contents.
  if (Content::ReadJson(contentPath, j, error)) c = FromJson(j, key, error);
  if (!c) Log::Error(error);
  cache.emplace(std::move(key), c);
  return c;
}

// Drops only the cache's own references; a controller that is still held elsewhere lives on, and
// the next Load of its path builds a new one.
void AnimatorController::ClearCache() { TheCache().clear(); }

// The text itself is the key, so two messages that differ in one name are both logged. The list is
// mutable because controllers are shared as const, and its memory belongs to the controller: one
// loaded afresh warns again.
void AnimatorController::WarnOnce(const std::string& text) const {
  if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
  warned_.push_back(text);
  Log::Warning(text);
}

const char* AnimatorParamTypeName(AnimatorParamType t) {
  switch (t) {
    case AnimatorParamType::Bool: return "bool";
    case AnimatorParamType::Float: return "float";
    case AnimatorParamType::Int: return "int";
    case AnimatorParamType::Trigger: return "trigger";
  }
  // Reached only for a value outside the enum; the string literals live for the whole program, so
  // callers may keep the pointer.
  return "?";
}

}  // namespace ng
