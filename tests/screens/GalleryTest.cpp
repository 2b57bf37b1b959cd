// The gallery: its pages built from the level list, showing and hiding, the looks of a tile,
// pressing a tile, and the next-pack control with its delayed unlock.
//
// A small game scene: the game manager (its Start builds the gallery and starts level 0), the
// Arena (tool templates from the game's prefabs, the money panel's animator), the HUD's money
// label and the gallery with page and tile templates made in code. The Arena has no model
// holder, so a level start only clears the level and hides the gallery.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Rendering.h"
#include "core/UI.h"
#include "core/UILayers.h"
#include "core/UIRect.h"
#include "core/UIScrollView.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "screens/GaleryItem.h"
#include "screens/GalleryGroup.h"
#include "screens/MoneyBalance.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"
#include "support/RecordingVibration.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"

using namespace ng;

namespace {

// One entry of the list handed to Build. Its position in that list becomes the level index that
// tiles, records and the game manager's level list share.
struct LevelDef {
  ModelGroup group;
  int cost;
};

// Makes an animator controller with a single state and no transitions. With nothing to consume it,
// a fired "UnlockBundle" trigger stays readable through GetBool, just as the "Visible" bool does,
// so tests can ask what the code under test has set without running a real animation.
std::shared_ptr<const AnimatorController> Controller() {
  std::string error;
  auto ctrl = AnimatorController::FromJson(Json::parse(R"({"parameters": {"Visible": "bool", "UnlockBundle": "trigger"},
                      "layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {}}}]})"),
                                           "gallery-test", error);
  EXPECT_TRUE(ctrl) << error;
  return ctrl;
}

// An unset reference counts as inactive, so an EXPECT_FALSE on this also passes for a field nobody
// wired. The matching EXPECT_TRUE checks are what prove that the object exists.
bool Active(const Ref<GameObject>& go) { return go && go->activeSelf(); }

// Holds the played scene and the templates that the gallery clones from. The constructor prepares
// the shared tables and materials, then Build wires the game tree and, unless told otherwise,
// steps one frame. Tests afterwards change State() or records directly and refresh, or press tiles
// and pack controls, and read the result through Page, Tile and Pages.
struct GalleryRig {
  testing_support::TestScene ts;
  // Templates get a scene of their own, apart from the tree that Build makes with
  // GameObject::Create. The objects found under the gallery are then clones, which tests can tell
  // from their source by pointer.
  Scene templates{false};
  RecordingVibration* vibration = RecordingVibration::Install();
  // Shared by the gallery's own animator and the pack control animators of the built pages.
  // Sharing is fine because parameter values are read from the individual Animator, as in
  // gallery->anim and page->bundleAnimator.
  std::shared_ptr<const AnimatorController> ctrl = Controller();
  std::shared_ptr<Material> wood, steel, locked;
  GameManager* gm = nullptr;
  Arena* arena = nullptr;
  ScreenGallery* gallery = nullptr;
  ScrollViewPaged* scroll = nullptr;
  Text* moneyLabel = nullptr;
  std::vector<Model*> levelTemplates;

  GalleryRig() {
    DVR::Setup();
    std::string error;
    EXPECT_TRUE(Materials::LoadFile("materials.json", error)) << error;
    wood = std::make_shared<Material>(Material{"Wood", Color(0.6f, 0.4f, 0.2f, 1)});
    steel = std::make_shared<Material>(Material{"Steel", Color(0.7f, 0.7f, 0.8f, 1)});
    locked = std::make_shared<Material>(Material{"Locked", Color(0.1f, 0.1f, 0.1f, 1)});
  }

  // A level template: a model of two meshes with a gallery pivot.
  Model* LevelTemplate(LevelDef def, int i) {
    GameObject* root = templates.CreateObject("Level" + std::to_string(i));
    auto* model = root->AddComponent<Model>();
    model->Group = def.group;
    root->AddComponent<ModelLevelCost>()->Cost = def.cost;
    GameObject* pivot = templates.CreateObject("GalleryPivot", &root->transform());
    model->galleryPivot = pivot->AddComponent<RectTransform>();
    model->galleryPivot->SetAnchoredPosition({1, 2});  // the UI layout keeps x, y in step with it
    // Includes the depth, which the anchored position does not carry. This pose is deliberately
    // far from the identity, so TitlesAndMiniatures can recognise it once it has been applied to a
    // tile's model holder.
    pivot->transform().SetLocalPosition({1, 2, 3});
    pivot->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    pivot->transform().SetLocalEulerAngles({0, 30, 0});
    GameObject* body = templates.CreateObject("Body", &root->transform());
    body->AddComponent<MeshRenderer>()->SetMaterial(wood);
    // The leg hangs below the body instead of beside it, so a walk through the hierarchy meets
    // wood first and steel second. The cached mesh and material checks depend on that order.
    GameObject* leg = templates.CreateObject("Leg", &body->transform());
    leg->AddComponent<MeshRenderer>()->SetMaterial(steel);
    return model;
  }

  // Builds the priced kind of tile with its references set. PageTemplate stores it as the item
  // that a page's tiles are made from, so a reference missing here would be missing in the built
  // tiles too.
  GaleryItem* TileTemplate() {
    GameObject* root = templates.CreateObject("Tile");
    auto* tile = root->AddComponent<GaleryItemCost>();
    // Without a parent argument the new object goes directly under the tile's root; groups such as
    // the star row, the lock and the price pass their own holder.
    auto child = [&](const char* name, Transform* parent = nullptr) {
      return templates.CreateObject(name, parent ? parent : &root->transform());
    };
    tile->modelHolder = &child("ModelHolder")->transform();
    tile->lockedMaterial = locked;
    GameObject* stars = child("Stars");
    tile->starsHolder = stars;
    // The order of this list matters: a result of k stars is expected to show entries 0 to k-1 and
    // hide the rest.
    for (int k = 0; k < 3; ++k) tile->starsHolders.emplace_back(child("Star", &stars->transform()));
    tile->lockHolder = child("Lock");
    tile->unlockText = child("Unlock", &tile->lockHolder->transform())->AddComponent<Text>();
    GameObject* price = child("Price");
    tile->priceHolder = price;
    tile->priceIcon = child("Icon", &price->transform());
    tile->priceText = child("PriceText", &price->transform())->AddComponent<Text>();
    tile->soldIndicator = child("Sold");
    tile->profitText = child("Profit")->AddComponent<Text>();
    // Two clearly different colours, so a test can tell from the text's colour alone whether a
    // sale was treated as a gain or a loss.
    tile->profitColor = Color(0, 1, 0, 1);
    tile->lossColor = Color(1, 0, 0, 1);
    return tile;
  }

