/*
 * Builds UI tweens by handing the generic To a component, a getter, a setter, an end value and a
 * duration. Each lambda captures a raw pointer to that component, so the tween relies on being
 * bound to it through To's first argument.
 */
#include "core/UITweens.h"

namespace ng::Tweens {

// Writes both axes at each step, so an X or Y tween running on the same rect would fight it.
Tween* AnchorPos(RectTransform& rt, Vector2 end, float duration) {
  RectTransform* r = &rt;
  return To(
      r, [r] { return r->anchoredPosition(); }, [r](const Vector2& v) { r->SetAnchoredPosition(v); }, end, duration);
}

Tween* AnchorPosX(RectTransform& rt, float end, float duration) {
  RectTransform* r = &rt;
  return To(
      r, [r] { return r->anchoredPosition().x; }, [r](const float& x) { r->SetAnchoredX(x); }, end, duration);
}

Tween* AnchorPosY(RectTransform& rt, float end, float duration) {
  RectTransform* r = &rt;
  return To(
      r, [r] { return r->anchoredPosition().y; }, [r](const float& y) { r->SetAnchoredY(y); }, end, duration);
}

Tween* Fade(CanvasGroup& group, float end, float duration) {
  CanvasGroup* g = &group;
  return To(
      g, [g] { return g->alpha; }, [g](const float& a) { g->alpha = a; }, end, duration);
}

Tween* Fade(Graphic& graphic, float end, float duration) {
  Graphic* g = &graphic;
  return To(
      g, [g] { return g->color.a; }, [g](const float& a) { g->color.a = a; }, end, duration);
}

Tween* ColorTo(Graphic& graphic, Color end, float duration) {
  Graphic* g = &graphic;
  return To(
      g, [g] { return g->color; }, [g](const Color& c) { g->color = c; }, end, duration);
}

// Writes value directly rather than through SetValue, so an overshooting ease can leave 0..1;
// FillRect clamps it for drawing.
Tween* Value(ProgressBar& bar, float end, float duration) {
  ProgressBar* b = &bar;
  return To(
      b, [b] { return b->value; }, [b](const float& v) { b->value = v; }, end, duration);
}

}  // namespace ng::Tweens
