/*
 * Turns anchors, pivots and sizes into rectangles, and keeps each UI element's Transform in step
 * with them. Queries climb the parents through Resolve, while Apply walks down from a root canvas;
 * both compute an element in Child, so they agree. RectTransform setters store a field and then
 * call Changed, which places that element at once and leaves descendants to a later layout pass.
 * Anchored positions and Transforms feed each other: Adopt reads outside moves back in by
 * comparing with the position WriteTransform last recorded. Canvas supplies the screen size and
 * scale that everything below it is measured in.
 */
#include "core/UIRect.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "core/UI.h"
#include "core/UILayout.h"

namespace ng {

namespace {
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
Vector2 XY(Vector3 v) { return {v.x, v.y}; }

UISystem* FindUi(const Component& c) {
  Scene* s = c.gameObject() ? c.gameObject()->scene() : nullptr;
  return s ? s->FindSystem<UISystem>() : nullptr;
}
}  // namespace

// A disabled canvas counts as no canvas at all, so the layout, IsRoot and canvas() look straight
// past it.
Canvas* EnabledCanvasOn(const Transform& t) {
  Canvas* c = t.gameObject()->GetComponent<Canvas>();
  return c && c->enabled() ? c : nullptr;
}

// ---- layout maths --------------------------------------------------------------------------

UIFrame UILayout::RootFrame(const Canvas& c) {
  UIFrame f;
  f.screen = c.ScreenSize();
  float s = c.ScaleFactor();
  f.size = f.screen / s;
  f.pivot = {0.5f, 0.5f};
  f.toScreen = Matrix4x4::TRS({f.screen.x * 0.5f, f.screen.y * 0.5f, 0}, Quaternion::identity(), {s, s, s});
  f.inCanvas = true;
  return f;
}

UIFrame UILayout::Child(const UIFrame& parent, const Transform& t, Vector2* pivotPos) {
  return Child(parent, t, t.gameObject()->GetComponent<RectTransform>(), pivotPos);
}

// Example along x: a parent 1000 wide with pivot 0.5 spans -500 to 500. Anchors 0 and 1 with
// sizeDelta -40 give a width of 960; with pivot 0.5 the reference point is 0, and an
// anchoredPosition of 10 puts the pivot at 10.
UIFrame UILayout::Child(const UIFrame& parent, const Transform& t, const RectTransform* rt, Vector2* pivotPos) {
  UIFrame f;
  f.screen = parent.screen;
  f.inCanvas = parent.inCanvas;
  // Without a RectTransform the authored local position is used whole, and pivotPos is left
  // untouched. With one, only x and y are replaced below and z is kept.
  Vector3 lp = t.localPosition();
  if (rt) {
    // The anchors are fractions of the parent's rect, whose origin is the parent's pivot.
    Vector2 parentMin = -Mul(parent.pivot, parent.size);
    Vector2 aMin = parentMin + Mul(parent.size, rt->anchorMin_);
    Vector2 aMax = parentMin + Mul(parent.size, rt->anchorMax_);
    f.size = (aMax - aMin) + rt->sizeDelta_;
    f.pivot = rt->pivot_;
    Vector2 ref = aMin + Mul(aMax - aMin, rt->pivot_);
    // The getter is used rather than the field because it adopts a direct move of the Transform
    // first. ApplyTree and Changed rely on this: they overwrite the Transform right after calling
    // here.
    Vector2 p = ref + rt->anchoredPosition();
    if (pivotPos) *pivotPos = p;
    lp.x = p.x;
    lp.y = p.y;
  }
  f.toScreen = parent.toScreen * Matrix4x4::TRS(lp, t.localRotation(), t.localScale());
  return f;
}

// Only the outermost enabled canvas starts a new frame. Once the parent frame is in a canvas, a
// nested one is placed like any other element.
UIFrame UILayout::Enter(const UIFrame& parentFrame, const Transform& t, Vector2* pivotPos) {
  if (!parentFrame.inCanvas)
    if (Canvas* c = EnabledCanvasOn(t)) return RootFrame(*c);
  return Child(parentFrame, t, pivotPos);
}

// Recurses to the scene root on every call and caches nothing. Elements with a RectTransform are
// computed from their anchors, not from the x and y in their Transforms, so the answer holds even
// before a pending layout pass has run.
UIFrame UILayout::Resolve(const Transform& t) {
  // Outside any canvas the "screen" is the world.
  UIFrame parent = t.parent() ? Resolve(*t.parent()) : UIFrame{};
  return Enter(parent, t);
}

bool UILayout::Contains(const UIFrame& f, Vector2 pointer) {
  // Invert the 2D part of the frame's matrix to find the point in the element's own space.
  const auto& m = f.toScreen.m;
  float a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
  float det = a * d - b * c;
  // A frame scaled to nothing on an axis has no inverse, so it contains no point and the division
  // below is never reached.
  if (std::fabs(det) < 1e-12f) return false;
  float qx = pointer.x - m[3][0];
  // The pointer's y runs down and the frame's runs up, so it is flipped before the translation is
  // taken off.
  float qy = (f.screen.y - pointer.y) - m[3][1];
  float u = (d * qx - c * qy) / det;
  float v = (-b * qx + a * qy) / det;
  Vector2 mn = -Mul(f.pivot, f.size);
  // A hair of slack so a point on an edge computed through the matrix still counts.
  const float eps = 1e-3f;
  return u >= mn.x - eps && u <= mn.x + f.size.x + eps && v >= mn.y - eps && v <= mn.y + f.size.y + eps;
}

void UILayout::Apply(Canvas& root) {
  UIFrame f = RootFrame(root);
  Transform& t = root.transform();
  float s = root.ScaleFactor();
  Vector3 pos{f.screen.x * 0.5f, f.screen.y * 0.5f, 0};
  if (t.localPosition() != pos) t.SetLocalPosition(pos);
  if (t.localScale() != Vector3{s, s, s}) t.SetLocalScale({s, s, s});
  // Recorded so that a later change of screen size or scale can be told from what the Transforms
  // now hold.
  root.appliedSize_ = f.screen;
  root.appliedScale_ = s;
  for (size_t i = 0; i < t.children().size(); ++i) ApplyTree(*t.children()[i], f);
}

// Works parent first, because a child's anchors need the finished size and pivot of the frame
// above. A child without a RectTransform is not written to, but its frame is still passed on to
// its own children.
void UILayout::ApplyTree(Transform& t, const UIFrame& parent) {
  GameObject* go = t.gameObject();
  // Inactive subtrees are laid out when they come back (their RectTransforms' OnEnable).
  if (!go->IsAlive() || !go->activeSelf()) return;
  Vector2 pivotPos;
  // One look-up serves both: the component search is most of a node's cost.
  RectTransform* rt = go->GetComponent<RectTransform>();
  UIFrame f = Child(parent, t, rt, &pivotPos);
  if (rt) rt->WriteTransform(pivotPos);
  for (size_t i = 0; i < t.children().size(); ++i) ApplyTree(*t.children()[i], f);
}

// ---- RectTransform ---------------------------------------------------------------------------

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin_)
      .Field("anchorMax", &RectTransform::anchorMax_)
      .Field("pivot", &RectTransform::pivot_)
      .Field("sizeDelta", &RectTransform::sizeDelta_)
      .Field("anchoredPosition", &RectTransform::anchoredPosition_);
}

