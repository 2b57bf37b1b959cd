// What a player sees on the three screens that matter, drawn by the real renderer: the first
// level in the middle of a press, the end screen with its offer, and the gallery. Each picture is
// written as a PNG (NG_SCREENS_DIR, or a folder under the temp directory) and checked where the
// UI model says things are: the pixels there must show them, not the sky or one flat colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/GameObject.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "screens/GaleryItem.h"
#include "screens/ScreenGallery.h"
#include "support/GlFixture.h"
#include "support/ScreenshotHarness.h"

namespace ng {
namespace {

using testing_support::CapturedFrame;
using testing_support::PixelRect;
using testing_support::ScreenshotHarness;

std::string ShotPath(const std::string& name) {
  const char* dir = std::getenv("NG_SCREENS_DIR");
  std::filesystem::path folder =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "nailgame-screens";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

float Distance(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The share of pixels inside `r` within `tolerance` of `c`.
float ShareNear(const CapturedFrame& f, PixelRect r, Color c, float tolerance = 0.12f) {
  int near = 0, all = 0;
  for (int y = std::max(0, r.y); y < std::min(f.height, r.y + r.height); ++y)
    for (int x = std::max(0, r.x); x < std::min(f.width, r.x + r.width); ++x, ++all)
      if (Distance(f.At(x, y), c) < tolerance) ++near;
  return all ? static_cast<float>(near) / static_cast<float>(all) : 0.0f;
}

PixelRect RectOf(const CapturedFrame& f, const RectTransform& rt) {
  RectF r = rt.ScreenRect();
  // The UI counts in the input system's pixels, which are the surface's here.
  (void)f;
  return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
}

RectTransform* Element(Scene& scene, const char* root, const char* path) {
  GameObject* r = scene.Find(root);
  if (!r) return nullptr;
  Transform* t = r->transform().Find(path);
  return t ? t->gameObject()->GetComponent<RectTransform>() : nullptr;
}

bool Shown(Scene& scene, const char* root, const char* path) {
  GameObject* r = scene.Find(root);
  Transform* t = r ? r->transform().Find(path) : nullptr;
  return t && t->gameObject()->activeInHierarchy();
}

Color Hex(const char* text) {
  Color c;
  Color::FromHex(text, c);
  return c;
}

const Color kSky = Hex("#BFE3F2");

class GameScreensTest : public test::GlFixture {};

TEST_F(GameScreensTest, TheFirstLevelMidPressShowsModelToolAndHud) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 11})) << h.error();
  Arena* arena = Arena::Instance();
  ASSERT_NE(arena, nullptr);
  ASSERT_TRUE(h.StepUntil([&] { return arena->CurrentModel && arena->CurrentTool; }, 600));
  h.Step(90);  // the parts have flown in and the tool waits over the first mark
  h.runtime().FingerDown();
  h.Step(12);
  CapturedFrame f = h.Capture();
  h.runtime().FingerUp();
  ASSERT_TRUE(f.Save(ShotPath("level-mid-press.png")));

  EXPECT_GT(f.DistinctColours(f.All()), 200) << "a near-flat picture";
  // The HUD across the top: the level label and progress bar are more than sky.
  PixelRect top = f.Rect(0, 0, f.width, f.height / 8);
  EXPECT_GT(f.DistinctColours(top), 12);
  EXPECT_LT(ShareNear(f, top, kSky), 0.95f);

  // The model and the tool sit in the middle of the screen and are drawn there.
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  auto OnScreen = [&](Vector3 world) {
    Vector3 s = cam->WorldToScreenPoint(world);
    return Vector2{s.x, static_cast<float>(f.height) - s.y};
  };
  Vector2 model = OnScreen(arena->CurrentModel->transform().position());
  Vector2 tool = OnScreen(arena->CurrentTool->transform().position());
  for (Vector2 p : {model, tool}) {
    EXPECT_GT(p.x, f.width * 0.1f);
    EXPECT_LT(p.x, f.width * 0.9f);
    EXPECT_GT(p.y, f.height * 0.15f);
    EXPECT_LT(p.y, f.height * 0.9f);
  }
  PixelRect middle = f.Rect(f.width / 4, f.height * 3 / 10, f.width / 2, f.height * 2 / 5);
  EXPECT_LT(ShareNear(f, middle, kSky), 0.5f) << "the middle of the screen is mostly sky";
  EXPECT_GT(f.DistinctColours(middle), 60);
}

