// UI rectangles: where a UI element sits, sized and anchored inside its parent's rectangle,
// and the Canvas that maps the whole tree onto the screen.
//
//   GameObject* canvasGo = GameObject::Create("HUD");
//   canvasGo->AddComponent<Canvas>();                      // 1080x1920 reference, sort order 0
//   GameObject* bar = GameObject::Create("Bar", &canvasGo->transform());
//   auto* rt = bar->AddComponent<RectTransform>();
//   rt->SetAnchors({0, 1}, {1, 1});                        // stretch along the top edge
//   rt->SetPivot({0.5f, 1});
//   rt->SetSizeDelta({-40, 120});                          // 20 units in from each side, 120 tall
//   rt->SetAnchoredPosition({0, -20});                     // 20 units below the top
//
// Units. Everything inside a canvas is in canvas units ("reference pixels"): the canvas is
// screen size / scale factor wide and tall, so a layout authored for the reference resolution
// fills any screen. y grows upwards inside the UI.
//
// Anchors. anchorMin/anchorMax are fractions of the parent's rectangle. Equal anchors pin the
// element to one point of the parent with a fixed size (sizeDelta); apart, they stretch it, and
// sizeDelta is how much bigger than the anchored area it is. The anchor reference point is the
// point between the anchors at the pivot's fractions, and anchoredPosition is the offset of the
// element's pivot from it.
//
// Transform mapping. The layout keeps each element's Transform in step: its local x and y are
// the pivot's position in the parent's space (origin at the parent's pivot, canvas units); its
// local z, rotation and scale stay as authored and apply about the pivot. A root Canvas puts
// its own Transform at the screen centre with a uniform scale of the scale factor, so the world
// position of anything inside a root canvas is in screen pixels measured from the bottom-left
// corner (x right, y up). Moving an element's Transform directly (a position tween, a hop) is
// taken up as a change of its anchoredPosition by the same amount.
//
// Screen rectangles (ScreenRect, ScreenCenter, hit tests) are in the pointer's pixels: origin
// at the top-left corner, y down, the same as PointerEvent::position.
//
// Setters apply at once (Rect and ScreenRect are always current); the UI system (UI.h) keeps
// the Transforms of the children of a resized element in step at the end of the frame.
#pragma once
#include "core/Component.h"
#include "core/Math.h"

namespace ng {

class Canvas;

// An axis-aligned rectangle: position of its minimum corner and its size.
struct RectF {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included.
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const RectF&) const = default;
};

class RectTransform final : public Component {
  NG_COMPONENT(RectTransform, Component)
 public:
  static void Describe(TypeBuilder<RectTransform>& t);

  // A new object under parent (a root when null) with a RectTransform laid out as given: the
  // one way code builds a UI element of its own.
  static GameObject* CreateElement(const char* name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax,
                                   Vector2 pivot, Vector2 size, Vector2 pos);

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  // Includes any direct move of the Transform since the last layout.
  Vector2 anchoredPosition() const;

  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetAnchors(Vector2 min, Vector2 max);
  void SetPivot(Vector2 v);
  void SetSizeDelta(Vector2 v);
  void SetAnchoredPosition(Vector2 v);
  void SetAnchoredX(float x) { SetAnchoredPosition({x, anchoredPosition().y}); }
  void SetAnchoredY(float y) { SetAnchoredPosition({anchoredPosition().x, y}); }
  // Size along one axis, keeping the anchors (sizeDelta absorbs the difference).
  void SetSizeWithCurrentAnchors(int axis, float size);

  // In the parent's space: origin at the parent's pivot, canvas units, y up.
  RectF Rect() const;
  // In this element's own space: origin at its pivot.
  RectF LocalRect() const;
  Vector2 Size() const { return LocalRect().size(); }

  // The four corners through the chain up to the canvas, in screen pixels from the bottom-left
  // (y up; equal to the Transform's world space when the canvas is a scene root): bottom-left,
  // top-left, top-right, bottom-right.
  void GetWorldCorners(Vector3 out[4]) const;
  // The bounds of those corners in pointer pixels (top-left origin, y down).
  RectF ScreenRect() const;
  // The rectangle's centre in pointer pixels.
  Vector2 ScreenCenter() const;
  // A point in pointer pixels inside the (possibly rotated) rectangle, edges included. An
  // element scaled to nothing contains no point.
  bool ContainsScreenPoint(Vector2 screenPoint) const;

  // The nearest Canvas above (or on) this element's object; null outside any canvas.
  Canvas* canvas() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct UILayout;
  // Takes a direct move of the Transform into anchoredPosition_.
  void Adopt() const;
  // Writes the pivot's position into the Transform's local x, y.
  void WriteTransform(Vector2 localPivot);
  void Changed(bool sizeChanged);

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  mutable Vector2 anchoredPosition_{};
  // What the layout last wrote into the Transform; a difference is a move from outside.
  mutable Vector2 written_{};
  mutable bool hasWritten_ = false;
};

enum class CanvasScaleMode {
  ConstantPixelSize,    // scale = scaleFactor
  ScaleWithScreenSize,  // scale from the reference resolution and matchWidthOrHeight
};

// The root of a UI tree, drawn over the 3D view. A Canvas below another canvas has no effect of
// its own: its object is laid out like any element and drawn with the outer canvas.
class Canvas final : public Component {
  NG_COMPONENT(Canvas, Component)
 public:
  Vector2 referenceResolution{1080, 1920};
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  // 0 matches the width, 1 the height, between them a blend (in log space, so 0.5 splits the
  // difference evenly between a too-wide and a too-tall screen).
  float matchWidthOrHeight = 0.5f;
  // When 0..1: the match used on a portrait screen (taller than wide) in place of the one above,
  // e.g. 0 so a phone's canvas is always the reference's width (no column cut at the sides).
  float portraitMatch = -1;
  float scaleFactor = 1;  // ConstantPixelSize only
  int sortOrder = 0;      // higher draws on top and is hit first

  static void Describe(TypeBuilder<Canvas>& t);

  // Screen pixels, from the scene's InputSystem (540x960 when there is none).
  Vector2 ScreenSize() const;
  // Canvas units to screen pixels.
  float ScaleFactor() const;
  // The same for a screen of that size (ScaleFactor() is ScaleFactorFor(ScreenSize())).
  float ScaleFactorFor(Vector2 screen) const;
  // The canvas's size in canvas units (screen size / scale).
  Vector2 Size() const;
  // True for a canvas with no Canvas above it.
  bool IsRoot() const;

  // Screen pixels (pointer convention) to canvas units relative to the canvas centre, y up.
  Vector2 ScreenToCanvas(Vector2 screenPoint) const;
  Vector2 CanvasToScreen(Vector2 canvasPoint) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct UILayout;
  friend class UISystem;
  // What the last layout applied, to notice a change of screen or settings.
  Vector2 appliedSize_{-1, -1};
  float appliedScale_ = -1;
  // The last scale worked out and what it came from: asked every frame, it rarely changes, and
  // the log-space blend costs two library calls.
  mutable Vector2 scaleScreen_{-1, -1}, scaleReference_{-1, -1};
  mutable float scaleMatch_ = -2, scaleResult_ = 1;
};

}  // namespace ng

NG_ENUM_NAMES(ng::CanvasScaleMode, {"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1})
