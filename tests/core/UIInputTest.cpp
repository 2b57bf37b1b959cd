// Press routing: presses queued on the scene's InputSystem go through the UI first and reach
// the game's FingerInput only when no UI element takes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/UI.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {

// Counts calls of its operations, which buttons and the finger input are bound to.
class Counter : public Component {
  NG_COMPONENT(Counter, Component)
 public:
  int clicks = 0, downs = 0, ups = 0;
  std::function<void()> onClick;
  static void Describe(TypeBuilder<Counter>& t) {
    t.Op("Click", &Counter::Click).Op("Down", &Counter::Down).Op("Up", &Counter::Up);
  }
  void Click() {
    ++clicks;
    if (onClick) onClick();
  }
  void Down() { ++downs; }
  void Up() { ++ups; }
};

// A 1080x1920 screen at the reference resolution: one canvas unit is one pixel.
struct UiInput : ::testing::Test {
  TestScene ts;
  Counter* game = nullptr;

  void SetUp() override {
    input().SetScreenSize({1080, 1920});
    GameObject* arena = GameObject::Create("Arena");
    game = arena->AddComponent<Counter>();
    auto* finger = arena->AddComponent<FingerInput>();
    finger->onFingerDown = {game, "Down"};
    finger->onFingerUp = {game, "Up"};
  }
  InputSystem& input() { return ts.scene().System<InputSystem>(); }

