// Scroll views: ScrollViewPaged turns horizontal pages (the gallery's categories);
// ScrollViewVertical scrolls a tall column freely (the tiles of a category with many levels),
// and may sit inside a page of the other. Both are a ScrollView, which is what the UI system
// routes drags to, hit-tests against and the renderer clips by.
//
// Nested views (a vertical one inside a horizontal one): a press starts a drag in both; the
// first to move past its own dragThreshold along its axis takes the press and the other lets it
// go back where it was, so a vertical drag inside a page never turns the page and a sideways
// swipe still does. A press released without motion events in between is given to the view
// whose axis it moved along most.
//
// ScrollViewPaged: a horizontal scroll view that shows one page at a time (the gallery).
//
// The view is the element this component sits on; `content` is a RectTransform inside it whose
// active children are the pages, side by side, each `pageWidth` wide (0: the view's width).
// With arrangePages the view lays the pages out itself: page k is anchored to the content's
// left edge, stretched to its height, at x = k * pageWidth. The content's anchored x as
// authored shows page 0; page i shows at that x minus i * pageWidth.
//
//   auto* sv = view->AddComponent<ScrollViewPaged>();
//   sv->content = contentRect;
//   sv->NextPage();                 // glides one page to the right over snapDuration
//   sv->GoToPage(0, false);         // jumps
//
// Input (routed by the UI system, UI.h): a press that starts on the view (or on anything inside
// it) is a drag once it has moved dragThreshold canvas units; on release the view snaps to the
// nearest page, or turns one page in the swipe's direction when the swipe was at least
// swipeThreshold long. A press that never became a drag is a tap for whatever it started on
// (a button in a page). Presses outside the view's rect never reach its pages.
// Snapping runs on unscaled time in the UI system's tick.
#pragma once
#include "core/Component.h"
#include "core/Object.h"
#include "core/UIRect.h"

namespace ng {

// What the UI system asks of any scroll view.
class ScrollView : public Component {
  NG_COMPONENT(ScrollView, Component)
 public:
  static void Describe(TypeBuilder<ScrollView>&) {}
  // Whether presses and drawing outside the view's rect miss what lies inside it.
  virtual bool ClipsContent() const = 0;
  // The drag along the view's own axis, in canvas units, since BeginDrag (0 when not dragging).
  virtual float AxisDelta(Vector2 screenPoint) const = 0;
  virtual void BeginDrag(Vector2 screenPoint) = 0;
  virtual void DragTo(Vector2 screenPoint) = 0;
  // Returns whether the press had become a drag.
  virtual bool EndDrag(Vector2 screenPoint) = 0;
  virtual void CancelDrag() = 0;
  virtual bool IsDrag(Vector2 screenPoint) const = 0;
  // One tick of gliding and layout (the UI system calls it once a frame).
  virtual void Advance(float unscaledDt) = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // The pointer's move since `from`, in canvas units (x right, y up).
  Vector2 CanvasDelta(Vector2 from, Vector2 to) const;
};

class ScrollViewPaged final : public ScrollView {
  NG_COMPONENT(ScrollViewPaged, ScrollView)
 public:
  Ref<RectTransform> content;
  float pageWidth = 0;        // canvas units; 0 uses the view's own width
  float snapDuration = 0.3f;  // seconds of a glide to a page (eased out)
  float dragThreshold = 20;   // canvas units a press moves before it is a drag
  float swipeThreshold = 80;  // canvas units of a drag that turn at least one page
  bool arrangePages = true;
  bool clipContent = true;  // presses outside the view's rect miss its pages

  static void Describe(TypeBuilder<ScrollViewPaged>& t);

  int PageCount() const;
  // The page shown, or the one being glided to.
  int CurrentPage() const;
  // Fractional page under the view now (1.5: halfway between pages 1 and 2).
  float ScrollPosition() const;
  bool IsMoving() const { return gliding_ || dragging_; }
  float PageWidth() const;

  // Animated; at the last (first) page they stay put. False when nothing changes.
  bool NextPage();
  bool PreviousPage();
  // Clamped to the pages there are; false when there are none.
  bool GoToPage(int index, bool animated = true);

