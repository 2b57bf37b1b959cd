// ModelFrame: the one box, in a model's own units, that every model is authored inside.
//
// Every model is authored inside it: each mesh piece, every part at its resting place, lies
// within kModelFrameMin..kModelFrameMax of the model's root, standing on y = 0. The game camera
// (CameraFit) frames the model's own pieces at rest, whatever their size, with the tools' swing,
// into the free part of the screen; this box bounds how far that goes: a model inside it, seen
// from the camera's corner (yawed about 49 degrees, pitched 26), outlines at most about 11.3
// across and 13 up and down, and the tools, the base and the presentation are made for that.
// Today's models fill it (the tree house is 8.5 tall, the bookends 7.6 wide). The content
// checker refuses a piece outside it.
#pragma once
#include "core/Math.h"

namespace ng {

inline constexpr Vector3 kModelFrameMin{-4.0f, 0.0f, -4.0f};
inline constexpr Vector3 kModelFrameMax{4.0f, 9.0f, 4.0f};

}  // namespace ng
