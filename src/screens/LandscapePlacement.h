// LandscapePlacement: where a UI element goes on a screen wider than tall. The game's canvases
// are laid out for a portrait phone; on a landscape window they are scaled to its height, and
// the few elements that need room the portrait column lacks (the end screen's stars beside the
// offer, a hint beside the pack control, a taller button) move or resize here. Only the axes
// asked for change, so a tween of the other axis (the stars' slide) plays on; turning back to
// portrait puts back what the element had.
//
//   {"type": "LandscapePlacement", "moveX": true, "anchoredPosition": [-680, 0]}
//   {"type": "LandscapePlacement", "resize": true, "sizeDelta": [460, 170]}
#pragma once
#include "core/Component.h"
#include "core/Math.h"

namespace ng {

class LandscapePlacement final : public Component {
  NG_COMPONENT(LandscapePlacement, Component)
 public:
  bool moveX = false;
  bool moveY = false;
  bool resize = false;
  Vector2 anchoredPosition{};  // the axes moved, on a wide screen
  Vector2 sizeDelta{};         // with `resize`, on a wide screen

  static void Describe(TypeBuilder<LandscapePlacement>& t);

  bool applied() const { return wide_; }

 protected:
  // Before the UI's layout of the frame (order 1100): the placement of this frame's screen.
  void LateUpdate() override;
  void OnEnable() override;

 private:
  void Apply();
  bool wide_ = false;
  Vector2 portraitPosition_{};
  Vector2 portraitSize_{};
};

}  // namespace ng