  bool ClipsContent() const override { return clipContent; }
  float AxisDelta(Vector2 screenPoint) const override { return dragging_ ? CanvasDeltaX(screenPoint) : 0.0f; }
  // Drag input in pointer pixels; the UI system calls these, a platform with pointer motion
  // may call DragTo between them so the pages follow the finger.
  void BeginDrag(Vector2 screenPoint) override;
  void DragTo(Vector2 screenPoint) override;
  // Snaps as described above; returns whether the press had become a drag.
  bool EndDrag(Vector2 screenPoint) override;
  void CancelDrag() override;
  // Moved past dragThreshold since BeginDrag.
  bool IsDrag(Vector2 screenPoint) const override;

  // One tick of the glide and page layout (the UI system calls it once a frame).
  void Advance(float unscaledDt) override;

 protected:
  void Awake() override { Origin(); }
  void OnDisable() override;

 private:
  float PageX(int index) const { return Origin() - static_cast<float>(index) * PageWidth(); }
  // The content's x showing page 0: its anchored x when it was first seen.
  float Origin() const;
  void SetContentX(float x);
  float ContentX() const;
  float CanvasDeltaX(Vector2 screenPoint) const;
  void Arrange();

  mutable float originX_ = 0;
  mutable const RectTransform* originOf_ = nullptr;  // identity only
  int page_ = 0;
  bool gliding_ = false;
  float glideFrom_ = 0, glideTo_ = 0, glideTime_ = 0;
  bool dragging_ = false;
  bool dragMoved_ = false;
  Vector2 dragStart_{};
  float dragStartX_ = 0;
  int dragStartPage_ = 0;
};

// ScrollViewVertical: a column taller than the view, dragged up and down and held inside its
// range (no paging, no fling). `content` is a RectTransform inside the view whose top edge, as
// authored, sits at the view's top; its height is what there is to scroll (a GridLayout with
// fitHeight keeps it at its rows). Scrolled 0 shows its top; Range() shows its bottom.
//
//   auto* v = page->AddComponent<ScrollViewVertical>();
//   v->content = itemsRect;
//   v->ScrollIntoView(*tileRect);   // the least scroll that shows the whole tile
class ScrollViewVertical final : public ScrollView {
  NG_COMPONENT(ScrollViewVertical, ScrollView)
 public:
  Ref<RectTransform> content;
  float dragThreshold = 20;  // canvas units a press moves before it is a drag
  bool clipContent = true;
  float glideDuration = 0.25f;  // seconds of an animated ScrollIntoView

  static void Describe(TypeBuilder<ScrollViewVertical>& t);

  // Canvas units scrolled down from the top, and the most there is (0 when the column fits).
  float Scrolled() const;
  float Range() const;
  // Clamped to [0, Range()].
  void ScrollTo(float scrolled, bool animated = false);
  // Scrolls the least that brings `inside` (a rect within the content) wholly into view, or its
  // top when it is taller than the view. False when it already was.
  bool ScrollIntoView(const RectTransform& inside, bool animated = false);
  // How far (canvas units, + scrolls down) ScrollIntoView would scroll for `inside`; 0: in view.
  float ScrollNeededFor(const RectTransform& inside) const;
  bool IsMoving() const { return gliding_ || dragging_; }

  bool ClipsContent() const override { return clipContent; }
  float AxisDelta(Vector2 screenPoint) const override;
  void BeginDrag(Vector2 screenPoint) override;
  void DragTo(Vector2 screenPoint) override;
  bool EndDrag(Vector2 screenPoint) override;
  void CancelDrag() override;
  bool IsDrag(Vector2 screenPoint) const override;
  void Advance(float unscaledDt) override;

 protected:
  void Awake() override { Origin(); }
  void OnDisable() override;

 private:
  float Origin() const;
  void SetScrolled(float s);

  mutable float originY_ = 0;
  mutable const RectTransform* originOf_ = nullptr;  // identity only
  bool dragging_ = false;
  bool dragMoved_ = false;
  Vector2 dragStart_{};
  float dragStartScrolled_ = 0;
  bool gliding_ = false;
  float glideFrom_ = 0, glideTo_ = 0, glideTime_ = 0;
};

}  // namespace ng
