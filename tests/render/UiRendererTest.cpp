// The UI renderer drawing real canvases into the shared hidden GL surface; every check reads
// the pixels back. Canvases here use a constant pixel size of 1, so canvas units are pixels.
// Set NG_UI_PNG_DIR to a folder to keep PNGs of the sprite sheet and a sample panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Rendering.h"
#include "core/UI.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprites.h"
#include "platform/render/UiRenderer.h"
#include "support/AllocCounter.h"
#include "support/GlFixture.h"
#include "support/TestScene.h"

namespace ng {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
constexpr int kW = 540, kH = 960;

struct Rgb {
  int r, g, b;
};

class UiRendererTest : public test::GlFixture {
 protected:
  // One renderer for the whole suite: baking the atlas is the slow part (a debug build takes a
  // good part of a second), and it holds nothing that one test could leave for the next except
  // the names it has warned about.
  static void SetUpTestSuite() { shared = std::make_unique<UiRenderer>(); }
  static void TearDownTestSuite() { shared.reset(); }
  void SetUp() override {
    GlFixture::SetUp();
    if (!shared->ready()) {
      std::string error;
      ASSERT_TRUE(shared->Init(kFont, error)) << error;
    }
  }

  GameObject* MakeCanvas(const char* name, int sortOrder = 0) {
    GameObject* go = GameObject::Create(name);
    auto* c = go->AddComponent<Canvas>();
    c->scaleMode = CanvasScaleMode::ConstantPixelSize;
    c->sortOrder = sortOrder;
    return go;
  }
  // An element centred at (x, y) pixels from the screen centre (y up), w x h.
  GameObject* MakeRect(GameObject* parent, const char* name, float x, float y, float w, float h) {
    GameObject* go = GameObject::Create(name, &parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
    return go;
  }
  Image* MakeImage(GameObject* parent, const char* name, float x, float y, float w, float h, Color c,
                   const char* sprite = "") {
    auto* img = MakeRect(parent, name, x, y, w, h)->AddComponent<Image>();
    img->color = c;
    img->sprite = sprite;
    return img;
  }

  // Draws the scene's UI over a dark clear colour and reads it back.
  void Draw() {
    glViewport(0, 0, kW, kH);
    glClearColor(kBg.r / 255.0f, kBg.g / 255.0f, kBg.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ui.Render(scene.scene(), kW, kH, meshes);
    surface->ReadPixels(pixels);
    ASSERT_EQ(gl::TakeError(), "");
  }
  // x, y in pixels from the top-left (the pointer's convention).
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  static bool Same(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  }
  bool Ink(int x, int y) const { return !Same(At(x, y), kBg, 10); }
  // A point given like MakeRect's (from the screen centre, y up) in pixels from the top-left.
  static int Px(float x) { return static_cast<int>(std::lround(kW * 0.5f + x)); }
  static int Py(float y) { return static_cast<int>(std::lround(kH * 0.5f - y)); }
  int InkCount(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Ink(x, y);
    return n;
  }
  struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
  };
  Box InkBox() const {
    Box b;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (Ink(x, y)) {
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x);
          b.y1 = std::max(b.y1, y);
        }
    return b;
  }
  void SavePng(const std::string& name) {
    if (const char* dir = std::getenv("NG_UI_PNG_DIR")) {
      std::string error;
      EXPECT_TRUE(WritePng(std::string(dir) + "/" + name, kW, kH, pixels, error)) << error;
    }
  }

