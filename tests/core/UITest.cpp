// The UI model: rect maths, canvas scaling, the Transform mapping, widgets, the paged scroll
// view's paging and the UI tweens, on the deterministic clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Prefab.h"
#include "core/UI.h"
#include "core/UITweens.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {

void ExpectRect(const RectF& r, RectF want, float tol = 1e-3f) {
  EXPECT_NEAR(r.x, want.x, tol);
  EXPECT_NEAR(r.y, want.y, tol);
  EXPECT_NEAR(r.width, want.width, tol);
  EXPECT_NEAR(r.height, want.height, tol);
}

struct UiModel : ::testing::Test {
  TestScene ts;

  void SetScreen(Vector2 s) { ts.scene().System<InputSystem>().SetScreenSize(s); }
  Canvas* MakeCanvas(const char* name = "Canvas") { return GameObject::Create(name)->AddComponent<Canvas>(); }
  static RectTransform* MakeRect(const char* name, Transform& parent, Vector2 aMin, Vector2 aMax, Vector2 pivot,
                                 Vector2 sizeDelta, Vector2 pos) {
    auto* rt = GameObject::Create(name, &parent)->AddComponent<RectTransform>();
    rt->SetAnchors(aMin, aMax);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(sizeDelta);
    rt->SetAnchoredPosition(pos);
    return rt;
  }
};

TEST_F(UiModel, GridLayoutPutsActiveChildrenInRowsOfCellsFromTheTopLeft) {
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  RectTransform* holder =
      MakeRect("Items", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1000, 860}, {0, 0});
  auto* grid = holder->gameObject()->AddComponent<GridLayout>();
  grid->cellSize = {330, 430};
  grid->spacing = {5, 0};
  grid->columns = 3;
  std::vector<Button*> tiles;
  for (int i = 0; i < 5; ++i) {
    RectTransform* tile =
        MakeRect("Tile", holder->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {0, 0});
    tiles.push_back(tile->gameObject()->AddComponent<Button>());
  }
  tiles[1]->gameObject()->SetActive(false);  // takes no cell
  ts.Step();
  // Holder's top-left in pointer pixels is (40, 530); cells are 335 apart across, 430 down.
  struct Want {
    int tile;
    RectF screen;
  } wants[] = {
      {0, {40, 530, 330, 430}}, {2, {375, 530, 330, 430}}, {3, {710, 530, 330, 430}}, {4, {40, 960, 330, 430}}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.tile);
    ExpectRect(tiles[static_cast<size_t>(w.tile)]->GetComponent<RectTransform>()->ScreenRect(), w.screen);
  }
  // Nothing overlaps: every tile can be pressed where it is shown.
  for (int i : {0, 2, 3, 4}) EXPECT_TRUE(UI::PressButton(*tiles[static_cast<size_t>(i)])) << i;
  // A tile switched on later takes its cell and moves the ones after it on.
  tiles[1]->gameObject()->SetActive(true);
  ts.Step();
  ExpectRect(tiles[1]->GetComponent<RectTransform>()->ScreenRect(), {375, 530, 330, 430});
  ExpectRect(tiles[4]->GetComponent<RectTransform>()->ScreenRect(), {375, 960, 330, 430});
}

// ---- rect maths ------------------------------------------------------------------------------

