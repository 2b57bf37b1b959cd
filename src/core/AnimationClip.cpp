/*
 * Reads animation clips from JSON and samples their curves at a given time. Reading is strict:
 * unknown members, wrong shapes and key times out of range or order fail with a message tied to
 * their place in the document. The samplers lean on this and do not check again that a curve has
 * keys, in order of time. A caller turns a state's normalised time into seconds with LocalTime and
 * passes that to the sampler that fits the curve's property.
 */
#include "core/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ng {
namespace {

// The index of the first key after `t` (keys.size() when none): the segment is [i-1, i].
size_t KeyAfter(const std::vector<ClipKey>& keys, float t) {
  // upper_bound steps past keys equal to t, so of several keys at one time the last wins. With
  // keys at 0, 0.5, 0.5 and 1, a t of 0.5 gives index 3 and the segment starts at the second 0.5
  // key: two keys at one time make a jump.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const ClipKey& k) { return v < k.time; });
  return static_cast<size_t>(it - keys.begin());
}

// Where `t` lies between keys a and b (0 when they share a time).
float SegmentT(const ClipKey& a, const ClipKey& b, float t) {
  float span = b.time - a.time;
  return span > 0 ? (t - a.time) / span : 1.0f;
}

Vector3 AsVector(const ClipKey& k) { return {k.v[0], k.v[1], k.v[2]}; }
Quaternion AsQuaternion(const ClipKey& k) { return {k.v[0], k.v[1], k.v[2], k.v[3]}; }

bool ReadProperty(const Json& j, ClipProperty& out, LoadContext& ctx) {
  static constexpr std::pair<const char*, ClipProperty> kNames[] = {{"position", ClipProperty::Position},
                                                                    {"rotation", ClipProperty::Rotation},
                                                                    {"quaternion", ClipProperty::Quaternion},
                                                                    {"scale", ClipProperty::Scale},
                                                                    {"active", ClipProperty::Active}};
  if (j.is_string()) {
    auto s = j.get<std::string>();
    for (auto& [n, p] : kNames)
      if (s == n) {
        out = p;
        return true;
      }
  }
  return ctx.Fail("expected \"position\", \"rotation\", \"quaternion\", \"scale\" or \"active\"");
}

// The property decides the shape of the value, so it must be known before any key is read.
bool ReadKeyValue(const Json& j, ClipProperty p, ClipKey& k, LoadContext& ctx) {
  switch (p) {
    case ClipProperty::Active:
      if (!j.is_boolean()) return ctx.Fail("expected true or false");
      k.v[0] = j.get<bool>() ? 1.0f : 0.0f;
      return true;
    case ClipProperty::Quaternion: {
      if (!detail::ReadFloats(j, k.v, 4, ctx, "[x, y, z, w]")) return false;
      Quaternion q = AsQuaternion(k);
      // A quaternion with almost no length has no direction, and normalising it would divide by
      // nearly zero. Others are scaled to length 1, so [0, 0, 0, 2] is stored as [0, 0, 0, 1].
      if (Quaternion::Dot(q, q) < 1e-12f) return ctx.Fail("a rotation cannot be all zeros");
      q = Quaternion::Normalize(q);
      k.v[0] = q.x, k.v[1] = q.y, k.v[2] = q.z, k.v[3] = q.w;
      return true;
    }
    default: return detail::ReadFloats(j, k.v, 3, ctx, "[x, y, z]");
  }
}

bool ReadCurve(const Json& j, ClipCurve& c, float length, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"path\", \"property\", \"keys\"}");
  // An unknown member is an error rather than ignored, so a misspelt "path" cannot quietly animate
  // the object itself.
  for (auto& [key, value] : j.items())
    if (key != "path" && key != "property" && key != "keys") {
      LoadPath p(ctx, key);
      return ctx.Fail("unknown member \"" + key + "\"");
    }
  if (j.contains("path")) {
    LoadPath p(ctx, "path");
    if (!FieldTraits<std::string>::Read(j["path"], c.path, ctx)) return false;
  }
  if (!j.contains("property")) return ctx.Fail("a curve needs a \"property\"");
  {
    // The braces end this LoadPath before the one for "keys" begins; without them the two would
    // overlap.
    LoadPath p(ctx, "property");
    if (!ReadProperty(j["property"], c.property, ctx)) return false;
  }
  LoadPath p(ctx, "keys");
  if (!j.contains("keys")) return ctx.Fail("a curve needs \"keys\"");
  const Json& keys = j["keys"];
  // At least one key is required because the samplers call front() and back() without looking.
  if (!keys.is_array() || keys.empty()) return ctx.Fail("expected [[time, value], ...] with at least one key");
  c.keys.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    LoadPath pk(ctx, i);
    const Json& kj = keys[i];
    if (!kj.is_array() || kj.size() != 2 || !kj[0].is_number()) return ctx.Fail("expected [time, value]");
    ClipKey& k = c.keys[i];
    {
      LoadPath pt(ctx, 0);
      if (!FieldTraits<float>::Read(kj[0], k.time, ctx)) return false;
    }
    // The small margin lets a key written at the clip's very end pass despite float rounding.
    if (k.time < 0 || k.time > length + 1e-6f) {
      LoadPath pt(ctx, 0);
      return ctx.Fail("a key time must lie within the clip (0 to " + std::to_string(length) + " s)");
    }
    // Equal times are allowed, as they make a jump; a falling time would break the binary search
    // in KeyAfter.
    if (i > 0 && k.time < c.keys[i - 1].time) {
      LoadPath pt(ctx, 0);
      return ctx.Fail("key times must not decrease");
    }
    LoadPath pv(ctx, 1);
    if (!ReadKeyValue(kj[1], c.property, k, ctx)) return false;
  }
  return true;
}