// Example: the layout wrote x = 10 and a tween moved the Transform to 15, so anchoredPosition_
// grows by 5 and written_ becomes 15. Updating written_ keeps the same move from being counted
// twice.
void RectTransform::Adopt() const {
  // Before the first layout there is nothing to compare with, so an authored Transform position is
  // not mistaken for a move.
  if (!hasWritten_) return;
  Vector2 now = XY(transform().localPosition());
  if (now == written_) return;
  anchoredPosition_ += now - written_;
  written_ = now;
}

Vector2 RectTransform::anchoredPosition() const {
  Adopt();
  return anchoredPosition_;
}

void RectTransform::WriteTransform(Vector2 localPivot) {
  Vector3 lp = transform().localPosition();
  if (lp.x != localPivot.x || lp.y != localPivot.y) transform().SetLocalPosition({localPivot.x, localPivot.y, lp.z});
  // Stores the exact floats given to the Transform, since Adopt compares for equality and takes
  // any difference as an outside move.
  written_ = localPivot;
  hasWritten_ = true;
}

// Places this element only. Children depend on its size and pivot, so when sizeChanged is set and
// there are children, the rest of the tree is left to the UI system's layout pass.
void RectTransform::Changed(bool sizeChanged) {
  if (!isActiveAndEnabled()) return;  // laid out when enabled
  // A root canvas places itself; its own rect fields have no effect.
  if (Canvas* c = EnabledCanvasOn(transform()); c && c->IsRoot()) return;
  UIFrame parent = transform().parent() ? UILayout::Resolve(*transform().parent()) : UIFrame{};
  Vector2 pivotPos;
  UILayout::Child(parent, transform(), &pivotPos);
  WriteTransform(pivotPos);
  if (sizeChanged && transform().childCount() > 0)
    if (UISystem* ui = FindUi(*this)) ui->MarkLayoutDirty();
}

