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

class ScrollViewPaged final : public Component {
  NG_COMPONENT(ScrollViewPaged, Component)
 public:
  Ref<RectTransform> content;
  float pageWidth = 0;         // canvas units; 0 uses the view's own width
  float snapDuration = 0.3f;   // seconds of a glide to a page (eased out)
  float dragThreshold = 20;    // canvas units a press moves before it is a drag
  float swipeThreshold = 80;   // canvas units of a drag that turn at least one page
  bool arrangePages = true;
  bool clipContent = true;     // presses outside the view's rect miss its pages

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

  // Drag input in pointer pixels; the UI system calls these, a platform with pointer motion
  // may call DragTo between them so the pages follow the finger.
  void BeginDrag(Vector2 screenPoint);
  void DragTo(Vector2 screenPoint);
  // Snaps as described above; returns whether the press had become a drag.
  bool EndDrag(Vector2 screenPoint);
  void CancelDrag();
  // Moved past dragThreshold since BeginDrag.
  bool IsDrag(Vector2 screenPoint) const;

  // One tick of the glide and page layout (the UI system calls it once a frame).
  void Advance(float unscaledDt);

 protected:
  void Awake() override { Origin(); }
  void OnEnable() override;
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

}  // namespace ng
