// VerticalBubbleFloater: makes a UI element (a hint bubble) bob up and down for as long as it
// is enabled. 0.2 s after each enable it jumps to anchored y 0 and then tweens to `offset` over
// 2 s shaped by `curve`, restarting from 0 every loop; disabling stops it (also a pending start).
//
//   {"type": "VerticalBubbleFloater", "offset": -20,
//    "curve": {"keys": [[0, 0], [0.5, 1], [1, 0]]}}
//
// The curve is the eased progress from 0 (y = 0) to 1 (y = offset); the default goes there and
// back once per loop, so the loop joins up without a jump.
#pragma once
#include "core/AnimationCurve.h"
#include "core/Component.h"
#include "core/Object.h"
#include "core/Tween.h"
#include "core/UIRect.h"

namespace ng {

class VerticalBubbleFloater : public Component {
  NG_COMPONENT(VerticalBubbleFloater, Component)
 public:
  static constexpr float kStartDelay = 0.2f;
  static constexpr float kBobTime = 2.0f;

  Ref<RectTransform> rectTrans;                                       // own rectangle, taken at Start
  float offset = -20;                                                 // lowest point of the bob, in anchored y
  AnimationCurve curve{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}};  // shape of one bob
  TweenHandle seq;                                                    // the running bob

  static void Describe(TypeBuilder<VerticalBubbleFloater>& t) {
    t.Field("offset", &VerticalBubbleFloater::offset)
        .Field("curve", &VerticalBubbleFloater::curve)
        .Op("StartFloating", &VerticalBubbleFloater::StartFloating);
  }

  // The timed call "StartFloating".
  void StartFloating();

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace ng