  // The unpriced kinds.
  GalleryGroup* SimplePageTemplate() {
    // The tile and the page are separate roots, joined by the page's galleryItem reference. The
    // tile has no price, sold or profit parts, since the simple kind follows the last unlocked
    // level instead of money.
    GameObject* tileRoot = templates.CreateObject("SimpleTile");
    auto* tile = tileRoot->AddComponent<GaleryItemSimple>();
    tile->modelHolder = &templates.CreateObject("ModelHolder", &tileRoot->transform())->transform();
    tile->lockedMaterial = locked;
    GameObject* stars = templates.CreateObject("Stars", &tileRoot->transform());
    tile->starsHolder = stars;
    for (int k = 0; k < 3; ++k) tile->starsHolders.emplace_back(templates.CreateObject("Star", &stars->transform()));
    tile->lockHolder = templates.CreateObject("Lock", &tileRoot->transform());
    GameObject* root = templates.CreateObject("SimplePage");
    auto* page = root->AddComponent<GalleryGroupSimple>();
    page->itemsHolder = &templates.CreateObject("Items", &root->transform())->transform();
    page->title = templates.CreateObject("Title", &root->transform())->AddComponent<Text>();
    page->galleryItem = tile;
    return page;
  }

  // Builds a page with both forms of the next-pack control: a plain one, and a bundle that also
  // has room for a tool. Which of them shows depends on whether the next pack brings a tool, so
  // both need their own price holder and text.
  GalleryGroup* PageTemplate(GaleryItem* tile) {
    GameObject* root = templates.CreateObject("Page");
    root->AddComponent<RectTransform>();
    auto* page = root->AddComponent<GalleryGroupCost>();
    auto child = [&](const char* name, Transform* parent = nullptr) {
      return templates.CreateObject(name, parent ? parent : &root->transform());
    };
    page->itemsHolder = &child("Items")->transform();
    page->title = child("Title")->AddComponent<Text>();
    page->galleryItem = tile;
    page->nextPackButton = child("NextPack");
    GameObject* bundle = child("NextPackBundle");
    // The reference is to the Button component, not its object. Tests therefore ask enabled() for
    // whether it takes presses and gameObject()->activeSelf() for whether it is shown.
    page->nextPackButtonBundle = bundle->AddComponent<Button>();
    page->priceHolder = child("Price", &page->nextPackButton->transform());
    page->nextPriceText = child("PriceText", &page->priceHolder->transform())->AddComponent<Text>();
    page->priceBundleHolder = child("Price", &bundle->transform());
    page->nextPriceInBundleText = child("PriceText", &page->priceBundleHolder->transform())->AddComponent<Text>();
    GameObject* tool = child("Tool", &bundle->transform());
    page->toolBundle = tool->AddComponent<GalleryToolItem>();
    page->toolBundle->modelHolder = &child("ModelHolder", &tool->transform())->transform();
    page->backgroundNoMoney = child("NoMoney");
    // Left without a controller here; Build assigns one to the pages made from this template once
    // they exist.
    page->bundleAnimator = bundle->AddComponent<Animator>();
    page->bundleStatusNew = child("New");
    page->bundleStatusOwned = child("Owned");
    page->raysHolder = child("Rays");
    page->bundleParticles = child("Particles");
    return page;
  }

  // The scene; the first frame runs the game manager's Start (progress, gallery, level 0).
  void Build(const std::vector<LevelDef>& defs, bool start = true, bool simple = false) {
    GameObject* root = GameObject::Create("Game");
    // The tree stays inactive while it is being wired and is switched on at the end of the build.
    // The game manager's Start then finds its levels, the tools and the gallery already in place.
    root->SetActive(false);
    gm = root->AddComponent<GameManager>();
    for (size_t i = 0; i < defs.size(); ++i) {
      // Pushed in the order of defs, so levelTemplates[i] and gm->levels[i] both stand for level
      // i.
      levelTemplates.push_back(LevelTemplate(defs[i], static_cast<int>(i)));
      gm->levels.emplace_back(levelTemplates.back());
    }
    GameObject* arenaGo = GameObject::Create("Arena", &root->transform());
    arena = arenaGo->AddComponent<Arena>();
    for (const char* file : {"prefabs/hammer.json", "prefabs/screwdriver.json"}) {
      LoadResult r = Assets::LoadPrefab(file);
      EXPECT_TRUE(r) << r.error;
      // A tool that fails to load still takes a slot, as null, so the indices keep their meaning:
      // 0 is the hammer and 1 the screwdriver. PackControlLooks relies on index 1 for the tool of
      // pack 1.
      arena->tools.emplace_back(r ? r.root->GetComponent<Tool>() : nullptr);
    }

    GameObject* canvas = GameObject::Create("UI", &root->transform());
    canvas->AddComponent<Canvas>();
    auto ui = [](const char* name, GameObject* parent) {
      GameObject* g = GameObject::Create(name, &parent->transform());
      g->AddComponent<RectTransform>();
      return g;
    };
    GameObject* moneyPanel = ui("Money", canvas);
    ui("Box", moneyPanel);
    auto* moneyAnimator = moneyPanel->AddComponent<Animator>();
    moneyAnimator->SetController("animators/money.json");
    arena->moneyAnimator = moneyAnimator;
    auto* hud = ui("ScreenGame", canvas)->AddComponent<ScreenGame>();
    moneyLabel = ui("MoneyLabel", canvas)->AddComponent<Text>();
    hud->moneyLabel = moneyLabel;

    GameObject* galleryGo = ui("Gallery", canvas);
    gallery = galleryGo->AddComponent<ScreenGallery>();
    gallery->anim = galleryGo->AddComponent<Animator>();
    gallery->anim->SetController(ctrl);
    gallery->holder = ui("Holder", galleryGo);
    gallery->overlay = ui("Overlay", galleryGo);
    gallery->buyNewKitTutorial = ui("BuyHint", galleryGo);
    // Starts hidden, so when a test finds the hint showing it was the gallery's Show that turned
    // it on.
    gallery->buyNewKitTutorial->SetActive(false);
    GameObject* view = ui("Scroll", gallery->holder.get());
    GameObject* content = ui("Content", view);
    gallery->scrollContiner = &content->transform();
    scroll = view->AddComponent<ScrollViewPaged>();
    scroll->content = content->GetComponent<RectTransform>();
    scroll->pageWidth = 1000;
    gallery->horizontalScroll = scroll;
    GameObject* dots = ui("PageDots", gallery->holder.get());
    // More dots than the tests have pages. With four pages, for example, four dots are expected to
    // show and the last two to stay hidden.
    for (int k = 0; k < 6; ++k) ui("Dot", dots)->AddComponent<Image>();
    gallery->pageDots = &dots->transform();
    // Picks the kind of page and, through it, the kind of tile. The game manager builds the
    // gallery for priced tiles in either case; SimpleTilesFollowTheLastUnlockedLevel deals with
    // the difference.
    gallery->galleryGroupTemplate = simple ? SimplePageTemplate() : PageTemplate(TileTemplate());

    root->SetActive(true);
    // Without this step Start has not run: there are no pages yet, and the gallery is in the state
    // ShowBeforeInitBringsTheScreenInWithoutRefreshing needs.
    if (start) {
      ts.Step();
      // The pages exist only after the first frame, so the controller can't be given to them
      // earlier. The cast skips simple pages, which have no bundle animator.
      for (GalleryGroup* p : Pages())
        if (auto* cost = dynamic_cast<GalleryGroupCost*>(p)) cost->bundleAnimator->SetController(ctrl);
    }
  }

