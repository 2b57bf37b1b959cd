/*
 * Builds rotations as quaternions, converts them to Euler angles, blends between them, and
 * composes, applies and inverts 4x4 matrices; it also parses hex colours. The functions share no
 * state and work on values, so call order does not matter. AngleAxis is the base of Euler and of
 * the half-turn case in FromToRotation, while LookRotation goes through a basis matrix. Degenerate
 * input such as a zero axis or a singular matrix mostly falls back to identity instead of
 * spreading NaN.
 */
#include "core/Math.h"

#include <cctype>
#include <cstring>

namespace ng {

// Takes one square root of the product of the squared lengths, so neither input has to be unit
// length. A zero vector gives 0 degrees.
float Vector3::Angle(Vector3 a, Vector3 b) {
  float d = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
  if (d < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN, hence
  // the clamp.
  return std::acos(Mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  if (m < 1e-12f) return identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

// A quaternion holds the sine and cosine of half the angle: 90 degrees about +Y gives (0, 0.707,
// 0, 0.707). An axis too short for normalized() comes back as zero and yields identity.
Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
  Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0.0f) return identity();
  float half = deg * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) * AngleAxis(zDeg, Vector3::forward());
}

namespace {
// Quaternion from an orthonormal basis given as the images of +X, +Y, +Z.
Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // The trace equals 4w² - 1, so s is 4w here. The other branches start from the largest diagonal
  // element instead, which keeps the divisor well away from zero. A half turn about Y has diagonal
  // (-1, 1, -1) and trace -1, so it takes the m11 branch with s = 4 and gives (0, 1, 0, 0).
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return Quaternion::Normalize(q);
}
}  // namespace

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // A zero or very short up also lands here, since up is not normalised before the cross product.
  // The 0.9 limit on f.z keeps the substitute from being nearly parallel to forward as well.
  if (r.sqrMagnitude() < 1e-10f) {
    // Up is parallel to forward: any perpendicular up will do; prefer world forward or right.
    Vector3 alt = std::fabs(f.z) < 0.9f ? Vector3::forward() : Vector3::right();
    r = Vector3::Cross(alt, f);
  }
  r = r.normalized();
  // Already unit length, because f and r are perpendicular unit vectors. The operand order
  // matters: swapping it would mirror the basis, which no quaternion can represent.
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  float d = Vector3::Dot(a, b);
  if (d > 0.999999f) return identity();
  // For opposite directions both the cross product and 1 + d vanish, so the general formula has no
  // axis left. Any perpendicular axis serves for the half turn; +Y replaces +X when a lies along
  // X.
  if (d < -0.999999f) {
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // The cross product and 1 + d are the wanted half-angle quaternion scaled by 2cos(half), so
  // normalising avoids any trigonometry. From +Z to +X this is (0, 1, 0, 1), which becomes 90
  // degrees about +Y.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped. Rotations closer
  // than roughly 0.05 degrees report exactly 0, which RotateTowards tests before dividing.
  float d = std::fabs(Dot(a, b));
  return d > 0.9999999f ? 0.0f : std::acos(std::min(d, 1.0f)) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  float d = Dot(a, b);
  // Negating b keeps its rotation but makes the blend take the short way round.
  if (d < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Near-equal rotations make sin(theta) approach zero, so the division below would lose
  // precision; a normalised linear blend is practically the same there.
  if (d > 0.9995f) {
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
  }
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // With 90 degrees to go and a limit of 30, t is 1/3. The cap at 1 prevents overshoot, but a
  // negative limit gives a negative t and turns away from the target.
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

Vector3 Quaternion::eulerAngles() const {
  // Rotation matrix elements needed for the Y-X-Z decomposition (q = qy * qx * qz).
  Quaternion q = Normalize(*this);
  float m12 = 2.0f * (q.y * q.z - q.w * q.x);  // row 1, col 2
  // With this order of turns, m12 is -sin(x). The clamp keeps rounding from taking asin out of its
  // domain.
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float ex, ey, ez;
  if (std::fabs(sx) < 0.99999f) {
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    ex = std::asin(sx);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: put the whole turn about the vertical into Y.
    float m01 = 2.0f * (q.x * q.y - q.w * q.z);
    float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    ex = sx > 0 ? Mathf::PI * 0.5f : -Mathf::PI * 0.5f;
    // At x = ±90 the Y and Z turns share one axis, so only their difference (at +90) or sum (at
    // -90) can be recovered. Euler(90, 30, 10) reads back as (90, 20, 0), the same rotation.
    ey = std::atan2(sx > 0 ? m01 : -m01, m00);
    ez = 0.0f;
  }
  auto wrap360 = [](float rad) {
    float d = std::fmod(rad * Mathf::Rad2Deg, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // Adding 360 to a tiny negative such as -0.000001 rounds to exactly 360, which must become 0
    // to stay inside the half-open range.
    if (d >= 360.0f) d -= 360.0f;
    return d;
  };
  return {wrap360(ex), wrap360(ey), wrap360(ez)};
}

bool Color::FromHex(const char* text, Color& out) {
  if (!text || text[0] != '#') return false;
  size_t n = std::strlen(text + 1);
  if (n != 6 && n != 8) return false;
  // Alpha starts at 1 for the six-digit form. Results collect here so that a bad digit leaves out
  // untouched; "#FF8000" gives (1, 0.502, 0, 1).
  float c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < n / 2; ++i) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1 + i * 2 + k])));
      int d = (ch >= '0' && ch <= '9') ? ch - '0' : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    c[i] = static_cast<float>(v) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
  Matrix4x4 o;
  // The columns are the rotated, scaled axes, so a point is scaled first, then rotated, then moved
  // by t.
  Vector3 cx = r * Vector3{s.x, 0, 0}, cy = r * Vector3{0, s.y, 0}, cz = r * Vector3{0, 0, s.z};
  o.m[0][0] = cx.x;
  o.m[0][1] = cx.y;
  o.m[0][2] = cx.z;
  o.m[0][3] = 0;
  o.m[1][0] = cy.x;
  o.m[1][1] = cy.y;
  o.m[1][2] = cy.z;
  o.m[1][3] = 0;
  o.m[2][0] = cz.x;
  o.m[2][1] = cz.y;
  o.m[2][2] = cz.z;
  o.m[2][3] = 0;
  o.m[3][0] = t.x;
  o.m[3][1] = t.y;
  o.m[3][2] = t.z;
  o.m[3][3] = 1;
  return o;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
  Matrix4x4 o;
  float f = 1.0f / std::tan(fovYDeg * Mathf::Deg2Rad * 0.5f);
  // A new matrix starts as identity. Without clearing, m[3][3] would stay 1 and w would be z + 1
  // instead of z.
  for (auto& c : o.m)
    for (float& v : c) v = 0;
  o.m[0][0] = f / aspect;
  o.m[1][1] = f;
  // After the divide by w = z, zNear maps to -1 and zFar to 1. The planes must differ, and aspect
  // must not be zero.
  o.m[2][2] = (zFar + zNear) / (zFar - zNear);
  o.m[2][3] = 1.0f;
  o.m[3][2] = -2.0f * zFar * zNear / (zFar - zNear);
  return o;
}