TEST_F(GameScreensTest, TheEndScreenShowsThreeStarPlacesAndTheOfferCard) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 3, .autoplay = true})) << h.error();
  ASSERT_TRUE(h.StepUntil([&] { return Shown(h.scene(), "EndScreen", "Winnings/Offers/Card"); }))
      << (h.bot()->Failed() ? h.bot()->FailureText() : "no offer came up");
  h.SetBotPlaying(false);
  h.Step(90);  // the card and the stars have come in
  CapturedFrame f = h.Capture();
  ASSERT_TRUE(f.Save(ShotPath("end-screen-offer.png")));
  EXPECT_GT(f.DistinctColours(f.All()), 200);

  for (const char* star : {"Stars/Star0", "Stars/Star1", "Stars/Star2"}) {
    RectTransform* rt = Element(h.scene(), "EndScreen", star);
    ASSERT_NE(rt, nullptr) << star;
    PixelRect r = RectOf(f, *rt);
    EXPECT_GT(r.width, 20) << star;
    EXPECT_GT(r.y + r.height, 0) << star << " is off the top";
    EXPECT_GT(f.DistinctColours(r), 8) << star << " is not drawn";
  }

  RectTransform* card = Element(h.scene(), "EndScreen", "Winnings/Offers/Card");
  ASSERT_NE(card, nullptr);
  PixelRect c = RectOf(f, *card);
  EXPECT_GT(c.width, f.width / 3);
  // The card wears one of its authored colours over most of its face, with text on it.
  float best = 0;
  for (const char* hex : {"#FFF4D6", "#E3F2FF", "#E8FFE9", "#FFE6EE", "#F1E8FF"})
    best = std::max(best, ShareNear(f, c, Hex(hex), 0.08f));
  EXPECT_GT(best, 0.3f) << "the offer card's colour does not show";
  EXPECT_GT(f.DistinctColours(c), 20);
  // The model on sale is shown above the card.
  RectTransform* preview = Element(h.scene(), "EndScreen", "Winnings/Offers/PreviewView");
  ASSERT_NE(preview, nullptr);
  EXPECT_GT(f.DistinctColours(RectOf(f, *preview)), 30) << "no model in the offer preview";
}

TEST_F(GameScreensTest, TheGalleryShowsItsItems) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 3, .autoplay = true})) << h.error();
  ScreenGallery* gallery = ScreenGallery::Instance();
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(h.StepUntil([&] { return gallery->holder && gallery->holder->activeInHierarchy(); }))
      << (h.bot()->Failed() ? h.bot()->FailureText() : "the gallery never opened");
  h.SetBotPlaying(false);
  h.Step(90);
  CapturedFrame f = h.Capture();
  ASSERT_TRUE(f.Save(ShotPath("gallery.png")));
  EXPECT_GT(f.DistinctColours(f.All()), 200);

  int seen = 0;
  for (const Ref<GaleryItem>& item : gallery->AddedModels) {
    if (!item || !item->gameObject()->activeInHierarchy()) continue;
    RectTransform* rt = item->GetComponent<RectTransform>();
    if (!rt) continue;
    PixelRect r = RectOf(f, *rt);
    if (r.x < 0 || r.y < 0 || r.x + r.width > f.width || r.y + r.height > f.height) continue;  // another page
    ++seen;
    EXPECT_GT(f.DistinctColours(r), 25) << item->gameObject()->name() << " shows no miniature";
  }
  EXPECT_GE(seen, 3) << "the first page shows fewer than three items";
}

}  // namespace
}  // namespace ng