TEST_F(UiModel, AnchorsPivotAndAnchoredPositionPlaceTheRect) {
  SetScreen({540, 960});  // half the 1080x1920 reference: scale 0.5, canvas 1080x1920 units
  Canvas* canvas = MakeCanvas();
  struct Case {
    const char* name;
    Vector2 aMin, aMax, pivot, sizeDelta, pos;
    RectF rect;    // parent space: origin at the canvas centre, y up, canvas units
    RectF screen;  // pointer pixels: top-left origin, y down
  } cases[] = {
      {"centre",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {200, 100},
       {10, 20},
       {-90, -30, 200, 100},
       {225, 445, 100, 50}},
      {"stretch with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {-40, -100},
       {0, 0},
       {-520, -910, 1040, 1820},
       {10, 25, 520, 910}},
      {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {300, 120}, {-20, -30}, {220, 810, 300, 120}, {380, 15, 150, 60}},
      {"bottom edge stretched across",
       {0, 0},
       {1, 0},
       {0.5f, 0},
       {0, 200},
       {0, 50},
       {-540, -910, 1080, 200},
       {0, 835, 540, 100}},
      {"left half, pivot off centre",
       {0, 0},
       {0.5f, 1},
       {0.25f, 0.75f},
       {0, 0},
       {0, 0},
       {-540, -960, 540, 1920},
       {0, 0, 270, 960}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* rt = MakeRect(c.name, canvas->transform(), c.aMin, c.aMax, c.pivot, c.sizeDelta, c.pos);
    ExpectRect(rt->Rect(), c.rect);
    ExpectRect(rt->ScreenRect(), c.screen);
    ExpectRect(rt->LocalRect(), {-c.pivot.x * c.rect.width, -c.pivot.y * c.rect.height, c.rect.width, c.rect.height});
    // The Transform carries the pivot's position in the parent's space.
    Vector3 lp = rt->transform().localPosition();
    EXPECT_NEAR(lp.x, c.rect.x + c.pivot.x * c.rect.width, 1e-3f);
    EXPECT_NEAR(lp.y, c.rect.y + c.pivot.y * c.rect.height, 1e-3f);
  }
}

TEST_F(UiModel, NestedRectsAndTheTransformMappingAgreeWithTheScreen) {
  SetScreen({540, 960});
  Canvas* canvas = MakeCanvas();
  RectTransform* panel = MakeRect("Panel", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}, {0, 0});
  RectTransform* dot = MakeRect("Dot", panel->transform(), {1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {50, 50}, {0, 0});
  ts.Step();
  ExpectRect(dot->Rect(), {375, 75, 50, 50});
  Vector2 c = dot->ScreenCenter();
  EXPECT_NEAR(c.x, 470, 1e-3f);
  EXPECT_NEAR(c.y, 430, 1e-3f);
  // A root canvas sits at the screen centre scaled by its factor, so world positions inside it
  // are screen pixels from the bottom-left.
  EXPECT_EQ(canvas->transform().localPosition(), (Vector3{270, 480, 0}));
  EXPECT_EQ(canvas->transform().localScale(), (Vector3{0.5f, 0.5f, 0.5f}));
  Vector3 w = dot->transform().position();
  EXPECT_NEAR(w.x, 470, 1e-3f);
  EXPECT_NEAR(w.y, 960 - 430, 1e-3f);
  Vector3 corners[4];
  dot->GetWorldCorners(corners);
  EXPECT_NEAR(corners[0].x, 457.5f, 1e-3f);  // bottom-left
  EXPECT_NEAR(corners[0].y, 517.5f, 1e-3f);
  EXPECT_NEAR(corners[2].x, 482.5f, 1e-3f);  // top-right
  EXPECT_NEAR(corners[2].y, 542.5f, 1e-3f);

  // Rotation and scale of an element apply about its pivot: the dot at (400, 100) in the panel,
  // doubled and turned 90 degrees about +z (+x turns to +y: anticlockwise on screen), lands at
  // (-200, 800) canvas units from the centre.
  panel->transform().SetLocalEulerAngles({0, 0, 90});
  panel->transform().SetLocalScale({2, 2, 1});
  c = dot->ScreenCenter();
  EXPECT_NEAR(c.x, 270 - 200 * 0.5f, 1e-2f);
  EXPECT_NEAR(c.y, 480 - 800 * 0.5f, 1e-2f);
  Vector3 world = dot->transform().position();
  EXPECT_NEAR(world.x, c.x, 1e-2f);
  EXPECT_NEAR(world.y, 960 - c.y, 1e-2f);
  EXPECT_TRUE(dot->ContainsScreenPoint(c));
  // Its screen bounds are those of the turned square: 50 units doubled is 50 pixels.
  ExpectRect(dot->ScreenRect(), {c.x - 25, c.y - 25, 50, 50}, 1e-2f);
}

TEST_F(UiModel, ResizingAParentMovesItsChildrenByTheEndOfTheFrame) {
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  RectTransform* panel =
      MakeRect("Panel", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 400}, {0, 0});
  RectTransform* corner = MakeRect("Corner", panel->transform(), {1, 1}, {1, 1}, {1, 1}, {50, 50}, {0, 0});
  ts.Step();
  EXPECT_EQ(corner->transform().localPosition(), (Vector3{200, 200, 0}));
  panel->SetSizeDelta({600, 400});
  // Queries are current at once; the child's Transform follows with the layout pass.
  ExpectRect(corner->Rect(), {250, 150, 50, 50});
  ts.Step();
  EXPECT_EQ(corner->transform().localPosition(), (Vector3{300, 200, 0}));

  // A new screen size re-lays every canvas on the next frame.
  RectTransform* topRight = MakeRect("TR", canvas->transform(), {1, 1}, {1, 1}, {1, 1}, {10, 10}, {0, 0});
  ts.Step();
  EXPECT_EQ(topRight->transform().position(), (Vector3{1080, 1920, 0}));
  SetScreen({1080, 2340});  // a taller phone; matching halfway grows the canvas both ways
  ts.Step();
  Vector3 p = topRight->transform().position();
  EXPECT_NEAR(p.x, 1080, 1e-2f);
  EXPECT_NEAR(p.y, 2340, 1e-2f);
  EXPECT_EQ(canvas->transform().localPosition(), (Vector3{540, 1170, 0}));
}

