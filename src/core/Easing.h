// Easing: the standard easing curves by name, for tweens and for anything else that blends.
//
// Every curve maps progress t in [0, 1] to an eased value that is 0 at t = 0 and 1 at t = 1;
// Back and Elastic overshoot in between. Easing fields in JSON take the names below
// ("ease": "OutBack").
//   float k = EaseValue(Ease::OutCubic, 0.25f);
//   Ease e;  if (ParseEase("InOutQuint", e)) ...
#pragma once
#include <string_view>

#include "core/Reflection.h"

namespace ng {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// The easing of every tween that sets none: a gentle slow-down into the target.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased value of progress t; t outside [0, 1] is clamped.
float EaseValue(Ease ease, float t);
// The curve itself, for code that evaluates one easing many times: it takes t strictly
// inside (0, 1); the caller handles the end points (0 and 1 exactly).
using EaseFn = float (*)(float t);
EaseFn EaseFunction(Ease ease);
// The name as written in JSON ("OutBack"); "?" for a value outside the enum.
std::string_view EaseName(Ease ease);
// False (and `out` unchanged) for an unknown name.
bool ParseEase(std::string_view name, Ease& out);

}  // namespace ng

NG_ENUM_NAMES(ng::Ease, {"Linear", 0}, {"InSine", 1}, {"OutSine", 2}, {"InOutSine", 3}, {"InQuad", 4}, {"OutQuad", 5},
              {"InOutQuad", 6}, {"InCubic", 7}, {"OutCubic", 8}, {"InOutCubic", 9}, {"InQuart", 10}, {"OutQuart", 11},
              {"InOutQuart", 12}, {"InQuint", 13}, {"OutQuint", 14}, {"InOutQuint", 15}, {"InExpo", 16},
              {"OutExpo", 17}, {"InOutExpo", 18}, {"InCirc", 19}, {"OutCirc", 20}, {"InOutCirc", 21}, {"InBack", 22},
              {"OutBack", 23}, {"InOutBack", 24}, {"InElastic", 25}, {"OutElastic", 26}, {"InOutElastic", 27},
              {"InBounce", 28}, {"OutBounce", 29}, {"InOutBounce", 30})