  static constexpr Rgb kBg{20, 24, 40};
  static inline std::unique_ptr<UiRenderer> shared;
  testing_support::TestScene scene;
  UiRenderer& ui = *shared;
  Renderer meshes;  // only its screen-space mesh entry point is used, and only where a test says so
  std::vector<uint8_t> pixels;
};

TEST_F(UiRendererTest, RoundedPanelCoversItsRectAndLeavesItsCornersOut) {
  GameObject* canvas = MakeCanvas("UI");
  MakeImage(canvas, "Panel", 0, 0, 300, 200, Color::white(), "rounded");
  scene.Step();
  Draw();
  const float r = UiRenderer::kRoundedRadius;
  EXPECT_TRUE(Same(At(Px(0), Py(0)), {255, 255, 255}));
  // Just inside each edge's middle: panel; just outside: background.
  for (auto [x, y] : {std::pair{-148.f, 0.f}, {148.f, 0.f}, {0.f, 98.f}, {0.f, -98.f}})
    EXPECT_TRUE(Same(At(Px(x), Py(y)), {255, 255, 255})) << x << "," << y;
  for (auto [x, y] : {std::pair{-153.f, 0.f}, {153.f, 0.f}, {0.f, 103.f}, {0.f, -103.f}})
    EXPECT_TRUE(Same(At(Px(x), Py(y)), kBg)) << x << "," << y;
  // The rect's corners are cut by a quarter circle of the radius.
  for (auto [sx, sy] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {-1.f, 1.f}, {1.f, 1.f}}) {
    EXPECT_TRUE(Same(At(Px(sx * 148), Py(sy * 98)), kBg)) << sx << "," << sy;
    const float d = r * (1 - std::sqrt(0.5f)) + 4;  // 4 px inside the arc, on the diagonal
    EXPECT_TRUE(Same(At(Px(sx * (150 - d)), Py(sy * (100 - d))), {255, 255, 255})) << sx << "," << sy;
  }
  // Area: the rect less four corners of (1 - pi/4) r^2.
  const float expected = 300 * 200 - 4 * (1 - 3.14159265f / 4) * r * r;
  EXPECT_NEAR(InkCount(0, 0, kW, kH), expected, expected * 0.01f);
}

TEST_F(UiRendererTest, RoundedCornersKeepTheirRadiusWhenStretched) {
  GameObject* canvas = MakeCanvas("UI");
  MakeImage(canvas, "Wide", 0, 200, 500, 100, Color::white(), "rounded");
  MakeImage(canvas, "Small", 0, -200, 40, 20, Color::white(), "rounded");
  scene.Step();
  Draw();
  // The wide panel's corner cut is the same radius as a square one's: 4 px in from the corner
  // along the top edge is still background, 4 px past the radius is panel.
  const float r = UiRenderer::kRoundedRadius;
  EXPECT_TRUE(Same(At(Px(-250 + 4), Py(200 + 48)), kBg));
  EXPECT_TRUE(Same(At(Px(-250 + r + 4), Py(200 + 48)), {255, 255, 255}));
  // A rect smaller than two radii becomes a pill: its ends are half circles.
  EXPECT_TRUE(Same(At(Px(-19), Py(-200 + 9)), kBg));
  EXPECT_TRUE(Same(At(Px(-19), Py(-200)), {255, 255, 255}, 60));
  EXPECT_TRUE(Same(At(Px(0), Py(-200 + 9)), {255, 255, 255}));
}

TEST_F(UiRendererTest, CanvasGroupAlphaScalesCoverage) {
  struct Case {
    float outer, inner;
    bool innerIgnoresParents;
    int expected;  // white over black at that alpha
  };
  const Case cases[] = {
      {1, 1, false, 255}, {0.5f, 1, false, 128}, {0.5f, 0.5f, false, 64}, {0.25f, 1, true, 255}, {0, 1, false, 0}};
  for (const Case& c : cases) {
    ResetProcessState();
    testing_support::TestScene s;
    GameObject* canvas = MakeCanvas("UI");
    GameObject* panel = MakeRect(canvas, "Panel", 0, 0, 200, 200);
    panel->AddComponent<CanvasGroup>()->alpha = c.outer;
    auto* inner = MakeImage(panel, "Fill", 0, 0, 100, 100, Color::white());
    auto* g = inner->gameObject()->AddComponent<CanvasGroup>();
    g->alpha = c.inner;
    g->ignoreParentGroups = c.innerIgnoresParents;
    s.Step();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui.Render(s.scene(), kW, kH, meshes);
    surface->ReadPixels(pixels);
    const Rgb p = At(Px(0), Py(0));
    EXPECT_NEAR(p.r, c.expected, 3) << c.outer << " " << c.inner;
    EXPECT_NEAR(p.g, c.expected, 3);
    // The same alpha the model reports.
    EXPECT_NEAR(inner->EffectiveColor().a * 255, c.expected, 1);
  }
}