bool ReadEvent(const Json& j, ClipEvent& e, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"time\": 0 to 1, \"op\": name}");
  for (auto& [key, value] : j.items())
    if (key != "time" && key != "op") {
      LoadPath p(ctx, key);
      return ctx.Fail("unknown member \"" + key + "\"");
    }
  if (!j.contains("time") || !j.contains("op")) return ctx.Fail("an event needs \"time\" and \"op\"");
  {
    LoadPath p(ctx, "time");
    if (!FieldTraits<float>::Read(j["time"], e.time, ctx)) return false;
    // Unlike key times, this is a share of the clip: 0.6 in a clip of 2 seconds means 1.2 seconds
    // in.
    if (e.time < 0 || e.time > 1) return ctx.Fail("an event time is normalised: 0 to 1");
  }
  LoadPath p(ctx, "op");
  if (!FieldTraits<std::string>::Read(j["op"], e.op, ctx)) return false;
  if (e.op.empty()) return ctx.Fail("an event needs an operation name");
  return true;
}

}  // namespace

// Finds the segment around t and blends its two keys. With [0, 0, 0] at 0 and [0, 180, 0] at 0.5,
// a t of 0.25 lies halfway and gives [0, 90, 0].
Vector3 ClipCurve::SampleVector(float t) const {
  size_t i = KeyAfter(keys, t);
  if (i == 0) return AsVector(keys.front());
  if (i == keys.size()) return AsVector(keys.back());
  const ClipKey& a = keys[i - 1];
  const ClipKey& b = keys[i];
  return Vector3::LerpUnclamped(AsVector(a), AsVector(b), SegmentT(a, b, t));
}

