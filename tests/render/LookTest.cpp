// What the scene looks like, measured from the pixels of the real renderer: the verdict popup
// stands out from whatever is behind it (sky or wood), and a turned view keeps the same backdrop
// at the screen's edges as the level start (no table or floor filling a side of the screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/GameObject.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "model/CameraHandler.h"
#include "screens/NailFeedbackDisplay.h"
#include "support/GlFixture.h"
#include "support/ScreenshotHarness.h"

namespace ng {
namespace {

using testing_support::CapturedFrame;
using testing_support::ScreenshotHarness;

float Channel(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float Luminance(Color c) { return 0.2126f * Channel(c.r) + 0.7152f * Channel(c.g) + 0.0722f * Channel(c.b); }
float Contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }
float Near(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

bool Playing() {
  Arena* a = Arena::Instance();
  return a && a->CurrentModel && a->CurrentTool && !a->haltedInteraction;
}

// The contrast between the popup's letters and what lies just outside them: from every fill
// pixel at a letter's edge, the pixel `reach` further out across that edge.
float VerdictContrast(const CapturedFrame& f, const RectF& r, Color fill, int reach, int* samples) {
  int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
  int x1 = std::min(f.width, static_cast<int>(r.xMax())), y1 = std::min(f.height, static_cast<int>(r.yMax()));
  double fillLum = 0, outLum = 0;
  int fills = 0, outs = 0;
  auto isFill = [&](int x, int y) { return Near(f.At(x, y), fill) < 0.15f; };
  for (int y = y0 + reach; y < y1 - reach; ++y)
    for (int x = x0 + reach; x < x1 - reach; ++x) {
      if (!isFill(x, y)) continue;
      fillLum += Luminance(f.At(x, y));
      ++fills;
      const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (auto& d : dirs) {
        if (isFill(x + d[0], y + d[1])) continue;  // not an edge that way
        outLum += Luminance(f.At(x + d[0] * reach, y + d[1] * reach));
        ++outs;
      }
    }
  *samples = outs;
  if (!fills || !outs) return 0;
  return Contrast(static_cast<float>(fillLum / fills), static_cast<float>(outLum / outs));
}

class LookTest : public test::GlFixture {};

TEST_F(LookTest, VerdictPopupsStandOutOverSkyAndWood) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 5})) << h.error();
  ASSERT_TRUE(h.StepUntil(Playing, 900));
  NailFeedbackDisplay* popup = NailFeedbackDisplay::Instance();
  ASSERT_NE(popup, nullptr);
  auto* holder = popup->gameObject()->GetComponent<RectTransform>();
  ASSERT_NE(holder, nullptr);
  const Vector2 authored = holder->anchoredPosition();
  struct Case {
    const char* over;
    Vector2 at;
  };
  // Where it stands (over the sky) and moved down over the model and its wooden base.
  for (Case c : {Case{"sky", authored}, Case{"wood", Vector2{0, -250}}}) {
    holder->SetAnchoredPosition(c.at);
    for (NailFeedback v : {NailFeedback::Perfect, NailFeedback::Good, NailFeedback::NotEnough}) {
      popup->Show(v);
      h.Step(45);  // the tilt has settled
      CapturedFrame f = h.Capture();
      RectF r = popup->label->gameObject()->GetComponent<RectTransform>()->ScreenRect();
      // The tilt turns the letters past the label's rectangle: look a little wider.
      r = {r.x - 30, r.y - 40, r.width + 60, r.height + 80};
      int samples = 0;
      float contrast = VerdictContrast(f, r, popup->label->color, 4, &samples);
      EXPECT_GT(samples, 50) << c.over << " " << popup->label->text << ": the letters were not found";
      EXPECT_GE(contrast, 3.0f) << c.over << " \"" << popup->label->text << "\"";
    }
  }
}

TEST_F(LookTest, ATurnedViewKeepsTheLevelStartsBackdropAtTheScreenEdges) {
  ScreenshotHarness h;
  ASSERT_TRUE(h.Start(*surface, {.seed = 7, .autoplay = true})) << h.error();
  ASSERT_TRUE(h.StepUntil(Playing, 900));
  h.Step(10);
  CapturedFrame start = h.Capture();
  Transform* pivot = CameraHandler::Instance()->cameraPivot.get();
  ASSERT_NE(pivot, nullptr);
  auto turned = [&] { return Playing() && Vector3::Angle(pivot->rotation() * Vector3::up(), Vector3::up()) > 50.0f; };
  ASSERT_TRUE(h.StepUntil(turned, 60 * 120)) << "no mark on a side face came up";
  h.Step(20);
  CapturedFrame side = h.Capture();
  if (const char* dir = std::getenv("NG_SCREENS_DIR")) {
    start.Save(std::string(dir) + "/look-level-start.png");
    side.Save(std::string(dir) + "/look-side-mark.png");
  }

  // Strips down both edges, between the HUD and the banner, in bands: each band's mean colour
  // in the turned view is the level start's.
  const int bands = 8, strip = 12;
  const int top = start.height * 2 / 10, bottom = start.height * 8 / 10;
  for (int edge = 0; edge < 2; ++edge)
    for (int b = 0; b < bands; ++b) {
      int y0 = top + (bottom - top) * b / bands, y1 = top + (bottom - top) * (b + 1) / bands;
      Color m[2]{};
      const CapturedFrame* frames[2] = {&start, &side};
      for (int k = 0; k < 2; ++k) {
        float sr = 0, sg = 0, sb = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
          for (int i = 0; i < strip; ++i, ++n) {
            Color c = frames[k]->At(edge == 0 ? i : frames[k]->width - 1 - i, y);
            sr += c.r, sg += c.g, sb += c.b;
          }
        m[k] = {sr / n, sg / n, sb / n, 1};
      }
      EXPECT_LT(Near(m[0], m[1]), 0.12f) << (edge == 0 ? "left" : "right") << " edge, band " << b
                                         << ": the turned view shows something else there";
    }
}

}  // namespace
}  // namespace ng
