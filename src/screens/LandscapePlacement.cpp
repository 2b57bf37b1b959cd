#include "screens/LandscapePlacement.h"

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "core/UIRect.h"

namespace ng {

void LandscapePlacement::Describe(TypeBuilder<LandscapePlacement>& t) {
  t.Field("moveX", &LandscapePlacement::moveX)
      .Field("moveY", &LandscapePlacement::moveY)
      .Field("resize", &LandscapePlacement::resize)
      .Field("anchoredPosition", &LandscapePlacement::anchoredPosition)
      .Field("sizeDelta", &LandscapePlacement::sizeDelta);
}

void LandscapePlacement::OnEnable() { Apply(); }
void LandscapePlacement::LateUpdate() { Apply(); }

void LandscapePlacement::Apply() {
  // The canvas's screen is its scene's: asked first, so a frame with no turn of the screen
  // returns before looking for the rect and the canvas above it.
  Scene* scene = gameObject()->scene();
  const InputSystem* input = scene ? scene->FindSystem<InputSystem>() : nullptr;
  const Vector2 screen = input ? input->ScreenSize() : Vector2{540, 960};
  const bool wide = screen.x > screen.y;
  if (wide == wide_) return;
  auto* rt = GetComponent<RectTransform>();
  const Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return;
  wide_ = wide;
  Vector2 at = rt->anchoredPosition();
  if (wide) {
    portraitPosition_ = at;
    portraitSize_ = rt->sizeDelta();
    if (moveX) at.x = anchoredPosition.x;
    if (moveY) at.y = anchoredPosition.y;
    if (resize) rt->SetSizeDelta(sizeDelta);
  } else {
    if (moveX) at.x = portraitPosition_.x;
    if (moveY) at.y = portraitPosition_.y;
    if (resize) rt->SetSizeDelta(portraitSize_);
  }
  rt->SetAnchoredPosition(at);
}

}  // namespace ng
