// The UI model of the real game scene at a desktop window, a phone and a landscape window: on
// every screen a player reaches (the level, the offer, the sale, the gallery, the options, the
// failed level's restart) every control a finger must hit is at least 44 points (a point is
// 1/390 of the screen's shorter side), lies on the screen and clear of the banner, overlaps no
// other control; no label's text is wider or taller than its rectangle, no text a player must
// read lies under the banner or off the screen, and a price never touches its coin. The bot plays headless to
// get there; no pixels. Where things go on the level end is checked too: the press hint is clear
// of the model; the offer's model fills its view clear of the card and the stars, the first-offer
// hint covers neither the card nor its buttons, and on a wide screen the card and the model are
// centred; the failed level leaves most of the fallen model in view, keeps the coin pill where
// the offer had it, and on a wide screen balances its title and its button about the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "core/GameObject.h"
#include "core/Random.h"
#include "core/Rendering.h"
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
#include "rewards/PreviewFit.h"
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

RectF ElementRect(Scene& scene, const char* root, const char* path) {
  GameObject* r = scene.Find(root);
  Transform* t = r ? r->transform().Find(path) : nullptr;
  auto* rt = t ? t->gameObject()->GetComponent<RectTransform>() : nullptr;
  return rt ? rt->ScreenRect() : RectF{};
}

// The renderers below `go` as the camera shows them, in pointer pixels (top-left origin).
RectF ScreenBox(GameObject* go, const Camera& cam, Size size) {
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>()) {
    if (!r->mesh || !r->enabled()) continue;
    const Bounds b = r->worldBounds();
    if (b.extents.x + b.extents.y + b.extents.z < 1e-3f) continue;  // a part waiting to fly in
    for (int c = 0; c < 8; ++c) {
      Vector3 w{(c & 1) ? b.max().x : b.min().x, (c & 2) ? b.max().y : b.min().y, (c & 4) ? b.max().z : b.min().z};
      Vector3 p = cam.WorldToScreenPoint(w);
      if (p.z <= 0) continue;
      float y = static_cast<float>(size.h) - p.y;
      x0 = any ? std::min(x0, p.x) : p.x;
      x1 = any ? std::max(x1, p.x) : p.x;
      y0 = any ? std::min(y0, y) : y;
      y1 = any ? std::max(y1, y) : y;
      any = true;
    }
  }
  return any ? RectF{x0, y0, x1 - x0, y1 - y0} : RectF{};
}

