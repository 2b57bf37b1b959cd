// MarkRegion: one stretch of a model's marks, laid evenly by arc length along a cubic Bezier curve
// in the region's own frame. A model carries any number of regions on child objects; the
// MarksManager (MarksManager.h) plays them in hierarchy order.
//
//   region->CalculatePoints();                       // once per level (MarksManager::Reset)
//   MarkDetails m = region->GetTargetPosition(2);    // mark 2: world pose, kind, drawn hits
//
// Frame: P1() to P3() are p1 to p3 turned by the region's world rotation; p0 is used as stored and
// never turned (authored data relies on this). The region's scale has no effect. Mark positions
// are the region's world position plus the laid-out offsets.
//
// Facing: a mark faces the next mark of its region (up as close as possible to the region's world
// up) and that facing is kept class-wide in `lastRotation`; the last mark of a region takes
// `lastRotation`, so marks computed in order give it the facing of the one before. A region of
// one mark takes the region's world rotation. Two coinciding marks (no direction between them)
// also take the region's world rotation, which is stored in `lastRotation` like any facing.
//
// Hits: every call draws afresh from [1, MaxHitsNeeded) (1 included, the tuning value excluded);
// a tuning value below 2 is read as 2, so a mark always needs at least one hit.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Component.h"
#include "core/GameTypes.h"
#include "core/Math.h"

namespace ng {

class ModelPart;

class MarkRegion : public Component {
  NG_COMPONENT(MarkRegion, Component)
 public:
  bool showTransformGizmos = false;  // authored; no run-time effect
  // Kind of every mark of the region (JSON "Type"; a component's Type() is its reflection
  // type, so the member cannot carry that name in C++).
  MarkType RegionType = MarkType::NailLevel;
  int32_t MarksNumber = 0;                          // number of marks N
  int32_t precision = 300;                          // curve samples used to measure arc length
  static constexpr int32_t kMaxPrecision = 100000;  // more samples than any curve needs
  Vector3 p0{};                                     // control points in the region's frame; p0 stays the
  Vector3 p1{};                                     // region's origin unless an authoring tool sets it
  Vector3 p2{};
  Vector3 p3{};
  float length = 0;             // measured by CalculatePoints
  std::vector<Vector3> points;  // the N mark offsets, computed by CalculatePoints
  Ref<ModelPart> neededPart;    // flies in when the region begins; may be absent

  // Set by MarksManager::Reset (the first region's start index and the last region's next
  // region are left as they are).
  int32_t RegionStartIndex = 0;  // index of the region's first mark among the model's marks
  Ref<MarkRegion> NextRegion;    // the region played after this one

  // The most recent facing computed from a following mark, shared by every region of every
  // model and kept from level to level; identity in a fresh process.
  static inline Quaternion lastRotation = Quaternion::identity();

  // p1 to p3 turned by the region's current world rotation (no translation, no scaling).
  Vector3 P1() const;
  Vector3 P2() const;
  Vector3 P3() const;

  // The curve point at t in [0, 1], relative to the region's position.
  Vector3 GetPointAtTime(float t) const;
  // Measures the curve and fills `length` and `points`.
  void CalculatePoints();
  // The mark with that index. A given rotation is used as the mark's facing (and `lastRotation`
  // is left alone); without one the region computes the facing. An index outside `points`
  // gives the region's own position.
  MarkDetails GetTargetPosition(int markIndex, std::optional<Quaternion> markRotation = std::nullopt);

  // Defined with the full ModelPart type in MarkRegion.cpp.
  static void Describe(TypeBuilder<MarkRegion>& t);
};

}  // namespace ng
