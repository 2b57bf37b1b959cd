#include "screens/HintPlacement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Rendering.h"
#include "core/Scene.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "model/Model.h"

namespace ng {

void HintPlacement::Describe(TypeBuilder<HintPlacement>& t) {
  t.Field("playArea", &HintPlacement::playArea)
      .Field("bannerArea", &HintPlacement::bannerArea)
      .Field("gap", &HintPlacement::gap)
      .Field("below", &HintPlacement::below)
      .Field("onShow", &HintPlacement::onShow)
      .Field("portraitOnly", &HintPlacement::portraitOnly);
}

bool HintPlacement::ScreenBox(GameObject& go, const Camera& cam, Vector2 screen, RectF& out,
                              std::vector<MeshRenderer*>& renderers) {
  renderers.clear();
  go.GetComponentsInChildren(renderers);
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const Camera::ScreenProjection view = cam.Projection();
  for (MeshRenderer* r : renderers) {
    if (!r->enabled() || !r->mesh) continue;
    const Bounds b = r->worldBounds();
    if (b.extents.x + b.extents.y + b.extents.z < 1e-3f) continue;
    // A piece that fell out of the picture (off the base, below the screen) is no longer there.
    const Vector3 middle = view.ToScreen(b.center);
    if (middle.z <= 0 || middle.x < 0 || middle.x > screen.x || middle.y < 0 || middle.y > screen.y) continue;
    for (int c = 0; c < 8; ++c) {
      const Vector3 w{(c & 1) ? b.max().x : b.min().x, (c & 2) ? b.max().y : b.min().y,
                      (c & 4) ? b.max().z : b.min().z};
      const Vector3 p = view.ToScreen(w);
      if (p.z <= 0) continue;
      const float y = screen.y - p.y;
      x0 = any ? std::min(x0, p.x) : p.x;
      x1 = any ? std::max(x1, p.x) : p.x;
      y0 = any ? std::min(y0, y) : y;
      y1 = any ? std::max(y1, y) : y;
      any = true;
    }
  }
  if (any) out = {x0, y0, x1 - x0, y1 - y0};
  return any;
}

bool HintPlacement::ChooseCentre(const RectF& area, const RectF& model, Vector2 hint, float gap, Vector2& centre) {
  struct Band {
    RectF r;
    bool across;  // a band above or under the model: the hint sits in the area's middle
  };
  const Band bands[4] = {
      {{area.xMin(), model.yMax() + gap, area.width, area.yMax() - model.yMax() - 2 * gap}, true},    // under
      {{area.xMin(), area.yMin() + gap, area.width, model.yMin() - area.yMin() - 2 * gap}, true},     // above
      {{model.xMax() + gap, area.yMin(), area.xMax() - model.xMax() - 2 * gap, area.height}, false},  // right
      {{area.xMin() + gap, area.yMin(), model.xMin() - area.xMin() - 2 * gap, area.height}, false},   // left
  };
  // The first band it fits in; else the one it fits best (the least of it sticking out).
  int best = -1;
  float bestShort = 0;
  for (int i = 0; i < 4; ++i) {
    const RectF& r = bands[i].r;
    const float shortBy = std::max(hint.x - r.width, 0.0f) + std::max(hint.y - r.height, 0.0f);
    if (shortBy <= 0) {
      best = i;
      break;
    }
    if (best < 0 || shortBy < bestShort) best = i, bestShort = shortBy;
  }
  const Band& b = bands[best];
  // Under or above: as near the model as the band lets it, in the middle across; beside: level
  // with the model's middle, kept inside the area.
  if (b.across) {
    centre.x = area.center().x;
    centre.y =
        best == 0 ? b.r.yMin() + std::min(hint.y, b.r.height) * 0.5f : b.r.yMax() - std::min(hint.y, b.r.height) * 0.5f;
  } else {
    centre.x = b.r.center().x;
    centre.y = std::clamp(model.center().y, area.yMin() + hint.y * 0.5f,
                          std::max(area.yMax() - hint.y * 0.5f, area.yMin() + hint.y * 0.5f));
  }
  // Never out of the area (over the banner, off the screen): when no band holds it, it rather
  // overlaps the model's edge.
  centre.x = std::clamp(centre.x, area.xMin() + hint.x * 0.5f,
                        std::max(area.xMax() - hint.x * 0.5f, area.xMin() + hint.x * 0.5f));
  centre.y = std::clamp(centre.y, area.yMin() + hint.y * 0.5f,
                        std::max(area.yMax() - hint.y * 0.5f, area.yMin() + hint.y * 0.5f));
  return true;
}

bool HintPlacement::Place() {
  auto* rt = GetComponent<RectTransform>();
  Arena* arena = Arena::Instance();
  Camera* cam = Camera::main();
  RectTransform* area = playArea.get();
  if (!rt || !arena || !arena->CurrentModel || !cam || !area) return false;
  Scene* scene = gameObject()->scene();
  const InputSystem* input = scene ? scene->FindSystem<InputSystem>() : nullptr;
  const Vector2 screen = input ? input->ScreenSize() : Vector2{540, 960};
  if (portraitOnly && screen.x > screen.y) return false;
  RectF model;
  if (!ScreenBox(*arena->CurrentModel->gameObject(), *cam, screen, model, renderers_)) return false;
  RectF free = area->ScreenRect();
  if (RectTransform* banner = bannerArea.get(); banner && banner->gameObject()->activeInHierarchy()) {
    const RectF strip = banner->ScreenRect();
    if (strip.height > 0 && strip.yMin() < free.yMax()) free.height = std::max(strip.yMin() - free.yMin(), 0.0f);
  }
  if (RectTransform* over = below.get()) {
    const float top = over->ScreenRect().yMax();
    if (top > free.yMin()) {
      free.height = std::max(free.yMax() - top, 0.0f);
      free.y = top;
    }
  }
  const RectF now = rt->ScreenRect();
  const float point = std::min(screen.x, screen.y) / 390.0f;
  Vector2 centre;
  if (!ChooseCentre(free, model, now.size(), gap * point, centre)) return false;
  const Vector2 shift{centre.x - now.center().x, centre.y - now.center().y};
  if (std::fabs(shift.x) < 0.5f && std::fabs(shift.y) < 0.5f) return false;
  // World space in a root canvas is screen pixels from the bottom-left: y flips.
  Transform& t = transform();
  const Vector3 at = t.position();
  t.SetPosition({at.x + shift.x, at.y - shift.y, at.z});
  return true;
}

void HintPlacement::OnEnable() { placed_ = false; }

void HintPlacement::LateUpdate() {
  if (onShow) {
    if (!placed_) Place();
    placed_ = true;
    return;
  }
  // Only while a hint may still come and it is not showing: from its first visible frame on
  // it holds still.
  Arena* arena = Arena::Instance();
  if (!arena || arena->tutorialActive != TutorialState::Waiting) return;
  auto* group = GetComponent<CanvasGroup>();
  if (group && group->alpha > 0) return;
  Place();
}

}  // namespace ng
