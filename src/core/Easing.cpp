/*
 * Evaluates easing curves through a table of plain functions indexed by the Ease value, and
 * converts between Ease values and their names. EaseValue answers the end points itself and sends
 * only progress strictly between 0 and 1 to the curve that EaseFunction picks. The curve table and
 * the name table must both follow the enum's order; compile-time checks cover the names' order and
 * both tables' lengths, but not the order of the curves.
 */
#include "core/Easing.h"

#include <cmath>
#include <iterator>

#include "core/Math.h"

namespace ng {
namespace {
constexpr float kBack = 1.70158f;             // overshoot of the Back curves (about 10 %)
constexpr float kBackInOut = kBack * 1.525f;  // the same overshoot split over two halves
// The elastic curves scale t by 10 before this factor, so one swing takes 0.3 of the progress; the
// in-out form scales by 20 and swings once per 0.225.
constexpr float kElastic = 2.0f * Mathf::PI / 3.0f;
constexpr float kElasticInOut = 2.0f * Mathf::PI / 4.5f;

// Four parabolas of equal steepness. Because n is d squared, each arc meets its neighbour at
// exactly 1, and the added constants set how far each bounce dips: 0.75, 0.9375, 0.984375. For t =
// 0.5 the second arc applies: t becomes about -0.045 and the result is about 0.766.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Multiplies n - 1 times, so n must be at least 1; a smaller n would return t itself.
float InPow(float t, int n) {
  float r = t;
  for (int i = 1; i < n; ++i) r *= t;
  return r;
}
// The In curve turned half a circle: t = 0.25 with n = 2 gives 1 - 0.75 * 0.75 = 0.4375.
float OutPow(float t, int n) { return 1.0f - InPow(1.0f - t, n); }
float InOutPow(float t, int n) {
  // Each half runs at double speed and half height, so they join at 0.5: with n = 2, t = 0.25
  // gives 0.125 and t = 0.75 gives 0.875.
  return t < 0.5f ? InPow(2.0f * t, n) * 0.5f : 1.0f - InPow(2.0f - 2.0f * t, n) * 0.5f;
}

constexpr auto& kNames = EnumNames<Ease>::values;
constexpr bool NamesMatchEnum() {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i].second != static_cast<int>(i)) return false;
  // Comparing with the last enumerator catches an Ease added before it without a name; one added
  // after it needs this line changed too.
  return std::size(kNames) == static_cast<size_t>(Ease::InOutBounce) + 1;
}
static_assert(NamesMatchEnum(), "the easing name table must list every Ease in order");
}  // namespace

namespace {
constexpr float PI = Mathf::PI;
// One entry per Ease, in the enum's order. Each takes t strictly inside (0, 1).
constexpr EaseFn kCurves[] = {
    [](float t) { return t; },  // Linear
    [](float t) { return 1.0f - std::cos(t * PI * 0.5f); },
    [](float t) { return std::sin(t * PI * 0.5f); },
    [](float t) { return -(std::cos(PI * t) - 1.0f) * 0.5f; },
    [](float t) { return InPow(t, 2); },
    [](float t) { return OutPow(t, 2); },
    [](float t) { return InOutPow(t, 2); },
    [](float t) { return InPow(t, 3); },
    [](float t) { return OutPow(t, 3); },
    [](float t) { return InOutPow(t, 3); },
    [](float t) { return InPow(t, 4); },
    [](float t) { return OutPow(t, 4); },
    [](float t) { return InOutPow(t, 4); },
    [](float t) { return InPow(t, 5); },
    [](float t) { return OutPow(t, 5); },
    [](float t) { return InOutPow(t, 5); },
    [](float t) { return std::pow(2.0f, 10.0f * t - 10.0f); },  // InExpo
    [](float t) { return 1.0f - std::pow(2.0f, -10.0f * t); },
    [](float t) {
      return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) * 0.5f : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) * 0.5f;
    },
    [](float t) { return 1.0f - std::sqrt(1.0f - t * t); },  // InCirc
    [](float t) { return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f)); },
    [](float t) {
      return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) * 0.5f
                      : (std::sqrt(1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t)) + 1.0f) * 0.5f;
    },
    [](float t) { return (kBack + 1.0f) * t * t * t - kBack * t * t; },  // InBack
    [](float t) {
      // u runs from -1 to 0. At t = 0.5 the cubic takes away about 0.338 and the square adds about
      // 0.425, giving about 1.088, already past the target.
      float u = t - 1.0f;
      return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    },
    [](float t) {
      if (t < 0.5f) {
        float u = 2.0f * t;
        return u * u * ((kBackInOut + 1.0f) * u - kBackInOut) * 0.5f;
      }
      float u = 2.0f * t - 2.0f;
      return (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f) * 0.5f;
    },
    [](float t) {
      return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * kElastic);
    },  // InElastic
    [](float t) { return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * kElastic) + 1.0f; },
    [](float t) {
      // At t = 0.5 the sine's argument is minus a quarter turn, so both branches give 0.5 and the
      // curve has no jump.
      return t < 0.5f
                 ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut)) * 0.5f
                 : std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut) * 0.5f + 1.0f;
    },
    [](float t) { return 1.0f - OutBounce(1.0f - t); },  // InBounce
    [](float t) { return OutBounce(t); },
    [](float t) {
      // Both halves reuse OutBounce, the first one flipped: t = 0.25 gives (1 - 0.765625) / 2,
      // about 0.117.
      return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f : (1.0f + OutBounce(2.0f * t - 1.0f)) * 0.5f;
    },
};
static_assert(std::size(kCurves) == std::size(kNames), "one curve per easing name");
}  // namespace

EaseFn EaseFunction(Ease ease) {
  // A negative value becomes a huge size_t, so the single comparison below rejects both ends of
  // the range and falls back to Linear.
  auto i = static_cast<size_t>(ease);
  return i < std::size(kCurves) ? kCurves[i] : kCurves[0];
}

// The first test is written as a negation so that NaN also gives 0 and never reaches a curve.
float EaseValue(Ease ease, float t) {
  // The end points are exact for every curve, whatever rounding the formulas do.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return EaseFunction(ease)(t);
}

std::string_view EaseName(Ease ease) {
  for (auto& [name, value] : kNames)
    if (value == static_cast<int>(ease)) return name;
  return "?";
}

// The match is exact, including case: "outBack" is refused.
bool ParseEase(std::string_view name, Ease& out) {
  for (auto& [n, value] : kNames)
    if (n == name) {
      out = static_cast<Ease>(value);
      return true;
    }
  return false;
}

}  // namespace ng