// Fills only the scale and offset entries and relies on the identity default for the rest, so w
// stays 1.
Matrix4x4 Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f) {
  Matrix4x4 o;
  o.m[0][0] = 2.0f / (r - l);
  o.m[1][1] = 2.0f / (t - b);
  o.m[2][2] = 2.0f / (f - n);
  o.m[3][0] = -(r + l) / (r - l);
  o.m[3][1] = -(t + b) / (t - b);
  o.m[3][2] = -(f + n) / (f - n);
  return o;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += m[k][row] * o.m[c][k];
      // Row of this times column of o, so the product applies o first. Writing into r keeps m = m
      // * o correct.
      r.m[c][row] = s;
    }
  return r;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
          m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
          m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector3 v = MultiplyPoint3x4(p);
  float w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
  // A w of 0, as for a point in the eye plane of a Perspective matrix, has no finite projection;
  // the undivided value is returned.
  return w != 0.0f ? v / w : v;
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
          m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion on the flat array (column-major a[c*4+r]).
  const float* a = &m[0][0];
  // Holds the cofactors already transposed (the adjugate), so only a division by the determinant
  // remains.
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] -
           a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] +
           a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] -
           a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] +
            a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
            a[8] * a[2] * a[5];
  // Expands along the first column, reusing cofactors computed above.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Matrix4x4 r;
  // The limit is absolute, so very small scales count as singular: a uniform scale of 1e-7 has
  // determinant 1e-21 and returns identity.
  if (std::fabs(det) < 1e-20f) return r;
  float id = 1.0f / det;
  float* o = &r.m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] * id;
  return r;
}

}  // namespace ng