TEST_F(UiModel, MovingTheTransformDirectlyIsTakenUpAsAnAnchoredMove) {
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  RectTransform* label = MakeRect("Label", canvas->transform(), {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-20, -20});
  ts.Step();
  // A hop on the label's Transform (as a local-Y tween does) is a move of its rect.
  Vector3 lp = label->transform().localPosition();
  label->transform().SetLocalPosition({lp.x, lp.y + 30, 7});
  EXPECT_EQ(label->anchoredPosition(), (Vector2{-20, 10}));
  // A relayout (new screen) keeps the moved position and the authored z.
  SetScreen({1080, 2340});
  ts.Step();
  EXPECT_EQ(label->anchoredPosition(), (Vector2{-20, 10}));
  Vector3 after = label->transform().localPosition();
  EXPECT_NEAR(after.y, label->Rect().yMax(), 1e-3f);
  EXPECT_EQ(after.z, 7);

  // And a real local-Y tween on a UI element plays out and is not snapped back by the layout.
  float startY = label->transform().localPosition().y;
  Tweens::LocalMoveY(label->transform(), startY + 100, 0.5f)->SetEase(Ease::Linear);
  ts.Advance(0.25f);
  EXPECT_NEAR(label->transform().localPosition().y, startY + 50, 0.5f);
  ts.Advance(0.3f);
  ts.scene().System<UISystem>().MarkLayoutDirty();
  ts.Step();
  EXPECT_NEAR(label->transform().localPosition().y, startY + 100, 1e-3f);
  EXPECT_NEAR(label->anchoredPosition().y, 110, 1e-3f);
}

// ---- canvas scaling ----------------------------------------------------------------------------

TEST_F(UiModel, CanvasScaleFollowsTheScreenAndTheMatchSetting) {
  struct Case {
    Vector2 screen;
    CanvasScaleMode mode;
    float match;
    float constant;
    float scale;
    float portrait = -1;  // portraitMatch
  } cases[] = {
      {{540, 960}, CanvasScaleMode::ScaleWithScreenSize, 0.0f, 1, 0.5f},
      // The portrait match takes over on a screen taller than wide, and only there.
      {{780, 1688}, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 1, 780.0f / 1080.0f, 0.0f},
      {{1024, 640}, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 1, 640.0f / 1920.0f, 0.0f},
      {{540, 960}, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 1, 0.5f},
      {{1080, 2340}, CanvasScaleMode::ScaleWithScreenSize, 0.0f, 1, 1.0f},
      {{1080, 2340}, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 1, 2340.0f / 1920.0f},
      {{1080, 2340}, CanvasScaleMode::ScaleWithScreenSize, 0.5f, 1, std::sqrt(2340.0f / 1920.0f)},
      {{2160, 1920}, CanvasScaleMode::ScaleWithScreenSize, 0.5f, 1, std::sqrt(2.0f)},  // log-space blend
      {{800, 600}, CanvasScaleMode::ConstantPixelSize, 0.5f, 2, 2.0f},
  };
  Canvas* canvas = MakeCanvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match);
    SetScreen(c.screen);
    canvas->scaleMode = c.mode;
    canvas->matchWidthOrHeight = c.match;
    canvas->portraitMatch = c.portrait;
    canvas->scaleFactor = c.constant;
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f);
    EXPECT_NEAR(canvas->Size().x, c.screen.x / c.scale, 1e-2f);
    EXPECT_NEAR(canvas->Size().y, c.screen.y / c.scale, 1e-2f);
    Vector2 p = canvas->ScreenToCanvas({c.screen.x, 0});  // top-right corner
    EXPECT_NEAR(p.x, canvas->Size().x / 2, 1e-2f);
    EXPECT_NEAR(p.y, canvas->Size().y / 2, 1e-2f);
    Vector2 back = canvas->CanvasToScreen(p);
    EXPECT_NEAR(back.x, c.screen.x, 1e-2f);
    EXPECT_NEAR(back.y, 0, 1e-2f);
    ts.Step();  // the change is applied to the canvas Transform without being told
    EXPECT_NEAR(canvas->transform().localScale().x, c.scale, 1e-5f);
  }
  // Without an input system (a template scene) the default phone screen applies.
  Scene templ(false);
  Canvas* t = templ.CreateObject("C")->AddComponent<Canvas>();
  EXPECT_EQ(t->ScreenSize(), (Vector2{540, 960}));
}

