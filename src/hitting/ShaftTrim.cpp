/*
 * Works out the trim afresh from the pivot's local height on each Apply, first resizing the shaft,
 * then switching the hidden parts by depth.
 */
#include "hitting/ShaftTrim.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Transform.h"

namespace ng {

void ShaftTrim::Describe(TypeBuilder<ShaftTrim>& t) {
  t.Field("pivot", &ShaftTrim::pivot)
      .Field("shaft", &ShaftTrim::shaft)
      .Field("shaftLength", &ShaftTrim::shaftLength)
      .Field("depth", &ShaftTrim::depth)
      .Field("hidden", &ShaftTrim::hidden)
      .Op("Apply", &ShaftTrim::Apply);
}

void ShaftTrim::Apply() {
  Transform* p = pivot.get();
  if (!p || shaftLength <= 0) return;
  const float height = p->localPosition().y;  // the pivot's height above the surface
  if (Transform* s = shaft.get()) {
    // With length 3.2 and depth 0.3, a height of 1 shows 1.3; the 0.02 floor keeps the scale above
    // zero.
    const float shown = std::clamp(height + depth, 0.02f, shaftLength);
    Vector3 scale = s->localScale();
    scale.y = shown / shaftLength;
    s->SetLocalScale(scale);
    // Moving the centred mesh down by half its shown length keeps its top at the pivot.
    s->SetLocalPosition({s->localPosition().x, -0.5f * shown, s->localPosition().z});
  }
  for (const Ref<GameObject>& part : hidden) {
    GameObject* go = part.get();
    if (!go) continue;
    // A part's depth below the surface: its height under the pivot minus the pivot's height.
    const float below = -(go->transform().localPosition().y + height);
    const Transform* parent = go->transform().parent();
    // A parent between part and pivot adds its own offset; the pivot's height is already counted.
    const float parentY = (parent && parent != p) ? parent->localPosition().y : 0.0f;
    const bool show = below - parentY <= depth;
    if (go->activeSelf() != show) go->SetActive(show);
  }
}

}  // namespace ng
