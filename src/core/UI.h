// UI: the UI model (rects, canvases, widgets, the paged scroll view) and the system that lays it
// out and routes presses to it. The renderer reads the model; nothing here draws.
//
//   #include "core/UI.h"
//   GameObject* hud = GameObject::Create("HUD");
//   hud->AddComponent<Canvas>()->sortOrder = 10;
//   GameObject* go = GameObject::Create("Restart", &hud->transform());
//   go->AddComponent<RectTransform>()->SetSizeDelta({300, 120});
//   go->AddComponent<Image>();
//   go->AddComponent<Button>()->onClick = {arena, "OnUserRestartClick"};
//   UI::PressButton(*go->GetComponent<Button>());   // a finger tap at its centre
//
// The UISystem (order 1100, after LateUpdate) is made and bound to the scene's InputSystem by
// the first Canvas, RectTransform, Button or scroll view that is enabled. Each frame it glides
// the paged scroll views and, when something changed, writes the layout into the Transforms
// (see UIRect.h for the mapping). Nothing it does per frame allocates.
//
// Press routing (InputSystem::SetUiRouter). A press goes down at a point; the UI looks for the
// top-most element there: canvases from the highest sort order down (equal orders: the later
// one in hierarchy order first), and inside a canvas the element drawn last first (hierarchy
// order reversed: later siblings and children before their parents). Only active elements count;
// a CanvasGroup with blocksRaycasts off lets presses through its subtree, and a paged scroll
// view hides its pages outside its own rect. An element is hit when its rect contains the point
// and it has a Button, a ScrollView, or a Graphic (Image, Text) with raycastTarget.
//   - The hit element belongs to the nearest enabled Button on it or above it (a press on a
//     button's label or icon is a press on the button). If that button is interactable it shows
//     as pressed, and it fires when the same press is released over the same button (found the
//     same way at the release point) without having become a scroll view drag.
//   - A hit that is not an interactable button (a panel's image, a disabled button) still takes
//     the press: nothing fires and the game never sees it. Covered UI cannot be pressed through
//     an opaque panel, and a tap on a visible menu never strikes the hammer.
//   - Inside a scroll view the same press also starts a drag (UIScrollView.h); inside a
//     vertical view within a paged one it starts a drag in both, and the first to move past
//     its threshold along its axis takes it.
//   - A press on no UI element is not taken: it reaches the game's FingerInput. Its release
//     reaches the game too, wherever it happens; only releases of presses the UI took stay here.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Input.h"
#include "core/Scene.h"
#include "core/UIGrid.h"
#include "core/UILayers.h"
#include "core/UIRect.h"
#include "core/UIScrollView.h"
#include "core/UIWidgets.h"

namespace ng {

struct UIFrame;

class UISystem final : public SceneSystem {
 public:
  static constexpr int kOrder = 1100;
  int Order() const override { return kOrder; }
  void Tick() override;

  // Remembers the scene and offers Route to its InputSystem (once).
  void Bind(Scene& scene);
  Scene* scene() const { return scene_; }

  // The router: true when the UI took the event.
  bool Route(const PointerEvent& e);
  // A held pointer moved (for platforms that report motion): drags the scroll view it holds.
  bool RouteMove(const PointerEvent& e);

  // What a press at a point (pointer pixels) would hit.
  struct Hit {
    GameObject* object = nullptr;           // the top-most element there; null: nothing
    Button* button = nullptr;               // the button it belongs to (maybe not interactable)
    ScrollView* scrollView = nullptr;       // the nearest scroll view on it or above it
    ScrollView* outerScrollView = nullptr;  // a scroll view of the other kind above that one
    Canvas* canvas = nullptr;
  };
  Hit Raycast(Vector2 screenPoint);

  // Children of a resized element follow at the next layout.
  void MarkLayoutDirty() { dirty_ = true; }
  bool layoutDirty() const { return dirty_; }
  // Writes the layout of every root canvas into the Transforms now.
  void UpdateLayout();

  void Register(Canvas* c);
  void Unregister(Canvas* c);
  void Register(ScrollView* s);
  void Unregister(ScrollView* s);
  void Register(Button* b);
  void Unregister(Button* b);

  // Every enabled button whose object is active, in the order they became so: kept as screens
  // show and hide, so a bot looks for controls without walking the scene. Whether a finger can
  // reach one (covered, off screen) is still PressButton's to say.
  const std::vector<Button*>& Buttons();
  // Is `a` before `b` in hierarchy order (depth first, parents before children)?
  bool InHierarchyOrder(const Transform& a, const Transform& b) const;

  // Buttons fired by routed presses so far, and the last one (for identity only: it may be gone).
  uint64_t fireCount() const { return fireCount_; }
  const Button* lastFired() const { return lastFired_; }

  // The pointer id UI::PressButton uses, apart from every finger's.
  static constexpr int kSyntheticPointer = 0x40000000;

  // Called after every button a routed press fires (the game's one click sound); null: none.
  // Class-wide, so it outlives scenes: whoever installs it takes it out again.
  using ButtonFiredHook = void (*)();
  static void SetButtonFiredHook(ButtonFiredHook hook);

 private:
  struct Capture {
    bool used = false;
    int pointerId = 0;
    Ref<Button> button;
    Ref<ScrollView> scrollView;
    Ref<ScrollView> outerScrollView;
    int claimedBy = 0;  // 0: neither view yet, 1: scrollView, 2: outerScrollView
  };
  // Which of the press's views a pointer at `p` makes a drag of (1 or 2), 0: none yet.
  static int Claim(const Capture& cap, Vector2 p);
  Capture* FindCapture(int pointerId);
  GameObject* VisitTree(GameObject& go, const UIFrame& frame, Vector2 pointer, bool blocked);
  GameObject* VisitChild(GameObject& go, const UIFrame& parent, Vector2 pointer, bool blocked);
  void SortCanvases();
  void Fire(Button& b);
  void DetectCanvasChanges();
  void Compact();

  Scene* scene_ = nullptr;
  bool dirty_ = true;
  std::vector<Canvas*> canvases_;  // enabled canvases; null where disabled since
  std::vector<Canvas*> sorted_;    // scratch: root canvases, top-most first
  std::vector<ScrollView*> scrollViews_;
  std::vector<Button*> buttons_;  // enabled buttons; null where disabled since
  bool holes_ = false;
  std::array<Capture, 11> captures_{};  // ten fingers and the synthetic one
  Button* lastFired_ = nullptr;         // identity only, never dereferenced
  uint64_t fireCount_ = 0;
};

namespace UI {
// The scene's UI system, made and bound on first use.
UISystem& SystemOf(Scene& scene);
// Presses the button like a finger: a down and an up at its screen centre through the router,
// at once. False when anything covers it, it is off screen or not interactable; a press the UI
// does not take is dropped, not given to the game.
bool PressButton(Button& button);
bool PressButton(GameObject* go);               // its Button
bool PressButton(std::string_view objectName);  // the first active object of that name
// Calls the button's onClick directly when it is usable, covered or not (Button::Press).
bool ClickDirect(Button& button);
}  // namespace UI

// Touches every UI component type so prefabs can name them.
void RegisterUiTypes();

}  // namespace ng