TEST_F(UiModel, ACanvasInsideACanvasIsLaidOutAsAnElement) {
  SetScreen({1080, 1920});
  Canvas* outer = MakeCanvas("Outer");
  RectTransform* innerRect = MakeRect("Inner", outer->transform(), {0, 0}, {0, 0}, {0, 0}, {300, 300}, {100, 100});
  auto* inner = innerRect->gameObject()->AddComponent<Canvas>();
  EXPECT_TRUE(outer->IsRoot());
  EXPECT_FALSE(inner->IsRoot());
  RectTransform* child =
      MakeRect("Child", inner->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 10}, {0, 0});
  ts.Step();
  EXPECT_EQ(child->canvas(), inner);
  ExpectRect(child->ScreenRect(), {245, 1920 - 255, 10, 10});
}

// ---- widgets -----------------------------------------------------------------------------------

TEST_F(UiModel, CanvasGroupAlphaMultipliesDownTheChain) {
  Canvas* canvas = MakeCanvas();
  GameObject* screen = GameObject::Create("Screen", &canvas->transform());
  GameObject* panel = GameObject::Create("Panel", &screen->transform());
  GameObject* icon = GameObject::Create("Icon", &panel->transform());
  auto* image = icon->AddComponent<Image>();
  image->color = Color(1, 1, 1, 0.8f);
  EXPECT_FLOAT_EQ(EffectiveAlpha(*icon), 1);
  auto* outerGroup = screen->AddComponent<CanvasGroup>();
  outerGroup->alpha = 0.5f;
  auto* panelGroup = panel->AddComponent<CanvasGroup>();
  panelGroup->alpha = 0.5f;
  EXPECT_FLOAT_EQ(EffectiveAlpha(*icon), 0.25f);
  EXPECT_FLOAT_EQ(image->EffectiveColor().a, 0.2f);
  // A disabled group counts for nothing; one that ignores its parents ends the chain.
  auto* off = icon->AddComponent<CanvasGroup>();
  off->alpha = 0;
  off->SetEnabled(false);
  EXPECT_FLOAT_EQ(EffectiveAlpha(*icon), 0.25f);
  panelGroup->ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(EffectiveAlpha(*icon), 0.5f);
  panelGroup->ignoreParentGroups = false;
  outerGroup->interactable = false;
  EXPECT_FALSE(GroupsInteractable(*icon));
  EXPECT_TRUE(GroupsInteractable(*screen->transform().parent()->gameObject()));
  EXPECT_TRUE(GroupsBlockRaycasts(*icon));
}

TEST_F(UiModel, TextSplitsLinesAndPlacesThemByAlignment) {
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  RectTransform* rt =
      MakeRect("Label", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {400, 200}, {0, 0});
  auto* text = rt->gameObject()->AddComponent<Text>();
  EXPECT_FALSE(text->raycastTarget);
  text->text = "Level 3\nPerfect!\n";
  ASSERT_EQ(text->LineCount(), 3);
  EXPECT_EQ(text->Line(0), "Level 3");
  EXPECT_EQ(text->Line(1), "Perfect!");
  EXPECT_EQ(text->Line(2), "");
  EXPECT_EQ(text->Line(3), "");
  text->SetText("A\nB");
  text->fontSize = 40;
  text->lineSpacing = 1.5f;  // 60-unit line boxes, a 120-unit block in a 400x200 rect
  struct Case {
    TextAlignment a;
    Vector2 line0, line1;  // top-left of a 100-wide line box, origin at the pivot
  } cases[] = {
      {TextAlignment::TopLeft, {-200, 100}, {-200, 40}},
      {TextAlignment::MiddleCenter, {-50, 60}, {-50, 0}},
      {TextAlignment::BottomRight, {100, 20}, {100, -40}},
  };
  for (const Case& c : cases) {
    text->alignment = c.a;
    EXPECT_EQ(text->LineTopLeft(0, 100), c.line0) << static_cast<int>(c.a);
    EXPECT_EQ(text->LineTopLeft(1, 100), c.line1) << static_cast<int>(c.a);
  }
}

