/*
 * Evaluates a cubic curve and spreads marks along it by distance instead of by t.
 * LayOutByArcLength first fills a table of sample-to-sample lengths, then walks it to find the
 * sample for each mark; CalculatePoints runs this on the component's own control points.
 */
#include "model/BezierSpline.h"

#include <algorithm>

#include "core/Log.h"

namespace ng {

namespace bezier {

Vector3 PointAtTime(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
  const float u = 1.0f - t;
  return p0 * (u * (u * u)) + p1 * (u * u * 3.0f * t) + p2 * (t * t * (u * 3.0f)) + p3 * (t * t * t);
}

float LayOutByArcLength(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, int num, int precision,
                        std::vector<Vector3>& points) {
  if (num > precision) Log::Error("_num must be less than _precision");
  precision = std::max(precision, 1);  // 0 samples would put marks at t = 0 / 0
  num = std::max(num, 0);
  const float fprecision = static_cast<float>(precision);

  std::vector<float> arc(static_cast<size_t>(precision), 0.0f);  // arc[i]: length from sample i-1 to i
  float length = 0;
  Vector3 prev = PointAtTime(p0, p1, p2, p3, 0.0f);
  for (int i = 1; i < precision; ++i) {
    Vector3 q = PointAtTime(p0, p1, p2, p3, static_cast<float>(i) / fprecision);
    arc[static_cast<size_t>(i)] = Vector3::Distance(prev, q);
    length += arc[static_cast<size_t>(i)];
    prev = q;
  }

  points.resize(static_cast<size_t>(num));
  if (num == 0) return length;
  const float step = length / static_cast<float>(num);
  // Both run on from mark to mark: the targets only grow, so one pass over the table serves all
  // marks.
  float sum = 0;
  int k = 0;
  for (int j = 0; j < num; ++j) {
    // With 10 samples one unit apart the length is 9, so 3 marks are 3 apart; for the second, the
    // loop stops at sum 3 with k at 4, giving t = 0.4.
    const float target = step * static_cast<float>(j);
    // The table ends at the last sample: rounding must not walk past it.
    while (sum < target && k < precision) {
      sum += arc[static_cast<size_t>(k)];
      ++k;
    }
    points[static_cast<size_t>(j)] = PointAtTime(p0, p1, p2, p3, static_cast<float>(k) / fprecision);
  }
  return length;
}

}  // namespace bezier

void BezierSpline::CalculatePoints(int _num, int _precision) {
  length = bezier::LayOutByArcLength(p0, p1, p2, p3, _num, _precision, points);
}

}  // namespace ng
