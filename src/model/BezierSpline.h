// BezierSpline: a cubic Bezier curve of four control points, with marks laid evenly along it by
// arc length. The curve mathematics is shared with MarkRegion (MarkRegion.h), which turns its
// control points with the region; the spline component itself uses its points as stored.
//
//   auto* s = go->AddComponent<BezierSpline>();
//   s->p1 = {0, 1, 0}; s->p2 = {1, 1, 0}; s->p3 = {1, 0, 0};
//   s->CalculatePoints(5, 300);      // s->points: 5 curve points, s->length: measured length
//   Vector3 mid = s->GetPointAtTime(0.5f);
//
// Layout: the curve is sampled at t = i / precision for i in [0, precision) (the stretch from the
// last sample to t = 1 is not measured). Mark 0 is the curve's start; mark j > 0 sits on the
// sample just after the first one whose running length reaches j / N of the measured length, so
// the last mark lies near (N - 1) / N and the end point itself never carries a mark. Asking for more marks than samples
// logs "_num must be less than _precision" and still lays them out (some then share a sample).
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Math.h"

namespace ng {

namespace bezier {
// B(t) = u^3 p0 + 3u^2 t p1 + 3u t^2 p2 + t^3 p3 with u = 1 - t, in single precision, summed
// left to right (the layout relies on this exact evaluation order).
Vector3 PointAtTime(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t);

// Measures the curve with `precision` samples and fills `points` with `num` marks spaced by arc
// length. Returns the measured length. A precision below 1 is read as 1 and a negative count
// as 0, the nearest usable values. `points` is resized, so a reused vector keeps its storage.
float LayOutByArcLength(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, int num, int precision,
                        std::vector<Vector3>& points);
}  // namespace bezier

class BezierSpline : public Component {
  NG_COMPONENT(BezierSpline, Component)
 public:
  BezierSpline() = default;
  BezierSpline(Vector3 p0_, Vector3 p1_, Vector3 p2_, Vector3 p3_) : p0(p0_), p1(p1_), p2(p2_), p3(p3_) {}

  Vector3 p0{};
  Vector3 p1{};
  Vector3 p2{};
  Vector3 p3{};
  float length = 0;             // measured by CalculatePoints
  std::vector<Vector3> points;  // curve points in the spline's own frame (no position offset)

  // The curve point at t in [0, 1], all four points as stored.
  Vector3 GetPointAtTime(float t) const { return bezier::PointAtTime(p0, p1, p2, p3, t); }
  // Lays `_num` points along the curve measured with `_precision` samples.
  void CalculatePoints(int _num, int _precision);

  static void Describe(TypeBuilder<BezierSpline>& t) {
    t.Field("p0", &BezierSpline::p0)
        .Field("p1", &BezierSpline::p1)
        .Field("p2", &BezierSpline::p2)
        .Field("p3", &BezierSpline::p3)
        .Field("length", &BezierSpline::length)
        .Field("points", &BezierSpline::points);
  }
};

}  // namespace ng