TEST_F(UiModel, ImageFillAndProgressBarShowPartOfTheirRect) {
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  RectTransform* rt =
      MakeRect("Fill", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 20}, {0, 0});
  auto* image = rt->gameObject()->AddComponent<Image>();
  image->fillAmount = 0.25f;
  ExpectRect(image->FilledRect(), {-100, -10, 200, 20});  // no fill method: whole rect
  image->fillMethod = ImageFill::Horizontal;
  ExpectRect(image->FilledRect(), {-100, -10, 50, 20});
  image->fillOrigin = FillOrigin::Right;
  ExpectRect(image->FilledRect(), {50, -10, 50, 20});
  image->fillAmount = 3;
  EXPECT_FLOAT_EQ(image->ShownFraction(), 1);

  auto* bar = MakeRect("Bar", canvas->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {-100, 30}, {0, -50})
                  ->gameObject()
                  ->AddComponent<ProgressBar>();
  bar->SetValue(1.5f);
  EXPECT_EQ(bar->value, 1);
  bar->SetValue(0.4f);
  ExpectRect(bar->BackgroundRect(), {-490, -30, 980, 30});
  ExpectRect(bar->FillRect(), {-490, -30, 392, 30});
  bar->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
  EXPECT_FLOAT_EQ(bar->EffectiveBackgroundColor().a, 0.25f);
  EXPECT_FLOAT_EQ(bar->EffectiveFillColor().a, 0.5f);
}

TEST_F(UiModel, LayersAreNamedAndMasked) {
  EXPECT_EQ(Layers::NameToLayer("Default"), 0);
  EXPECT_EQ(Layers::NameToLayer("UI"), 5);
  EXPECT_EQ(Layers::NameToLayer("9"), 9);
  EXPECT_EQ(Layers::NameToLayer("31"), 31);
  EXPECT_EQ(Layers::NameToLayer("32"), -1);
  EXPECT_EQ(Layers::NameToLayer("Preview"), -1);
  EXPECT_EQ(Layers::LayerToName(5), "UI");
  EXPECT_EQ(Layers::LayerToName(40), "");
  EXPECT_TRUE(Layers::SetName(9, "Preview"));
  EXPECT_FALSE(Layers::SetName(32, "Nope"));
  EXPECT_EQ(Layers::NameToLayer("Preview"), 9);
  static_assert(Layers::Mask(0, 5) == 0x21u);
  static_assert(Layers::Mask({9, 40}) == (1u << 9));
  EXPECT_EQ(Layers::Mask("UI", "Preview", "Unknown"), (1u << 5) | (1u << 9));
  EXPECT_TRUE(Layers::Contains(Layers::Mask(9), 9));
  EXPECT_FALSE(Layers::Contains(Layers::Mask(9), 5));
  // Names given by content are class-wide state: a fresh process has only the built-in ones.
  ResetProcessState();
  EXPECT_EQ(Layers::NameToLayer("Preview"), -1);
  EXPECT_EQ(Layers::NameToLayer("UI"), 5);
}

TEST_F(UiModel, UIObject3DPutsItsTargetOnItsLayer) {
  Canvas* canvas = MakeCanvas();
  GameObject* model = GameObject::Create("Model");
  GameObject* part = GameObject::Create("Part", &model->transform());
  part->SetActive(false);  // inactive parts too: they may be shown later
  GameObject* slot = GameObject::Create("Slot", &canvas->transform());
  slot->AddComponent<RectTransform>();
  auto* view = slot->AddComponent<UIObject3D>();
  EXPECT_EQ(view->layer, Layers::UI);
  view->layer = 9;
  view->SetTarget(model);
  EXPECT_EQ(model->layer(), 9);
  EXPECT_EQ(part->layer(), 9);
  GameObject* other = GameObject::Create("Other");
  view->applyLayer = false;
  view->SetTarget(other);
  EXPECT_EQ(other->layer(), 0);
  EXPECT_EQ(view->target.get(), other);
}

