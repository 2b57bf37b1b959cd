// PreviewFit: sizes and centres whatever model sits under it inside a UI rectangle (the offer's
// 3D view). The view draws on an orthographic screen-space pass, so the fit is plain geometry:
// after the frame's animations (LateUpdate) the meshes below this object are measured in the
// view's own space and this object's local position and uniform scale are set so their box
// fills `fill` of the view's width or height, centred. Every model, tall or flat, big or small,
// gets the same framing without a value of its own; this object's rotation (and its
// children's) sets the angle it is seen from. Nothing is written once the model sits right, so
// a resting screen stays unchanged.
//
//   {"name": "Fit", "rotation": [38, 0, 0],
//    "components": [{"type": "PreviewFit", "view": {"ref": ".../PreviewView"}, "fill": 0.9}]}
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Mesh.h"
#include "core/Object.h"
#include "core/UIRect.h"

namespace ng {

class MeshRenderer;

class PreviewFit final : public Component {
  NG_COMPONENT(PreviewFit, Component)
 public:
  Ref<RectTransform> view;  // the rectangle to fill; this object's parent's when unset
  float fill = 0.9f;        // share of the view's width or height the model may take

  static void Describe(TypeBuilder<PreviewFit>& t);

  // The meshes below this object as a box in the view's own space (canvas units, origin at the
  // view's pivot); false when there is nothing to measure.
  bool MeasureInView(Bounds& out) const;
  // Measures and moves this object so the box fills the view; false when nothing was changed.
  bool Fit();

 protected:
  void LateUpdate() override;

 private:
  mutable std::vector<MeshRenderer*> renderers_;  // kept from frame to frame: no allocation
};

}  // namespace ng