// The offer's model as its view draws it, in pointer pixels.
RectF PreviewBox(Scene& scene, Size size) {
  Transform* fitT = scene.Find("EndScreen")->transform().Find("Winnings/Offers/PreviewView/Fit");
  auto* fit = fitT ? fitT->gameObject()->GetComponent<PreviewFit>() : nullptr;
  Bounds b;
  if (!fit || !fit->MeasureInView(b)) return {};
  Transform& view = fitT->parent()->gameObject()->transform();
  Vector3 lo = view.TransformPoint(b.min()), hi = view.TransformPoint(b.max());
  float x0 = std::min(lo.x, hi.x), x1 = std::max(lo.x, hi.x);
  float y0 = static_cast<float>(size.h) - std::max(lo.y, hi.y), y1 = static_cast<float>(size.h) - std::min(lo.y, hi.y);
  return {x0, y0, x1 - x0, y1 - y0};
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
            problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) +
                                ") is cut by the screen's edge");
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
              problems_.push_back(where + "\"" + t->text + "\" (" + PathOf(t->gameObject()) +
                                  ") is off the middle of its pill");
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

  // Where the level end's pieces go (and the press hint), screen by screen.
  void CheckPlacement(Scene& scene, Size size, const std::string& screen) {
    const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h) + " " + screen + ": ";
    const bool wide = size.w > size.h;
    const float middle = static_cast<float>(size.w) * 0.5f;
    Camera* cam = Camera::main();
    Arena* arena = Arena::Instance();
    if (screen == "level" && cam && arena && arena->CurrentModel) {
      RectF model = ScreenBox(arena->CurrentModel->gameObject(), *cam, size);
      RectF hint = ElementRect(scene, "HUD", "Hint");
      if (Overlap(model, hint))
        problems_.push_back(where + "the press hint " + Describe(hint) + " covers the model " + Describe(model));
    }
    if (screen == "offer") {
      RectF card = ElementRect(scene, "EndScreen", "Winnings/Offers/Card");
      RectF model = PreviewBox(scene, size);
      RectF view = ElementRect(scene, "EndScreen", "Winnings/Offers/PreviewView");
      if (model.width <= 0) problems_.push_back(where + "no model on sale");
      if (Overlap(model, card))
        problems_.push_back(where + "the model " + Describe(model) + " runs into the card " + Describe(card));
      if (std::max(model.width / view.width, model.height / view.height) < 0.85f)
        problems_.push_back(where + "the model " + Describe(model) + " is small in its view " + Describe(view));
      if (model.yMin() < -0.5f) problems_.push_back(where + "the model " + Describe(model) + " is cut by the top edge");
      for (const char* star : {"Stars/Star0", "Stars/Star1", "Stars/Star2", "Stars/Banner"})
        if (RectF r = ElementRect(scene, "EndScreen", star); Overlap(r, model))
          problems_.push_back(where + star + " " + Describe(r) + " covers the model " + Describe(model));
      for (const char* label : {"Winnings/Offers/Card/Title", "Winnings/Offers/Card/Number"}) {
        RectF r = ElementRect(scene, "EndScreen", label);
        if (r.xMin() < card.xMin() || r.xMax() > card.xMax() || r.yMin() < card.yMin() || r.yMax() > card.yMax())
          problems_.push_back(where + label + " " + Describe(r) + " leaves the card " + Describe(card));
      }
      // The first-offer hint (shown once in a player's life; where it would stand is checked
      // whether the bot has taken it away already or not).
      {
        RectF b = ElementRect(scene, "EndScreen", "Winnings/Offers/TutorialBubble");
        for (const char* part :
             {"Winnings/Offers/Card", "Winnings/Offers/Reject", "Winnings/Offers/Accept", "Winnings/Offers/BestOffer"})
          if (RectF r = ElementRect(scene, "EndScreen", part); Overlap(b, r))
            problems_.push_back(where + "the hint bubble " + Describe(b) + " covers " + part + " " + Describe(r));
        if (b.yMax() > static_cast<float>(size.h) || b.width <= 0)
          problems_.push_back(where + "the hint bubble " + Describe(b) + " is off the screen");
      }
      if (wide) {
        for (auto [name, r] : {std::pair{"the card", card}, std::pair{"the model", model}, std::pair{"its view", view}})
          if (std::abs(r.center().x - middle) > size.w * 0.01f)
            problems_.push_back(where + name + " " + Describe(r) + " is off the middle");
      }
      pillAtOffer_ = ElementRect(scene, "HUD", "MoneyPanel");
    }
    if (screen == "gallery") CheckGallery(scene, size, where);
    if (screen == "restart" && cam && arena && arena->CurrentModel) {
      // Most of its pieces lie on the screen, not under the title or the button.
      const RectF restart = ElementRect(scene, "EndScreen", "Stars/Restart");
      const RectF banner = ElementRect(scene, "EndScreen", "Stars/Banner");
      int pieces = 0, seen = 0;
      for (MeshRenderer* r : arena->CurrentModel->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
        const Bounds b = r->worldBounds();
        if (!r->mesh || !r->enabled() || b.extents.x + b.extents.y + b.extents.z < 1e-3f) continue;
        ++pieces;
        Vector3 p = cam->WorldToScreenPoint(b.center);
        Vector2 at{p.x, static_cast<float>(size.h) - p.y};
        if (p.z > 0 && RectF{0, 0, static_cast<float>(size.w), static_cast<float>(size.h)}.Contains(at) &&
            !restart.Contains(at) && !banner.Contains(at))
          ++seen;
      }
      if (pieces == 0 || seen * 2 < pieces)
        problems_.push_back(where + "the fallen model is out of sight: " + std::to_string(seen) + " of " +
                            std::to_string(pieces) + " pieces in view");
      RectF pill = ElementRect(scene, "HUD", "MoneyPanel");
      if (pillAtOffer_.width > 0 && (std::abs(pill.x - pillAtOffer_.x) > 1 || std::abs(pill.y - pillAtOffer_.y) > 1))
        problems_.push_back(where + "the coin pill moved from " + Describe(pillAtOffer_) + " to " + Describe(pill));
      if (wide) {
        RectF title = ElementRect(scene, "EndScreen", "Stars/Banner"),
              button = ElementRect(scene, "EndScreen", "Stars/Restart");
        if (std::abs((title.center().x + button.center().x) * 0.5f - middle) > size.w * 0.03f)
          problems_.push_back(where + "the title " + Describe(title) + " and the button " + Describe(button) +
                              " are not balanced about the middle");
      }
    }
  }

  // The gallery reads as a collection: cards with gutters, the first row right under the swipe
  // hint, the page dots beside it, locked cards saying what opens them, stars off the thumbnail.
  void CheckGallery(Scene& scene, Size size, const std::string& where) {
    const float pt = static_cast<float>(std::min(size.w, size.h)) / 390.0f;
    GameObject* gallery = scene.Find("Gallery");
    Transform* content = gallery ? gallery->transform().Find("Holder/Scroll/Content") : nullptr;
    auto* scroll =
        gallery ? gallery->transform().Find("Holder/Scroll")->gameObject()->GetComponent<ScrollViewPaged>() : nullptr;
    if (!content || !scroll || content->childCount() < 2) {
      problems_.push_back(where + "no gallery pages");
      return;
    }
    auto rectOf = [](Transform* t, const char* path) {
      Transform* c = t->Find(path);
      auto* r = c ? c->gameObject()->GetComponent<RectTransform>() : nullptr;
      return r ? r->ScreenRect() : RectF{};
    };
    auto tilesOf = [](Transform* page) {
      std::vector<Transform*> out;
      if (Transform* items = page->Find("ItemsView/Items"))
        for (int i = 0; i < items->childCount(); ++i)
          if (items->GetChild(i)->gameObject()->activeSelf()) out.push_back(items->GetChild(i));
      return out;
    };
    Transform* page = content->GetChild(scroll->CurrentPage());
    std::vector<Transform*> tiles = tilesOf(page);
    if (tiles.size() < 4) {
      problems_.push_back(where + "the shown page has " + std::to_string(tiles.size()) + " tiles");
      return;
    }
    const RectF first = rectOf(tiles[0], "Card"), right = rectOf(tiles[1], "Card"), below = rectOf(tiles[3], "Card");
    if (right.xMin() - first.xMax() < 4 * pt || below.yMin() - first.yMax() < 4 * pt)
      problems_.push_back(where + "no gutter between the cards " + Describe(first) + " " + Describe(right) + " " +
                          Describe(below));
    const RectF hint = ElementRect(scene, "Gallery", "Holder/SwipeHint");
    const RectF title = rectOf(page, "Title");
    if (title.yMin() < hint.yMax() || first.yMin() < title.yMax() || first.yMin() - hint.yMax() > 100 * pt)
      problems_.push_back(where + "the first row " + Describe(first) + " is not right under the page title " +
                          Describe(title) + " and the swipe hint " + Describe(hint));

    // One dot a page, beside the hint's text and on its line, the current one unlike the rest.
    Transform* dots = gallery->transform().Find("Holder/PageDots");
    int shown = 0, marked = 0;
    float nearest = static_cast<float>(size.w);
    for (int i = 0; dots && i < dots->childCount(); ++i) {
      GameObject* dot = dots->GetChild(i)->gameObject();
      if (!dot->activeInHierarchy()) continue;
      ++shown;
      const RectF r = dot->GetComponent<RectTransform>()->ScreenRect();
      const Image* image = dot->GetComponent<Image>();
      const Image* current = dots->GetChild(scroll->CurrentPage())->gameObject()->GetComponent<Image>();
      if (image && current && image->color.a == current->color.a && image->color.r == current->color.r) ++marked;
      nearest = std::min(nearest, r.xMin());
      if (r.center().y < hint.yMin() || r.center().y > hint.yMax() || r.xMin() < hint.xMax() ||
          r.xMax() > static_cast<float>(size.w))
        problems_.push_back(where + "page dot " + Describe(r) + " is not beside the swipe hint " + Describe(hint));
    }
    if (nearest - hint.xMax() > 40 * pt)
      problems_.push_back(where + "the page dots start far from the swipe hint " + Describe(hint));
    if (shown != scroll->PageCount() || marked != 1)
      problems_.push_back(where + std::to_string(shown) + " page dots for " + std::to_string(scroll->PageCount()) +
                          " pages, " + std::to_string(marked) + " marked as current");

    // Every tile: stars clear of the thumbnail; a locked one says what opens it, inside the card.
    int locked = 0;
    for (int p = 0; p < content->childCount(); ++p) {
      const bool soon = p == content->childCount() - 1;
      for (Transform* tile : tilesOf(content->GetChild(p))) {
        const RectF thumb = rectOf(tile, "Backdrop"), card = rectOf(tile, "Card");
        for (const char* star : {"Stars/Star0", "Stars/Star1", "Stars/Star2"})
          if (Overlap(rectOf(tile, star), thumb))
            problems_.push_back(where + "a star " + Describe(rectOf(tile, star)) + " sits on the thumbnail " +
                                Describe(thumb));
        Transform* lock = tile->Find("Lock");
        if (!lock || !lock->gameObject()->activeSelf()) continue;
        Transform* unlock = tile->Find("Lock/Unlock");
        const Text* text = unlock ? unlock->gameObject()->GetComponent<Text>() : nullptr;
        const RectF r = rectOf(tile, "Lock/Unlock");
        ++locked;
        float widest = 0;
        for (int i = 0; text && i < text->LineCount(); ++i)
          widest = std::max(widest, font_.Measure(text->Line(i), text->fontSize));
        if (text && widest > unlock->gameObject()->GetComponent<RectTransform>()->Rect().width)
          problems_.push_back(where + "'" + text->text + "' is wider than its tile's lock label");
        if (!text || !unlock->gameObject()->activeSelf() || text->text.empty() ||
            (!soon && text->text.find("to unlock") == std::string::npos) || !card.Contains(r.center()) ||
            Overlap(r, thumb))
          problems_.push_back(where + "locked tile " + PathOf(tile->gameObject()) + " says '" +
                              (text ? text->text : std::string("?")) + "' at " + Describe(r));
      }
    }
    if (locked == 0) problems_.push_back(where + "no locked tile to look at");
  }

  RectF pillAtOffer_{};

  void PlayAndCheck(Size size) {
    pillAtOffer_ = {};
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
          botHands = false;  // hold still while looking, so the screen stays up
          Check(scene, size, s.name);
          CheckPlacement(scene, size, s.name);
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
          if (shown("EndScreen", "Stars/Restart") && !advert()) return true;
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
    CheckPlacement(scene, size, "restart");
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
