// The UI model of the real game scene at a desktop window, a phone and a landscape window: on
// every screen a player reaches (the level, the offer, the sale, the gallery, the options, the
// failed level's restart) every control a finger must hit is at least 44 points (a point is
// 1/390 of the screen's shorter side), lies on the screen and clear of the banner, overlaps no
// other control; no label's text is wider or taller than its rectangle, no text a player must
// read lies under the banner or off the screen, and a price never touches its coin. The bot plays headless to
// get there; no pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "core/GameObject.h"
#include "core/Random.h"
#include "core/Services.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UIRect.h"
#include "core/UIScrollView.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalSocial.h"
#include "platform/render/Font.h"
#include "platform/render/UiAtlas.h"
#include "support/GameScene.h"

namespace ng {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

struct Size {
  int w, h;
};

bool Overlap(const RectF& a, const RectF& b) {
  constexpr float kSlack = 1;  // touching edges are fine
  return a.xMin() + kSlack < b.xMax() && b.xMin() + kSlack < a.xMax() && a.yMin() + kSlack < b.yMax() &&
         b.yMin() + kSlack < a.yMax();
}

std::string Describe(const RectF& r) {
  return "[" + std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) + " " +
         std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height)) + "]";
}

std::string PathOf(GameObject* go) {
  std::string p = go->name();
  for (Transform* t = go->transform().parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
  return p;
}

class PhoneLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(font_.Load(kFontFile, error)) << error;
    UiAtlasImage atlas(2048, 2048);
    ASSERT_TRUE(font_.Bake(atlas, error)) << error;
  }

  // Cuts `r` (screen pixels) to the rect of every clipping scroll view above `t`; false when
  // nothing of it is left to see.
  static bool Visible(Transform& t, RectF& r) {
    for (Transform* p = t.parent(); p; p = p->parent())
      if (auto* view = p->gameObject()->GetComponent<ScrollView>(); view && view->ClipsContent()) {
        RectF v = p->gameObject()->GetComponent<RectTransform>()->ScreenRect();
        float x0 = std::max(r.xMin(), v.xMin()), y0 = std::max(r.yMin(), v.yMin());
        float x1 = std::min(r.xMax(), v.xMax()), y1 = std::min(r.yMax(), v.yMax());
        if (x1 - x0 < 1 || y1 - y0 < 1) return false;
        r = {x0, y0, x1 - x0, y1 - y0};
      }
    return true;
  }

  // Every problem of the controls and labels shown now, as lines naming the screen.
  void Check(Scene& scene, Size size, const std::string& screen) {
    const float point = static_cast<float>(std::min(size.w, size.h)) / 390.0f;
    const float minSide = 44 * point - 0.5f;
    RectF banner{};
    if (GameObject* b = scene.Find("LocalAdBanner"); b && b->activeInHierarchy())
      if (Transform* strip = b->transform().Find("Strip"))
        banner = strip->gameObject()->GetComponent<RectTransform>()->ScreenRect();
    std::string where = std::to_string(size.w) + "x" + std::to_string(size.h) + " " + screen + ": ";

    // A full-screen panel that takes presses (the gallery, the options' backdrop) hides every
    // canvas below it.
    int coveredBelow = -1000000;
    for (Transform* rootT : scene.Roots()) {
      GameObject* root = rootT->gameObject();
      Canvas* canvas = root->GetComponent<Canvas>();
      if (!canvas || !root->activeInHierarchy() || root->name() == "LocalAdBanner") continue;
      for (Image* img : root->GetComponentsInChildren<Image>()) {
        auto* rt = img->gameObject()->GetComponent<RectTransform>();
        if (!rt || !img->raycastTarget) continue;
        RectF r = rt->ScreenRect();
        if (r.width >= size.w - 1 && r.height >= size.h - 1) coveredBelow = std::max(coveredBelow, canvas->sortOrder);
      }
    }
    auto hidden = [&](GameObject* root) {
      Canvas* c = root->GetComponent<Canvas>();
      return !c || c->sortOrder < coveredBelow;
    };

    std::vector<std::pair<GameObject*, RectF>> controls;
    std::vector<bool> cutByView;
    for (Transform* rootT : scene.Roots()) {
      GameObject* root = rootT->gameObject();
      if (!root->activeInHierarchy() || root->name() == "LocalAdvert" || hidden(root)) continue;
      for (Button* b : root->GetComponentsInChildren<Button>()) {
        if (!b->enabled() || !b->interactable) continue;
        auto* rt = b->gameObject()->GetComponent<RectTransform>();
        if (!rt) continue;
        const RectF full = rt->ScreenRect();
        // A scroll view shows (and lets press) only what lies inside its own rectangle: a tile
        // scrolled partly out of its column is the part still in it.
        RectF r = full;
        if (!Visible(b->transform(), r)) continue;
        // A full-screen backdrop that closes a panel is no control to aim at.
        if (r.width >= size.w * 0.9f && r.height >= size.h * 0.9f) continue;
        controls.push_back({b->gameObject(), r});
        cutByView.push_back(r.width < full.width - 0.5f || r.height < full.height - 0.5f);
      }
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      auto [go, r] = controls[i];
      std::string name = PathOf(go);
      bool inside = r.xMin() >= -0.5f && r.yMin() >= -0.5f && r.xMax() <= size.w + 0.5f && r.yMax() <= size.h + 0.5f;
      if (!Overlap(r, {0, 0, static_cast<float>(size.w), static_cast<float>(size.h)})) continue;  // slid away
      if (!inside) problems_.push_back(where + name + " " + Describe(r) + " is cut by the screen's edge");
      // A tile half scrolled out is reached by scrolling, not by a finger on its sliver.
      if (!cutByView[i] && (r.width < minSide || r.height < minSide))
        problems_.push_back(where + name + " " + Describe(r) + " is under 44 points (" +
                            std::to_string(static_cast<int>(minSide)) + " px)");
      if (banner.height > 0 && Overlap(r, banner))
        problems_.push_back(where + name + " " + Describe(r) + " is under the banner " + Describe(banner));
      for (size_t j = i + 1; j < controls.size(); ++j)
        if (Overlap(r, controls[j].second) &&
            Overlap(controls[j].second, {0, 0, static_cast<float>(size.w), static_cast<float>(size.h)}))
          problems_.push_back(where + name + " " + Describe(r) + " overlaps " + PathOf(controls[j].first) + " " +
                              Describe(controls[j].second));
    }
    for (Transform* rootT : scene.Roots()) {
      GameObject* root = rootT->gameObject();
      if (!root->activeInHierarchy() || root->name() == "LocalAdvert" || hidden(root)) continue;
      const bool bannerItself = root->name() == "LocalAdBanner";
      for (Text* t : root->GetComponentsInChildren<Text>()) {
        auto* rt = t->gameObject()->GetComponent<RectTransform>();
        if (!rt || t->text.empty() || !t->enabled()) continue;
        RectF local = rt->Rect();
        float widest = 0;
        for (int i = 0; i < t->LineCount(); ++i) widest = std::max(widest, font_.Measure(t->Line(i), t->fontSize));
        float tall = t->LineHeight() * static_cast<float>(t->LineCount());
        RectF seen = rt->ScreenRect();
        if (!Visible(t->transform(), seen)) continue;  // scrolled out of its view
        if (RectF on = seen; !bannerItself && banner.height > 0 && Overlap(on, banner) && t->color.a > 0.05f &&
            Overlap(on, {0, 0, static_cast<float>(size.w), static_cast<float>(size.h)}))
          problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) + ") " + Describe(on) +
                              " is under the banner " + Describe(banner));
        // What it says lies on the screen (a text wider than the window is cut at its edge);
        // in a paged view the view clips it, the pages beside the shown one included.
        bool inView = false;
        for (Transform* v = t->transform().parent(); v && !inView; v = v->parent())
          if (auto* view = v->gameObject()->GetComponent<ScrollView>(); view && view->ClipsContent()) inView = true;
        if (RectF on = rt->ScreenRect(); !inView && t->color.a > 0.05f &&
            Overlap(on, {0, 0, static_cast<float>(size.w), static_cast<float>(size.h)})) {
          float half = widest * on.width / std::max(local.width, 1e-3f) * 0.5f;
          if (on.center().x - half < -0.5f || on.center().x + half > size.w + 0.5f)
            problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) + ") is cut by the screen's edge");
        }
        // A price beside its coin never touches it; without its coin ("Owned!", "Locked") it
        // sits in the middle of its pill.
        if (Transform* pill = t->transform().parent(); pill && t->gameObject()->name() == "Amount")
          if (Transform* coin = pill->Find("Coin")) {
            RectF on = rt->ScreenRect(), box = pill->gameObject()->GetComponent<RectTransform>()->ScreenRect();
            float scale = on.width / std::max(local.width, 1e-3f), glyphs = widest * scale;
            float left = on.center().x - glyphs * 0.5f;
            if (t->alignment == TextAlignment::MiddleLeft || t->alignment == TextAlignment::TopLeft ||
                t->alignment == TextAlignment::BottomLeft)
              left = on.xMin();
            if (coin->gameObject()->activeInHierarchy()) {
              RectF c = coin->gameObject()->GetComponent<RectTransform>()->ScreenRect();
              if (left < c.xMax() + 2)
                problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) + ") touches its coin");
            } else if (std::abs(left + glyphs * 0.5f - box.center().x) > 1.5f) {
              problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) + ") is off the middle of its pill");
            }
          }
        if (widest > local.width + 1 || tall > local.height + 1)
          problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) + ") needs " +
                              std::to_string(static_cast<int>(widest)) + "x" + std::to_string(static_cast<int>(tall)) +
                              " in " + std::to_string(static_cast<int>(local.width)) + "x" +
                              std::to_string(static_cast<int>(local.height)));
      }
    }
  }

  void PlayAndCheck(Size size) {
    HeadlessRuntime rt;
    Random::InitState(7);
    LocalAdOptions ads;
    ads.seed = 7 ^ 0xA5D1F00Dull;
    Services::Install(std::make_unique<LocalAdNetwork>(ads));
    RegisterLocalAdTypes();
    Services::Install(std::make_unique<LocalSocial>());
    rt.SetScreenSize({static_cast<float>(size.w), static_cast<float>(size.h)});
    std::string error;
    ASSERT_TRUE(testing_support::LoadGameScene(rt, error)) << error;
    Scene& scene = rt.scene();
    AutoPlayer bot(scene, 7);
    auto shown = [&](const char* root, const char* path) {
      GameObject* r = scene.Find(root);
      Transform* t = r ? r->transform().Find(path) : nullptr;
      return t && t->gameObject()->activeInHierarchy();
    };
    auto settled = [&](const char* root, const char* path) {
      Transform* t = scene.Find(root)->transform().Find(path);
      return std::abs(t->localPosition().x) < 0.5f && std::abs(t->localPosition().y) < 0.5f;
    };
    auto advert = [&] {
      GameObject* ad = scene.Find("LocalAdvert");
      return ad && ad->activeInHierarchy();
    };
    auto playing = [&] {
      Arena* a = Arena::Instance();
      return a && a->CurrentModel && !a->haltedInteraction;
    };
    struct Screen {
      const char* name;
      std::function<bool()> when;
      int settle;
      int due = -1;
      bool done = false;
    };
    std::vector<Screen> screens = {
        {"level", playing, 30},
        {"offer", [&] { return shown("EndScreen", "Winnings/Offers/Card"); }, 45},
        {"sold", [&] { return shown("EndScreen", "Winnings/Multiplier"); }, 200},
        // Open and at rest: while it slides in or away its tiles cross the banner on purpose.
        {"gallery", [&] { return shown("Gallery", "Holder") && settled("Gallery", "Holder"); }, 1},
    };
    bool botHands = true;
    for (int frame = 0; frame < 60 * 60 * 10 && !bot.Failed(); ++frame) {
      rt.Step();
      if (botHands) bot.AfterFrame();
      bool all = true;
      for (Screen& s : screens) {
        if (s.done) continue;
        all = false;
        if (s.due < 0 && s.when() && !advert()) s.due = frame + s.settle;
        if (s.due >= 0 && frame >= s.due) {
          if (advert()) {  // the advert covers it: look once it has closed and the screen settled again
            s.due = -1;
            continue;
          }
          if (!s.when()) {  // the player moved on (or it is sliding away): look the next time it is up
            s.due = -1;
            continue;
          }
          botHands = false;        // hold still while looking, so the screen stays up
          Check(scene, size, s.name);
          s.done = true;
          botHands = true;
        }
      }
      if (all) break;
    }
    for (const Screen& s : screens) EXPECT_TRUE(s.done) << size.w << "x" << size.h << ": never reached " << s.name;
    // The options, opened from the gear at a level.
    ASSERT_TRUE(rt.RunUntil(
        [&] {
          bot.AfterFrame();
          return playing() && !advert();
        },
        60 * 120));
    ASSERT_TRUE(UI::PressButton(scene.Find("HUD")->transform().Find("OptionsButton")->gameObject()));
    rt.Advance(0.5);
    Check(scene, size, "options");
    ASSERT_TRUE(UI::PressButton(scene.Find("Options")->transform().Find("Panel/Card/Close")->gameObject()));
    rt.Advance(0.5);

    // A level played badly (every nail held until it breaks, every screw left after one turn)
    // ends with no star: the restart panel, at rest.
    Arena* a = Arena::Instance();
    const Obstacle* pressed = nullptr;
    int hitsAtPress = 0, held = 0;
    bool down = false;
    ASSERT_TRUE(rt.RunUntil(
        [&] {
          if (shown("EndScreen", "Winnings/Restart") && !advert()) return true;
          Model* m = a->CurrentModel.get();
          const Obstacle* o = m ? m->CurrentObstacle.get() : nullptr;
          if (o && !a->haltedInteraction && !a->fingerIsDown && !a->toolIsMoving) {
            if (down) rt.FingerUp();
            rt.FingerDown();
            down = true;
            pressed = o;
            hitsAtPress = o->RemainingHits();
            held = 0;
          } else if (o && o == pressed && a->fingerIsDown &&
                     ((a->toolBroke && ++held > 10) ||
                      (m->CurrentMark.Type == MarkType::NailScrew && o->RemainingHits() < hitsAtPress))) {
            rt.FingerUp();
            down = false;
          }
          return false;
        },
        60 * 180));
    rt.Advance(1.0);
    Check(scene, size, "restart");
  }

  Font font_;
  std::vector<std::string> problems_;
};

TEST_F(PhoneLayout, EveryScreenFitsADesktopWindowAPhoneAndALandscapeWindow) {
  for (Size size : {Size{540, 960}, Size{780, 1688}, Size{1024, 640}}) PlayAndCheck(size);
  std::string all;
  for (const std::string& p : problems_) all += p + "\n";
  EXPECT_TRUE(problems_.empty()) << problems_.size() << " problems:\n" << all;
}

}  // namespace
}  // namespace ng