void RectTransform::SetAnchorMin(Vector2 v) {
  if (v == anchorMin_) return;
  Adopt();
  anchorMin_ = v;
  Changed(true);
}

void RectTransform::SetAnchorMax(Vector2 v) {
  if (v == anchorMax_) return;
  Adopt();
  anchorMax_ = v;
  Changed(true);
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
  if (min == anchorMin_ && max == anchorMax_) return;
  Adopt();
  anchorMin_ = min;
  anchorMax_ = max;
  Changed(true);
}

// The pivot point keeps its offset from the anchor reference and the rectangle shifts around it:
// with equal anchors, a 100 wide element going from pivot 0.5 to 0 moves 50 to the right. Children
// measure from this pivot, hence the full Changed(true).
void RectTransform::SetPivot(Vector2 v) {
  if (v == pivot_) return;
  Adopt();
  pivot_ = v;
  Changed(true);
}

void RectTransform::SetSizeDelta(Vector2 v) {
  if (v == sizeDelta_) return;
  Adopt();
  sizeDelta_ = v;
  Changed(true);
}

GameObject* RectTransform::CreateElement(const char* name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax,
                                         Vector2 pivot, Vector2 size, Vector2 pos) {
  GameObject* go = GameObject::Create(name, parent ? &parent->transform() : nullptr);
  auto* rt = go->AddComponent<RectTransform>();
  rt->SetAnchors(anchorMin, anchorMax);
  rt->SetPivot(pivot);
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(pos);
  return go;
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  // Must come before the assignment. If the layout wrote 10, a tween moved it to 15 and the caller
  // asks for 20, adopting afterwards would add the 5 and give 25.
  Adopt();
  if (v == anchoredPosition_) return;
  anchoredPosition_ = v;
  // Children are placed relative to this pivot, so only this Transform moves.
  Changed(false);
}

// Example: in a parent 1000 wide with anchors 0 and 1, asking for 960 gives a sizeDelta of -40;
// with equal anchors sizeDelta is simply the size. Axis 0 is x, and any other value means y.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  UIFrame parent = transform().parent() ? UILayout::Resolve(*transform().parent()) : UIFrame{};
  Vector2 sd = sizeDelta_;
  if (axis == 0)
    sd.x = size - parent.size.x * (anchorMax_.x - anchorMin_.x);
  else
    sd.y = size - parent.size.y * (anchorMax_.y - anchorMin_.y);
  SetSizeDelta(sd);
}