TEST_F(UiRendererTest, DrawingOrderFollowsSortOrderThenHierarchy) {
  // Created first but sorted higher: drawn on top.
  GameObject* top = MakeCanvas("Top", 5);
  MakeImage(top, "Red", 0, 0, 100, 100, {1, 0, 0, 1});
  GameObject* bottom = MakeCanvas("Bottom", 1);
  MakeImage(bottom, "Blue", 40, 0, 100, 100, {0, 0, 1, 1});
  // Equal sort orders: the later canvas in hierarchy order wins.
  GameObject* a = MakeCanvas("A", 2);
  MakeImage(a, "Green", 0, 300, 100, 100, {0, 1, 0, 1});
  GameObject* b = MakeCanvas("B", 2);
  MakeImage(b, "Yellow", 40, 300, 100, 100, {1, 1, 0, 1});
  // Inside one canvas: a child over its parent, a later sibling over both.
  GameObject* c = MakeCanvas("C", 0);
  Image* parent = MakeImage(c, "Parent", 0, -300, 200, 100, {1, 1, 1, 1});
  MakeImage(parent->gameObject(), "Child", 0, 0, 100, 100, {1, 0, 1, 1});
  MakeImage(c, "Sibling", 60, -300, 60, 60, {0, 1, 1, 1});
  scene.Step();
  Draw();
  EXPECT_TRUE(Same(At(Px(20), Py(0)), {255, 0, 0}));
  EXPECT_TRUE(Same(At(Px(80), Py(0)), {0, 0, 255}));
  EXPECT_TRUE(Same(At(Px(20), Py(300)), {255, 255, 0}));
  EXPECT_TRUE(Same(At(Px(-30), Py(300)), {0, 255, 0}));
  EXPECT_TRUE(Same(At(Px(-80), Py(-300)), {255, 255, 255}));
  EXPECT_TRUE(Same(At(Px(0), Py(-300)), {255, 0, 255}));
  EXPECT_TRUE(Same(At(Px(60), Py(-300)), {0, 255, 255}));
}

TEST_F(UiRendererTest, ElementsDrawAtTheirWorldCorners) {
  GameObject* canvas = MakeCanvas("UI");
  Image* img = MakeImage(canvas, "Diamond", 0, 0, 200, 200, Color::white());
  img->transform().SetLocalRotation(Quaternion::Euler(0, 0, 45));
  img->transform().SetLocalScale({0.5f, 1, 1});
  scene.Step();
  Draw();
  Vector3 corners[4];
  img->rectTransform()->GetWorldCorners(corners);
  for (const Vector3& c : corners) {
    // Just inside each corner (towards the centre) is ink; just beyond it is not.
    Vector2 toward{static_cast<float>(kW) * 0.5f - c.x, static_cast<float>(kH) * 0.5f - c.y};
    toward = toward / std::sqrt(toward.x * toward.x + toward.y * toward.y);
    EXPECT_TRUE(Ink(static_cast<int>(c.x + toward.x * 4), kH - 1 - static_cast<int>(c.y + toward.y * 4)));
    EXPECT_FALSE(Ink(static_cast<int>(c.x - toward.x * 4), kH - 1 - static_cast<int>(c.y - toward.y * 4)));
  }
  // The unrotated rect's corner is empty.
  EXPECT_FALSE(Ink(Px(90), Py(90)));
}

TEST_F(UiRendererTest, TextDrawsInkInsideItsRectAndMeasuresByWidth) {
  GameObject* canvas = MakeCanvas("UI");
  auto* text = MakeRect(canvas, "Label", 0, 0, 400, 100)->AddComponent<Text>();
  text->text = "Hello";
  text->fontSize = 80;
  scene.Step();
  Draw();
  SavePng("text.png");
  const Box ink = InkBox();
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.x0, Px(-200));
  EXPECT_LE(ink.x1, Px(200));
  EXPECT_GE(ink.y0, Py(50));
  EXPECT_LE(ink.y1, Py(-50));
  // Centred, and as wide as measured (the side bearings are a few pixels).
  const float measured = ui.MeasureText("Hello", 80);
  EXPECT_NEAR(ink.width(), measured, 12);
  EXPECT_NEAR((ink.x0 + ink.x1) * 0.5f, kW * 0.5f, 6);
  // Capitals are 70% of the line box: "H" stands 56 px tall, centred.
  const int hx = ink.x0 + 3;
  int top = kH, bottom = -1;
  for (int y = 0; y < kH; ++y)
    if (Ink(hx, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_NEAR(bottom - top + 1, 56, 3);
  EXPECT_NEAR((top + bottom) * 0.5f, kH * 0.5f, 3);

  EXPECT_GT(ui.MeasureText("Hello world", 80), measured);
  EXPECT_NEAR(ui.MeasureText("Hello", 40), measured / 2, 0.01f);
  EXPECT_EQ(ui.MeasureText("", 80), 0);
  // Latin-1 letters are baked (UTF-8 in the text); what the font lacks adds nothing.
  EXPECT_GT(ui.MeasureText("\xC3\xA9", 80), 0);
  EXPECT_EQ(ui.MeasureText("\xE2\x82\xAC", 80), 0);  // outside Latin-1
}

TEST_F(UiRendererTest, TextFollowsItsAlignmentAndLines) {
  GameObject* canvas = MakeCanvas("UI");
  auto* left = MakeRect(canvas, "Left", 0, 200, 400, 100)->AddComponent<Text>();
  left->text = "Left";
  left->alignment = TextAlignment::MiddleLeft;
  auto* right = MakeRect(canvas, "Right", 0, 0, 400, 100)->AddComponent<Text>();
  right->text = "Right";
  right->alignment = TextAlignment::MiddleRight;
  auto* two = MakeRect(canvas, "Two", 0, -250, 400, 200)->AddComponent<Text>();
  two->text = "One\nTwo";
  two->fontSize = 60;
  scene.Step();
  Draw();
  auto rowBox = [&](int y0, int y1) {
    Box b;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < kW; ++x)
        if (Ink(x, y))
          b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    return b;
  };
  const Box l = rowBox(Py(250), Py(150)), r = rowBox(Py(50), Py(-50));
  EXPECT_NEAR(l.x0, Px(-200), 8);
  EXPECT_NEAR(r.x1, Px(200), 8);
  // Two lines of a 60-unit box: inks 60 px apart, the block centred on the rect.
  const Box first = rowBox(Py(-250 + 60), Py(-250)), second = rowBox(Py(-250), Py(-250 - 60));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NEAR(second.y0 - first.y0, 60, 3);
}

