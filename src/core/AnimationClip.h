// AnimationClip: one authored motion of a hierarchy, as the Animator plays it.
//
// A clip has a length in seconds, a loop flag, curves and events. A curve keys one property of
// the animated object or of a descendant named by a relative path ("" is the object itself,
// "Pivot/Head" a grandchild), with keys at times in seconds:
//   {"path": "Pivot", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [0, 180, 0]]]}
// Properties: "position", "scale" ([x, y, z], linear), "rotation" (Euler degrees [x, y, z],
// each angle interpolated linearly, so [0, 0, 0] to [0, 360, 0] is one whole turn),
// "quaternion" ([x, y, z, w], spherical interpolation) and "active" (true/false, a step: the
// last key at or before the time holds). Before the first key the first value holds, after the
// last the last. An event names an operation called at a normalised time (0 to 1 of the clip):
//   {"time": 0.6, "op": "ToolIsDown"}
// The Animator (Animator.h) decides when events fire; clips only hold and sample data.
#pragma once
#include <string>
#include <vector>

#include "core/Math.h"
#include "core/Reflection.h"

namespace ng {

enum class ClipProperty { Position, Rotation, Quaternion, Scale, Active };

struct ClipKey {
  float time = 0;             // seconds from the clip's start
  float v[4] = {0, 0, 0, 0};  // xyz (position, scale, Euler), xyzw (quaternion), v[0] != 0 (active)
};

struct ClipCurve {
  std::string path;  // relative to the animated object; "" is the object itself
  ClipProperty property = ClipProperty::Position;
  std::vector<ClipKey> keys;  // ordered by time
  int binding = -1;           // slot of `path` in the controller's binding table

  Vector3 SampleVector(float seconds) const;       // position, scale, Euler degrees
  Quaternion SampleRotation(float seconds) const;  // rotation or quaternion curves
  bool SampleActive(float seconds) const;

 private:
  // An Euler curve's last angles and their rotation: the same angles again (a held pose, or the
  // animators of every nail at one point of a clip) give the same rotation without the trig.
  mutable bool eulerCached_ = false;
  mutable Vector3 cachedEuler_{};
  mutable Quaternion cachedRotation_{};
};

struct ClipEvent {
  float time = 0;  // normalised, 0 to 1
  std::string op;  // operation called on the animated object's components
};

inline constexpr float kMinClipLength = 0.001f;  // seconds

struct AnimationClip {
  std::string name;
  float length = 1;  // seconds, > 0
  bool loop = false;
  std::vector<ClipCurve> curves;
  std::vector<ClipEvent> events;  // ordered by time (stable for equal times)

  // Seconds into the clip for a state's normalised time: wraps when looping, else clamps.
  float LocalTime(double normalizedTime) const;

  // Reads {"length", "loop", "curves", "events"}; false after ctx.Fail.
  static bool Read(const Json& j, AnimationClip& out, LoadContext& ctx);
};

}  // namespace ng