// ---- reflection --------------------------------------------------------------------------------

TEST_F(UiModel, EveryAuthoredFieldIsDescribedAndClonesWithTheHierarchy) {
  RegisterUiTypes();
  struct Expect {
    const char* type;
    std::vector<const char*> fields;
  } expects[] = {
      {"RectTransform", {"anchorMin", "anchorMax", "pivot", "sizeDelta", "anchoredPosition"}},
      {"Canvas",
       {"referenceResolution", "scaleMode", "matchWidthOrHeight", "portraitMatch", "scaleFactor", "sortOrder"}},
      {"CanvasGroup", {"alpha", "interactable", "blocksRaycasts", "ignoreParentGroups"}},
      {"Text",
       {"color", "raycastTarget", "text", "fontSize", "alignment", "lineSpacing", "bold", "outlineColor",
        "outlineWidth"}},
      {"Image", {"color", "raycastTarget", "sprite", "fillMethod", "fillOrigin", "fillAmount"}},
      {"ProgressBar", {"value", "fillColor", "backgroundColor"}},
      {"Button", {"onClick", "interactable", "pressedScale"}},
      {"ScrollViewPaged",
       {"content", "pageWidth", "snapDuration", "dragThreshold", "swipeThreshold", "arrangePages", "clipContent"}},
      {"UIObject3D", {"target", "layer", "scale", "applyLayer"}},
  };
  for (const Expect& e : expects) {
    const TypeInfo* t = TypeRegistry::Find(e.type);
    ASSERT_NE(t, nullptr) << e.type;
    for (const char* f : e.fields) EXPECT_NE(t->FindField(f), nullptr) << e.type << "." << f;
  }
  EXPECT_NE(TypeRegistry::Find("ScrollViewPaged")->FindOp("NextPage"), nullptr);

  // A screen cloned from a template keeps its layout and its button's binding inside the copy.
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  GameObject* screenTpl = GameObject::Create("EndScreen", &canvas->transform());
  screenTpl->AddComponent<RectTransform>()->SetAnchors({0, 0}, {1, 1});
  screenTpl->GetComponent<RectTransform>()->SetSizeDelta({0, 0});
  RectTransform* btnRect =
      MakeRect("Restart", screenTpl->transform(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {300, 100}, {0, 150});
  auto* button = btnRect->gameObject()->AddComponent<Button>();
  auto* group = screenTpl->AddComponent<CanvasGroup>();
  group->alpha = 0.3f;
  button->onClick = {group, "NoSuchOp"};
  button->interactable = false;
  GameObject* copy = Instantiate(screenTpl, &canvas->transform());
  ASSERT_NE(copy, nullptr);
  auto* copyBtn = copy->transform().Find("Restart")->gameObject()->GetComponent<Button>();
  auto* copyRect = copyBtn->GetComponent<RectTransform>();
  EXPECT_EQ(copyRect->anchoredPosition(), (Vector2{0, 150}));
  EXPECT_EQ(copyRect->sizeDelta(), (Vector2{300, 100}));
  EXPECT_EQ(copyRect->anchorMin(), (Vector2{0.5f, 0}));
  ExpectRect(copyRect->ScreenRect(), btnRect->ScreenRect());
  EXPECT_FALSE(copyBtn->interactable);
  EXPECT_EQ(copyBtn->onClick.target.get(), copy->GetComponent<CanvasGroup>());
  EXPECT_FLOAT_EQ(copy->GetComponent<CanvasGroup>()->alpha, 0.3f);
}

// ---- the paged scroll view ---------------------------------------------------------------------

struct Gallery : UiModel {
  ScrollViewPaged* view = nullptr;
  RectTransform* content = nullptr;
  std::vector<GameObject*> pages;

  void Build(int pageCount, float viewWidth = 1080) {
    SetScreen({1080, 1920});
    Canvas* canvas = MakeCanvas();
    RectTransform* v =
        MakeRect("Scroll", canvas->transform(), {0.5f, 0}, {0.5f, 1}, {0.5f, 0.5f}, {viewWidth, 0}, {0, 0});
    content = MakeRect("Content", v->transform(), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    for (int i = 0; i < pageCount; ++i) {
      GameObject* p = GameObject::Create("Page" + std::to_string(i), &content->transform());
      p->AddComponent<RectTransform>();
      pages.push_back(p);
    }
    view = v->gameObject()->AddComponent<ScrollViewPaged>();
    view->content = content;
    ts.Step();
  }
  float X() const { return content->anchoredPosition().x; }
};

TEST_F(Gallery, PagesAreLaidSideBySideOnePageWidthApart) {
  Build(3, 900);
  EXPECT_EQ(view->PageCount(), 3);
  EXPECT_FLOAT_EQ(view->PageWidth(), 900);  // 0: the view's own width
  for (int i = 0; i < 3; ++i) {
    auto* rt = pages[static_cast<size_t>(i)]->GetComponent<RectTransform>();
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{900.0f * static_cast<float>(i), 0})) << i;
    ExpectRect(rt->Rect(), {900.0f * static_cast<float>(i), -960, 900, 1920});
  }
  // Page 0 fills the view.
  ExpectRect(pages[0]->GetComponent<RectTransform>()->ScreenRect(), view->GetComponent<RectTransform>()->ScreenRect());
  view->pageWidth = 1000;
  ts.Step();
  EXPECT_EQ(pages[2]->GetComponent<RectTransform>()->anchoredPosition(), (Vector2{2000, 0}));
}

