// HintPlacement: puts the level's press hint where the model is not. The camera fills the play
// area with the model, so no fixed spot is free at every screen shape and every model; while the
// hint is hidden (its CanvasGroup at 0) and a hint may still come, it measures the model as the
// camera shows it and moves the hint into the widest free band of the play area: under the
// model, above it, or beside it, in that order of preference. From the frame the hint starts to
// fade in it is never moved again, so a screen resting on it stays unchanged.
// With `onShow` it serves a panel that appears over the finished model instead (the failed
// level's restart button): placed once, on the first frame it is shown, under `below` (the
// stars above it) and clear of the fallen model, then left alone. `portraitOnly` leaves a wide
// screen to its authored place.
//
//   {"name": "Hint", "components": [..., {"type": "HintPlacement", "playArea": {"ref": "HUD/PlayArea"},
//                                         "bannerArea": {"ref": "BannerSpace/Strip"}, "gap": 16}]}
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Object.h"
#include "core/UIRect.h"

namespace ng {

class Camera;
class CanvasGroup;
class GameObject;
class MeshRenderer;

class HintPlacement final : public Component {
  NG_COMPONENT(HintPlacement, Component)
 public:
  Ref<RectTransform> playArea;    // where the model is framed
  Ref<RectTransform> bannerArea;  // the advert strip at the bottom, kept clear
  float gap = 16;                 // points between the hint and the model or the area's edge
  Ref<RectTransform> below;       // optional: the area starts under this element
  bool onShow = false;            // place once when shown (see above) instead of while hidden
  bool portraitOnly = false;      // on a wide screen keep the authored place

  static void Describe(TypeBuilder<HintPlacement>& t);

  // The free band chosen for a hint of `hint` size next to `model` inside `area` (all in
  // pointer pixels, top-left origin): the hint's centre there. False when nothing is measured.
  static bool ChooseCentre(const RectF& area, const RectF& model, Vector2 hint, float gap, Vector2& centre);
  // The renderers below `go` as `cam` shows them, in pointer pixels; parts too small to see
  // (a part waiting to fly in is scaled to nothing) and pieces whose middle is off the screen (a
  // part that fell off the base) are left out. False when none is left.
  // `scratch` is working storage kept by the caller, so a frame allocates nothing.
  static bool ScreenBox(GameObject& go, const Camera& cam, Vector2 screen, RectF& out,
                        std::vector<MeshRenderer*>& scratch);

  // Measures and moves the hint now; false when it stayed where it was.
  bool Place();

 protected:
  void LateUpdate() override;
  void OnEnable() override;

 private:
  bool placed_ = false;                   // onShow: placed since it was last shown
  std::vector<MeshRenderer*> renderers_;  // ScreenBox's storage, kept from frame to frame
};

}  // namespace ng