RectF RectTransform::Rect() const {
  const Transform& t = transform();
  UIFrame parent = t.parent() ? UILayout::Resolve(*t.parent()) : UIFrame{};
  // Applies only to a root canvas; a nested one falls through and gets its rectangle from its
  // anchors.
  if (!parent.inCanvas)
    if (Canvas* c = EnabledCanvasOn(t)) {
      // A root canvas has no parent rect: its rect is centred on its own pivot.
      Vector2 size = UILayout::RootFrame(*c).size;
      return {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    }
  Vector2 pivotPos;
  UIFrame f = UILayout::Child(parent, t, &pivotPos);
  Vector2 mn = pivotPos - Mul(f.pivot, f.size);
  return {mn.x, mn.y, f.size.x, f.size.y};
}

RectF RectTransform::LocalRect() const {
  UIFrame f = UILayout::Resolve(transform());
  Vector2 mn = -Mul(f.pivot, f.size);
  return {mn.x, mn.y, f.size.x, f.size.y};
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  UIFrame f = UILayout::Resolve(transform());
  Vector2 mn = -Mul(f.pivot, f.size);
  Vector2 mx = mn + f.size;
  out[0] = f.toScreen.MultiplyPoint3x4({mn.x, mn.y, 0});
  out[1] = f.toScreen.MultiplyPoint3x4({mn.x, mx.y, 0});
  out[2] = f.toScreen.MultiplyPoint3x4({mx.x, mx.y, 0});
  out[3] = f.toScreen.MultiplyPoint3x4({mx.x, mn.y, 0});
}

// A rotated element's extremes can fall on any corner, so all four are transformed and their
// minimum and maximum taken. The first corner seeds the bounds in place of the zeros.
RectF RectTransform::ScreenRect() const {
  UIFrame f = UILayout::Resolve(transform());
  Vector2 mn = -Mul(f.pivot, f.size);
  Vector2 mx = mn + f.size;
  Vector2 corners[4] = {mn, {mn.x, mx.y}, mx, {mx.x, mn.y}};
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    Vector3 p = f.toScreen.MultiplyPoint3x4({corners[i].x, corners[i].y, 0});
    float py = f.screen.y - p.y;  // to the pointer's y-down pixels
    if (i == 0 || p.x < x0) x0 = p.x;
    if (i == 0 || p.x > x1) x1 = p.x;
    if (i == 0 || py < y0) y0 = py;
    if (i == 0 || py > y1) y1 = py;
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 RectTransform::ScreenCenter() const {
  UIFrame f = UILayout::Resolve(transform());
  // The offset from pivot to centre: a 200x100 element with pivot (0, 0.5) has its centre at (100,
  // 0) in its own space.
  Vector2 c = Mul(Vector2{0.5f, 0.5f} - f.pivot, f.size);
  Vector3 p = f.toScreen.MultiplyPoint3x4({c.x, c.y, 0});
  return {p.x, f.screen.y - p.y};
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
  return UILayout::Contains(UILayout::Resolve(transform()), screenPoint);
}

Canvas* RectTransform::canvas() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Canvas* c = EnabledCanvasOn(*t)) return c;
  return nullptr;
}

// Changed(false) places only this element, so the layout is marked dirty for its subtree, which
// ApplyTree skips while inactive. Adopt picks up moves made to the Transform while the element was
// off.
void RectTransform::OnEnable() {
  Scene* s = gameObject()->scene();
  if (s && s->IsLive()) UI::SystemOf(*s).MarkLayoutDirty();
  Adopt();
  Changed(false);
}

void RectTransform::OnDisable() {
  if (UISystem* ui = FindUi(*this)) ui->MarkLayoutDirty();
}

// ---- Canvas ---------------------------------------------------------------------------------

void Canvas::Describe(TypeBuilder<Canvas>& t) {
  t.Field("referenceResolution", &Canvas::referenceResolution)
      .Field("scaleMode", &Canvas::scaleMode)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("portraitMatch", &Canvas::portraitMatch)
      .Field("scaleFactor", &Canvas::scaleFactor)
      .Field("sortOrder", &Canvas::sortOrder);
}