TEST_F(Gallery, NextPageGlidesOverTheSnapDurationAndStopsAtTheLastPage) {
  Build(3);
  EXPECT_EQ(view->CurrentPage(), 0);
  EXPECT_TRUE(view->NextPage());
  EXPECT_EQ(view->CurrentPage(), 1);  // the page it is heading for
  EXPECT_EQ(X(), 0);                  // nothing moved yet
  ts.Step(9);                         // half of the 0.3 s glide
  EXPECT_LT(X(), -540);               // eased out: past halfway at half time
  EXPECT_GT(X(), -1080);
  EXPECT_TRUE(view->IsMoving());
  ts.Step(9);
  EXPECT_FLOAT_EQ(X(), -1080);
  EXPECT_FALSE(view->IsMoving());
  EXPECT_FLOAT_EQ(view->ScrollPosition(), 1);
  // The Transform of the content follows the rect.
  EXPECT_FLOAT_EQ(content->transform().localPosition().x, -540 - 1080);

  EXPECT_TRUE(view->NextPage());
  ts.Advance(0.3f);
  EXPECT_EQ(view->CurrentPage(), 2);
  EXPECT_FALSE(view->NextPage());  // last page: stays put
  ts.Step(5);
  EXPECT_FLOAT_EQ(X(), -2160);
  EXPECT_TRUE(view->PreviousPage());
  EXPECT_TRUE(view->GoToPage(0, false));  // jumps, cancelling the glide
  EXPECT_FLOAT_EQ(X(), 0);
  ts.Step(20);
  EXPECT_FLOAT_EQ(X(), 0);
  EXPECT_FALSE(view->PreviousPage());
  EXPECT_TRUE(view->GoToPage(10, false));  // clamped to the last page
  EXPECT_EQ(view->CurrentPage(), 2);

  // Losing pages keeps the view on one that exists.
  pages[2]->SetActive(false);
  pages[1]->SetActive(false);
  ts.Step();
  EXPECT_EQ(view->PageCount(), 1);
  EXPECT_EQ(view->CurrentPage(), 0);
  EXPECT_FLOAT_EQ(X(), 0);
}

TEST_F(Gallery, AGlideRunsOnRealTimeAndLandsWhenTheViewIsHidden) {
  Build(2);
  Time::SetTimeScale(0);  // a paused game still scrolls its gallery
  view->NextPage();
  ts.Advance(0.3f);
  EXPECT_FLOAT_EQ(X(), -1080);
  Time::SetTimeScale(1);
  view->GoToPage(0, true);
  ts.Step(3);
  view->gameObject()->SetActive(false);
  EXPECT_FLOAT_EQ(X(), 0);
}