// Across the middle of each "l" of "ll": the face in the text's colour, a rim of the outline's
// colour about its width either side, and the second glyph's rim never over the first's face.
TEST_F(UiRendererTest, OutlinedTextHasARimOfItsWidthOutsideEveryGlyphsFace) {
  const Rgb face{255, 210, 63}, rim{74, 42, 18};
  for (float width : {9.0f, 3.0f, 24.0f}) {  // within the glyphs' distance field, and beyond it
    SCOPED_TRACE(width);
    GameObject* canvas = MakeCanvas("UI");
    auto* text = MakeRect(canvas, "Label", 0, 0, 400, 200)->AddComponent<Text>();
    text->text = "ll";
    text->fontSize = 120;
    text->color = {face.r / 255.0f, face.g / 255.0f, face.b / 255.0f, 1};
    text->outlineColor = {rim.r / 255.0f, rim.g / 255.0f, rim.b / 255.0f, 1};
    text->outlineWidth = width;
    scene.Step();
    Draw();
    SavePng("outline_" + std::to_string(static_cast<int>(width)) + ".png");
    // Runs of face and rim along the row through the middle of the line (an edge's blend and
    // the background end a run).
    struct Run {
      char kind;
      int length;
    };
    std::vector<Run> runs;
    char last = '.';
    for (int x = 0; x < kW; ++x) {
      const Rgb p = At(x, Py(0));
      const char kind = Same(p, face, 12) ? 'F' : Same(p, rim, 12) ? 'R' : '.';
      if (kind != '.' && kind == last)
        ++runs.back().length;
      else if (kind != '.')
        runs.push_back({kind, 1});
      last = kind;
    }
    std::vector<int> faces, rims;
    for (const Run& r : runs) (r.kind == 'F' ? faces : rims).push_back(r.length);
    // rim, face, rim, face, rim: the two rims between the glyphs may meet in one run.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(faces[0], faces[1], 2);  // the first face is not cut by the second glyph's rim
    ASSERT_GE(rims.size(), 2u);
    EXPECT_NEAR(rims.front(), width, 2.5f);
    EXPECT_NEAR(rims.back(), width, 2.5f);
    Destroy(canvas);
    scene.Step();
  }
}