  PlayerState& State() { return gm->State(); }
  // Every page under the scroll content, the placeholder page last.
  std::vector<GalleryGroup*> Pages() const {
    // Reads the scroll content itself and not the gallery's own list, so the result reflects the
    // real child order and includes the placeholder page that galleryCategories leaves out.
    std::vector<GalleryGroup*> out;
    for (Transform* t : gallery->scrollContiner->children())
      out.push_back(t->gameObject()->GetComponent<GalleryGroup>());
    return out;
  }
  // The index is the page's position, not its category number: with no Furniture level, page 1 may
  // be Office. The result is null for a page of the simple kind. The placeholder page isn't in
  // this list; use Pages().back() for it.
  GalleryGroupCost* Page(size_t i) const {
    return dynamic_cast<GalleryGroupCost*>(gallery->galleryCategories[i].get());
  }
  // Indexed by level number across the pages, so it finds a tile wherever its category put it.
  // Gives null when no priced tile was kept for that level. The gallery must have been built
  // first, or the list is empty.
  GaleryItemCost* Tile(size_t level) const { return dynamic_cast<GaleryItemCost*>(gallery->AddedModels[level].get()); }
  std::vector<GaleryItem*> TilesOf(const GalleryGroup* page) const {
    std::vector<GaleryItem*> out;
    for (Transform* t : page->itemsHolder->children()) out.push_back(t->gameObject()->GetComponent<GaleryItem>());
    return out;
  }
  // Counts the recorded vibrations whose length is exactly 80, which the tests take as the sign of
  // a refusal for lack of money. The count runs over the whole life of the rig, so an expected 1
  // also rules out a second signal.
  int NoMoneySignals() const {
    int n = 0;
    for (int64_t d : vibration->Durations()) n += d == 80;
    return n;
  }
  // Writes a level's record directly, replacing any earlier one, without playing it or touching
  // the balance. Pass -1 stars for a level that is bought but not finished; 0 stars is a finish.
  // Tiles don't follow until something refreshes them.
  void Finish(int level, int stars, float sold, bool own) {
    State().levelsInfo[static_cast<size_t>(level)] = LevelInfoBuySell{stars, sold, own};
  }
  bool Visible() const { return gallery->anim->GetBool("Visible"); }
};

// The test framework makes a new fixture object for every TEST_F, so each one gets its own rig.
// Build is left to the test because the level list differs.
struct GalleryScreen : ::testing::Test, GalleryRig {};

// Table cases that each need a scene of their own start from a clean process state too (the
// stored progress of one case must not leak into the next).
template <class F>
void Fresh(F&& body) {
  // The reset has to come before the rig is made, because the rig's constructor installs the
  // vibration recorder and loads tuning values and materials. The body is a lambda, so a failed
  // ASSERT inside it leaves that case alone and the following cases still run.
  ResetProcessState();
  GalleryRig rig;
  body(rig);
}

}  // namespace

// ---- pages --------------------------------------------------------------------------------

TEST(GalleryPages, OnePagePerCategoryInPackOrderThenSixPlaceholders) {
  // The expected pages are spelled out in full, so a wrong order, a split category and a misplaced
  // level each fail on their own check.
  struct Case {
    std::vector<int> categories;
    std::vector<std::pair<ModelGroup, std::vector<int>>> pages;  // category and levels of each page
  };
  // In the last case, categories 2, 0, 3, 0, 2 put levels 1 and 3 on the Decorations page, 0 and 4
  // on Office and 2 on Nature. Nothing belongs to Furniture, so it gets no page and Office moves
  // up to position 1.
  const Case cases[] = {
      {{0, 0, 1, 1, 1, 2},
       {{ModelGroup::Decorations, {0, 1}}, {ModelGroup::Furniture, {2, 3, 4}}, {ModelGroup::Office, {5}}}},
      // A category in two runs of the list still has one page, its levels in list order.
      {{0, 1, 0}, {{ModelGroup::Decorations, {0, 2}}, {ModelGroup::Furniture, {1}}}},
      // Pages follow the packs, whatever category the list begins with.
      {{2, 0, 3, 0, 2}, {{ModelGroup::Decorations, {1, 3}}, {ModelGroup::Office, {0, 4}}, {ModelGroup::Nature, {2}}}},
  };
  for (const Case& c : cases)
    Fresh([&](GalleryRig& rig) {
      std::vector<LevelDef> defs;
      for (int g : c.categories) defs.push_back({static_cast<ModelGroup>(g), 10});
      rig.Build(defs);
      SCOPED_TRACE(testing::PrintToString(c.categories));
      const int levels = static_cast<int>(c.categories.size());

      ASSERT_EQ(rig.gallery->galleryCategories.size(), c.pages.size());
      std::vector<GalleryGroup*> pages = rig.Pages();
      // One more than the categories, for the placeholder page. It is a child of the scroll
      // content but not an entry of galleryCategories.
      ASSERT_EQ(pages.size(), c.pages.size() + 1);
      ASSERT_EQ(rig.gallery->AddedModels.size(), c.categories.size());
      int seen = 0;
      for (size_t p = 0; p < c.pages.size(); ++p) {
        GalleryGroupCost* page = rig.Page(p);
        ASSERT_TRUE(page);
        EXPECT_EQ(page, pages[p]);  // page order is the scroll view's child order
        EXPECT_EQ(page->groupKey, c.pages[p].first);
        EXPECT_EQ(page->categoryIndex, static_cast<int>(c.pages[p].first));
        std::vector<GaleryItem*> tiles = rig.TilesOf(page);
        ASSERT_EQ(tiles.size(), c.pages[p].second.size());
        for (size_t k = 0; k < tiles.size(); ++k) {
          const int level = c.pages[p].second[k];
          // The same tile object must be reachable both through its page and through its level
          // number; a second copy in either place would leave refreshes acting on the wrong one.
          EXPECT_EQ(tiles[k], rig.gallery->AddedModels[static_cast<size_t>(level)].get());
          EXPECT_EQ(tiles[k]->levelIndex, level);
          ASSERT_TRUE(tiles[k]->level);
          EXPECT_EQ(tiles[k]->level->Group, c.pages[p].first);
          ++seen;
        }
      }
      // Every tile was matched to its expected level above, so a total equal to the level count
      // shows that no level was left without a tile.
      EXPECT_EQ(seen, levels);

      GalleryGroupCost* soon = dynamic_cast<GalleryGroupCost*>(pages.back());
      ASSERT_TRUE(soon);
      EXPECT_EQ(soon->groupKey, ModelGroup::Coming_Soon);
      EXPECT_EQ(soon->title->text, "Coming Soon");
      std::vector<GaleryItem*> placeholders = rig.TilesOf(soon);
      ASSERT_EQ(placeholders.size(), 6u);
      for (int k = 0; k < 6; ++k) {
        // Placeholder numbers carry on after the real levels: with six levels they are 6 to 11.
        // They point past the level list and have no entry in AddedModels, whose size was checked
        // above.
        EXPECT_EQ(placeholders[static_cast<size_t>(k)]->levelIndex, levels + k);
        EXPECT_FALSE(placeholders[static_cast<size_t>(k)]->level);  // left as the template made it
      }
      // Building the gallery must not bring it on screen; it stays hidden until Show.
      EXPECT_FALSE(rig.gallery->holder->activeSelf());
      EXPECT_FALSE(rig.gallery->overlay->activeSelf());
      EXPECT_EQ(rig.scroll->PageCount(), static_cast<int>(pages.size()));
    });
}

