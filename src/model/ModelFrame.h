// ModelFrame: the one box, in a model's own units, that the camera arrangement is made to frame.
//
// Every model is authored inside it: each mesh piece, every part at its resting place, lies
// within kModelFrameMin..kModelFrameMax of the model's root, standing on y = 0. The game camera
// hangs about 14.8 units from its pivot with a 55 degree vertical field and CameraFit keeps 24
// degrees either side (22 above and below) in view: about 6.6 units across and 6 up and down at
// the pivot. Seen from the camera's corner (yawed about 49 degrees, pitched 26) this box's
// outline spans about 11.3 across and 13 up and down, so with the presentation pivot near its
// middle the whole model is in view. Today's models fill it (the tree house is 8.5 tall, the
// bookends 7.6 wide). The content checker refuses a piece outside it; framing work changes the
// camera and this box together.
#pragma once
#include "core/Math.h"

namespace ng {

inline constexpr Vector3 kModelFrameMin{-4.0f, 0.0f, -4.0f};
inline constexpr Vector3 kModelFrameMax{4.0f, 9.0f, 4.0f};

}  // namespace ng
