// ShaftTrim: keeps the part of a nail's or screw's shaft that is already in the wood short, so
// a long nail driven into a thin board never pokes out underneath it.
//
// The obstacle's root sits on the surface (y = 0) and its pivot rises `height` above it while
// the nail is out. Each LateUpdate the shaft (a mesh `shaftLength` long hanging from the pivot)
// is shortened to reach only `depth` below the surface, and the `hidden` parts (a screw's thread
// rings) are switched off once they are deeper than that.
//
//   {"type": "ShaftTrim", "pivot": {"ref": "Pivot"}, "shaft": {"ref": "Pivot/Shaft"},
//    "shaftLength": 3.2, "depth": 0.3, "hidden": [{"ref": "Pivot/Thread/Ring0"}, ...]}
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Object.h"

namespace ng {

class Transform;
class GameObject;

class ShaftTrim final : public Component {
  NG_COMPONENT(ShaftTrim, Component)
 public:
  Ref<Transform> pivot;
  Ref<Transform> shaft;
  float shaftLength = 3;  // the shaft mesh's full length at scale 1, centred under the pivot
  float depth = 0.3f;     // how far below the surface the shaft still shows
  std::vector<Ref<GameObject>> hidden;

  static void Describe(TypeBuilder<ShaftTrim>& t);

  // Applies the trim for the pivot's current height (LateUpdate calls it).
  void Apply();

 protected:
  void LateUpdate() override { Apply(); }
};

}  // namespace ng