TEST_F(GalleryScreen, TitlesAndMiniatures) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Coming_Soon, 0}});
  EXPECT_EQ(Page(0)->title->text, "Decorations");
  // The underscore of the enumerator must appear as a space in the title.
  EXPECT_EQ(GalleryGroup::TitleOf(ModelGroup::Coming_Soon), "Coming Soon");

  GaleryItemCost* tile = Tile(0);
  ASSERT_TRUE(tile && tile->level);
  // A clone of the template under the tile's model holder, placed by the model's pivot.
  EXPECT_NE(tile->level.get(), levelTemplates[0]);
  // The pivot's pose goes to the holder, not to the model below it, which is why the next checks
  // look at modelHolder.
  EXPECT_EQ(tile->level->transform().parent(), tile->modelHolder.get());
  EXPECT_EQ(tile->modelHolder->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(tile->modelHolder->localScale(), Vector3(0.5f, 0.5f, 0.5f));
  // Compared by the angle between the two rotations, with a small tolerance, because rounding can
  // make equal rotations differ slightly in their components.
  EXPECT_NEAR(Quaternion::Angle(tile->modelHolder->localRotation(), Quaternion::Euler(0, 30, 0)), 0, 1e-3f);
  // Walks the clone with an explicit stack, starting at its root, so that objects deeper than the
  // first level are checked for the UI layer too.
  std::vector<Transform*> stack{&tile->level->transform()};
  int objects = 0;
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    EXPECT_EQ(t->gameObject()->layer(), Layers::UI) << t->gameObject()->name();
    ++objects;
    for (Transform* c : t->children()) stack.push_back(c);
  }
  // The level's root, its gallery pivot, the body and the leg. The count guards against the walk
  // passing because part of the model was not cloned.
  EXPECT_EQ(objects, 4);
  // Each renderer got its own copy of its material, in hierarchy order.
  ASSERT_EQ(tile->cachedMeshes.size(), 2u);
  ASSERT_EQ(tile->cachedMaterials.size(), 2u);
  const std::shared_ptr<Material>* originals[] = {&wood, &steel};
  for (size_t i = 0; i < 2; ++i) {
    // Compares the pointers: the copy must be a different object with the same colour. Were the
    // original used, changing one tile's material would change everything else that shares it.
    EXPECT_NE(tile->cachedMaterials[i], *originals[i]);
    EXPECT_EQ(tile->cachedMaterials[i]->color, (*originals[i])->color);
    EXPECT_EQ(tile->cachedMeshes[i]->sharedMaterial, tile->cachedMaterials[i]);
  }
  // Both levels were built with the same wood material, so this shows that copies are made per
  // tile and not once per source material.
  EXPECT_NE(tile->cachedMaterials[0], Tile(1)->cachedMaterials[0]);
}

// ---- show and hide ------------------------------------------------------------------------

TEST_F(GalleryScreen, FirstShowShowsThePurchaseHintLaterOnesHideIt) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Decorations, 40}});
  EXPECT_FALSE(Visible());
  // The hint depends on stored progress, not on whether the gallery is open: hiding and showing
  // again does not bring it back.
  for (bool expected : {true, false, false}) {
    gallery->Show();
    EXPECT_TRUE(Visible());
    EXPECT_EQ(gallery->buyNewKitTutorial->activeSelf(), expected);
    gallery->Hide();
    EXPECT_FALSE(Visible());
  }
  EXPECT_FALSE(State().IsFirstGalleryEver());
}

TEST_F(GalleryScreen, ShowBeforeInitBringsTheScreenInWithoutRefreshing) {
  Build({{ModelGroup::Decorations, 0}}, /*start=*/false);
  // Proves the starting point: the game manager's Start has not built anything yet.
  ASSERT_TRUE(gallery->AddedModels.empty());
  gallery->Show();
  EXPECT_TRUE(Visible());
  EXPECT_TRUE(gallery->buyNewKitTutorial->activeSelf());
  EXPECT_EQ(gallery->scrollContiner->childCount(), 0);
  gallery->RefreshVisuals();  // nothing to refresh yet
  EXPECT_TRUE(gallery->galleryCategories.empty());
}

TEST_F(GalleryScreen, GameManagerOpensTheGalleryAndALevelStartHidesIt) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Decorations, 40}});
  // Start built the gallery before starting level 0.
  ASSERT_EQ(gallery->AddedModels.size(), 2u);
  EXPECT_EQ(State().CurrentLevel, 0);

  gm->OnUserGalleryClick();
  EXPECT_TRUE(Visible());
  // Level 0 is already the current level, so it is the act of starting, not a change of level
  // number, that must close the gallery.
  gm->StartLevel(0);
  ts.Step();
  EXPECT_FALSE(Visible());

  // No owned level after this one: the gallery opens.
  gm->BeginNextLevel(true, 0);
  EXPECT_TRUE(Visible());
}

// ---- tile looks ---------------------------------------------------------------------------

