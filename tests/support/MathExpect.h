// Expectations on vectors, shared by the tests: every component within `eps`, with an optional
// note naming the case.
//   ExpectNear(t.position(), {1, 2, 3}, 1e-4f, "after the move");
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Math.h"

namespace ng::testing_support {

inline void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

}  // namespace ng::testing_support
