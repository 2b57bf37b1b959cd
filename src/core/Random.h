// Random: seedable random numbers. Integers come from [min, max) (max excluded), floats from
// [min, max] (both ends included). Random is the game's stream; an Rng is a separate stream
// (the autoplay player has its own, seeded from the same seed).
#pragma once
#include <cstdint>

#include "core/Math.h"

namespace ng {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t NextU32();
  // [min, max); min when max <= min.
  int Range(int min, int max);
  // [min, max], both ends reachable; the arguments may come in either order.
  float Range(float min, float max);
  float Value() { return Range(0.0f, 1.0f); }  // [0, 1]
  // The float draw from 24 random bits: 0 gives min, 0xFFFFFF gives max exactly.
  static float FloatFromBits(uint32_t bits24, float min, float max);
  Vector3 InsideUnitSphere();
  Vector3 OnUnitSphere();
  Quaternion RotationUniform();

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

class Random {
 public:
  static void InitState(uint64_t seed) { rng_.Seed(seed); }
  static int Range(int min, int max) { return rng_.Range(min, max); }
  static float Range(float min, float max) { return rng_.Range(min, max); }
  static float value() { return rng_.Value(); }
  static Vector3 insideUnitSphere() { return rng_.InsideUnitSphere(); }
  static Vector3 onUnitSphere() { return rng_.OnUnitSphere(); }
  static Quaternion rotationUniform() { return rng_.RotationUniform(); }
  static Rng& Stream() { return rng_; }
  static void Reset() { rng_.Seed(0x9E3779B97F4A7C15ull); }

 private:
  static inline Rng rng_{};
};

}  // namespace ng