TEST_F(UiRendererTest, AHeldButtonDrawsLargerWithItsLabel) {
  GameObject* canvas = MakeCanvas("UI");
  Image* img = MakeImage(canvas, "Button", 0, 0, 200, 100, Color::white());
  auto* button = img->gameObject()->AddComponent<Button>();
  button->pressedScale = 1.2f;
  MakeImage(img->gameObject(), "Icon", 80, 0, 40, 40, {1, 0, 0, 1});
  scene.Step();
  Draw();
  const Box normal = InkBox();
  EXPECT_TRUE(Same(At(Px(98), Py(0)), {255, 0, 0}));

  UI::SystemOf(scene.scene()).Route({PointerPhase::Down, {kW * 0.5f, kH * 0.5f}, true, 1});
  ASSERT_TRUE(button->isPressed());
  Draw();
  const Box held = InkBox();
  EXPECT_NEAR(held.width(), normal.width() * 1.2f, 2);
  EXPECT_NEAR(held.height(), normal.height() * 1.2f, 2);
  EXPECT_NEAR(held.x0 + held.x1, normal.x0 + normal.x1, 2);  // about the pivot
  // The icon scaled with it: its right edge moved from 100 to 120.
  EXPECT_TRUE(Same(At(Px(117), Py(0)), {255, 0, 0}));
  EXPECT_FALSE(Same(At(Px(98), Py(0)), {255, 0, 0}) && !Same(At(Px(117), Py(0)), {255, 0, 0}));
}

TEST_F(UiRendererTest, HorizontalFillShowsItsPartOfTheSprite) {
  struct Case {
    const char* sprite;
    FillOrigin origin;
    float amount;
  };
  const Case cases[] = {{"", FillOrigin::Left, 0.5f},        {"", FillOrigin::Right, 0.5f},
                        {"", FillOrigin::Left, 0.25f},       {"rounded", FillOrigin::Left, 0.5f},
                        {"circle", FillOrigin::Right, 0.5f}, {"", FillOrigin::Left, 0}};
  for (const Case& c : cases) {
    ResetProcessState();
    testing_support::TestScene s;
    GameObject* canvas = MakeCanvas("UI");
    Image* img = MakeImage(canvas, "Bar", 0, 0, 400, 200, Color::white(), c.sprite);
    img->fillMethod = ImageFill::Horizontal;
    img->fillOrigin = c.origin;
    img->fillAmount = c.amount;
    s.Step();
    glClearColor(kBg.r / 255.0f, kBg.g / 255.0f, kBg.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui.Render(s.scene(), kW, kH, meshes);
    surface->ReadPixels(pixels);
    const int shown = InkCount(0, 0, kW, kH);
    const int leftHalf = InkCount(0, 0, kW / 2, kH), rightHalf = shown - leftHalf;
    SCOPED_TRACE(std::string(c.sprite) + " " + std::to_string(c.amount));
    // The same share of the whole sprite's ink as of its width.
    img->fillMethod = ImageFill::None;
    ui.Render(s.scene(), kW, kH, meshes);  // over the fill: the whole sprite
    surface->ReadPixels(pixels);
    const int whole = InkCount(0, 0, kW, kH);
    EXPECT_NEAR(shown, whole * c.amount, whole * 0.02f);
    if (c.amount == 0.5f) {
      EXPECT_EQ(c.origin == FillOrigin::Left ? rightHalf : leftHalf, 0);
    }
  }
}

TEST_F(UiRendererTest, ProgressBarFillsItsValueOfTheTrack) {
  GameObject* canvas = MakeCanvas("UI");
  auto* bar = MakeRect(canvas, "Bar", 0, 0, 400, 40)->AddComponent<ProgressBar>();
  bar->backgroundColor = {0, 0, 0, 0};
  bar->fillColor = Color::white();
  for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
    bar->SetValue(v);
    Draw();
    const Box ink = InkBox();
    if (v == 0) {
      EXPECT_TRUE(ink.empty());
      continue;
    }
    ASSERT_FALSE(ink.empty()) << v;
    EXPECT_NEAR(ink.x0, Px(-200), 6) << v;
    EXPECT_NEAR(ink.width(), 400 * v, 10) << v;
    // A rounded bar: the end of the fill is not square.
    EXPECT_FALSE(Ink(ink.x1, ink.y0)) << v;
  }
  bar->backgroundColor = {1, 0, 0, 1};
  bar->SetValue(0.5f);
  Draw();
  EXPECT_TRUE(Same(At(Px(150), Py(0)), {255, 0, 0}));
  EXPECT_TRUE(Same(At(Px(-150), Py(0)), {255, 255, 255}));
}