  Canvas* MakeCanvas(const char* name, int sortOrder = 0) {
    auto* c = GameObject::Create(name)->AddComponent<Canvas>();
    c->sortOrder = sortOrder;
    return c;
  }
  // An element whose screen rect is centred on `center` (pointer pixels) with `size`.
  static GameObject* MakeElement(const char* name, Transform& parent, Vector2 center, Vector2 size) {
    GameObject* go = GameObject::Create(name, &parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetAnchors({0, 1}, {0, 1});  // top-left corner, so positions read like the pointer's
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition({center.x, -center.y});
    return go;
  }
  struct Btn {
    Button* button;
    Counter* counter;
  };
  static Btn MakeButton(const char* name, Transform& parent, Vector2 center, Vector2 size = {200, 100}) {
    GameObject* go = MakeElement(name, parent, center, size);
    go->AddComponent<Image>();
    auto* counter = go->AddComponent<Counter>();
    auto* b = go->AddComponent<Button>();
    b->onClick = {counter, "Click"};
    return {b, counter};
  }

  void Tap(Vector2 p, int pointer = 0) {
    input().Queue({PointerPhase::Down, p, true, pointer});
    input().Queue({PointerPhase::Up, p, true, pointer});
    ts.Step();
  }
  void Press(Vector2 down, Vector2 up, int pointer = 0) {
    input().Queue({PointerPhase::Down, down, true, pointer});
    ts.Step();
    input().Queue({PointerPhase::Up, up, true, pointer});
    ts.Step();
  }
};

TEST_F(UiInput, APressGoesToTheTopMostButtonUnderIt) {
  // The high canvas comes first in the hierarchy, but its sort order puts it on top; between
  // the two canvases of order 0 the later one is on top.
  Canvas* high = MakeCanvas("High", 5);
  Canvas* low = MakeCanvas("Low", 0);
  Canvas* lowToo = MakeCanvas("LowToo", 0);
  Btn a = MakeButton("A", low->transform(), {300, 300});
  Btn b = MakeButton("B", low->transform(), {350, 300});  // later sibling: drawn over A
  Tap({320, 300});
  EXPECT_EQ(a.counter->clicks, 0);
  EXPECT_EQ(b.counter->clicks, 1);
  Tap({210, 300});  // only A is there
  EXPECT_EQ(a.counter->clicks, 1);

  Btn c = MakeButton("C", high->transform(), {350, 600});
  Btn d = MakeButton("D", low->transform(), {350, 600});
  Tap({350, 600});
  EXPECT_EQ(c.counter->clicks, 1);
  EXPECT_EQ(d.counter->clicks, 0);

  Btn e = MakeButton("E", low->transform(), {300, 900});
  Btn f = MakeButton("F", lowToo->transform(), {300, 900});
  Tap({300, 900});
  EXPECT_EQ(f.counter->clicks, 1);
  EXPECT_EQ(e.counter->clicks, 0);
  lowToo->sortOrder = -1;
  Tap({300, 900});
  EXPECT_EQ(e.counter->clicks, 1);
  EXPECT_EQ(f.counter->clicks, 1);
  // None of these presses reached the game.
  EXPECT_EQ(game->downs, 0);
  EXPECT_EQ(game->ups, 0);
}

TEST_F(UiInput, ALabelOrIconInsideAButtonPressesTheButton) {
  Canvas* canvas = MakeCanvas("HUD");
  Btn b = MakeButton("Gallery", canvas->transform(), {500, 500}, {300, 300});
  GameObject* icon = MakeElement("Icon", b.button->transform(), {0, 0}, {100, 100});
  icon->GetComponent<RectTransform>()->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  icon->GetComponent<RectTransform>()->SetAnchoredPosition({0, 0});
  icon->AddComponent<Image>();
  auto* label = icon->AddComponent<Text>();
  label->raycastTarget = true;
  Tap({500, 500});
  EXPECT_EQ(b.counter->clicks, 1);
  EXPECT_EQ(game->downs, 0);
}

TEST_F(UiInput, CoveredDisabledOrHiddenButtonsAreNotPressed) {
  struct Case {
    const char* name;
    std::function<void(Btn&, Transform& canvas)> setup;
    bool clicks;
    bool reachesGame;
  } cases[] = {
      {"plain", [](Btn&, Transform&) {}, true, false},
      {"covered by a panel drawn over it",
       [](Btn&, Transform& canvas) {
         MakeElement("Panel", canvas, {540, 960}, {1080, 1920})->AddComponent<Image>();
       },
       false, false},
      {"under a panel that is not a raycast target",
       [](Btn&, Transform& canvas) {
         MakeElement("Panel", canvas, {540, 960}, {1080, 1920})->AddComponent<Image>()->raycastTarget = false;
       },
       true, false},
      {"under a panel whose group lets presses through",
       [](Btn&, Transform& canvas) {
         GameObject* p = MakeElement("Panel", canvas, {540, 960}, {1080, 1920});
         p->AddComponent<Image>();
         p->AddComponent<CanvasGroup>()->blocksRaycasts = false;
       },
       true, false},
      {"behind a panel hidden by scale",
       [](Btn&, Transform& canvas) {
         GameObject* p = MakeElement("Panel", canvas, {540, 960}, {1080, 1920});
         p->AddComponent<Image>();
         p->transform().SetLocalScale({0, 0, 1});
       },
       true, false},
      {"not interactable", [](Btn& b, Transform&) { b.button->interactable = false; }, false, false},
      {"in a group that is not interactable",
       [](Btn& b, Transform&) { b.button->gameObject()->AddComponent<CanvasGroup>()->interactable = false; }, false,
       false},
      {"button component disabled, image still there", [](Btn& b, Transform&) { b.button->SetEnabled(false); }, false,
       false},
      {"object inactive", [](Btn& b, Transform&) { b.button->gameObject()->SetActive(false); }, false, true},
      {"group not blocking raycasts",
       [](Btn& b, Transform&) { b.button->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, false,
       true},
      {"canvas disabled",
       [](Btn&, Transform& canvas) { canvas.gameObject()->GetComponent<Canvas>()->SetEnabled(false); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas* canvas = MakeCanvas("Canvas");
    Btn b = MakeButton("Button", canvas->transform(), {540, 960});
    c.setup(b, canvas->transform());
    int downs = game->downs;
    Tap({540, 960});
    EXPECT_EQ(b.counter->clicks, c.clicks ? 1 : 0);
    EXPECT_EQ(game->downs - downs, c.reachesGame ? 1 : 0);
    EXPECT_EQ(UI::PressButton(*b.button), c.clicks);
    Destroy(canvas->gameObject());
    ts.Step();
  }
}

TEST_F(UiInput, PressesOutsideEveryButtonReachTheGame) {
  Canvas* canvas = MakeCanvas("HUD");
  Btn b = MakeButton("Shop", canvas->transform(), {900, 100});
  MakeElement("MoneyLabel", canvas->transform(), {540, 100}, {300, 80})->AddComponent<Text>();
  Tap({540, 1200});
  EXPECT_EQ(game->downs, 1);
  EXPECT_EQ(game->ups, 1);
  Tap({540, 100});  // labels let presses through
  EXPECT_EQ(game->downs, 2);
  // A press that began on the game ends on the game, even when released over a button.
  Press({540, 1200}, {900, 100});
  EXPECT_EQ(game->downs, 3);
  EXPECT_EQ(game->ups, 3);
  EXPECT_EQ(b.counter->clicks, 0);
  // A press without a place (the keyboard's finger key) never goes through the UI.
  input().Queue({PointerPhase::Down, {900, 100}, false, 0});
  ts.Step();
  EXPECT_EQ(game->downs, 4);
}

TEST_F(UiInput, AButtonFiresOnReleaseOverItself) {
  Canvas* canvas = MakeCanvas("End");
  Btn accept = MakeButton("Accept", canvas->transform(), {300, 1500});
  Btn reject = MakeButton("Reject", canvas->transform(), {700, 1500});
  input().Queue({PointerPhase::Down, {300, 1500}, true, 0});
  ts.Step();
  EXPECT_TRUE(accept.button->isPressed());
  EXPECT_EQ(accept.counter->clicks, 0);  // nothing fires on the way down
  input().Queue({PointerPhase::Up, {340, 1520}, true, 0});
  ts.Step();
  EXPECT_FALSE(accept.button->isPressed());
  EXPECT_EQ(accept.counter->clicks, 1);

  Press({300, 1500}, {700, 1500});  // slid onto another button
  Press({300, 1500}, {540, 400});   // slid off
  EXPECT_EQ(accept.counter->clicks, 1);
  EXPECT_EQ(reject.counter->clicks, 0);
  EXPECT_EQ(game->downs + game->ups, 0);  // the UI's presses stay the UI's

  // A button that became unusable while held does not fire.
  input().Queue({PointerPhase::Down, {300, 1500}, true, 0});
  ts.Step();
  accept.button->interactable = false;
  input().Queue({PointerPhase::Up, {300, 1500}, true, 0});
  ts.Step();
  EXPECT_EQ(accept.counter->clicks, 1);

  // Two fingers on two buttons each fire their own.
  input().Queue({PointerPhase::Down, {700, 1500}, true, 1});
  input().Queue({PointerPhase::Down, {540, 400}, true, 2});
  input().Queue({PointerPhase::Up, {700, 1500}, true, 1});
  input().Queue({PointerPhase::Up, {540, 400}, true, 2});
  ts.Step();
  EXPECT_EQ(reject.counter->clicks, 1);
  EXPECT_EQ(game->downs, 1);
  EXPECT_EQ(game->ups, 1);
}

TEST_F(UiInput, PressButtonTapsTheCentreThroughTheSameRouting) {
  Canvas* canvas = MakeCanvas("Gallery");
  Btn b = MakeButton("Buy", canvas->transform(), {540, 960});
  EXPECT_TRUE(UI::PressButton(*b.button));
  EXPECT_TRUE(UI::PressButton(b.button->gameObject()));
  EXPECT_TRUE(UI::PressButton("Buy"));
  EXPECT_EQ(b.counter->clicks, 3);
  EXPECT_FALSE(UI::PressButton("Nothing"));
  EXPECT_FALSE(UI::PressButton(static_cast<GameObject*>(nullptr)));

  // Covered: only the direct helper gets through.
  GameObject* popup = MakeElement("Popup", canvas->transform(), {540, 960}, {600, 600});
  popup->AddComponent<Image>();
  EXPECT_FALSE(UI::PressButton(*b.button));
  EXPECT_EQ(b.counter->clicks, 3);
  EXPECT_TRUE(UI::ClickDirect(*b.button));
  EXPECT_EQ(b.counter->clicks, 4);
  // A button on the covering popup is pressed instead of the one below, and reported as such.
  Btn close = MakeButton("Close", popup->transform(), {0, 0}, {600, 600});
  close.button->GetComponent<RectTransform>()->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  close.button->GetComponent<RectTransform>()->SetAnchoredPosition({0, 0});
  EXPECT_FALSE(UI::PressButton(*b.button));
  EXPECT_EQ(close.counter->clicks, 1);
  Destroy(popup);

  // Slid off the screen (a panel slider's hidden place): no finger can reach it.
  b.button->GetComponent<RectTransform>()->SetAnchoredX(-400);
  EXPECT_FALSE(UI::PressButton(*b.button));
  EXPECT_EQ(b.counter->clicks, 4);
  // Never given to the game either.
  ts.Step();
  EXPECT_EQ(game->downs, 0);

  // A click that destroys its own button still reports the press.
  b.button->GetComponent<RectTransform>()->SetAnchoredX(540);
  b.counter->onClick = [&b] { Destroy(b.button->gameObject()); };
  EXPECT_TRUE(UI::PressButton(*b.button));
  ts.Step();
}

TEST_F(UiInput, AHitTestFollowsRotationAndScale) {
  Canvas* canvas = MakeCanvas("Canvas");
  Btn b = MakeButton("Bar", canvas->transform(), {540, 960}, {400, 100});
  b.button->transform().SetLocalEulerAngles({0, 0, 90});  // now 100 wide and 400 tall
  Tap({700, 960});                                        // inside the unturned rect, outside the turned one
  EXPECT_EQ(b.counter->clicks, 0);
  EXPECT_EQ(game->downs, 1);
  Tap({540, 1120});
  EXPECT_EQ(b.counter->clicks, 1);
  b.button->transform().SetLocalScale({0.5f, 0.5f, 1});
  Tap({540, 1120});
  EXPECT_EQ(b.counter->clicks, 1);
  Tap({540, 1040});
  EXPECT_EQ(b.counter->clicks, 2);
}

struct GalleryInput : UiInput {
  ScrollViewPaged* view = nullptr;
  std::vector<Btn> items;  // one in the middle of each page

  // A view 600 wide in the middle of the screen, three pages each with one item button.
  void Build() {
    Canvas* canvas = MakeCanvas("Gallery");
    GameObject* v = MakeElement("Scroll", canvas->transform(), {540, 960}, {600, 1000});
    auto* content = GameObject::Create("Content", &v->transform())->AddComponent<RectTransform>();
    content->SetAnchors({0, 0}, {0, 1});
    content->SetPivot({0, 0.5f});
    content->SetSizeDelta({0, 0});
    for (int i = 0; i < 3; ++i) {
      GameObject* page = GameObject::Create("Page" + std::to_string(i), &content->transform());
      page->AddComponent<RectTransform>();
      Btn item = MakeButton("Item", page->transform(), {0, 0}, {300, 300});
      auto* rt = item.button->GetComponent<RectTransform>();
      rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
      rt->SetAnchoredPosition({0, 0});
      items.push_back(item);
    }
    view = v->AddComponent<ScrollViewPaged>();
    view->content = content;
    ts.Step();
  }
};

TEST_F(GalleryInput, ASwipeTurnsThePageAndATapPressesTheItem) {
  Build();
  Tap({540, 960});
  EXPECT_EQ(items[0].counter->clicks, 1);
  // A swipe that starts on an item turns the page and does not press the item.
  Press({640, 960}, {440, 965});
  EXPECT_EQ(view->CurrentPage(), 1);
  ts.Advance(view->snapDuration);
  EXPECT_FALSE(view->IsMoving());
  EXPECT_EQ(items[0].counter->clicks, 1);
  EXPECT_EQ(items[1].counter->clicks, 0);
  // A small wobble is still a tap; the item now under the finger is page 1's.
  Press({540, 960}, {548, 962});
  EXPECT_EQ(items[1].counter->clicks, 1);
  // A swipe that starts on the empty part of the view drags it too.
  Press({300, 700}, {500, 700});
  ts.Advance(view->snapDuration);
  EXPECT_EQ(view->CurrentPage(), 0);
  // The game never saw any of it.
  EXPECT_EQ(game->downs, 0);

  // Pages outside the view are not pressed even where they are on screen: page 1's item lies
  // to the right of the view now.
  RectF itemRect = items[1].button->GetComponent<RectTransform>()->ScreenRect();
  ASSERT_GT(itemRect.x, 840);
  ASSERT_LT(itemRect.x, 1080);
  Tap({itemRect.x + 50, 960});
  EXPECT_EQ(items[1].counter->clicks, 1);
  EXPECT_EQ(game->downs, 1);
}

TEST_F(GalleryInput, PointerMotionDragsTheContentAndCancelsTheItem) {
  Build();
  UISystem& ui = ts.scene().System<UISystem>();
  input().Queue({PointerPhase::Down, {540, 960}, true, 0});
  ts.Step();
  EXPECT_TRUE(items[0].button->isPressed());
  ui.RouteMove({PointerPhase::Down, {500, 960}, true, 0});
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, -40);
  EXPECT_FALSE(items[0].button->isPressed());
  ui.RouteMove({PointerPhase::Down, {100, 960}, true, 0});
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, -440);
  input().Queue({PointerPhase::Up, {100, 960}, true, 0});
  ts.Step();
  ts.Advance(view->snapDuration);
  EXPECT_EQ(view->CurrentPage(), 1);
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, -600);
  EXPECT_EQ(items[0].counter->clicks, 0);
  EXPECT_FALSE(ui.RouteMove({PointerPhase::Down, {100, 960}, true, 7}));  // not held by the UI
}

// Page 0 of a paged view holds a column of six tiles (one a row, 300 tall) in a vertical view
// 600 tall, so four of them lie below it; page 1 holds one item.
struct ColumnInput : GalleryInput {
  ScrollViewVertical* column = nullptr;
  GridLayout* grid = nullptr;
  std::vector<Btn> tiles;