Quaternion ClipCurve::SampleRotation(float t) const {
  if (property == ClipProperty::Rotation) {
    const Vector3 e = SampleVector(t);
    // The angles are compared byte by byte, so 0 and -0 count as different, which costs only a
    // fresh conversion. The cache is written from a const method, so two threads must not sample
    // the same curve at once.
    if (!eulerCached_ || std::memcmp(&e, &cachedEuler_, sizeof e) != 0) {
      cachedEuler_ = e;
      cachedRotation_ = Quaternion::Euler(e);
      eulerCached_ = true;
    }
    return cachedRotation_;
  }
  size_t i = KeyAfter(keys, t);
  if (i == 0) return AsQuaternion(keys.front());
  if (i == keys.size()) return AsQuaternion(keys.back());
  const ClipKey& a = keys[i - 1];
  const ClipKey& b = keys[i];
  return Quaternion::Slerp(AsQuaternion(a), AsQuaternion(b), SegmentT(a, b, t));
}

// Takes the value of the last key at or before t without blending. With true at 0 and false at
// 0.5, a t of 0.49 gives true and 0.5 gives false; before the first key its own value is used.
bool ClipCurve::SampleActive(float t) const {
  if (keys.size() == 1) return keys.front().v[0] != 0.0f;  // most: a state's one switch
  size_t i = KeyAfter(keys, t);
  return (i == 0 ? keys.front() : keys[i - 1]).v[0] != 0.0f;
}

float AnimationClip::LocalTime(double normalizedTime) const {
  double n = normalizedTime;
  if (loop) {
    // Removing the whole turns leaves 0 up to but not including 1, also for negative times: 2.25
    // becomes 0.25 and -0.25 becomes 0.75. A looping clip at exactly 1 is thus back at its start,
    // while one that does not loop stays at its full length.
    n -= std::floor(n);
  } else {
    n = n < 0 ? 0 : (n > 1 ? 1 : n);
  }
  return static_cast<float>(n * length);
}

// Members that are absent leave the value already in out, and a failure leaves out partly filled,
// so callers should pass a fresh clip and drop it when this returns false.
bool AnimationClip::Read(const Json& j, AnimationClip& out, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected {\"length\", \"loop\", \"curves\", \"events\"}");
  for (auto& [key, value] : j.items())
    if (key != "length" && key != "loop" && key != "curves" && key != "events") {
      LoadPath p(ctx, key);
      return ctx.Fail("unknown member \"" + key + "\"");
    }
  // The length is read before the curves, whatever their order in the document, because ReadCurve
  // checks key times against it. Without a "length", the one already in out applies, 1 second for
  // a fresh clip.
  if (j.contains("length")) {
    LoadPath p(ctx, "length");
    if (!FieldTraits<float>::Read(j["length"], out.length, ctx)) return false;
    // Shorter than a millisecond, a clip's events would fire thousands of times a frame.
    if (!(out.length >= kMinClipLength)) return ctx.Fail("a clip lasts at least 0.001 seconds");
  }
  if (j.contains("loop")) {
    LoadPath p(ctx, "loop");
    if (!FieldTraits<bool>::Read(j["loop"], out.loop, ctx)) return false;
  }
  if (j.contains("curves")) {
    LoadPath p(ctx, "curves");
    const Json& cj = j["curves"];
    if (!cj.is_array()) return ctx.Fail("expected an array");
    out.curves.resize(cj.size());
    for (size_t i = 0; i < cj.size(); ++i) {
      LoadPath pi(ctx, i);
      if (!ReadCurve(cj[i], out.curves[i], out.length, ctx)) return false;
    }
  }
  if (j.contains("events")) {
    LoadPath p(ctx, "events");
    const Json& ej = j["events"];
    if (!ej.is_array()) return ctx.Fail("expected an array");
    out.events.resize(ej.size());
    for (size_t i = 0; i < ej.size(); ++i) {
      LoadPath pi(ctx, i);
      if (!ReadEvent(ej[i], out.events[i], ctx)) return false;
    }
    // Events may be listed in any order, unlike keys, which are refused when out of order. Times
    // 0.8, 0.2, 0.2 become 0.2, 0.2, 0.8, with the two equal ones kept as listed.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
  }
  return true;
}

}  // namespace ng
