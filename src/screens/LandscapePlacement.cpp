#include "screens/LandscapePlacement.h"

#include "core/GameObject.h"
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
  auto* rt = GetComponent<RectTransform>();
  const Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return;
  const Vector2 screen = canvas->ScreenSize();
  const bool wide = screen.x > screen.y;
  if (wide == wide_) return;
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