  void BuildColumn() {
    Build();
    Transform& page0 = *view->content->transform().GetChild(0);
    items[0].button->gameObject()->SetActive(false);
    GameObject* col = GameObject::Create("Column", &page0);
    auto* colRect = col->AddComponent<RectTransform>();
    colRect->SetSizeDelta({400, 600});
    auto* inner = GameObject::Create("Tiles", &col->transform())->AddComponent<RectTransform>();
    inner->SetAnchors({0.5f, 1}, {0.5f, 1});
    inner->SetPivot({0.5f, 1});
    inner->SetSizeDelta({400, 10});
    grid = inner->gameObject()->AddComponent<GridLayout>();
    grid->columns = 1;
    grid->cellSize = {400, 300};
    grid->fitHeight = true;
    for (int i = 0; i < 6; ++i) {
      GameObject* go = GameObject::Create("Tile" + std::to_string(i), &inner->transform());
      go->AddComponent<RectTransform>();
      go->AddComponent<Image>();
      auto* counter = go->AddComponent<Counter>();
      auto* b = go->AddComponent<Button>();
      b->onClick = {counter, "Click"};
      tiles.push_back({b, counter});
    }
    column = col->AddComponent<ScrollViewVertical>();
    column->content = inner;
    ts.Step();
    ts.Step();
  }
  int Clicks() const {
    int n = 0;
    for (const Btn& t : tiles) n += t.counter->clicks;
    return n;
  }
};

TEST_F(ColumnInput, AVerticalDragScrollsTheColumnAndASidewaysSwipeStillTurnsThePage) {
  BuildColumn();
  // The grid makes its element as tall as its rows.
  EXPECT_FLOAT_EQ(column->content->Size().y, 1800);
  EXPECT_FLOAT_EQ(column->Range(), 1200);
  // The column's top tile sits at the top of the view (y 660 to 960 on screen).
  Tap({540, 800});
  EXPECT_EQ(tiles[0].counter->clicks, 1);

  // Up by 300 without motion in between: the column scrolls one tile, the page stays, no tile fires.
  Press({540, 1100}, {545, 800});
  EXPECT_FLOAT_EQ(column->Scrolled(), 300);
  EXPECT_EQ(view->CurrentPage(), 0);
  ts.Advance(view->snapDuration);
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, 0);
  EXPECT_EQ(Clicks(), 1);
  Tap({540, 800});
  EXPECT_EQ(tiles[1].counter->clicks, 1);
  // Held inside its range: a long pull stops at the last tile, a pull back at the first.
  Press({540, 1200}, {540, 300});
  Press({540, 900}, {540, 1200});
  EXPECT_FLOAT_EQ(column->Scrolled(), 900);
  Press({540, 700}, {540, 1250});
  Press({540, 700}, {540, 1250});
  EXPECT_FLOAT_EQ(column->Scrolled(), 0);