TEST_F(GalleryScreen, TileLooks) {
  // Level 0 free, 1 priced (40), 2 in the second category (30).
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Decorations, 40}, {ModelGroup::Furniture, 30}});
  // Cases differ in two inputs, the highest unlocked category and the level's record. The star
  // count and profit fields are compared only where sold is set, since other tiles may keep old
  // values there.
  struct Case {
    const char* name;
    int level;
    int maxCategory;
    bool finished;
    LevelInfoBuySell record;
    bool lockedLook;
    const char* price;
    bool icon;
    bool sold;
    bool starRow;
    int stars;           // how many of the three stars show (when sold)
    const char* profit;  // when sold
    bool gain;
  };
  // Profit is the sale minus the level's cost: 55 - 40 gives "+15", 25 - 40 gives "-15" and 32.5 -
  // 30 gives "+2.5". Breaking even counts as a gain, "+0". A finish without stars still counts as
  // sold but hides the star row, while a record with -1 stars is merely bought. A locked category
  // overrides whatever the record says.
  const Case cases[] = {
      {"locked category", 2, 0, false, {}, true, "30", true, false, false, 0, "", true},
      {"locked category, finished before", 2, 0, true, {2, 50, false}, true, "30", true, false, false, 0, "", true},
      {"free level", 0, 0, false, {}, false, "Owned!", false, false, false, 0, "", true},
      {"priced, not owned", 1, 0, false, {}, false, "40", true, false, false, 0, "", true},
      {"priced, owned", 1, 0, true, {-1, 0, true}, false, "Owned!", false, false, false, 0, "", true},
      {"sold at a profit", 1, 0, true, {3, 55, false}, false, "40", true, true, true, 3, "+15", true},
      {"sold at a loss", 1, 0, true, {1, 25, false}, false, "40", true, true, true, 1, "-15", false},
      {"sold at the price", 1, 0, true, {2, 40, false}, false, "40", true, true, true, 2, "+0", true},
      {"finished with no star", 1, 0, true, {0, 0, false}, false, "40", true, true, false, 0, "-40", false},
      {"owned and finished", 1, 0, true, {2, 60, true}, false, "Owned!", false, true, true, 2, "+20", true},
      {"unlocked second category", 2, 1, true, {1, 32.5f, false}, false, "30", true, true, true, 1, "+2.5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one scene, so each sets both inputs anew and refreshes only the tile it
    // looks at. Level 2 belongs to category 1: locked while this is 0, open once it is 1.
    State().MaxUnlockedCategory = c.maxCategory;
    State().levelsInfo[static_cast<size_t>(c.level)] =
        c.finished ? std::optional<LevelInfoBuySell>(c.record) : std::nullopt;
    GaleryItemCost* tile = Tile(static_cast<size_t>(c.level));
    tile->RefreshVisuals();

    EXPECT_EQ(tile->isUnlocked, !c.lockedLook);
    // Locking swaps every renderer to the one shared locked material; unlocking must put back the
    // tile's own copy for that same renderer, so the two cached lists have to stay in step.
    for (size_t i = 0; i < tile->cachedMeshes.size(); ++i)
      EXPECT_EQ(tile->cachedMeshes[i]->sharedMaterial, c.lockedLook ? locked : tile->cachedMaterials[i]);
    EXPECT_EQ(Active(tile->lockHolder), c.lockedLook);
    EXPECT_EQ(Active(tile->priceHolder), !c.lockedLook);
    // Checked for locked tiles too: the price text and icon are kept up to date even while their
    // holder is hidden.
    EXPECT_EQ(tile->priceText->text, c.price);
    EXPECT_EQ(Active(tile->priceIcon), c.icon);
    EXPECT_EQ(Active(tile->soldIndicator), c.sold);
    EXPECT_EQ(Active(tile->starsHolder), c.starRow);
    if (c.sold) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(Active(tile->starsHolders[static_cast<size_t>(k)]), k < c.stars) << k;
      EXPECT_EQ(tile->profitText->text, c.profit);
      EXPECT_EQ(tile->profitText->color, c.gain ? tile->profitColor : tile->lossColor);
    }
  }
}

// A locked tile names the pack whose "Next pack" opens it; the page dots show one dot a page
// (the placeholder page too) and follow the page the view turns to.
TEST_F(GalleryScreen, LockedTilesNameTheirPackAndTheDotsFollowThePage) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Furniture, 30}, {ModelGroup::Office, 30}});
  State().MaxUnlockedCategory = 0;
  gallery->Show();
  // A pack opens after the one before it, so a Furniture tile names Decorations and an Office tile
  // names Furniture.
  EXPECT_EQ(Tile(1)->unlockText->text, "Finish Decorations\nto unlock");
  EXPECT_EQ(Tile(2)->unlockText->text, "Finish Furniture\nto unlock");
  // Opens Furniture alone. Office is still locked, and its text keeps naming the pack directly
  // before it, not the first one in the list.
  State().MaxUnlockedCategory = 1;
  gallery->RefreshVisuals();
  EXPECT_FALSE(Active(Tile(1)->lockHolder));
  EXPECT_EQ(Tile(2)->unlockText->text, "Finish Furniture\nto unlock");

  // Which shown dots wear the colour `on`.
  auto wearing = [&](const Color& on) {
    std::vector<int> out;
    for (int k = 0; k < gallery->pageDots->childCount(); ++k) {
      GameObject* dot = gallery->pageDots->GetChild(k)->gameObject();
      // Hidden dots are skipped: the two spare ones beyond the four pages may have any colour and
      // would otherwise turn up in the lists.
      if (dot->activeSelf() && dot->GetComponent<Image>()->color == on) out.push_back(k);
    }
    return out;
  };
  auto shown = [&] {
    int n = 0;
    for (int k = 0; k < gallery->pageDots->childCount(); ++k)
      n += gallery->pageDots->GetChild(k)->gameObject()->activeSelf();
    return n;
  };
  ts.Step();
  ASSERT_EQ(scroll->PageCount(), 4);  // three packs and the placeholders
  EXPECT_EQ(shown(), 4);
  // The two colours are read off the screen while page 0 is current, so the test doesn't depend on
  // which colours the gallery uses, just on their being different.
  const Color on = gallery->pageDots->GetChild(0)->gameObject()->GetComponent<Image>()->color;
  const Color off = gallery->pageDots->GetChild(1)->gameObject()->GetComponent<Image>()->color;
  EXPECT_NE(on, off);
  EXPECT_EQ(wearing(on), (std::vector<int>{0}));
  ASSERT_TRUE(scroll->GoToPage(2, false));
  ts.Step();
  EXPECT_EQ(wearing(on), (std::vector<int>{2}));
  EXPECT_EQ(wearing(off), (std::vector<int>{0, 1, 3}));
}

// ---- pressing a tile ----------------------------------------------------------------------

