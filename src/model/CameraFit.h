// CameraFit: keeps the game camera's framing right for the screen's shape. The camera hangs
// under its pivot at an authored offset; this scales that offset (the distance to the subject,
// never the direction or the field of view) so that a subject `horizontalHalfAngle` degrees
// either side of the view's centre fits across a narrow phone, and one `verticalHalfAngle`
// degrees above and below fills a wide window instead of staying small in its middle.
//
//   {"type": "CameraFit", "horizontalHalfAngle": 21, "verticalHalfAngle": 20}   // on the Camera
//
// Applied whenever the screen's size changes (LateUpdate). A shake that runs meanwhile offsets
// around the old place and returns there, and the next size change fixes it.
#pragma once
#include "core/Component.h"
#include "core/Math.h"

namespace ng {

class CameraFit : public Component {
  NG_COMPONENT(CameraFit, Component)
 public:
  float horizontalHalfAngle = 21;  // degrees: what must fit either side on a narrow screen
  float verticalHalfAngle = 20;    // degrees: what must fill above and below on a wide one

  static void Describe(TypeBuilder<CameraFit>& t);

  // The distance factor for a camera of vertical field `fieldOfView` on a screen of `aspect`
  // (width / height).
  static float DistanceScale(float fieldOfView, float aspect, float horizontalHalf, float verticalHalf);

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  Vector3 authored_{};
  Vector2 applied_{-1, -1};
};

}  // namespace ng
