/*
 * Builds, edits, samples and loads piecewise cubic curves. The constructor, SetKeys and AddKey
 * each leave keys_ ordered by time, which the binary searches in AddKey and Evaluate rely on.
 * Evaluate answers empty curves and times outside the keys itself, and hands Segment the pair of
 * keys around any other time. Loading collects keys in a local vector and calls SetKeys only after
 * all of them parsed, so a failed read leaves the target curve untouched.
 */
#include "core/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace ng {
namespace {
bool ByTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

float Segment(const Keyframe& a, const Keyframe& b, float time) {
  float dt = b.time - a.time;
  if (dt <= 0.0f) return b.value;
  // Returning early also keeps infinity out of the sum below, where a zero weight times infinity
  // would give NaN.
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  float s = (time - a.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1;
  float h10 = s3 - 2 * s2 + s;
  float h01 = -2 * s3 + 3 * s2;
  float h11 = s3 - s2;
  // Tangents are slopes per unit of time while s runs 0 to 1, hence the factor dt. Keys (0, 0) and
  // (2, 4) with both tangents 2, at time 1: s = 0.5, and 0 + 0.5 + 2 - 0.5 = 2.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}
}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys) : keys_(keys) {
  std::stable_sort(keys_.begin(), keys_.end(), ByTime);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return AnimationCurve{{t0, v0, 0, slope}, {t1, v1, slope, 0}};
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve{{t0, v0, 0, 0}, {t1, v1, 0, 0}};
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
  keys_.assign(keys.begin(), keys.end());
  // Stability matters for keys sharing a time: with keys at 0, 1, 1, 2, Evaluate(1) starts from
  // the second key at 1, so the given order decides the jump.
  std::stable_sort(keys_.begin(), keys_.end(), ByTime);
}

int AnimationCurve::AddKey(Keyframe key) {
  // Finds the first key not earlier than the new one, which is either the key to replace or the
  // insertion point that keeps the order.
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key, ByTime);
  if (it != keys_.end() && it->time == key.time) {
    *it = key;
  } else {
    it = keys_.insert(it, key);
  }
  return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // First key strictly after `time`; the segment starts at the one before it.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  // The range checks above put time strictly between the first and last keys, so hi has a key
  // before it and is not end().
  return Segment(*(hi - 1), *hi, time);
}

bool AnimationCurve::operator==(const AnimationCurve& o) const {
  if (keys_.size() != o.keys_.size()) return false;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const Keyframe &a = keys_[i], &b = o.keys_[i];
    if (a.time != b.time || a.value != b.value || a.inTangent != b.inTangent || a.outTangent != b.outTangent)
      return false;
  }
  return true;
}

namespace {
bool ReadKeys(const Json& list, std::vector<Keyframe>& keys, LoadContext& ctx) {
  if (!list.is_array()) return ctx.Fail("expected an array of keys");
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    LoadPath p(ctx, i);
    const Json& k = list[i];
    Keyframe key;
    if (k.is_array()) {
      if (k.size() != 2 && k.size() != 4)
        return ctx.Fail("a key is [time, value] or [time, value, inTangent, outTangent]");
      float f[4] = {0, 0, 0, 0};
      if (!detail::ReadFloats(k, f, static_cast<int>(k.size()), ctx, "[time, value, inTangent, outTangent]"))
        return false;
      key = {f[0], f[1], f[2], f[3]};
    } else if (k.is_object()) {
      const char* names[4] = {"time", "value", "inTangent", "outTangent"};
      float* dst[4] = {&key.time, &key.value, &key.inTangent, &key.outTangent};
      for (int m = 0; m < 4; ++m) {
        auto it = k.find(names[m]);
        if (it == k.end()) {
          // Only time and value are required; a missing tangent keeps Keyframe's default of 0.
          if (m < 2) return ctx.Fail(std::string("a key needs \"") + names[m] + "\"");
          continue;
        }
        LoadPath mp(ctx, names[m]);
        if (!FieldTraits<float>::Read(*it, *dst[m], ctx)) return false;
      }
    } else {
      return ctx.Fail("a key is an array [time, value, inTangent, outTangent] or an object");
    }
    keys.push_back(key);
  }
  return true;
}
}  // namespace

bool FieldTraits<AnimationCurve>::Read(const Json& j, AnimationCurve& out, LoadContext& ctx) {
  std::vector<Keyframe> keys;
  if (j.is_object()) {
    auto it = j.find("keys");
    if (it == j.end()) return ctx.Fail("expected {\"keys\": [[time, value, inTangent, outTangent], ...]}");
    LoadPath p(ctx, "keys");
    if (!ReadKeys(*it, keys, ctx)) return false;
  } else if (!ReadKeys(j, keys, ctx)) {  // a bare array of keys is accepted too
    return false;
  }
  out.SetKeys(std::move(keys));
  return true;
}

}  // namespace ng
