// The options panel as a player sees it on the real game scene, drawn by the real renderer:
// the dimmed backdrop, the card, and the toggles' colours following the settings. Set
// NG_TEST_PNG_DIR to a folder to keep the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "platform/HeadlessRuntime.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "screens/OptionsPanel.h"
#include "support/GameScene.h"
#include "support/GlFixture.h"
#include "tuning/DVR.h"

namespace ng {
namespace {

constexpr int kW = 540, kH = 960;

struct Px {
  int r, g, b;
  int Luma() const { return (r * 3 + g * 6 + b) / 10; }
};

class OptionsPanelLook : public test::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    rt = std::make_unique<HeadlessRuntime>();
    rt->SetScreenSize({kW, kH});
    std::string error;
    ASSERT_TRUE(testing_support::LoadGameScene(*rt, error)) << error;
    RenderSettings s;
    s.fontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
    ASSERT_TRUE(renderer.Init(s, error)) << error;
    rt->Advance(1.0f);  // the level is in and the HUD has slid in
    options = OptionsPanel::Instance();
    ASSERT_NE(options, nullptr);
  }
  void TearDown() override {
    renderer.Shutdown();
    Scene::SetActive(nullptr);
    rt.reset();
  }
  void Draw(const char* name) {
    rt->Step();
    renderer.Render(rt->scene(), kW, kH);
    gl::ReadPixelsTopDown(kW, kH, pixels);
    ASSERT_EQ(gl::TakeError(), "");
    if (const char* dir = std::getenv("NG_TEST_PNG_DIR")) {
      std::string error;
      EXPECT_TRUE(WritePng(std::string(dir) + "/" + name + ".png", kW, kH, pixels, error)) << error;
    }
  }
  // Pixels from the top-left, as the pointer counts them.
  Px At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
  // Where an element of the options canvas is on screen (its centre, pointer pixels).
  Vector2 CentreOf(const char* path) const {
    Transform* t = rt->scene().Find("Options")->transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->gameObject()->GetComponent<RectTransform>()->ScreenCenter() : Vector2{};
  }
  static bool Near(Px a, Color c, int tolerance = 12) {
    return std::abs(a.r - static_cast<int>(c.r * 255)) <= tolerance &&
           std::abs(a.g - static_cast<int>(c.g * 255)) <= tolerance &&
           std::abs(a.b - static_cast<int>(c.b * 255)) <= tolerance;
  }

  std::unique_ptr<HeadlessRuntime> rt;
  Renderer renderer;
  std::vector<uint8_t> pixels;
  OptionsPanel* options = nullptr;
};

TEST_F(OptionsPanelLook, TheOpenPanelDimsTheGameAndShowsTheCardWithItsToggles) {
  Draw("options-closed");
  const int topY = 12;  // above the HUD's level bar, where only the scene shows
  const Px sceneTop = At(kW / 2, topY);

  options->Open();
  Draw("options-open");
  // The backdrop dims what is behind it.
  EXPECT_LT(At(kW / 2, topY).Luma(), sceneTop.Luma() * 3 / 4 + 4);
  // The card: its own colour in its lower middle, where nothing else is drawn.
  const Vector2 card = CentreOf("Panel/Card");
  const Px cardPx = At(static_cast<int>(card.x), static_cast<int>(card.y) + 140);
  EXPECT_TRUE(Near(cardPx, Color{1.0f, 0.965f, 0.91f})) << cardPx.r << "," << cardPx.g << "," << cardPx.b;
  // The sound toggle's right end shows "on", then "off" once toggled.
  const Vector2 toggle = CentreOf("Panel/Card/SoundRow/Toggle");
  const int tx = static_cast<int>(toggle.x) + 52, ty = static_cast<int>(toggle.y);
  EXPECT_TRUE(Near(At(tx, ty), options->onColor)) << At(tx, ty).r << "," << At(tx, ty).g << "," << At(tx, ty).b;
  options->ToggleSound();
  Draw("options-sound-off");
  EXPECT_TRUE(Near(At(tx, ty), options->offColor)) << At(tx, ty).r << "," << At(tx, ty).g << "," << At(tx, ty).b;

  options->Close();
  Draw("options-closed-again");
  // Closed again, the top is as bright as before.
  const Px again = At(kW / 2, topY);
  EXPECT_NEAR(again.Luma(), sceneTop.Luma(), 12);
}

}  // namespace
}  // namespace ng
