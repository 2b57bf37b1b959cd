#include "rewards/PreviewFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameObject.h"
#include "core/Rendering.h"
#include "core/Transform.h"

namespace ng {

namespace {
RectTransform* ViewOf(const PreviewFit& fit) {
  if (RectTransform* v = fit.view.get()) return v;
  Transform* parent = fit.transform().parent();
  return parent ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
}
}  // namespace

void PreviewFit::Describe(TypeBuilder<PreviewFit>& t) {
  t.Field("view", &PreviewFit::view).Field("fill", &PreviewFit::fill);
}

bool PreviewFit::MeasureInView(Bounds& out) const {
  RectTransform* v = ViewOf(*this);
  if (!v) return false;
  std::vector<MeshRenderer*>& renderers = renderers_;
  renderers.clear();
  const_cast<GameObject*>(gameObject())->GetComponentsInChildren(renderers);
  const Matrix4x4 toView = v->transform().worldToLocalMatrix();
  bool any = false;
  Vector3 lo{}, hi{};
  for (MeshRenderer* r : renderers) {
    if (!r->enabled() || !r->mesh) continue;
    const Bounds& b = r->mesh->bounds();
    const Matrix4x4 m = toView * r->transform().localToWorldMatrix();
    for (int c = 0; c < 8; ++c) {
      const Vector3 corner{(c & 1) ? b.max().x : b.min().x, (c & 2) ? b.max().y : b.min().y,
                           (c & 4) ? b.max().z : b.min().z};
      const Vector3 p = m.MultiplyPoint3x4(corner);
      lo = any ? Vector3::Min(lo, p) : p;
      hi = any ? Vector3::Max(hi, p) : p;
      any = true;
    }
  }
  if (!any) return false;
  out = Bounds::FromMinMax(lo, hi);
  return true;
}

bool PreviewFit::Fit() {
  RectTransform* v = ViewOf(*this);
  Bounds b;
  if (!v || !MeasureInView(b)) return false;
  const Vector3 size = b.size();
  if (size.x < 1e-4f || size.y < 1e-4f) return false;
  const RectF rect = v->LocalRect();
  // This object's own space is its parent's; with the view as the parent (the usual case)
  // positions below are in view units. Another parent in between is turned into view units.
  Transform& self = transform();
  Transform* parent = self.parent();
  const Vector2 target = rect.center();
  const float k = fill * std::min(rect.width / size.x, rect.height / size.y);
  // Scaling about this object's origin moves the box's centre towards it by k; then the
  // remaining offset to the view's centre moves the origin.
  const Vector3 originInView = v->transform().InverseTransformPoint(self.position());
  const Vector3 scaledCenter = originInView + (b.center - originInView) * k;
  const Vector3 shiftInView{target.x - scaledCenter.x, target.y - scaledCenter.y, 0};
  const bool still = std::fabs(k - 1) < 0.002f && std::fabs(shiftInView.x) < 0.5f && std::fabs(shiftInView.y) < 0.5f;
  if (still) return false;
  const Vector3 shiftWorld = v->transform().localToWorldMatrix().MultiplyVector(shiftInView);
  const Vector3 shiftLocal = parent ? parent->worldToLocalMatrix().MultiplyVector(shiftWorld) : shiftWorld;
  self.SetLocalScale(self.localScale() * k);
  self.SetLocalPosition(self.localPosition() + shiftLocal);
  return true;
}

void PreviewFit::LateUpdate() { Fit(); }

}  // namespace ng