TEST(GalleryTile, Pressing) {
  struct Case {
    const char* name;
    int level;
    float money;
    bool ownedBefore;
    bool starts;
    bool noMoney;
    float moneyAfter;
  };
  // Level 1 costs 40: with 45 coins the press leaves 5, with 30 it is refused. The locked case has
  // 500 coins, far above the cost of 30, so money can't be the reason it does nothing, and it
  // gives no money signal either.
  const Case cases[] = {
      {"locked category: nothing", 3, 500, false, false, false, 500},
      {"too poor", 1, 30, false, false, true, 30},
      {"buys, then starts", 1, 45, false, true, false, 5},
      {"free: bought for nothing", 2, 10, false, true, false, 10},
      {"owned: starts without paying", 1, 10, true, true, false, 10},
  };
  for (const Case& c : cases)
    Fresh([&](GalleryRig& rig) {
      SCOPED_TRACE(c.name);
      rig.Build({{ModelGroup::Decorations, 0},
                 {ModelGroup::Decorations, 40},
                 {ModelGroup::Decorations, 0},
                 {ModelGroup::Furniture, 30}});
      rig.State().Money = c.money;
      // Minus one star and no sale: owned, but not finished.
      if (c.ownedBefore) rig.Finish(c.level, -1, 0, true);
      rig.gallery->Show();
      ASSERT_EQ(rig.State().CurrentLevel, 0);

      rig.Tile(static_cast<size_t>(c.level))->OnUserClick();
      rig.ts.Step();
      EXPECT_EQ(rig.State().CurrentLevel, c.starts ? c.level : 0);
      EXPECT_EQ(rig.Visible(), !c.starts);  // a level start hides the gallery
      // Holds for both directions: a press that starts a level leaves it owned, whether just
      // bought, free or owned before, and a refused press must not hand it over.
      EXPECT_EQ(rig.State().GetLevelOwnedState(c.level), c.starts);
      EXPECT_EQ(rig.State().Money, c.moneyAfter);
      EXPECT_EQ(rig.NoMoneySignals(), c.noMoney ? 1 : 0);
      // During the frame just stepped the animator may already have used the parameter to enter
      // its "NoMoney" state, so either sign counts as the warning having been raised.
      EXPECT_EQ(rig.arena->moneyAnimator->GetBool("NoMoney") || rig.arena->moneyAnimator->IsInState(0, "NoMoney"),
                c.noMoney);
    });
}

TEST_F(GalleryScreen, TheBalanceShowsTheCoinsAsTheyStandWhileBuying) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Decorations, 40}, {ModelGroup::Decorations, 30}});
  GameObject* balance = GameObject::Create("Balance", &gallery->transform());
  auto* label = GameObject::Create("Label", &balance->transform())->AddComponent<Text>();
  balance->AddComponent<MoneyBalance>()->label = label;
  State().Money = 45;
  gallery->Show();
  ts.Step();
  EXPECT_EQ(label->text, "45");
  Tile(1)->OnUserClick();  // pays 40 and starts the level; the screen is still sliding away
  // The label is read after a stepped frame each time in this test, which gives the balance
  // display the chance to pick up the new amount.
  ts.Step();
  EXPECT_EQ(label->text, "5");
  gallery->Show();
  // Level 2 costs 30 and 5 coins are left after the first purchase, so the refusal must leave the
  // shown balance alone.
  Tile(2)->OnUserClick();  // too poor: nothing changes
  ts.Step();
  EXPECT_EQ(label->text, "5");
}

TEST_F(GalleryScreen, TileButtonCallsTheOperation) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Decorations, 0}});
  // Calls the method by its name, the way a button's stored binding does, so renaming it without
  // its registration fails here. The level is free and starts within the call; no frame is stepped
  // before the check.
  EXPECT_TRUE(CallOperation(*Tile(1), "OnUserClick"));
  EXPECT_EQ(State().CurrentLevel, 1);
}

// ---- the next-pack control ----------------------------------------------------------------

namespace {
// Page 0: Decorations (levels 0-2), its next pack Furniture (100, with tool 1).
// Page 1: Furniture (level 3), its next pack Office (100, no tool).
const std::vector<LevelDef> kPacks = {{ModelGroup::Decorations, 0},
                                      {ModelGroup::Decorations, 20},
                                      {ModelGroup::Decorations, 0},
                                      {ModelGroup::Furniture, 30}};
}  // namespace

TEST_F(GalleryScreen, PackControlLooks) {
  Build(kPacks);
  GalleryGroupCost* decorations = Page(0);
  GalleryGroupCost* furniture = Page(1);
  // Less than the next pack's 100, which is what brings up the no-money background.
  State().Money = 80;
  gallery->RefreshVisuals();

  // Decorations is owned: its control shows the next pack's price, on the control with a tool.
  EXPECT_EQ(decorations->nextPriceText->text, "100");
  // Both controls get the text, although just one of them is visible.
  EXPECT_EQ(decorations->nextPriceInBundleText->text, "100");
  EXPECT_TRUE(decorations->nextPackButtonBundle->gameObject()->activeSelf());
  EXPECT_FALSE(decorations->nextPackButton->activeSelf());
  EXPECT_TRUE(Active(decorations->backgroundNoMoney));
  EXPECT_TRUE(Active(decorations->priceHolder));
  EXPECT_TRUE(Active(decorations->priceBundleHolder));
  EXPECT_TRUE(Active(decorations->bundleStatusNew));
  EXPECT_FALSE(Active(decorations->bundleStatusOwned));
  EXPECT_FALSE(Active(decorations->raysHolder));

  // The tool of pack 1 (the screwdriver) stands still on the control, on the UI layer.
  Transform* holder = decorations->toolBundle->modelHolder.get();
  ASSERT_EQ(holder->childCount(), 1);
  Tool* shown = holder->GetChild(0)->gameObject()->GetComponent<Tool>();
  Tool* screwdriver = arena->tools[1].get();
  ASSERT_TRUE(shown && screwdriver);
  // The tool on display is a copy, so it is matched by its type and not by its pointer.
  EXPECT_EQ(shown->ToolType, screwdriver->ToolType);
  EXPECT_EQ(decorations->toolBundle->toolIndex, 1);
  ASSERT_TRUE(shown->toolAnimator);
  // A running animator would move the displayed tool; it has to be switched off on the copy.
  EXPECT_FALSE(shown->toolAnimator->enabled());
  EXPECT_EQ(shown->gameObject()->layer(), Layers::UI);
  for (Transform* c : shown->transform().children()) EXPECT_EQ(c->gameObject()->layer(), Layers::UI);
  const Transform& pivot = screwdriver->GalleryPivot->transform();
  // As with a tile's model, the pivot's pose is applied to the holder that the copy sits in.
  EXPECT_EQ(holder->localPosition(), pivot.localPosition());
  EXPECT_EQ(holder->localScale(), pivot.localScale());

  // Furniture is not bought: "Locked", plain control, no tool.
  EXPECT_EQ(furniture->nextPriceText->text, "Locked");
  EXPECT_EQ(furniture->nextPriceInBundleText->text, "Locked");
  EXPECT_TRUE(furniture->nextPackButton->activeSelf());
  EXPECT_FALSE(furniture->nextPackButtonBundle->gameObject()->activeSelf());
  EXPECT_EQ(furniture->toolBundle->modelHolder->childCount(), 0);

  // The placeholder page: its next pack lies past the stored ones (fresh, 100, no tool) and
  // Coming_Soon is not bought.
  GalleryGroupCost* soon = dynamic_cast<GalleryGroupCost*>(Pages().back());
  ASSERT_TRUE(soon);
  EXPECT_EQ(soon->nextPackInfo().Price, 100);
  EXPECT_EQ(soon->nextPackInfo().ToolId, -1);
  EXPECT_EQ(soon->nextPriceText->text, "Locked");
  EXPECT_TRUE(soon->nextPackButton->activeSelf());
  EXPECT_FALSE(soon->nextPackButtonBundle->gameObject()->activeSelf());
  EXPECT_TRUE(Active(soon->priceHolder));
  EXPECT_TRUE(Active(soon->bundleStatusNew));

  // Once the next pack is owned.
  State().packsInfo[1]->Price = 0;
  decorations->RefreshVisuals();
  EXPECT_EQ(decorations->nextPriceText->text, "0");
  EXPECT_FALSE(Active(decorations->priceHolder));
  EXPECT_FALSE(Active(decorations->priceBundleHolder));
  EXPECT_TRUE(Active(decorations->bundleStatusOwned));
  EXPECT_FALSE(Active(decorations->bundleStatusNew));
  // The balance is still 80, so it is ownership and not new money that removes the background.
  EXPECT_FALSE(Active(decorations->backgroundNoMoney));
}

