// The in-process screenshot path on the real game scene: the first level's frame has the HUD at
// the top and the model in the middle, and the bot can be followed into a press.
#include <gtest/gtest.h>

#include "autoplay/AutoPlayer.h"
#include "support/GlFixture.h"
#include "support/ScreenshotHarness.h"

namespace ng {
namespace {

using testing_support::CapturedFrame;
using testing_support::ScreenshotHarness;

class ScreenshotHarnessTest : public test::GlFixture {};

TEST_F(ScreenshotHarnessTest, TheFirstLevelShowsItsHudAndModel) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 5})) << h.error();
  h.Step(30);
  CapturedFrame f = h.Capture();
  ASSERT_EQ(f.width, surface->drawableWidth());
  ASSERT_EQ(f.height, surface->drawableHeight());
  ASSERT_EQ(f.rgba.size(), static_cast<size_t>(f.width) * f.height * 4);
  EXPECT_GT(f.DistinctColours(f.All()), 50);
  // The HUD's strip (level label, progress bar, gear) is more than a flat sky.
  EXPECT_GT(f.DistinctColours(f.Rect(0, 0, f.width, f.height / 8)), 8);
  // The model sits in the middle: the centre is not the sky just below the HUD.
  Color sky = f.At(f.width / 2, f.height / 5);
  Color centre = f.At(f.width / 2, f.height * 3 / 5);
  EXPECT_GT(std::abs(sky.r - centre.r) + std::abs(sky.g - centre.g) + std::abs(sky.b - centre.b), 0.1f);
}

TEST_F(ScreenshotHarnessTest, TheBotPlaysBetweenFramesAndTheFrameShowsThePress) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 8, .autoplay = true, .shadows = false})) << h.error();
  ASSERT_NE(h.bot(), nullptr);
  CapturedFrame before = h.Capture();
  ASSERT_TRUE(h.StepUntil(
      [&] { return h.bot()->PlayingLevel() && h.bot()->Current().perfect + h.bot()->Current().good > 0; }, 60 * 60))
      << (h.bot()->Failed() ? h.bot()->FailureText() : "no nail was driven in a minute");
  CapturedFrame during = h.Capture();
  // The tool came in and the nail went down: the picture changed.
  size_t changed = 0;
  for (size_t i = 0; i < during.rgba.size(); i += 4)
    if (during.rgba[i] != before.rgba[i] || during.rgba[i + 1] != before.rgba[i + 1]) ++changed;
  EXPECT_GT(changed, during.rgba.size() / 4 / 50);
}

}  // namespace
}  // namespace ng