Vector2 Canvas::ScreenSize() const {
  Scene* s = gameObject() ? gameObject()->scene() : nullptr;
  if (InputSystem* in = s ? s->FindSystem<InputSystem>() : nullptr) return in->ScreenSize();
  return {540, 960};
}

float Canvas::ScaleFactor() const {
  // A constant scale does not depend on the screen, so the input system is not looked up and an
  // empty size is passed.
  return scaleMode == CanvasScaleMode::ConstantPixelSize ? ScaleFactorFor({}) : ScaleFactorFor(ScreenSize());
}

// Example: a 1080x960 screen against 1080x1920 has logs 0 and -1, so a match of 0.5 gives 2^-0.5,
// about 0.707. If the screen or reference has a side that is not positive, the scale stays 1.
float Canvas::ScaleFactorFor(Vector2 screen) const {
  float s = 1;
  if (scaleMode == CanvasScaleMode::ConstantPixelSize) {
    s = scaleFactor;
  } else {
    if (referenceResolution.x > 0 && referenceResolution.y > 0 && screen.x > 0 && screen.y > 0) {
      // A square screen counts as portrait here, and a negative portraitMatch turns the override
      // off.
      float match = portraitMatch >= 0 && screen.y >= screen.x ? portraitMatch : matchWidthOrHeight;
      // The cache key holds every input of the blend; portraitMatch and matchWidthOrHeight both
      // enter through match. The fields are public, so comparing values here is what notices an
      // edit.
      if (screen != scaleScreen_ || referenceResolution != scaleReference_ || match != scaleMatch_) {
        // Blend in log space: matching halfway on a screen twice as wide as the reference and
        // half as tall gives 1, not 1.25.
        float lw = std::log2(screen.x / referenceResolution.x);
        float lh = std::log2(screen.y / referenceResolution.y);
        scaleResult_ = std::exp2(Mathf::LerpUnclamped(lw, lh, Mathf::Clamp01(match)));
        scaleScreen_ = screen;
        scaleReference_ = referenceResolution;
        scaleMatch_ = match;
      }
      s = scaleResult_;
    }
  }
  // Callers divide by the scale, so zero, negative and NaN results are all raised to a tiny
  // positive number.
  return s > 1e-6f ? s : 1e-6f;
}

Vector2 Canvas::Size() const { return ScreenSize() / ScaleFactor(); }

bool Canvas::IsRoot() const {
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (EnabledCanvasOn(*t)) return false;
  return true;
}

// Example: on a 540x960 screen at scale 0.5, the top-right pixel (540, 0) becomes (540, 960) in
// canvas units. CanvasToScreen is the exact inverse.
Vector2 Canvas::ScreenToCanvas(Vector2 p) const {
  Vector2 screen = ScreenSize();
  float s = ScaleFactor();
  return {(p.x - screen.x * 0.5f) / s, (screen.y * 0.5f - p.y) / s};
}

Vector2 Canvas::CanvasToScreen(Vector2 p) const {
  Vector2 screen = ScreenSize();
  float s = ScaleFactor();
  return {screen.x * 0.5f + p.x * s, screen.y * 0.5f - p.y * s};
}

void Canvas::OnEnable() {
  Scene* s = gameObject()->scene();
  if (!s || !s->IsLive()) return;
  UISystem& ui = UI::SystemOf(*s);
  ui.Register(this);
  ui.MarkLayoutDirty();
}

void Canvas::OnDisable() {
  if (UISystem* ui = FindUi(*this)) {
    ui->Unregister(this);
    ui->MarkLayoutDirty();
  }
  // ScaleFactor never returns less than 1e-6, so -1 matches no real scale and marks the canvas as
  // having no layout applied.
  appliedScale_ = -1;
}

}  // namespace ng