  // With pointer motion the first axis past its threshold keeps the press: a drag that turns
  // sideways after going down does not turn the page.
  UISystem& ui = ts.scene().System<UISystem>();
  input().Queue({PointerPhase::Down, {540, 1100}, true, 0});
  ts.Step();
  ui.RouteMove({PointerPhase::Down, {540, 1000}, true, 0});
  EXPECT_FLOAT_EQ(column->Scrolled(), 100);
  ui.RouteMove({PointerPhase::Down, {200, 990}, true, 0});
  EXPECT_FLOAT_EQ(view->content->anchoredPosition().x, 0);
  EXPECT_FLOAT_EQ(column->Scrolled(), 110);
  input().Queue({PointerPhase::Up, {200, 990}, true, 0});
  ts.Step();
  ts.Advance(view->snapDuration);
  EXPECT_EQ(view->CurrentPage(), 0);
  EXPECT_EQ(Clicks(), 2);

  // A sideways swipe that starts on a tile turns the page and leaves the column where it was.
  Press({640, 1000}, {440, 1010});
  ts.Advance(view->snapDuration);
  EXPECT_EQ(view->CurrentPage(), 1);
  EXPECT_FLOAT_EQ(column->Scrolled(), 110);
  EXPECT_EQ(Clicks(), 2);
  EXPECT_EQ(game->downs, 0);
}

