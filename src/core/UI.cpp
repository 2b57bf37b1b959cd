#include "core/UI.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Time.h"
#include "core/UILayout.h"

namespace ng {

namespace {
// Sibling-index path from the scene root; false when deeper than the buffer.
int PathOf(const Transform* t, const Scene& scene, int* out, int max) {
  int n = 0;
  for (; t; t = t->parent()) {
    if (n == max) return n;
    int idx = 0;
    if (t->parent()) {
      idx = t->GetSiblingIndex();
    } else {
      const auto& roots = scene.Roots();
      idx = static_cast<int>(std::find(roots.begin(), roots.end(), t) - roots.begin());
    }
    out[n++] = idx;
  }
  std::reverse(out, out + n);
  return n;
}

// Is `a` before `b` in hierarchy order?
bool HierarchyBefore(const Transform* a, const Transform* b, const Scene& scene) {
  constexpr int kMax = 64;
  int pa[kMax], pb[kMax];
  int na = PathOf(a, scene, pa, kMax), nb = PathOf(b, scene, pb, kMax);
  // The first differing index decides: {0, 2, 1} comes before {0, 3} because 2 < 3.
  for (int i = 0; i < na && i < nb; ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i];
  return na < nb;  // an ancestor comes before its descendants
}

bool IsTarget(const GameObject& go) {
  for (auto& c : go.components()) {
    if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
    Component* p = c.get();
    if (auto* g = dynamic_cast<Graphic*>(p)) {
      if (g->raycastTarget) return true;
    } else if (dynamic_cast<Button*>(p) || dynamic_cast<ScrollView*>(p)) {
      return true;
    }
  }
  return false;
}

const CanvasGroup* EnabledGroupOn(const GameObject& go) {
  for (auto& c : go.components())
    if (c->IsAlive() && c->enabled())
      if (auto* g = ComponentCast<const CanvasGroup>(c.get())) return g;
  return nullptr;
}
}  // namespace

// ---- registration ---------------------------------------------------------------------------

void UISystem::Bind(Scene& scene) {
  if (scene_) return;
  scene_ = &scene;
  scene.System<InputSystem>().SetUiRouter([this](const PointerEvent& e) { return Route(e); });
  scene.System<InputSystem>().SetUiMoveRouter([this](const PointerEvent& e) { return RouteMove(e); });
}

void UISystem::Register(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

void UISystem::Unregister(Canvas* c) {
  for (auto& e : canvases_)
    if (e == c) {
      // Nulled and not erased, so an index walk in progress over the list keeps its places.
      e = nullptr;
      holes_ = true;
    }
}

void UISystem::Register(ScrollView* s) {
  if (std::find(scrollViews_.begin(), scrollViews_.end(), s) == scrollViews_.end()) scrollViews_.push_back(s);
}

void UISystem::Unregister(ScrollView* s) {
  for (auto& e : scrollViews_)
    if (e == s) {
      e = nullptr;
      holes_ = true;
    }
}

void UISystem::Register(Button* b) {
  if (std::find(buttons_.begin(), buttons_.end(), b) == buttons_.end()) buttons_.push_back(b);
}

void UISystem::Unregister(Button* b) {
  for (auto& e : buttons_)
    if (e == b) {
      e = nullptr;
      holes_ = true;
    }
}

// The live list is returned, not a copy: disabling a button during a walk leaves a null in it, and
// enabling one may reallocate it.
const std::vector<Button*>& UISystem::Buttons() {
  Compact();
  return buttons_;
}

bool UISystem::InHierarchyOrder(const Transform& a, const Transform& b) const {
  return scene_ && HierarchyBefore(&a, &b, *scene_);
}

void UISystem::Compact() {
  if (!holes_) return;
  std::erase(canvases_, nullptr);
  std::erase(scrollViews_, nullptr);
  std::erase(buttons_, nullptr);
  holes_ = false;
}

// ---- the frame ------------------------------------------------------------------------------

void UISystem::DetectCanvasChanges() {
  // Every canvas here is on this scene's screen: its size is looked up once, not per canvas.
  const InputSystem* in = scene_ ? scene_->FindSystem<InputSystem>() : nullptr;
  const Vector2 screen = in ? in->ScreenSize() : Vector2{540, 960};
  for (Canvas* c : canvases_)
    if (c && (c->ScaleFactorFor(screen) != c->appliedScale_ || screen != c->appliedSize_)) dirty_ = true;
}

void UISystem::Tick() {
  Compact();
  // Nothing a scroll view does calls out, so the list stays as it is during the walk; the
  // count is cached anyway, the rule for every per-frame list.
  float dt = Time::unscaledDeltaTime();
  size_t n = scrollViews_.size();
  for (size_t i = 0; i < n; ++i)
    if (ScrollView* s = scrollViews_[i]) s->Advance(dt);
  DetectCanvasChanges();
  if (dirty_) UpdateLayout();
}

void UISystem::UpdateLayout() {
  // Cleared before the walk, so a change marked during it is kept for the next tick.
  dirty_ = false;
  size_t n = canvases_.size();
  for (size_t i = 0; i < n; ++i) {
    Canvas* c = canvases_[i];
    // A nested canvas is laid out with its root's tree; applying it here too would place it as a
    // screen of its own.
    if (c && c->isActiveAndEnabled() && c->IsRoot()) UILayout::Apply(*c);
  }
}

// ---- hit tests ------------------------------------------------------------------------------

void UISystem::SortCanvases() {
  sorted_.clear();
  for (Canvas* c : canvases_)
    if (c && c->isActiveAndEnabled() && c->IsRoot()) sorted_.push_back(c);
  // Insertion sort (a handful of canvases, and std::stable_sort may allocate): top-most first.
  auto above = [this](const Canvas* a, const Canvas* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder > b->sortOrder;
    // The arguments are swapped: with equal sort orders the canvas later in the hierarchy is on
    // top.
    return HierarchyBefore(&b->transform(), &a->transform(), *scene_);
  };
  // Sort orders {0, 10, 5} become {10, 0, 5} and then {10, 5, 0}.
  for (size_t i = 1; i < sorted_.size(); ++i) {
    Canvas* c = sorted_[i];
    size_t j = i;
    for (; j > 0 && above(c, sorted_[j - 1]); --j) sorted_[j] = sorted_[j - 1];
    sorted_[j] = c;
  }
}

// The child's frame is worked out from its anchors, not from the position last written, so a hit
// test does not have to wait for a pending layout. An inactive child drops its whole subtree.
GameObject* UISystem::VisitChild(GameObject& go, const UIFrame& parent, Vector2 pointer, bool blocked) {
  if (!go.IsAlive() || !go.activeSelf()) return nullptr;
  return VisitTree(go, UILayout::Child(parent, go.transform()), pointer, blocked);
}

GameObject* UISystem::VisitTree(GameObject& go, const UIFrame& f, Vector2 pointer, bool blocked) {
  if (const CanvasGroup* g = EnabledGroupOn(go))
    blocked = g->ignoreParentGroups ? !g->blocksRaycasts : (blocked || !g->blocksRaycasts);
  bool inside = UILayout::Contains(f, pointer);
  if (!inside)
    if (auto* sv = go.GetComponent<ScrollView>(); sv && sv->isActiveAndEnabled() && sv->ClipsContent())
      return nullptr;  // what lies outside the view is not on screen
  // Drawn last is hit first: later children before earlier ones, children before the parent.
  const auto& kids = go.transform().children();
  for (size_t i = kids.size(); i-- > 0;)
    if (GameObject* h = VisitChild(*kids[i]->gameObject(), f, pointer, blocked)) return h;
  if (!blocked && inside && IsTarget(go)) return &go;
  return nullptr;
}

UISystem::Hit UISystem::Raycast(Vector2 screenPoint) {
  Hit hit;
  if (!scene_) return hit;
  Compact();
  SortCanvases();
  for (Canvas* c : sorted_) {
    GameObject& root = *c->gameObject();
    if (GameObject* h = VisitTree(root, UILayout::RootFrame(*c), screenPoint, false)) {
      hit.object = h;
      hit.canvas = c;
      break;
    }
  }
  if (!hit.object) return hit;
  // The press belongs to the nearest button and scroll view on the hit element or above it,
  // inside its canvas.
  const Transform* stop = hit.canvas->transform().parent();
  for (const Transform* t = &hit.object->transform(); t && t != stop; t = t->parent()) {
    GameObject* g = t->gameObject();
    if (!hit.button)
      if (auto* b = g->GetComponent<Button>(); b && b->isActiveAndEnabled()) hit.button = b;
    if (auto* s = g->GetComponent<ScrollView>(); s && s->isActiveAndEnabled()) {
      if (!hit.scrollView)
        hit.scrollView = s;
      else if (!hit.outerScrollView && &s->Type() != &hit.scrollView->Type())
        hit.outerScrollView = s;
    }
  }
  return hit;
}

// ---- routing --------------------------------------------------------------------------------

UISystem::Capture* UISystem::FindCapture(int pointerId) {
  // The used flag must be tested: a free slot has pointerId 0, which a real pointer may also have.
  for (auto& c : captures_)
    if (c.used && c.pointerId == pointerId) return &c;
  return nullptr;
}

namespace {
UISystem::ButtonFiredHook g_buttonFiredHook = nullptr;
}  // namespace

void UISystem::SetButtonFiredHook(ButtonFiredHook hook) { g_buttonFiredHook = hook; }

void UISystem::Fire(Button& b) {
  // Recorded before the callback, which may destroy the button; b is not touched after it.
  lastFired_ = &b;
  ++fireCount_;
  b.Fire();
  // After the click: a button that turns the sound on is heard doing it.
  if (g_buttonFiredHook) g_buttonFiredHook();
}

bool UISystem::Route(const PointerEvent& e) {
  if (e.phase == PointerPhase::Down) {
    Hit hit = Raycast(e.position);
    if (!hit.object) return false;
    Capture* cap = FindCapture(e.pointerId);
    if (cap) {
      // A second down without an up: the first press is dropped.
      if (Button* old = cap->button.get()) old->pressed_ = false;
      if (ScrollView* sv = cap->scrollView.get()) sv->CancelDrag();
      if (ScrollView* sv = cap->outerScrollView.get()) sv->CancelDrag();
    } else {
      for (auto& c : captures_)
        if (!c.used) {
          cap = &c;
          break;
        }
    }
    if (!cap) return true;  // more fingers than slots: taken, but it can fire nothing
    cap->used = true;
    cap->pointerId = e.pointerId;
    cap->button = nullptr;
    cap->scrollView = hit.scrollView;
    cap->outerScrollView = hit.outerScrollView;
    cap->claimedBy = 0;
    if (hit.button && hit.button->IsInteractable()) {
      cap->button = hit.button;
      hit.button->pressed_ = true;
    }
    if (hit.scrollView) hit.scrollView->BeginDrag(e.position);
    if (hit.outerScrollView) hit.outerScrollView->BeginDrag(e.position);
    return true;
  }

  Capture* cap = FindCapture(e.pointerId);
  if (!cap) return false;  // the press went to the game; so does its release
  Ref<Button> button = cap->button;
  Ref<ScrollView> views[2] = {cap->scrollView, cap->outerScrollView};
  // A release with no motion before it goes to the view it moved along most.
  int claimed = cap->claimedBy ? cap->claimedBy : Claim(*cap, e.position);
  *cap = Capture{};  // freed before any callback, which may press again
  bool dragged = false;
  for (int k = 0; k < 2; ++k)
    if (ScrollView* s = views[k].get()) {
      if (claimed == 0 || claimed == k + 1)
        dragged = s->EndDrag(e.position) || dragged;
      else
        s->CancelDrag();
    }
  if (Button* b = button.get()) {
    b->pressed_ = false;
    if (!dragged && b->IsInteractable() && Raycast(e.position).button == b) Fire(*b);
  }
  return true;
}

bool UISystem::RouteMove(const PointerEvent& e) {
  Capture* cap = FindCapture(e.pointerId);
  if (!cap) return false;
  if (cap->claimedBy == 0) {
    cap->claimedBy = Claim(*cap, e.position);
    // The other view lets the press go, back where it was.
    if (cap->claimedBy == 1) {
      if (ScrollView* o = cap->outerScrollView.get()) o->CancelDrag();
    } else if (cap->claimedBy == 2) {
      if (ScrollView* o = cap->scrollView.get()) o->CancelDrag();
    }
  }
  ScrollView* s = cap->claimedBy == 1   ? cap->scrollView.get()
                  : cap->claimedBy == 2 ? cap->outerScrollView.get()
                                        : nullptr;
  if (s) {
    s->DragTo(e.position);
    if (Button* b = cap->button.get()) {
      // The press became a drag: the button under it will not fire.
      b->pressed_ = false;
      cap->button = nullptr;
    }
  }
  return true;
}

int UISystem::Claim(const Capture& cap, Vector2 p) {
  ScrollView* a = cap.scrollView.get();
  ScrollView* b = cap.outerScrollView.get();
  bool da = a && a->IsDrag(p), db = b && b->IsDrag(p);
  if (da && db) return std::fabs(a->AxisDelta(p)) >= std::fabs(b->AxisDelta(p)) ? 1 : 2;
  return da ? 1 : db ? 2 : 0;
}

// ---- helpers ---------------------------------------------------------------------------------

namespace UI {

UISystem& SystemOf(Scene& scene) {
  UISystem& ui = scene.System<UISystem>();
  ui.Bind(scene);
  return ui;
}

// Runs the press through Route, so covering elements and blocking groups count as they do for a
// finger. The button fires inside the second Route call, before this returns.
bool PressButton(Button& button) {
  GameObject* go = button.gameObject();
  Scene* scene = go ? go->scene() : nullptr;
  if (!scene || !scene->IsLive() || !button.IsAlive()) return false;
  auto* rt = button.GetComponent<RectTransform>();
  Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!canvas) return false;
  Vector2 p = rt->ScreenCenter();
  Vector2 screen = canvas->ScreenSize();
  if (p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y) return false;  // no finger reaches it
  UISystem& ui = SystemOf(*scene);
  uint64_t before = ui.fireCount();
  PointerEvent down{PointerPhase::Down, p, true, UISystem::kSyntheticPointer};
  PointerEvent up{PointerPhase::Up, p, true, UISystem::kSyntheticPointer};
  ui.Route(down);
  ui.Route(up);
  // The count shows that something fired, and the address that it was this button and not one
  // covering it. Only the address is compared, as the callback may have destroyed the button.
  return ui.fireCount() != before && ui.lastFired() == &button;
}

bool PressButton(GameObject* go) {
  Button* b = go && go->IsAlive() ? go->GetComponent<Button>() : nullptr;
  return b && PressButton(*b);
}

bool PressButton(std::string_view objectName) {
  Scene* s = Scene::Active();
  return s && PressButton(s->Find(objectName));
}

bool ClickDirect(Button& button) { return button.Press(); }

}  // namespace UI

void RegisterUiTypes() {
  RectTransform::StaticType();
  Canvas::StaticType();
  CanvasGroup::StaticType();
  Graphic::StaticType();
  Text::StaticType();
  Image::StaticType();
  ProgressBar::StaticType();
  Button::StaticType();
  ScrollView::StaticType();
  ScrollViewPaged::StaticType();
  ScrollViewVertical::StaticType();
  UIObject3D::StaticType();
  GridLayout::StaticType();
}

}  // namespace ng
