// MarkRing: fits the verdict ring an obstacle leaves around its seat to the face it sits on.
//
// Each of a nail's ShadowBad/ShadowGood/ShadowPerfect pieces carries one; the animator switches
// the piece on at the verdict, and on that OnEnable the ring is measured against the model as it
// stands: the face under the obstacle (the model's triangles facing the obstacle's up within
// ~25 degrees, in the plane nearest its seat, with every triangle coplanar with it) and every mark
// of the model (laid or still to come). The ring then
//   - lies flat on that face, a hair above it, even where the mark's own up leans off the face;
//   - grows from its authored size up to `maxRadius` where the face and the neighbouring marks
//     leave room (never past the face's edge, never past half the way to another mark);
//   - shrinks below its authored size only where the content left no room for it, down to
//     `minRadius` (still clear of the head).
// The authored size (the piece's meshes at rest, what the content checker reads) is the room the
// content promises every mark. Looks only: nothing the game decides reads it and it draws nothing
// random; it measures once per verdict, against the model's triangles in the world, which are
// kept from one verdict to the next (a piece is transformed again only when its mesh, its place
// or its mirroring changed).
//
//   {"type": "MarkRing", "fit": {"ref": "ShadowPerfect/Fit"}, "maxRadius": 0.5, "minRadius": 0.3}
#pragma once
#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Reflection.h"
#include "core/Transform.h"

namespace ng {

class MarkRing final : public Component {
  NG_COMPONENT(MarkRing, Component)
 public:
  Ref<Transform> fit;      // scaled, turned and lifted; holds the ring's meshes
  float maxRadius = 0.5f;  // world units
  float minRadius = 0.3f;  // world units; the coloured disc still shows round the head
  float lift = 0.002f;     // how far above the face the Fit lies (its meshes add their own rise)

  static void Describe(TypeBuilder<MarkRing>& t);

  // Measures and applies the fit (OnEnable calls it).
  void Fit();

  // The ring's authored radius (its meshes at rest) and the radius of the last fit, in world units.
  float AuthoredRadius() const;
  float FittedRadius() const { return fitted_; }
  // Whether the last fit found a face under the obstacle.
  bool FoundFace() const { return foundFace_; }

 protected:
  void OnEnable() override { Fit(); }

 private:
  float fitted_ = 0;
  bool foundFace_ = false;
};

}  // namespace ng
