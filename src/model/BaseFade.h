// BaseFade: the round base under the model fades out while the view is turned away from upright.
// A mark on a side turns the camera pivot (and with it the view) so the base would stand behind
// the model as a wall, or between the camera and the tool; the base fades out over the turn and
// back in when the view comes upright again (the presentation).
//
//   {"name": "Table", "components": [{"type": "MeshRenderer", ...},
//     {"type": "BaseFade", "view": {"ref": "CameraRig/CameraPivot"}, "shownAngle": 12, "goneAngle": 35}]}
//
// Up to `shownAngle` degrees between the view's up and the world's the base is drawn as
// authored; from there it fades (drawn blended with a transparent copy of its material) and at
// `goneAngle` it is not drawn at all. The renderer is never disabled by anything else, and the
// base's object stays where it is (the falling parts still land on it).
#pragma once
#include <memory>

#include "core/Component.h"
#include "core/Object.h"

namespace ng {

class MeshRenderer;
class Transform;
struct Material;

class BaseFade : public Component {
  NG_COMPONENT(BaseFade, Component)
 public:
  Ref<Transform> view;    // whose up is the view's up (the camera pivot)
  float shownAngle = 12;  // degrees: drawn as authored up to here
  float goneAngle = 35;   // degrees: not drawn from here

  static void Describe(TypeBuilder<BaseFade>& t);

  // 1 drawn as authored, 0 not drawn, between them blended.
  float opacity() const { return opacity_; }
  // The opacity for a view turned `degrees` away from upright.
  float OpacityAt(float degrees) const;

 protected:
  void Awake() override;
  void LateUpdate() override;

 private:
  void Apply(float opacity);

  Ref<MeshRenderer> renderer_;
  std::shared_ptr<Material> authored_;
  std::shared_ptr<Material> faded_;
  float opacity_ = 1;
};

}  // namespace ng
