#include "core/Noise.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ng {

namespace {

// 256 lattice slots shuffled once by a fixed integer hash, written out twice so a corner index
// never needs a wrap.
struct Permutation {
  std::array<uint8_t, 512> p{};
};

constexpr uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

constexpr Permutation MakePermutation() {
  std::array<uint8_t, 256> a{};
  for (int i = 0; i < 256; ++i) a[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  for (int i = 255; i > 0; --i) {
    size_t j = Mix(static_cast<uint32_t>(i) * 0x9e3779b9U + 0x3c6ef372U) % static_cast<uint32_t>(i + 1);
    uint8_t t = a[static_cast<size_t>(i)];
    a[static_cast<size_t>(i)] = a[j];
    a[j] = t;
  }
  Permutation out;
  for (size_t i = 0; i < 512; ++i) out.p[i] = a[i & 255];
  return out;
}

constexpr Permutation kPerm = MakePermutation();

// Eight unit gradients, one every 45 degrees.
constexpr float kDiag = 0.70710678f;
constexpr float kGradX[8] = {1, kDiag, 0, -kDiag, -1, -kDiag, 0, kDiag};
constexpr float kGradY[8] = {0, kDiag, 1, kDiag, 0, -kDiag, -1, -kDiag};

inline float Corner(int hash, float dx, float dy) {
  int g = hash & 7;
  return kGradX[g] * dx + kGradY[g] * dy;
}

// 6t^5 - 15t^4 + 10t^3: flat first and second derivatives at the cell edges, so neighbouring
// cells join without a crease.
inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// std::floor is a library call on targets without a rounding instruction; this is not.
inline int FloorToInt(float v) {
  int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}

// With unit gradients the noise never exceeds sqrt(2) / 2 in size; this brings it to [-1, 1].
constexpr float kToUnit = 1.41421356f;

}  // namespace

float PerlinNoiseSigned(float x, float y) {
  int cx = FloorToInt(x), cy = FloorToInt(y);
  // The lattice index wraps at 256; & keeps negative coordinates on the same period.
  int ix = cx & 255, iy = cy & 255;
  float dx = x - static_cast<float>(cx), dy = y - static_cast<float>(cy);
  const auto& p = kPerm.p;
  int a = p[static_cast<size_t>(ix)] + iy, b = p[static_cast<size_t>(ix + 1)] + iy;
  float n00 = Corner(p[static_cast<size_t>(a)], dx, dy);
  float n10 = Corner(p[static_cast<size_t>(b)], dx - 1.0f, dy);
  float n01 = Corner(p[static_cast<size_t>(a + 1)], dx, dy - 1.0f);
  float n11 = Corner(p[static_cast<size_t>(b + 1)], dx - 1.0f, dy - 1.0f);
  float u = Fade(dx), v = Fade(dy);
  float n = Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v) * kToUnit;
  // Rounding may step a hair past the bound.
  return n < -1.0f ? -1.0f : (n > 1.0f ? 1.0f : n);
}

float PerlinNoise(float x, float y) { return 0.5f + 0.5f * PerlinNoiseSigned(x, y); }

}  // namespace ng
