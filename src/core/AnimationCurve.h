// AnimationCurve: a curve authored as key frames (time, value, in and out tangents), evaluated
// with cubic Hermite segments. Used as a tween's easing and anywhere a designer shapes a value.
//
//   AnimationCurve bob{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}};
//   float v = bob.Evaluate(0.25f);
//
// In JSON a curve field is {"keys": [[time, value, inTangent, outTangent], ...]}; a key may
// also be [time, value] (flat tangents) or {"time": t, "value": v, "inTangent": a,
// "outTangent": b}. Keys are sorted by time on load. Before the first key and after the last
// the curve holds the end values. An infinite tangent makes a step: the segment keeps its left
// value until the next key.
#pragma once
#include <initializer_list>
#include <vector>

#include "core/Reflection.h"

namespace ng {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key (value per second)
  float outTangent = 0;  // slope leaving the key
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  AnimationCurve(std::initializer_list<Keyframe> keys);

  // Straight from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  // Flat at both ends: starts and stops gently.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  // 0 for an empty curve; the only key's value for a single key.
  float Evaluate(float time) const;
  // Keeps the keys sorted; a key at the time of an existing one replaces it. Returns its index.
  int AddKey(Keyframe key);
  void Clear() { keys_.clear(); }

  using KeyList = std::vector<Keyframe>;
  const KeyList& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }
  bool empty() const { return keys_.empty(); }
  float startTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
  float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  // Replaces all keys (sorted by time, stable for equal times).
  void SetKeys(std::vector<Keyframe> keys);
  bool operator==(const AnimationCurve& o) const;

 private:
  KeyList keys_;
};

template <>
struct FieldTraits<AnimationCurve> : PlainCopy<AnimationCurve> {
  static bool Read(const Json& j, AnimationCurve& out, LoadContext& ctx);
};

}  // namespace ng