TEST_F(ColumnInput, ATileBelowTheViewIsPressedOnceScrolledIntoView) {
  BuildColumn();
  // Tile 4 lies below the view, on screen: a finger there misses it, and so does a press.
  EXPECT_FALSE(UI::PressButton(*tiles[4].button));
  EXPECT_EQ(tiles[4].counter->clicks, 0);
  RectTransform& tile = *tiles[4].button->GetComponent<RectTransform>();
  EXPECT_FLOAT_EQ(column->ScrollNeededFor(tile), 900);
  EXPECT_TRUE(column->ScrollIntoView(tile, true));
  EXPECT_TRUE(column->IsMoving());
  ts.Advance(column->glideDuration + 0.1f);
  EXPECT_FLOAT_EQ(column->Scrolled(), 900);  // its bottom at the view's bottom
  EXPECT_FALSE(column->ScrollIntoView(tile));
  EXPECT_TRUE(UI::PressButton(*tiles[4].button));
  EXPECT_EQ(tiles[4].counter->clicks, 1);
  // Back up to the first: the least scroll shows it at the top.
  EXPECT_FLOAT_EQ(column->ScrollNeededFor(*tiles[0].button->GetComponent<RectTransform>()), -900);
  // Fewer tiles than the view holds: nothing to scroll, and a scroll past the end comes back.
  for (int i = 2; i < 6; ++i) tiles[static_cast<size_t>(i)].button->gameObject()->SetActive(false);
  ts.Step();
  ts.Step();
  EXPECT_FLOAT_EQ(column->Range(), 0);
  EXPECT_FLOAT_EQ(column->Scrolled(), 0);
}

TEST_F(GalleryInput, RoutingAPressAllocatesNothing) {
  Build();
  Tap({540, 960});
  Tap({100, 100});
  uint64_t before = ng::testing_support::AllocationCount();
  for (int i = 0; i < 5; ++i) {
    Tap({540, 960});
    Tap({100, 100});
  }
  EXPECT_EQ(ng::testing_support::AllocationCount() - before, 0u);
  EXPECT_EQ(items[0].counter->clicks, 6);
  EXPECT_EQ(game->downs, 6);
}

}  // namespace