TEST_F(UiRendererTest, AClippedScrollViewShowsOnlyItsPage) {
  for (bool clip : {true, false}) {
    ResetProcessState();
    testing_support::TestScene s;
    GameObject* canvas = MakeCanvas("UI");
    GameObject* view = MakeRect(canvas, "View", 0, 0, 200, 300);
    GameObject* content = MakeRect(view, "Content", 0, 0, 200, 300);
    auto* sv = view->AddComponent<ScrollViewPaged>();
    sv->content = content->GetComponent<RectTransform>();
    sv->clipContent = clip;
    const Color colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const Color& c : colours) {
      GameObject* page = MakeRect(content, "Page", 0, 0, 200, 300);
      auto* img = page->AddComponent<Image>();
      img->color = c;
    }
    s.Step(2);
    sv->GoToPage(1, false);
    s.Step();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui.Render(s.scene(), kW, kH, meshes);
    surface->ReadPixels(pixels);
    SCOPED_TRACE(clip ? "clipped" : "not clipped");
    EXPECT_TRUE(Same(At(Px(0), Py(0)), {0, 255, 0}));
    // Pages 0 and 2 lie left and right of the view.
    EXPECT_EQ(Same(At(Px(-150), Py(0)), {255, 0, 0}), !clip);
    EXPECT_EQ(Same(At(Px(150), Py(0)), {0, 0, 255}), !clip);
    EXPECT_TRUE(Same(At(Px(-105), Py(0)), clip ? Rgb{0, 0, 0} : Rgb{255, 0, 0}));
  }
}

TEST_F(UiRendererTest, AnUnknownSpriteWarnsOnceAndDrawsARectangle) {
  GameObject* canvas = MakeCanvas("UI");
  MakeImage(canvas, "A", -100, 0, 100, 100, Color::white(), "no_such_sprite");
  MakeImage(canvas, "B", 100, 0, 100, 100, Color::white(), "no_such_sprite");
  scene.Step();
  LogCapture log;
  Draw();
  Draw();
  int warnings = 0;
  for (const LogLine& l : log.Lines())
    warnings += l.level == LogLevel::Warning && l.text.find("no_such_sprite") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  // A plain rectangle: its corners are filled.
  EXPECT_TRUE(Same(At(Px(-149), Py(49)), {255, 255, 255}));
  EXPECT_EQ(InkCount(0, 0, kW, kH), 2 * 100 * 100);
}

TEST_F(UiRendererTest, EverySpriteDrawsInsideItsRect) {
  const auto& names = UiSprites::Names();
  for (const char* extra :
       {"coin", "hammer", "screwdriver", "gear", "sound_on", "sound_off", "vibration_on", "vibration_off", "check",
        "close", "rounded", "circle", "star", "lock", "rays", "triangle", "restart"})
    EXPECT_NE(std::find(names.begin(), names.end(), extra), names.end()) << extra;
  GameObject* canvas = MakeCanvas("UI");
  const int columns = 4;
  const float cell = 120, size = 100;
  for (size_t i = 0; i < names.size(); ++i) {
    const float x = (static_cast<float>(i % columns) - 1.5f) * cell;
    const float y = 400 - static_cast<float>(i / columns) * cell;
    MakeImage(canvas, "Sprite", x, y, size, size, {1, 0.78f, 0.2f, 1}, std::string(names[i]).c_str());
  }
  // Below the sheet, a panel as the game builds them, at the game's canvas scale (1080x1920
  // reference on this 540x960 screen): small text must stay readable.
  GameObject* game = GameObject::Create("GameCanvas");
  game->AddComponent<Canvas>();
  Image* card = MakeImage(game, "Card", 0, -560, 900, 560, {1, 1, 1, 1}, "rounded");
  auto* title = MakeRect(card->gameObject(), "Title", 0, 190, 800, 90)->AddComponent<Text>();
  title->text = "Level 12 \xC3\xA9t\xC3\xA9";
  title->fontSize = 84;
  title->color = {0.25f, 0.2f, 0.45f, 1};
  auto* small = MakeRect(card->gameObject(), "Small", 0, 100, 800, 40)->AddComponent<Text>();
  small->text = "Tap and hold to drive the nail in - 28 units";
  small->fontSize = 28;
  small->color = {0.35f, 0.3f, 0.5f, 1};
  auto* bar = MakeRect(card->gameObject(), "Bar", 0, 20, 700, 50)->AddComponent<ProgressBar>();
  bar->fillColor = {0.45f, 0.85f, 0.35f, 1};
  bar->backgroundColor = {0.85f, 0.85f, 0.9f, 1};
  bar->SetValue(0.62f);
  Image* button = MakeImage(card->gameObject(), "Button", 0, -150, 420, 150, {1, 0.55f, 0.2f, 1}, "rounded");
  MakeImage(button->gameObject(), "Coin", -130, 0, 90, 90, {1, 0.8f, 0.2f, 1}, "coin");
  auto* price = MakeRect(button->gameObject(), "Price", 40, 0, 240, 100)->AddComponent<Text>();
  price->text = "1,250";
  price->fontSize = 64;
  scene.Step();
  LogCapture log;
  Draw();
  SavePng("sprites.png");
  EXPECT_TRUE(log.Lines().empty());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(std::string(names[i]));
    const float x = (static_cast<float>(i % columns) - 1.5f) * cell;
    const float y = 400 - static_cast<float>(i / columns) * cell;
    const int inside = InkCount(Px(x - size / 2), Py(y + size / 2), Px(x + size / 2), Py(y - size / 2));
    const int around = InkCount(Px(x - cell / 2), Py(y + cell / 2), Px(x + cell / 2), Py(y - cell / 2));
    EXPECT_GT(inside, size * size * 0.15f);   // a real shape, not a speck
    EXPECT_LT(inside, size * size * 0.999f);  // and not a plain square (for "rounded": its corners)
    EXPECT_LE(around - inside, size * 0.5f);  // nothing leaks out beyond the edge's own blur
  }
}

