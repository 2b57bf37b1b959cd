/*
 * Scrolls a content element inside a view, either by whole pages sideways or freely up and down.
 * Both views move the content through its anchored position, measured from an origin remembered
 * when that content was first seen. Each is resting, dragged or gliding: BeginDrag, DragTo and
 * EndDrag or CancelDrag handle the pointer, while Advance moves a glide on and otherwise corrects
 * the resting position. Dragging and gliding exclude each other, since starting one clears the
 * other's flag. Pointer distances are converted to canvas units before they are compared or
 * applied.
 */
#include "core/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Scene.h"
#include "core/UI.h"

namespace ng {

namespace {
// Starts fast and settles gently: halfway through the time, 0.5 gives 0.875 of the distance.
float OutCubic(float t) {
  float u = 1 - t;
  return 1 - u * u * u;
}
}  // namespace

void ScrollViewPaged::Describe(TypeBuilder<ScrollViewPaged>& t) {
  t.Field("content", &ScrollViewPaged::content)
      .Field("pageWidth", &ScrollViewPaged::pageWidth)
      .Field("snapDuration", &ScrollViewPaged::snapDuration)
      .Field("dragThreshold", &ScrollViewPaged::dragThreshold)
      .Field("swipeThreshold", &ScrollViewPaged::swipeThreshold)
      .Field("arrangePages", &ScrollViewPaged::arrangePages)
      .Field("clipContent", &ScrollViewPaged::clipContent)
      .Op("NextPage", &ScrollViewPaged::NextPage)
      .Op("PreviousPage", &ScrollViewPaged::PreviousPage);
}

// The content's x is captured once per content object and then kept, because scrolling changes
// that same x. Assigning another content object captures its position on the next call.
float ScrollViewPaged::Origin() const {
  const RectTransform* c = content.get();
  if (c && c != originOf_) {
    originOf_ = c;
    originX_ = c->anchoredPosition().x;
  }
  return originX_;
}

void ScrollView::OnEnable() {
  Scene* s = gameObject()->scene();
  if (s && s->IsLive()) UI::SystemOf(*s).Register(this);
}

void ScrollView::OnDisable() {
  if (Scene* s = gameObject()->scene())
    if (UISystem* ui = s->FindSystem<UISystem>()) ui->Unregister(this);
}

// Example: at scale 0.5, moving the pointer 20 pixels up the screen gives +40 canvas units in y.
// Outside a canvas the pixels are used unscaled.
Vector2 ScrollView::CanvasDelta(Vector2 from, Vector2 to) const {
  // Pointer pixels run down; canvas units run up.
  Vector2 d{to.x - from.x, from.y - to.y};
  auto* rt = GetComponent<RectTransform>();
  Canvas* c = rt ? rt->canvas() : nullptr;
  float k = c ? c->ScaleFactor() : 1.0f;
  return {d.x / k, d.y / k};
}

// An interrupted drag is simply dropped; page_ is unchanged, so the next resting Advance brings
// the content back to that page.
void ScrollViewPaged::OnDisable() {
  ScrollView::OnDisable();
  // A glide cut short lands where it was going, so the view comes back on a page.
  dragging_ = false;
  if (gliding_) {
    gliding_ = false;
    if (content) SetContentX(glideTo_);
  }
}

// A pageWidth that is not positive means each page is as wide as the view itself. The result can
// be 0, so callers that divide by it check first.
float ScrollViewPaged::PageWidth() const {
  if (pageWidth > 0) return pageWidth;
  auto* rt = GetComponent<RectTransform>();
  return rt ? rt->Size().x : 0.0f;
}

// Uses the same alive and active test as Arrange, so page numbers and laid-out slots agree.
int ScrollViewPaged::PageCount() const {
  if (!content) return 0;
  int n = 0;
  for (Transform* c : content->transform().children())
    if (c->gameObject()->IsAlive() && c->gameObject()->activeSelf()) ++n;
  return n;
}

// page_ can outlive its page: if it is 4 and only 3 pages remain, this returns 2. Advance later
// stores the clamped value.
int ScrollViewPaged::CurrentPage() const {
  int n = PageCount();
  return n == 0 ? 0 : Mathf::Clamp(page_, 0, n - 1);
}

// Example: with origin 0, content at -450 and pages 300 wide, the position is 1.5, halfway between
// the second and third pages.
float ScrollViewPaged::ScrollPosition() const {
  float pw = PageWidth();
  return content && pw > 0 ? (Origin() - ContentX()) / pw : 0.0f;
}

float ScrollViewPaged::ContentX() const { return content ? content->anchoredPosition().x : 0.0f; }

void ScrollViewPaged::SetContentX(float x) {
  if (content) content->SetAnchoredX(x);
}

bool ScrollViewPaged::NextPage() {
  int cur = CurrentPage();
  if (cur + 1 >= PageCount()) return false;
  return GoToPage(cur + 1, true);
}

bool ScrollViewPaged::PreviousPage() {
  int cur = CurrentPage();
  if (cur <= 0 || PageCount() == 0) return false;
  return GoToPage(cur - 1, true);
}

bool ScrollViewPaged::GoToPage(int index, bool animated) {
  int n = PageCount();
  if (n == 0) return false;
  index = Mathf::Clamp(index, 0, n - 1);
  float to = PageX(index);
  float from = ContentX();
  // Worked out before any state is overwritten. It is also true when the page number stays the
  // same but the content was off its place or a glide was heading elsewhere.
  bool changed = index != page_ || from != to || (gliding_ && glideTo_ != to);
  page_ = index;
  dragging_ = false;
  // A new glide starts from where the content is now, so redirecting one midway causes no jump.
  if (animated && snapDuration > 0 && from != to) {
    gliding_ = true;
    glideFrom_ = from;
    glideTo_ = to;
    glideTime_ = 0;
  } else {
    gliding_ = false;
    SetContentX(to);
  }
  return changed;
}

float ScrollViewPaged::CanvasDeltaX(Vector2 screenPoint) const { return CanvasDelta(dragStart_, screenPoint).x; }

bool ScrollViewPaged::IsDrag(Vector2 screenPoint) const {
  // Once dragMoved_ is set, the gesture stays a drag even if the pointer returns to its start, so
  // it cannot turn back into a tap.
  return dragging_ && (dragMoved_ || std::fabs(CanvasDeltaX(screenPoint)) >= dragThreshold);
}

void ScrollViewPaged::BeginDrag(Vector2 screenPoint) {
  // Catch the content where it is; a tap lets it carry on to the page it was heading for.
  gliding_ = false;
  dragging_ = true;
  dragMoved_ = false;
  dragStart_ = screenPoint;
  dragStartX_ = ContentX();
  // GoToPage sets page_ when a glide begins, so this is the glide's destination, not the page
  // nearest to the caught content.
  dragStartPage_ = CurrentPage();
}

void ScrollViewPaged::DragTo(Vector2 screenPoint) {
  if (!dragging_) return;
  if (!IsDrag(screenPoint)) return;
  dragMoved_ = true;
  // Measured from the start of the drag, not from the last event, so no error builds up. The
  // content may be pulled past the first or last page; GoToPage clamps on release.
  SetContentX(dragStartX_ + CanvasDeltaX(screenPoint));
}

// Example: with origin 0, pages 300 wide and a start at -300 (page 1), a drag of -60 gives 360 /
// 300 = 1.2, which rounds to 1. If swipeThreshold is 50, the swipe rule then makes it page 2.
bool ScrollViewPaged::EndDrag(Vector2 screenPoint) {
  if (!dragging_) return false;
  // Must be asked before dragging_ is cleared, as IsDrag is false without it.
  bool drag = IsDrag(screenPoint);
  int target = dragStartPage_;
  if (drag) {
    float delta = CanvasDeltaX(screenPoint);
    float pw = PageWidth();
    if (pw > 0) target = static_cast<int>(std::lround((Origin() - (dragStartX_ + delta)) / pw));
    // A swipe turns at least one page even when it ends nearer the page it started on. Pulling
    // the content to the left (delta < 0) brings in the next page.
    if (std::fabs(delta) >= swipeThreshold && target == dragStartPage_) target += delta < 0 ? 1 : -1;
  }
  dragging_ = false;
  GoToPage(target, true);
  return drag;
}

void ScrollViewPaged::CancelDrag() {
  if (!dragging_) return;
  dragging_ = false;
  GoToPage(dragStartPage_, true);
}

// Needs content to be set; Advance checks that before calling.
void ScrollViewPaged::Arrange() {
  const auto& pages = content->transform().children();
  float pw = PageWidth();
  int k = 0;
  size_t n = pages.size();
  for (size_t i = 0; i < n; ++i) {
    GameObject* g = pages[i]->gameObject();
    if (!g->IsAlive() || !g->activeSelf()) continue;
    if (auto* rt = g->GetComponent<RectTransform>()) {
      // Setters leave a page alone when nothing changed, so this costs nothing once laid out.
      rt->SetAnchors({0, 0}, {0, 1});
      rt->SetPivot({0, 0.5f});
      rt->SetSizeDelta({pw, 0});
      rt->SetAnchoredPosition({static_cast<float>(k) * pw, 0});
    }
    // An active child without a RectTransform still uses up a slot, matching PageCount.
    ++k;
  }
}

void ScrollViewPaged::Advance(float unscaledDt) {
  if (!content) return;
  // Pages are placed before the content moves, so a page added or removed is already in its slot
  // when the position is chosen.
  if (arrangePages) Arrange();
  if (gliding_) {
    glideTime_ += unscaledDt;
    // A frame that lands on the end within float rounding of the summed steps ends the glide.
    float t = snapDuration > 0 && glideTime_ + 1e-5f < snapDuration ? glideTime_ / snapDuration : 1.0f;
    if (t >= 1) {
      gliding_ = false;
      SetContentX(glideTo_);
    } else {
      SetContentX(Mathf::LerpUnclamped(glideFrom_, glideTo_, OutCubic(t)));
    }
  } else if (!dragging_ && PageCount() > 0) {
    // Resting: stay on the page when the page width or the page count changed underneath.
    page_ = CurrentPage();
    float x = PageX(page_);
    if (ContentX() != x) SetContentX(x);
  }
}

// ---- ScrollViewVertical ----------------------------------------------------------------------

void ScrollViewVertical::Describe(TypeBuilder<ScrollViewVertical>& t) {
  t.Field("content", &ScrollViewVertical::content)
      .Field("dragThreshold", &ScrollViewVertical::dragThreshold)
      .Field("clipContent", &ScrollViewVertical::clipContent)
      .Field("glideDuration", &ScrollViewVertical::glideDuration);
}

// Captured once per content object, as in the paged view; Scrolled and SetScrolled both measure
// from it.
float ScrollViewVertical::Origin() const {
  const RectTransform* c = content.get();
  if (c && c != originOf_) {
    originOf_ = c;
    originY_ = c->anchoredPosition().y;
  }
  return originY_;
}

float ScrollViewVertical::Scrolled() const { return content ? content->anchoredPosition().y - Origin() : 0.0f; }

// Example: a 1000 tall column in a 600 tall view can scroll 400; a column shorter than the view
// gives 0 and stays at its origin.
float ScrollViewVertical::Range() const {
  auto* rt = GetComponent<RectTransform>();
  if (!content || !rt) return 0;
  return std::max(0.0f, content->Size().y - rt->Size().y);
}

// Every move of the column goes through this clamp, so drags and glides cannot leave the range.
// Origin() is read before the write, so the starting position is captured before the first move.
void ScrollViewVertical::SetScrolled(float s) {
  if (!content) return;
  float y = Origin() + Mathf::Clamp(s, 0.0f, Range());
  if (content->anchoredPosition().y != y) content->SetAnchoredY(y);
}

void ScrollViewVertical::ScrollTo(float scrolled, bool animated) {
  // Clamped first, so a request beyond the end while already at the end starts no glide.
  scrolled = Mathf::Clamp(scrolled, 0.0f, Range());
  dragging_ = false;
  if (animated && glideDuration > 0 && scrolled != Scrolled()) {
    gliding_ = true;
    glideFrom_ = Scrolled();
    glideTo_ = scrolled;
    glideTime_ = 0;
  } else {
    gliding_ = false;
    SetScrolled(scrolled);
  }
}

// Returns the change in scroll, not the final position. Example: resting at 100 with scale 0.5 and
// a rect 30 pixels above the view's top, the target is 100 - 60 = 40 and the result is -60.
float ScrollViewVertical::ScrollNeededFor(const RectTransform& inside) const {
  auto* rt = GetComponent<RectTransform>();
  if (!rt || !content) return 0;
  // Screen pixels run down: how far the rect's top lies above the view's, or its bottom below.
  RectF view = rt->ScreenRect(), r = inside.ScreenRect();
  Canvas* c = rt->canvas();
  float k = c ? c->ScaleFactor() : 1.0f;
  float s = gliding_ ? glideTo_ : Scrolled();
  float target = s;
  // A rect taller than the view cannot fit, so its top is lined up with the view's top.
  if (r.yMin() < view.yMin() || r.height > view.height)
    target = s - (view.yMin() - r.yMin()) / k;
  else if (r.yMax() > view.yMax())
    target = s + (r.yMax() - view.yMax()) / k;
  target = Mathf::Clamp(target, 0.0f, Range());
  // Differences under half a unit count as already in view, so rounding does not start a scroll.
  return std::fabs(target - s) < 0.5f ? 0.0f : target - s;
}

bool ScrollViewVertical::ScrollIntoView(const RectTransform& inside, bool animated) {
  float d = ScrollNeededFor(inside);
  if (d == 0) return false;
  // Uses the same base that ScrollNeededFor subtracted, so the sum is the target it worked out.
  ScrollTo((gliding_ ? glideTo_ : Scrolled()) + d, animated);
  return true;
}

float ScrollViewVertical::AxisDelta(Vector2 screenPoint) const {
  return dragging_ ? CanvasDelta(dragStart_, screenPoint).y : 0.0f;
}

bool ScrollViewVertical::IsDrag(Vector2 screenPoint) const {
  return dragging_ && (dragMoved_ || std::fabs(AxisDelta(screenPoint)) >= dragThreshold);
}

void ScrollViewVertical::BeginDrag(Vector2 screenPoint) {
  // Unlike the paged view, a caught glide is not resumed: after a tap the column stays where it
  // was stopped.
  gliding_ = false;
  dragging_ = true;
  dragMoved_ = false;
  dragStart_ = screenPoint;
  dragStartScrolled_ = Scrolled();
}

void ScrollViewVertical::DragTo(Vector2 screenPoint) {
  // IsDrag is also false when no drag has begun, so this one test covers both cases.
  if (!IsDrag(screenPoint)) return;
  dragMoved_ = true;
  // Pulling the column up (a positive canvas delta) scrolls down to what lies below.
  SetScrolled(dragStartScrolled_ + AxisDelta(screenPoint));
}

bool ScrollViewVertical::EndDrag(Vector2 screenPoint) {
  if (!dragging_) return false;
  bool drag = IsDrag(screenPoint);
  // Has to run while dragging_ is still set, because AxisDelta returns 0 otherwise and the column
  // would jump back to its start.
  if (drag) SetScrolled(dragStartScrolled_ + AxisDelta(screenPoint));
  dragging_ = false;
  return drag;
}

// Puts the column back at once, without a glide, where the paged view would animate its return.
void ScrollViewVertical::CancelDrag() {
  if (!dragging_) return;
  dragging_ = false;
  SetScrolled(dragStartScrolled_);
}

void ScrollViewVertical::OnDisable() {
  ScrollView::OnDisable();
  dragging_ = false;
  if (gliding_) {
    gliding_ = false;
    // A glide cut short finishes at its target, so the view comes back where it was heading.
    SetScrolled(glideTo_);
  }
}

void ScrollViewVertical::Advance(float unscaledDt) {
  if (!content) return;
  if (gliding_) {
    glideTime_ += unscaledDt;
    // With a glideDuration of 0 or less the comparison fails and t is 1, so the division is never
    // made with it.
    float t = glideTime_ + 1e-5f < glideDuration ? glideTime_ / glideDuration : 1.0f;
    if (t >= 1) {
      gliding_ = false;
      SetScrolled(glideTo_);
    } else {
      SetScrolled(Mathf::LerpUnclamped(glideFrom_, glideTo_, OutCubic(t)));
    }
  } else if (!dragging_) {
    // Resting: back inside the range when the column shrank or the view grew underneath.
    float s = Scrolled(), c = Mathf::Clamp(s, 0.0f, Range());
    if (s != c) SetScrolled(c);
  }
}

}  // namespace ng