TEST(GalleryPackControl, Refusals) {
  struct Case {
    const char* name;
    int page;
    float money;
    std::vector<int> finished;
    bool noMoney;
    std::vector<int> pulsing;
  };
  // Each case meets every condition but one, so the refusal has a single cause. The first has
  // money and a finished level but an unbought category; the second lacks one coin of 100; the
  // third is rich but has finished level 0 alone, so 1 and 2 pulse.
  const Case cases[] = {
      {"this category not bought", 1, 500, {3}, false, {}},
      {"too poor", 0, 99, {0, 1, 2}, true, {}},
      {"unfinished levels all pulse", 0, 500, {0}, false, {1, 2}},
  };
  for (const Case& c : cases)
    Fresh([&](GalleryRig& rig) {
      SCOPED_TRACE(c.name);
      rig.Build(kPacks);
      rig.State().Money = c.money;
      for (int l : c.finished) rig.Finish(l, 2, 10, false);
      GalleryGroupCost* page = rig.Page(static_cast<size_t>(c.page));
      std::vector<Vector3> before;
      // Scales of the four tiles are kept, not just those of the pressed page, so a pulse on
      // another page's tile is noticed as well.
      for (int l = 0; l < 4; ++l) before.push_back(rig.Tile(static_cast<size_t>(l))->transform().localScale());

      page->OnNextLevelClick();
      // Far enough in for a pulse to have changed the scale, and early enough that it has not
      // settled yet.
      rig.ts.Advance(0.25f);
      for (int l = 0; l < 4; ++l) {
        bool pulses = std::find(c.pulsing.begin(), c.pulsing.end(), l) != c.pulsing.end();
        EXPECT_EQ(rig.Tile(static_cast<size_t>(l))->transform().localScale() != before[static_cast<size_t>(l)], pulses)
            << l;
      }
      // Also longer than the 2.6 s unlock delay: a purchase started by mistake would have been
      // made by now and would fail the checks below.
      rig.ts.Advance(3.0f);
      for (int l = 0; l < 4; ++l)  // a pulse ends where it began
        EXPECT_EQ(rig.Tile(static_cast<size_t>(l))->transform().localScale(), before[static_cast<size_t>(l)]) << l;
      EXPECT_EQ(rig.NoMoneySignals(), c.noMoney ? 1 : 0);
      EXPECT_FALSE(page->bundleAnimator->GetBool("UnlockBundle"));
      EXPECT_EQ(rig.State().Money, c.money);
      EXPECT_EQ(rig.State().MaxUnlockedCategory, 0);
      // The price of the pack after the pressed page's own. Page and category numbers agree here
      // because kPacks has levels in categories 0 and 1 without a gap.
      EXPECT_EQ(rig.State().packsInfo[static_cast<size_t>(c.page) + 1]->Price, 100);
      EXPECT_EQ(rig.scroll->CurrentPage(), 0);
    });
}

TEST_F(GalleryScreen, UnfinishedLevelsNameTheFirst) {
  Build(kPacks);
  Finish(1, 0, 0, false);  // a 0-star finish counts as finished
  GaleryItem* first = nullptr;
  // Levels 0 and 2 are unfinished, and the reference receives the tile that comes first on the
  // page. Level 3 belongs to the next page and has no say.
  EXPECT_TRUE(Page(0)->HasUnfinishedLevels(first));
  EXPECT_EQ(first, Tile(0));
  Finish(0, 1, 0, false);
  Finish(2, 3, 0, false);
  EXPECT_FALSE(Page(0)->HasUnfinishedLevels(first));
  // The out parameter is cleared when nothing is unfinished, so a caller does not keep the tile
  // from an earlier call.
  EXPECT_EQ(first, nullptr);
}

TEST_F(GalleryScreen, PackUnlocksAfterItsAnimation) {
  Build(kPacks);
  // Enough for one pack at 100, leaving 50.
  State().Money = 150;
  for (int l : {0, 1, 2}) Finish(l, 2, 10, false);
  gallery->Show();
  GalleryGroupCost* page = Page(0);
  ASSERT_FALSE(Tile(3)->isUnlocked);

  EXPECT_TRUE(CallOperation(*page, "OnNextLevelClick"));
  ts.Step();
  EXPECT_TRUE(page->bundleAnimator->GetBool("UnlockBundle"));
  EXPECT_FALSE(page->nextPackButtonBundle->enabled());  // takes no presses during the wait
  // Together with the single frame above, this stops just short of the 2.6 s delay. The 0.15 s
  // that follow carry the clock past it, so the purchase is pinned between the two checks.
  ts.Advance(2.5f);
  EXPECT_EQ(State().Money, 150.0f);  // nothing bought before 2.6 s
  EXPECT_EQ(State().MaxUnlockedCategory, 0);
  ts.Advance(0.15f);
  EXPECT_EQ(State().Money, 50.0f);
  EXPECT_EQ(State().packsInfo[1]->Price, 0);
  EXPECT_EQ(State().MaxUnlockedCategory, 1);
  EXPECT_TRUE(page->nextPackButtonBundle->enabled());
  EXPECT_EQ(scroll->CurrentPage(), 1);
  // The purchase refreshed the money label and the whole gallery.
  EXPECT_EQ(moneyLabel->text, "50");
  EXPECT_TRUE(Tile(3)->isUnlocked);
  EXPECT_FALSE(Active(Tile(3)->lockHolder));
  EXPECT_TRUE(Active(page->bundleStatusOwned));
  // Buying Furniture changes the other page as well: its control goes from "Locked" to the price
  // of Office.
  EXPECT_EQ(Page(1)->nextPriceText->text, "100");  // Furniture bought: Office's price shows

  // Pressed again now that the pack is owned: the page turns at once, nothing is charged.
  scroll->GoToPage(0, false);
  page->OnNextLevelClick();
  // Checked without stepping a frame: an owned pack has no wait and no animation to sit through.
  EXPECT_EQ(scroll->CurrentPage(), 1);
  EXPECT_EQ(State().Money, 50.0f);
}