TEST_F(UiRendererTest, AHundredImagesAndTextAreOneDrawCall) {
  GameObject* canvas = MakeCanvas("UI");
  const char* sprites[] = {"", "rounded", "star", "coin", "circle"};
  for (int i = 0; i < 100; ++i)
    MakeImage(canvas, "Icon", static_cast<float>(i % 10) * 50 - 225, static_cast<float>(i / 10) * 50 - 225, 40, 40,
              Color::white(), sprites[i % 5]);
  MakeRect(canvas, "Label", 0, 350, 400, 80)->AddComponent<Text>()->text = "Score 1234";
  MakeRect(canvas, "Bar", 0, -350, 400, 40)->AddComponent<ProgressBar>()->SetValue(0.5f);
  scene.Step();
  Draw();
  EXPECT_EQ(ui.drawCalls(), 1);
  EXPECT_GT(ui.quads(), 100);
  EXPECT_EQ(ui.meshBatches(), 0);
}

TEST_F(UiRendererTest, A3DObjectSplitsTheBatchAndIsNotDescended) {
  GameObject* canvas = MakeCanvas("UI");
  MakeImage(canvas, "Back", 0, 0, 300, 300, Color::white(), "rounded");
  GameObject* model = GameObject::Create("Model", &canvas->transform());
  auto* part = model->AddComponent<MeshRenderer>();
  part->SetMesh("box");
  GameObject* child = GameObject::Create("Wheel", &model->transform());
  child->AddComponent<MeshRenderer>()->SetMesh("cylinder");
  MakeImage(child, "NotDrawn", 0, 0, 50, 50, Color::white());  // 2D under a 3D object is not drawn
  GameObject* second = GameObject::Create("Second", &canvas->transform());
  second->AddComponent<MeshRenderer>()->SetMesh("box");
  GameObject* off = GameObject::Create("Off", &second->transform());
  off->AddComponent<MeshRenderer>()->SetMesh("box");
  off->GetComponent<MeshRenderer>()->SetEnabled(false);
  MakeImage(canvas, "Front", 0, 0, 100, 100, {1, 0, 0, 1});
  scene.Step();
  Draw();
  EXPECT_EQ(ui.meshBatches(), 1);  // the two models side by side are one call
  EXPECT_EQ(ui.drawCalls(), 2);    // the panel before them, the red square after
  EXPECT_TRUE(Same(At(Px(0), Py(0)), {255, 0, 0}));
}

