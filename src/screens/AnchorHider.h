// Panel sliders: move a UI element out of the screen and back by tweening its anchored
// position. Put one on the element itself; it reads where the element was authored at Start,
// parks it off screen at once, and slides it on Show()/Hide().
//
//   levelBar:  {"type": "VerticalAnchorHider", "hideOffset": 400}      // hides 400 units up
//   buttons:   {"type": "HorizontalAnchorHider", "quick": true}          // hides left in 0.35 s
//   if (hider) hider->Show();    // 0.4 s, OutBack
//   if (hider) hider->Hide();    // 0.7 s (horizontal quick: 0.35 s), InBack
//
// The sliders keep no shown/hidden state and never stop a slide that is still running: a new
// slide runs alongside it, and the one started last writes last each frame (so a Show started
// during a long Hide can be overtaken when the Hide ends later). Show or Hide asked before Start
// does Start's set-up first, so a panel driven by another component's Start still slides from
// and to its authored position.
#pragma once
#include "core/Component.h"
#include "core/Object.h"
#include "core/UIRect.h"

namespace ng {

class VerticalAnchorHider : public Component {
  NG_COMPONENT(VerticalAnchorHider, Component)
 public:
  static constexpr float kShowTime = 0.4f;
  static constexpr float kHideTime = 0.7f;

  Ref<RectTransform> rectTrans;  // own rectangle, taken at Start
  float startY = 0;              // shown anchored y, read at Start
  float hideOffset = 400;        // hidden anchored y = startY + hideOffset

  static void Describe(TypeBuilder<VerticalAnchorHider>& t) {
    t.Field("hideOffset", &VerticalAnchorHider::hideOffset)
        .Op("Show", &VerticalAnchorHider::Show)
        .Op("Hide", &VerticalAnchorHider::Hide);
  }

  void Show();
  void Hide();

 protected:
  void Start() override;

 private:
  bool Prepare();  // Start's set-up, once; false without a rectangle
  bool prepared_ = false;
};

class HorizontalAnchorHider : public Component {
  NG_COMPONENT(HorizontalAnchorHider, Component)
 public:
  static constexpr float kShowTime = 0.4f;
  static constexpr float kHideTime = 0.7f;
  static constexpr float kQuickHideTime = 0.35f;

  Ref<RectTransform> rectTrans;  // own rectangle, taken at Start
  float startX = 0;              // shown anchored x, read at Start
  float hideOffset = -400;       // hidden anchored x = startX + hideOffset
  bool quick = false;            // hide in kQuickHideTime instead of kHideTime

  static void Describe(TypeBuilder<HorizontalAnchorHider>& t) {
    t.Field("hideOffset", &HorizontalAnchorHider::hideOffset)
        .Field("quick", &HorizontalAnchorHider::quick)
        .Op("Show", &HorizontalAnchorHider::Show)
        .Op("Hide", &HorizontalAnchorHider::Hide);
  }

  void Show();
  void Hide();

 protected:
  void Start() override;

 private:
  bool Prepare();
  bool prepared_ = false;
};

}  // namespace ng
