/*
 * Produces repeatable random numbers from a 64-bit state. The ranged and geometric draws all come
 * down to NextU32, so the seed fixes the whole sequence, and adding, removing or reordering a draw
 * shifts everything after it.
 */
#include "core/Random.h"

#include <cmath>

namespace ng {

// PCG32 (XSH-RR): small, fast, and the same sequence on every compiler, which the seeded
// autoplay runs rely on.
void Rng::Seed(uint64_t seed) {
  state_ = 0;
  // The increment must be odd for the state to pass through all 2^64 values before repeating.
  inc_ = (seed << 1u) | 1u;
  NextU32();
  state_ += seed;
  NextU32();
}

uint32_t Rng::NextU32() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ull + inc_;
  auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<uint32_t>(old >> 59u);
  // With rot 0 the mask turns a left shift by 32, which is undefined, into a shift by 0.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Rng::Range(int min, int max) {
  if (max <= min) return min;
  // Subtracted in 64 bits, since -2000000000 to 2000000000 would overflow int.
  auto span = static_cast<uint32_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
  // Rejection keeps every value equally likely.
  uint32_t threshold = (0u - span) % span;
  // For a span of 10 the threshold is 6, which leaves 4294967290 accepted draws, a multiple of 10.
  uint32_t r;
  do {
    r = NextU32();
  } while (r < threshold);
  return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(r % span));
}

float Rng::Range(float min, float max) { return FloatFromBits(NextU32() >> 8, min, max); }

float Rng::FloatFromBits(uint32_t u, float min, float max) {
  // 24 bits over [0, 2^24 - 1] divided by 2^24 - 1: 0 and 1 are both reachable.
  u &= 0xFFFFFFu;
  if (u == 0) return min;
  if (u == 0xFFFFFFu) return max;
  float t = static_cast<float>(u) / 16777215.0f;
  return min + (max - min) * t;
}

Vector3 Rng::InsideUnitSphere() {
  for (;;) {
    Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.sqrMagnitude() <= 1.0f) return v;
  }
}

Vector3 Rng::OnUnitSphere() {
  for (;;) {
    Vector3 v = InsideUnitSphere();
    float m = v.magnitude();
    // Near-zero vectors are redrawn, because dividing by their length would magnify rounding.
    if (m > 1e-3f) return v / m;
  }
}

Quaternion Rng::RotationUniform() {
  float u1 = Value(), u2 = Value() * 2.0f * Mathf::PI, u3 = Value() * 2.0f * Mathf::PI;
  float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
  return Quaternion::Normalize({a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)});
}

}  // namespace ng
