/*
 * Computes what the renderer and the UI system read from widgets: effective colours, text line
 * positions, filled rectangles, and whether a button may fire. Opacity and interaction both come
 * from one walk up the parent chain over the enabled CanvasGroups, repeated at each query, so
 * nothing is cached and a changed group counts at once. Buttons join the UI system's list when
 * enabled in a live scene and leave it when disabled. Geometry is in the element's own space,
 * taken from its RectTransform.
 */
#include "core/UIWidgets.h"

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/UI.h"

namespace ng {

// ---- CanvasGroup ----------------------------------------------------------------------------

void CanvasGroup::Describe(TypeBuilder<CanvasGroup>& t) {
  t.Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

namespace {
// Calls fn for each enabled group from `go` upwards, stopping after one that ignores its
// parents or when fn returns false.
template <class Fn>
void ForEachGroup(const GameObject& go, Fn&& fn) {
  for (const Transform* t = &go.transform(); t; t = t->parent()) {
    // Only this object's groups: several on one object all count.
    for (auto& c : t->gameObject()->components()) {
      // A disabled group is skipped before its ignoreParentGroups is looked at, so it can't cut
      // the chain either.
      if (!c->IsAlive() || !c->enabled()) continue;
      if (auto* g = ComponentCast<const CanvasGroup>(c.get())) {
        if (!fn(*g)) return;
        // Checked after fn, so the group that ends the chain still counts itself.
        if (g->ignoreParentGroups) return;
      }
    }
  }
}
}  // namespace

float EffectiveAlpha(const GameObject& go) {
  float a = 1;
  ForEachGroup(go, [&](const CanvasGroup& g) {
    a *= Mathf::Clamp01(g.alpha);
    return true;
  });
  return a;
}

// The lambda assigns and returns the same flag: the first false group ends the walk and leaves ok
// false. With no groups the answer stays true.
bool GroupsInteractable(const GameObject& go) {
  bool ok = true;
  ForEachGroup(go, [&](const CanvasGroup& g) { return ok = g.interactable; });
  return ok;
}

bool GroupsBlockRaycasts(const GameObject& go) {
  bool ok = true;
  ForEachGroup(go, [&](const CanvasGroup& g) { return ok = g.blocksRaycasts; });
  return ok;
}

// ---- Graphic, Text, Image --------------------------------------------------------------------

void Graphic::Describe(TypeBuilder<Graphic>& t) {
  t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

Color Graphic::EffectiveColor() const {
  Color c = color;
  if (gameObject()) c.a *= EffectiveAlpha(*gameObject());
  return c;
}

// Both functions rely on TextAlignment listing its values in rows of three, top row first.
// MiddleRight is 5: 5 % 3 - 1 = 1 (right) and 1 - 5 / 3 = 0 (middle).
int HorizontalOf(TextAlignment a) { return static_cast<int>(a) % 3 - 1; }
int VerticalOf(TextAlignment a) { return 1 - static_cast<int>(a) / 3; }

void Text::Describe(TypeBuilder<Text>& t) {
  t.Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("bold", &Text::bold)
      .Field("outlineColor", &Text::outlineColor)
      .Field("outlineWidth", &Text::outlineWidth);
}

// Empty text counts as one line, and a trailing '\n' adds an empty last one.
int Text::LineCount() const {
  int n = 1;
  for (char ch : text)
    if (ch == '\n') ++n;
  return n;
}

// The result points into text, so it is valid only until text changes.
std::string_view Text::Line(int i) const {
  std::string_view rest = text;
  for (int k = 0; k < i; ++k) {
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return {};
    rest.remove_prefix(nl + 1);
  }
  return rest.substr(0, rest.find('\n'));
}

Vector2 Text::LineTopLeft(int i, float measuredWidth) const {
  RectF r;
  if (auto* rt = GetComponent<RectTransform>()) r = rt->LocalRect();
  float lh = LineHeight();
  float block = lh * static_cast<float>(LineCount());
  float top = r.yMax();
  switch (VerticalOf(alignment)) {
    case 0: top = r.center().y + block * 0.5f; break;
    case -1: top = r.yMin() + block; break;
    default: break;
  }
  float x = r.xMin();
  switch (HorizontalOf(alignment)) {
    case 0: x = r.center().x - measuredWidth * 0.5f; break;
    case 1: x = r.xMax() - measuredWidth; break;
    default: break;
  }
  return {x, top - lh * static_cast<float>(i)};
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("sprite", &Image::sprite)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillAmount", &Image::fillAmount);
}

float Image::ShownFraction() const { return fillMethod == ImageFill::None ? 1.0f : Mathf::Clamp01(fillAmount); }

RectF Image::FilledRect() const {
  RectF r;
  if (auto* rt = GetComponent<RectTransform>()) r = rt->LocalRect();
  float w = r.width * ShownFraction();
  // Must run before the width shrinks, since xMax depends on it. With x 0, width 200 and a quarter
  // shown, w is 50 and x becomes 150.
  if (fillMethod != ImageFill::None && fillOrigin == FillOrigin::Right) r.x = r.xMax() - w;
  r.width = w;
  return r;
}

// ---- ProgressBar --------------------------------------------------------------------------

void ProgressBar::Describe(TypeBuilder<ProgressBar>& t) {
  t.Field("value", &ProgressBar::value)
      .Field("fillColor", &ProgressBar::fillColor)
      .Field("backgroundColor", &ProgressBar::backgroundColor);
}

RectF ProgressBar::BackgroundRect() const {
  auto* rt = GetComponent<RectTransform>();
  return rt ? rt->LocalRect() : RectF{};
}

// Only the width changes, which keeps the left edge fixed.
RectF ProgressBar::FillRect() const {
  RectF r = BackgroundRect();
  r.width *= Mathf::Clamp01(value);
  return r;
}

Color ProgressBar::EffectiveFillColor() const {
  Color c = fillColor;
  c.a *= EffectiveAlpha(*gameObject());
  return c;
}

Color ProgressBar::EffectiveBackgroundColor() const {
  Color c = backgroundColor;
  c.a *= EffectiveAlpha(*gameObject());
  return c;
}

// ---- Button ---------------------------------------------------------------------------------

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("onClick", &Button::onClick)
      .Field("interactable", &Button::interactable)
      .Field("pressedScale", &Button::pressedScale)
      .Op("Press", &Button::Press);
}

void Button::OnEnable() {
  Scene* s = gameObject()->scene();
  if (s && s->IsLive()) UI::SystemOf(*s).Register(this);
}

// Clearing pressed_ keeps a button disabled in mid-press from coming back drawn at pressedScale.
void Button::OnDisable() {
  pressed_ = false;
  if (Scene* s = gameObject()->scene())
    if (UISystem* ui = s->FindSystem<UISystem>()) ui->Unregister(this);
}

bool Button::IsInteractable() const {
  return isActiveAndEnabled() && interactable && GroupsInteractable(*gameObject());
}

bool Button::Press() {
  if (!IsInteractable()) return false;
  Fire();
  return true;
}

// Doesn't check whether the button is usable; Press does that before calling it. The click is
// counted ahead of the call, so the operation already sees it in clickCount, and it counts even
// when nothing was found to call. An empty op is silent.
void Button::Fire() {
  ++clicks_;
  if (!onClick.Invoke() && !onClick.op.empty())
    Log::Warning("button " + gameObject()->name() + ": onClick found no \"" + onClick.op + "\" to call");
}

// ---- UIObject3D ---------------------------------------------------------------------------

void UIObject3D::Describe(TypeBuilder<UIObject3D>& t) {
  t.Field("target", &UIObject3D::target)
      .Field("layer", &UIObject3D::layer)
      .Field("scale", &UIObject3D::scale)
      .Field("applyLayer", &UIObject3D::applyLayer)
      .Op("ApplyLayer", &UIObject3D::ApplyLayer);
}

// While this component is inactive or disabled only the target is stored; OnEnable applies the
// layer later. The previous target keeps the layer it was given.
void UIObject3D::SetTarget(GameObject* go) {
  target = go;
  if (applyLayer && isActiveAndEnabled()) ApplyLayer();
}

void UIObject3D::ApplyLayer() {
  GameObject* go = target.get();
  if (!go) return;
  go->Walk(true, [this](GameObject& g) {
    g.SetLayer(layer);
    return true;
  });
}

void UIObject3D::OnEnable() {
  if (applyLayer) ApplyLayer();
}

}  // namespace ng