TEST_F(Gallery, DragsSnapToTheNearestPageOrTurnOneOnASwipe) {
  Build(4);
  struct Case {
    const char* name;
    int startPage;
    float dragPx;  // screen pixels, 1:1 with canvas units here
    int endPage;
  } cases[] = {
      {"short wobble stays", 1, 10, 1},         {"slow drag under half a page snaps back", 1, -60, 1},
      {"swipe left turns forward", 1, -200, 2}, {"swipe right turns back", 1, 200, 0},
      {"drag past half a page", 1, -700, 2},    {"long drag lands on the nearest", 0, -2100, 2},
      {"swipe at the first page", 0, 300, 0},   {"swipe at the last page", 3, -300, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->GoToPage(c.startPage, false);
    ts.Step();
    view->BeginDrag({500, 900});
    view->DragTo({500 + c.dragPx / 2, 900});
    view->EndDrag({500 + c.dragPx, 900});
    ts.Advance(0.35f);
    EXPECT_EQ(view->CurrentPage(), c.endPage);
    EXPECT_FLOAT_EQ(X(), -1080.0f * static_cast<float>(c.endPage));
  }
  // The threshold that decides drag-or-tap counts canvas units: on a half-size screen 12
  // pixels are 24 units.
  SetScreen({540, 960});
  view->BeginDrag({500, 900});
  EXPECT_FALSE(view->IsDrag({508, 900}));
  EXPECT_TRUE(view->IsDrag({512, 900}));
  EXPECT_TRUE(view->EndDrag({512, 900}));
}

TEST_F(Gallery, GlidingAndLayoutAllocateNothingPerFrame) {
  Build(3);
  RectTransform* grower = pages[0]->GetComponent<RectTransform>();
  RectTransform* child = MakeRect("Item", grower->transform(), {1, 1}, {1, 1}, {1, 1}, {100, 100}, {0, 0});
  ts.Step(2);
  view->NextPage();
  ts.Step();
  uint64_t before = ng::testing_support::AllocationCount();
  for (int i = 0; i < 10; ++i) {
    view->arrangePages = false;
    grower->SetSizeDelta({500.0f + static_cast<float>(i), 500});  // a layout pass every frame
    ts.Step();
  }
  EXPECT_EQ(ng::testing_support::AllocationCount() - before, 0u);
  EXPECT_FLOAT_EQ(child->transform().localPosition().x, grower->Rect().width);
}

// ---- UI tweens ---------------------------------------------------------------------------------

TEST_F(UiModel, TweensMoveAnchoredPositionsFadeGroupsAndTintGraphics) {
  SetScreen({1080, 1920});
  Canvas* canvas = MakeCanvas();
  RectTransform* stars = MakeRect("Stars", canvas->transform(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {600, 300}, {0, 0});
  Tweens::AnchorPosY(*stars, -400, 0.4f)->SetEase(Ease::Linear);
  Tweens::AnchorPosX(*stars, 100, 0.2f)->SetEase(Ease::Linear);
  ts.Step(6);  // 0.1 s
  EXPECT_NEAR(stars->anchoredPosition().y, -100, 1e-2f);
  EXPECT_NEAR(stars->anchoredPosition().x, 50, 1e-2f);
  // The Transform is in step at once, so world-position readers agree with the rect.
  EXPECT_NEAR(stars->transform().localPosition().y, 960 - 100, 1e-2f);
  ts.Step(18);  // 0.4 s
  EXPECT_NEAR(stars->anchoredPosition().y, -400, 1e-4f);
  EXPECT_NEAR(stars->anchoredPosition().x, 100, 1e-4f);

  Tweens::AnchorPos(*stars, {0, 0}, 0.5f)->SetEase(Ease::OutBack);
  ts.Advance(0.5f);
  EXPECT_NEAR(stars->anchoredPosition().x, 0, 1e-4f);
  EXPECT_NEAR(stars->anchoredPosition().y, 0, 1e-4f);

  auto* group = stars->gameObject()->AddComponent<CanvasGroup>();
  group->alpha = 0;
  auto* label = GameObject::Create("Title", &stars->transform())->AddComponent<Text>();
  Tweens::Fade(*group, 1, 0.5f)->SetEase(Ease::Linear);
  Tweens::ColorTo(*label, Color(1, 0, 0, 1), 0.25f)->SetEase(Ease::Linear);
  ts.Advance(0.25f);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-3f);
  EXPECT_NEAR(label->color.g, 0, 1e-4f);
  EXPECT_NEAR(label->EffectiveColor().a, 0.5f, 1e-3f);
  ts.Advance(0.25f);
  EXPECT_NEAR(group->alpha, 1, 1e-4f);

  // Destroying the rect stops its tween quietly.
  Tweens::AnchorPosY(*stars, 500, 1);
  Destroy(stars->gameObject());
  ts.Advance(0.5f);
  EXPECT_EQ(ts.scene().System<TweenSystem>().ActiveCount(), 0);
}

}  // namespace
