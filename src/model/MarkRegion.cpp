/*
 * Turns a region's four control points into evenly spaced offsets, then turns one offset at a time
 * into a world pose. CalculatePoints has to run first, because GetTargetPosition reads only the
 * stored points. Turning the region afterwards moves P1() to P3() at once but leaves the points as
 * they were until the next layout. Facing travels between calls through the static lastRotation,
 * so the order of calls matters.
 */
#include "model/MarkRegion.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/ProcessState.h"
#include "core/Random.h"
#include "flow/GameManager.h"
#include "model/BezierSpline.h"
#include "model/ModelPart.h"

namespace ng {

namespace {
// lastRotation outlives levels and models, but not a process: tests start from identity.
ResetHook resetLastRotation([] { MarkRegion::lastRotation = Quaternion::identity(); });
}  // namespace

void MarkRegion::Describe(TypeBuilder<MarkRegion>& t) {
  t.Field("showTransformGizmos", &MarkRegion::showTransformGizmos)
      .Field("Type", &MarkRegion::RegionType)
      .Field("MarksNumber", &MarkRegion::MarksNumber, 0, kMaxPrecision)
      .Field("precision", &MarkRegion::precision, 0, kMaxPrecision)
      .Field("p0", &MarkRegion::p0)
      .Field("p1", &MarkRegion::p1)
      .Field("p2", &MarkRegion::p2)
      .Field("p3", &MarkRegion::p3)
      .Field("length", &MarkRegion::length)
      .Field("points", &MarkRegion::points)
      .Field("neededPart", &MarkRegion::neededPart);
}

Vector3 MarkRegion::P1() const { return transform().rotation() * p1; }
Vector3 MarkRegion::P2() const { return transform().rotation() * p2; }
Vector3 MarkRegion::P3() const { return transform().rotation() * p3; }

Vector3 MarkRegion::GetPointAtTime(float t) const { return bezier::PointAtTime(p0, P1(), P2(), P3(), t); }

void MarkRegion::CalculatePoints() {
  length = bezier::LayOutByArcLength(p0, P1(), P2(), P3(), MarksNumber, precision, points);
}

MarkDetails MarkRegion::GetTargetPosition(int markIndex, std::optional<Quaternion> markRotation) {
  const int count = static_cast<int>(points.size());
  const bool inside = markIndex >= 0 && markIndex < count;
  const Vector3 local = inside ? points[static_cast<size_t>(markIndex)] : Vector3::zero();

  // A tuning value below 2 would leave [1, max) empty; 2 keeps every mark at one hit.
  const int hits = Random::Range(1, std::max(2, GameManager::MaxHitsNeeded()));

  Quaternion rotation;
  // With three points, marks 0 and 1 face their successor and mark 2 reuses the facing stored by
  // mark 1.
  if (markRotation) {
    rotation = *markRotation;
  } else if (markIndex >= 0 && markIndex < count - 1) {
    const Vector3 forward = points[static_cast<size_t>(markIndex) + 1] - local;
    // Coinciding marks (closer than normalising can tell apart) have no direction between
    // them; the region's own facing stands in.
    const bool hasDirection = forward.normalized().sqrMagnitude() > 0.0f;
    rotation = hasDirection ? Quaternion::LookRotation(forward, transform().up()) : transform().rotation();
    lastRotation = rotation;
  } else if (count == 1) {
    rotation = transform().rotation();
  } else {
    // Besides the last mark, an index outside a list of several points, or an empty list, ends
    // here; lastRotation is read but not changed.
    rotation = lastRotation;
  }

  MarkDetails mark;
  // The offsets come from control points that P1() to P3() already turned, so only the position is
  // added; applying the rotation here would turn them twice.
  mark.Position = transform().position() + local;
  mark.Rotation = rotation;
  mark.Type = RegionType;
  mark.Hits = hits;
  return mark;
}

}  // namespace ng
