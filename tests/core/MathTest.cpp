/*
 * Checks rotations, interpolation, matrices and hex colours against hand-worked values or by
 * undoing an operation. Each test stands alone with no fixture or shared state. Vectors are
 * compared through ExpectNear, while rotations mostly go through ExpectSameRotation, since equal
 * rotations can have different components.
 */
#include <gtest/gtest.h>

#include "core/Math.h"
#include "support/MathExpect.h"

using namespace ng;
using ng::testing_support::ExpectNear;

namespace {
// Same rotation (q and -q are the same rotation).
void ExpectSameRotation(Quaternion a, Quaternion b, float eps = 1e-3f) {
  // The dot product is the cosine of half the angle between the two, so the default eps of 1e-3
  // lets through a difference of about 5 degrees.
  EXPECT_NEAR(std::fabs(Quaternion::Dot(a, b)), 1.0f, eps) << a.x << "," << a.y << "," << a.z << "," << a.w;
}
}  // namespace

TEST(Math, EulerAppliesZThenXThenYLeftHanded) {
  // +90 about Y turns forward (+Z) to right (+X) in a left-handed, Y-up world.
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
  // +90 about X turns forward down.
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
  // +90 about Z turns right to up.
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
  // Order: Z first, then X, then Y.
  Quaternion q = Quaternion::Euler(30, 40, 50);
  // The rightmost factor acts on a vector first, so the Z turn of 50 stands last.
  Quaternion manual = Quaternion::AngleAxis(40, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                      Quaternion::AngleAxis(50, Vector3::forward());
  ExpectSameRotation(q, manual);
}

TEST(Math, EulerAnglesRoundTripIncludingGimbalLock) {
  // Pitches of 90 and -90 hit gimbal lock, where yaw and roll turn about the same axis.
  const Vector3 cases[] = {{0, 0, 0},     {10, 20, 30}, {-45, 170, 5}, {89.9f, 10, 0}, {90, 30, 0},
                           {-90, 200, 0}, {0, 359, 0},  {180, 0, 0},   {45, -120, 270}};
  for (Vector3 e : cases) {
    Quaternion q = Quaternion::Euler(e);
    Vector3 back = q.eulerAngles();
    for (int i = 0; i < 3; ++i) {
      // Angles must come back in [0, 360), so an input of -45 cannot return unchanged.
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    // Several angle triples can give one rotation, so the rotations are compared, not the numbers.
    ExpectSameRotation(Quaternion::Euler(back), q);
  }
}

TEST(Math, LookRotationFacesForwardWithUpHint) {
  Vector3 f = Vector3{1, 0, 1}.normalized();
  Quaternion q = Quaternion::LookRotation(f, Vector3::up());
  ExpectNear(q * Vector3::forward(), f);
  EXPECT_NEAR(Vector3::Dot(q * Vector3::up(), Vector3::up()), 1.0f, 1e-4f);
  // The up hint decides the roll.
  Quaternion rolled = Quaternion::LookRotation(Vector3::forward(), Vector3::right());
  ExpectNear(rolled * Vector3::up(), Vector3::right());
  // Degenerate inputs stay usable.
  ExpectSameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
  // Forward parallel to the up hint leaves the roll undetermined, so only the facing is checked.
  Quaternion straightUp = Quaternion::LookRotation(Vector3::up(), Vector3::up());
  ExpectNear(straightUp * Vector3::forward(), Vector3::up());
}

TEST(Math, SlerpTakesTheShortWayAndLerpsClamp) {
  Quaternion a = Quaternion::Euler(0, 10, 0);
  Quaternion b = Quaternion::Euler(0, 350, 0);
  // Halfway along the short way is 0 degrees, not 180.
  ExpectSameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::identity());
  // t = 2 is clamped to 1, which ends at b.
  ExpectSameRotation(Quaternion::Slerp(a, b, 2.0f), b);
  EXPECT_NEAR(Quaternion::Angle(a, b), 20.0f, 1e-2f);
  ExpectNear(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 0.5f), {1, 2, 3});
  ExpectNear(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), {2, 4, 6});
  // The difference is (3, 4, 0), hence 5.
  EXPECT_FLOAT_EQ(Vector3::Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
}

TEST(Math, MatrixInverseAndTransformPoint) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
  Vector3 p{0.5f, -1, 2};
  // The uneven scale makes this a test of a full inverse, not just a transposed rotation.
  ExpectNear(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p);
  ExpectNear(Matrix4x4::Translate({1, 0, 0}).MultiplyPoint3x4(p), {1.5f, -1, 2});
}

TEST(Math, ColorFromHex) {
  Color c;
  ASSERT_TRUE(Color::FromHex("#FF8000", c));
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  // Hex 80 is 128, about 0.502 rather than exactly one half.
  EXPECT_NEAR(c.g, 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  // With eight digits the last pair is alpha; six digits leave it at 1.
  ASSERT_TRUE(Color::FromHex("#00000080", c));
  EXPECT_NEAR(c.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_FALSE(Color::FromHex("FF8000", c));
  EXPECT_FALSE(Color::FromHex("#GG0000", c));
}
