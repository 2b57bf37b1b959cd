// Random: seedable random numbers. Integers come from [min, max) (max excluded), floats from
// [min, max] (both ends included). Random is the game's stream; an Rng is a separate stream
// (the autoplay player has its own, seeded from the same seed). Random::Effects() is the stream
// of draws that only change how something looks (impact sparks): nothing the game decides reads
// it, so adding or retuning such an effect never changes a seeded game's course. It is seeded
// with the game's stream, apart from it.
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
  static void InitState(uint64_t seed) {
    rng_.Seed(seed);
    effects_.Seed(seed ^ kEffectsSalt);
  }
  static int Range(int min, int max) { return rng_.Range(min, max); }
  static float Range(float min, float max) { return rng_.Range(min, max); }
  static float value() { return rng_.Value(); }
  static Vector3 insideUnitSphere() { return rng_.InsideUnitSphere(); }
  static Vector3 onUnitSphere() { return rng_.OnUnitSphere(); }
  static Quaternion rotationUniform() { return rng_.RotationUniform(); }
  static Rng& Stream() { return rng_; }
  static Rng& Effects() { return effects_; }
  static void Reset() { InitState(0x9E3779B97F4A7C15ull); }

 private:
  static constexpr uint64_t kEffectsSalt = 0x5EEDF00DCAFEull;
  static inline Rng rng_{};
  static inline Rng effects_{0x9E3779B97F4A7C15ull ^ kEffectsSalt};
};

// Which stream a consumer of random draws takes them from.
enum class RandomStream { Game = 0, Effects = 1 };

}  // namespace ng