TEST_F(UiRendererTest, AMiniatureOnAClippedPageDrawsInOrderAndClipsWithIt) {
  // A real renderer for the 3D: the gallery's case, a model on each page of a paged view.
  Renderer renderer;
  RenderSettings settings;
  settings.fontFile = kFont;
  std::string error;
  ASSERT_TRUE(renderer.Init(settings, error)) << error;
  Material m;
  m.name = "MiniatureWhite";
  m.unlit = true;
  auto white = Materials::Register(m);
  GameObject* canvas = MakeCanvas("UI");
  GameObject* view = MakeRect(canvas, "View", 0, 0, 200, 300);
  GameObject* content = MakeRect(view, "Content", 0, 0, 200, 300);
  view->AddComponent<ScrollViewPaged>()->content = content->GetComponent<RectTransform>();
  for (int i = 0; i < 2; ++i) {
    // A page's pivot is its left edge; the tile in it is centred.
    GameObject* tile = MakeRect(MakeRect(content, "Page", 0, 0, 200, 300), "Tile", 0, 0, 180, 280);
    GameObject* model = GameObject::Create("Model", &tile->transform());
    model->transform().SetLocalPosition({0, 0, -100});
    model->transform().SetLocalScale({120, 120, 120});
    auto* r = model->AddComponent<MeshRenderer>();
    r->SetMesh("box");
    r->SetMaterial(white);
    MakeImage(tile, "Badge", 0, 0, 30, 30, {1, 0, 0, 1});  // after the model: on top of it
  }
  auto* sv = view->GetComponent<ScrollViewPaged>();
  scene.Step(2);
  sv->GoToPage(1, false);
  scene.Step();
  glViewport(0, 0, kW, kH);
  glClearColor(kBg.r / 255.0f, kBg.g / 255.0f, kBg.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ui.Render(scene.scene(), kW, kH, renderer);
  surface->ReadPixels(pixels);
  SavePng("miniature.png");
  EXPECT_EQ(gl::TakeError(), "");
  EXPECT_EQ(ui.meshBatches(), 2);  // each model between its page's 2D
  EXPECT_TRUE(Same(At(Px(0), Py(0)), {255, 0, 0}));
  EXPECT_TRUE(Same(At(Px(40), Py(40)), {255, 255, 255}, 40));
  // Page 0's model sits 200 px to the left, outside the view: cut by the view's edge at -100.
  EXPECT_TRUE(Same(At(Px(-105), Py(0)), kBg));
  EXPECT_TRUE(Same(At(Px(-95), Py(0)), kBg));  // the gap between the two models
  EXPECT_EQ(InkCount(0, 0, Px(-100), kH), 0);
  renderer.Shutdown();
}

TEST_F(UiRendererTest, NothingIsAllocatedPerFrameOnceWarm) {
  GameObject* canvas = MakeCanvas("UI");
  MakeImage(canvas, "Panel", 0, 0, 400, 600, Color::white(), "rounded");
  MakeRect(canvas, "Label", 0, 200, 400, 80)->AddComponent<Text>()->text = "Level 12\nPerfect!";
  MakeRect(canvas, "Bar", 0, -200, 300, 40)->AddComponent<ProgressBar>()->SetValue(0.3f);
  Image* fill = MakeImage(canvas, "Fill", 0, -100, 300, 40, Color::white(), "star");
  fill->fillMethod = ImageFill::Horizontal;
  GameObject* view = MakeRect(canvas, "View", 0, 0, 200, 200);
  GameObject* content = MakeRect(view, "Content", 0, 0, 200, 200);
  view->AddComponent<ScrollViewPaged>()->content = content->GetComponent<RectTransform>();
  MakeImage(content, "Page", 0, 0, 200, 200, {0, 1, 0, 1}, "coin");
  MakeImage(canvas, "Unknown", 0, 300, 50, 50, Color::white(), "what");
  scene.Step();
  Draw();
  Draw();
  const uint64_t before = testing_support::AllocationCount();
  for (int i = 0; i < 3; ++i) {
    fill->fillAmount = 0.2f * static_cast<float>(i);
    ui.Render(scene.scene(), kW, kH, meshes);
  }
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
}

TEST_F(UiRendererTest, WithoutTheFontInitSaysWhyAndTheRestStillDraws) {
  UiRenderer noFont;
  std::string error;
  EXPECT_FALSE(noFont.Init("/no/such/font.ttf", error));
  EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos) << error;
  EXPECT_TRUE(noFont.ready());
  EXPECT_FALSE(noFont.hasFont());
  GameObject* canvas = MakeCanvas("UI");
  MakeImage(canvas, "Panel", 0, 0, 100, 100, Color::white(), "circle");
  MakeRect(canvas, "Label", 0, 200, 400, 80)->AddComponent<Text>()->text = "Hello";
  scene.Step();
  glClearColor(kBg.r / 255.0f, kBg.g / 255.0f, kBg.b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  noFont.Render(scene.scene(), kW, kH, meshes);
  surface->ReadPixels(pixels);
  EXPECT_TRUE(Same(At(Px(0), Py(0)), {255, 255, 255}));
  EXPECT_EQ(InkCount(0, 0, kW, Py(150)), 0);
  noFont.Shutdown();

  UiRenderer notAFont;
  EXPECT_FALSE(notAFont.Init(std::string(NG_CONTENT_DIR) + "/materials.json", error));
  EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
}

}  // namespace
}  // namespace ng
