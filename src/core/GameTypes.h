// GameTypes: the small value types the game's subsystems share.
#pragma once
#include <cstdint>

#include "core/Math.h"
#include "core/Reflection.h"

namespace ng {

// How a nail or screw ended. Broken and NotEnough count as bad nails.
enum class NailFeedback : int32_t { Broken = 0, NotEnough = 1, Good = 2, Perfect = 3 };

// What a mark needs; the value indexes the tool templates and the obstacle templates.
enum class MarkType : int32_t { None = -1, NailLevel = 0, NailScrew = 1 };

// A model's gallery category; also the index into the pack records.
enum class ModelGroup : int32_t { Decorations = 0, Furniture = 1, Office = 2, Nature = 3, Coming_Soon = 4 };

// Why the end screen asked for a rewarded video.
enum class RewardedVideoCases : int32_t { None = 0, Multiplier = 1, BestOffer = 2 };

// One mark: what goes there, where, facing how, and how many hits it needs.
struct MarkDetails {
  MarkType Type = MarkType::None;
  Vector3 Position{};
  Quaternion Rotation{};
  int32_t Hits = 0;
};

inline bool IsBadNail(NailFeedback f) { return f == NailFeedback::Broken || f == NailFeedback::NotEnough; }

}  // namespace ng

NG_ENUM_NAMES(ng::NailFeedback, {"Broken", 0}, {"NotEnough", 1}, {"Good", 2}, {"Perfect", 3})
NG_ENUM_NAMES(ng::MarkType, {"None", -1}, {"NailLevel", 0}, {"NailScrew", 1})
NG_ENUM_NAMES(ng::ModelGroup, {"Decorations", 0}, {"Furniture", 1}, {"Office", 2}, {"Nature", 3}, {"Coming_Soon", 4})
NG_ENUM_NAMES(ng::RewardedVideoCases, {"None", 0}, {"Multiplier", 1}, {"BestOffer", 2})