TEST_F(GalleryScreen, PressingAgainDuringTheWaitRestartsIt) {
  Build(kPacks);
  // Enough for two purchases, so if both presses went through the balance would end at 50 instead
  // of 150 and the test would notice.
  State().Money = 250;
  for (int l : {0, 1, 2, 3}) Finish(l, 2, 10, false);
  // Price and highest category are set together, as a real purchase leaves them. With Furniture
  // owned and level 3 finished, its page may buy Office.
  State().packsInfo[1]->Price = 0;
  State().MaxUnlockedCategory = 1;
  GalleryGroupCost* page = Page(1);  // Furniture -> Office, the plain control

  page->OnNextLevelClick();
  ts.Advance(1.5f);
  page->OnNextLevelClick();
  ts.Advance(1.5f);  // 3 s after the first press: its purchase never happens
  EXPECT_EQ(State().Money, 250.0f);
  EXPECT_EQ(State().MaxUnlockedCategory, 1);
  ts.Advance(1.2f);  // 2.7 s after the second
  EXPECT_EQ(State().Money, 150.0f);
  EXPECT_EQ(State().MaxUnlockedCategory, 2);
  ts.Advance(3);
  EXPECT_EQ(State().Money, 150.0f);  // bought once
  // Office has no levels in kPacks and therefore no page. The view is expected on page 1, the last
  // page with levels, and not on the placeholders at index 2.
  EXPECT_EQ(scroll->CurrentPage(), 1);
}

TEST_F(GalleryScreen, MoneySpentDuringTheWaitBuysNothing) {
  Build(kPacks);
  // Covers the pack's 100 when pressed, but no longer after the 20 spent during the wait: 110 - 20
  // = 90. The money therefore has to be checked again when the wait ends.
  State().Money = 110;
  for (int l : {0, 1, 2}) Finish(l, 2, 10, false);
  GalleryGroupCost* page = Page(0);

  page->OnNextLevelClick();
  ts.Advance(1);
  Tile(1)->OnUserClick();  // buys level 1 for 20 and starts it
  EXPECT_EQ(State().Money, 90.0f);
  // Three seconds after the press, past the 2.6 s delay, which keeps running although a level has
  // started and the gallery is closing.
  ts.Advance(2);
  EXPECT_EQ(NoMoneySignals(), 1);
  EXPECT_EQ(State().Money, 90.0f);
  EXPECT_EQ(State().packsInfo[1]->Price, 100);
  EXPECT_EQ(State().MaxUnlockedCategory, 0);
  EXPECT_EQ(scroll->CurrentPage(), 0);
  // A purchase that falls through must give the control back too, or the pack could not be tried
  // again.
  EXPECT_TRUE(page->nextPackButtonBundle->enabled());
}

TEST_F(GalleryScreen, AnOwnedEarlierPackNeverLocksALaterCategory) {
  Build(kPacks);
  for (int l : {0, 1, 2, 3}) Finish(l, 2, 10, false);
  State().packsInfo[1]->Price = 0;
  State().packsInfo[2]->Price = 0;
  State().MaxUnlockedCategory = 2;
  // Too little for any pack, so a successful page turn shows that an owned pack is not charged
  // for.
  State().Money = 30;

  Page(0)->OnNextLevelClick();
  EXPECT_EQ(scroll->CurrentPage(), 1);
  EXPECT_EQ(State().MaxUnlockedCategory, 2);
  EXPECT_EQ(State().Money, 30.0f);
  // Calls the purchase directly for a category below the highest one unlocked. The stored value
  // must stay the larger of the two, 2, since lowering it to 1 would lock Office again.
  State().BuyCategory(1);
  EXPECT_EQ(State().MaxUnlockedCategory, 2);
}

// ---- the unpriced kinds -------------------------------------------------------------------

TEST_F(GalleryScreen, SimpleTilesFollowTheLastUnlockedLevel) {
  Build({{ModelGroup::Decorations, 0}, {ModelGroup::Decorations, 0}, {ModelGroup::Furniture, 0}},
        /*start=*/true, /*simple=*/true);
  // The game manager built priced tiles' pages, but these tiles are of the simple kind: no
  // entry is kept for them.
  ASSERT_EQ(gallery->AddedModels.size(), 3u);
  // The list still has one slot per level, so level numbers remain valid as indices, but the slots
  // are empty references.
  for (const Ref<GaleryItem>& e : gallery->AddedModels) EXPECT_FALSE(e);
  EXPECT_EQ(Pages().size(), 3u);

  // Builds again for the kind of tile the template really has, which fills the entries. The old
  // pages must go, or the count of three (two categories and the placeholders) would double.
  gallery->Init<GaleryItemSimple>();
  ASSERT_EQ(Pages().size(), 3u);  // rebuilt, not added to
  EXPECT_EQ(Pages()[1]->title->text, "Furniture");
  State().MaxUnlockedLevel = 1;
  Finish(0, 2, 0, false);
  Finish(1, 1, 0, false);
  // Level 2 lies past the last unlocked level yet has a three-star record. That keeps the effect
  // of the lock apart from the effect of the record in the checks below.
  Finish(2, 3, 0, false);
  gallery->RefreshVisuals();

  struct Case {
    bool lockedLook, starRow, lock;
    int stars;
    bool plays;
  };
  // With the last unlocked level at 1, levels 0, 1 and 2 fall before, on and after it. The middle
  // one wears the locked material but can be played, so the look alone doesn't tell whether a
  // press works.
  const Case cases[] = {
      {false, true, false, 2, true},  // before the last unlocked level
      {true, false, false, 1, true},  // the last unlocked one: playable, locked look, no lock
      {true, false, true, 3, false},  // past it
  };
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    const Case& c = cases[level];
    auto* tile = dynamic_cast<GaleryItemSimple*>(gallery->AddedModels[static_cast<size_t>(level)].get());
    ASSERT_TRUE(tile);
    for (size_t i = 0; i < tile->cachedMeshes.size(); ++i)
      EXPECT_EQ(tile->cachedMeshes[i]->sharedMaterial, c.lockedLook ? locked : tile->cachedMaterials[i]);
    EXPECT_EQ(Active(tile->starsHolder), c.starRow);
    EXPECT_EQ(Active(tile->lockHolder), c.lock);
    // The single stars follow the record even on tiles whose row is hidden, as for levels 1 and 2.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Active(tile->starsHolders[static_cast<size_t>(k)]), k < c.stars) << k;
    // Put back before each press, so a level started in an earlier round can't be mistaken for the
    // result of this one.
    State().CurrentLevel = 0;
    tile->OnUserClick();
    EXPECT_EQ(State().CurrentLevel, c.plays ? level : 0);
  }

  // Without a record the markers stay as they were.
  auto* last = dynamic_cast<GaleryItemSimple*>(gallery->AddedModels[2].get());
  // Removes the record after a refresh that had shown three stars. The third star still being
  // active afterwards shows that a refresh without a record leaves the markers alone instead of
  // clearing them.
  State().levelsInfo[2].reset();
  last->RefreshVisuals();
  EXPECT_TRUE(Active(last->lockHolder));
  EXPECT_TRUE(Active(last->starsHolders[2]));
}
