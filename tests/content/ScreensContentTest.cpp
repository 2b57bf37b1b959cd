// The screens' content in the real game scene: the end screen, the gallery and the coin pool
// are wired (every control calls an operation its target has, every reference the code follows
// is set), their animator controllers bring in what the game relies on, a level end can be
// played through with real presses on the controls, and the level list is twenty levels, five a
// category in pack order, that a fresh player can start on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/Content.h"
#include "core/Input.h"
#include "core/Pool.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "flow/PlayerState.h"
#include "hitting/Obstacle.h"
#include "model/MarkRegion.h"
#include "model/Model.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"
#include "screens/GaleryItem.h"
#include "screens/GalleryGroup.h"
#include "screens/PoolsHelper.h"
#include "screens/ScreenGallery.h"
#include "support/MarkPlayer.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

bool IsInside(const Transform* t, const GameObject* root) {
  for (; t; t = t->parent())
    if (t->gameObject() == root) return true;
  return false;
}

// Every button below `root`, inactive ones included: "Path/To/Object -> Op" for each whose
// target is missing or lacks the operation; `ops` collects the operations bound.
void CheckButtons(GameObject& root, const std::string& where, std::vector<std::string>& bad,
                  std::multiset<std::string>& ops) {
  for (Button* b : root.GetComponentsInChildren<Button>(true)) {
    ops.insert(b->onClick.op);
    Component* target = b->onClick.target.get();
    if (!target || !target->Type().FindOp(b->onClick.op))
      bad.push_back(where + ": " + b->gameObject()->name() + " -> " + b->onClick.op);
  }
}

class ScreensContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
    GameManager::RemoteConfigFlag = false;
    LoadResult r = LoadScene("scenes/game.json");
    ASSERT_TRUE(r) << r.error;
    gm_ = GameManager::Instance();
    arena_ = Arena::Instance();
    end_ = ScreenEnd::Instance();
    gallery_ = ScreenGallery::Instance();
    ASSERT_TRUE(gm_ && arena_ && end_ && gallery_);
    scene_.Step(2);  // start-up: the gallery is built and the first level starts
  }

  // ---- playing a level, as a player would: hold on the middle of the screen ----
  bool Finished() const { return testing_support::LevelFinished(*arena_); }
  void PlayLevel() { testing_support::PlayLevelByTouch(scene_, *arena_); }
  // A real tap on the control once it is shown and its entrance (at most 0.6 s) is over.
  void Press(const Ref<GameObject>& control, const char* what) {
    ASSERT_TRUE(control) << what;
    ASSERT_TRUE(scene_.StepUntil([&] { return control->activeInHierarchy(); }, 600)) << what << " never shows";
    scene_.Advance(0.6f);
    EXPECT_TRUE(UI::PressButton(control.get())) << what << " cannot be pressed where it is shown";
  }

  TestScene scene_;
  GameManager* gm_ = nullptr;
  Arena* arena_ = nullptr;
  ScreenEnd* end_ = nullptr;
  ScreenGallery* gallery_ = nullptr;
};

TEST_F(ScreensContentTest, EveryControlCallsAnOperationItsTargetHas) {
  std::vector<std::string> bad;
  std::multiset<std::string> sceneOps, groupOps, itemOps;
  for (Transform* root : scene_.scene().Roots()) CheckButtons(*root->gameObject(), "scene", bad, sceneOps);
  for (const char* op :
       {"OnUserGalleryClick", "OnUserRestartClick", "OnMultyplyerPress", "OnNoThanksPress", "OnChooseBestOfferPress",
        "OnAcceptOfferClick", "OnNextOfferClick", "OnNextLevelClick", "OnUserClick"})
    EXPECT_TRUE(sceneOps.count(op)) << "no control in the scene calls " << op;

  LoadResult group = Assets::LoadPrefab("prefabs/gallery_group.json");
  LoadResult item = Assets::LoadPrefab("prefabs/gallery_item.json");
  ASSERT_TRUE(group) << group.error;
  ASSERT_TRUE(item) << item.error;
  CheckButtons(*group.root, "gallery_group.json", bad, groupOps);
  CheckButtons(*item.root, "gallery_item.json", bad, itemOps);
  EXPECT_EQ(groupOps.count("OnNextLevelClick"), 2u);  // the plain and the with-a-tool control
  EXPECT_EQ(itemOps.count("OnUserClick"), 1u);
  for (const std::string& b : bad) ADD_FAILURE() << b;

  // The built pages' controls call their own page and tiles, not the templates.
  ASSERT_FALSE(gallery_->galleryCategories.empty());
  for (const Ref<GalleryGroup>& page : gallery_->galleryCategories) {
    ASSERT_TRUE(page);
    for (Button* b : page->gameObject()->GetComponentsInChildren<Button>(true)) {
      ASSERT_TRUE(b->onClick.target);
      EXPECT_TRUE(IsInside(&b->onClick.target->transform(), page->gameObject()))
          << page->gameObject()->name() << "/" << b->gameObject()->name() << " calls outside its page";
    }
  }
}

TEST_F(ScreensContentTest, TheScreensAndThePoolHaveEveryReferenceTheyFollow) {
  struct Set {
    const char* name;
    bool set;
  };
  StarsDisplay* stars = end_->starsDiplay.get();
  WinningsHolder* win = end_->winningsHolder.get();
  ASSERT_TRUE(stars && win);
  OffersDisplay* offers = win->offersPanel.get();
  ASSERT_TRUE(offers);
  auto* pools = PoolsHelperBase::Instance();
  ASSERT_TRUE(pools);
  const Set refs[] = {
      {"StarsDisplay.bannerGraphic", bool(stars->bannerGraphic)},
      {"StarsDisplay.label", bool(stars->label)},
      {"StarsDisplay.anim", bool(stars->anim)},
      {"WinningsHolder.anim", bool(win->anim)},
      {"WinningsHolder.offersPreviewExtras", bool(win->offersPreviewExtras)},
      {"WinningsHolder.multiplierPanel", bool(win->multiplierPanel)},
      {"WinningsHolder.MultiplyerLabel", bool(win->MultiplyerLabel)},
      {"WinningsHolder.noThanksPanel", bool(win->noThanksPanel)},
      {"WinningsHolder.restartPanel", bool(win->restartPanel)},
      {"OffersDisplay.tutorialBubble", bool(offers->tutorialBubble)},
      {"OffersDisplay.animator", bool(offers->animator)},
      {"OffersDisplay.previewModelHolder", bool(offers->previewModelHolder)},
      {"OffersDisplay.offersNumberIndex", bool(offers->offersNumberIndex)},
      {"OffersDisplay.boughtAtValue", bool(offers->boughtAtValue)},
      {"OffersDisplay.rejectButton", bool(offers->rejectButton)},
      {"OffersDisplay.bestOfferButton", bool(offers->bestOfferButton)},
      {"OffersDisplay.acceptButton", bool(offers->acceptButton)},
      {"OffersDisplay.particles", bool(offers->particles)},
      {"OffersDisplay.offerBackground", bool(offers->offerBackground)},
      {"OffersDisplay.offerStatus", bool(offers->offerStatus)},
      {"OffersDisplay.offerMoney", bool(offers->offerMoney)},
      {"OffersDisplay.soldBackground", bool(offers->soldBackground)},
      {"OffersDisplay.profitHolder", bool(offers->profitHolder)},
      {"OffersDisplay.profitLabel", bool(offers->profitLabel)},
      {"OffersDisplay.profitMoney", bool(offers->profitMoney)},
      {"OffersDisplay.soldAtLabel", bool(offers->soldAtLabel)},
      {"ScreenGallery.holder", bool(gallery_->holder)},
      {"ScreenGallery.buyNewKitTutorial", bool(gallery_->buyNewKitTutorial)},
      {"ScreenGallery.scrollContiner", bool(gallery_->scrollContiner)},
      {"ScreenGallery.galleryGroupTemplate", bool(gallery_->galleryGroupTemplate)},
      {"ScreenGallery.anim", bool(gallery_->anim)},
      {"ScreenGallery.overlay", bool(gallery_->overlay)},
      {"ScreenGallery.horizontalScroll", bool(gallery_->horizontalScroll)},
      {"PoolsHelper.coins", bool(pools->coins)},
  };
  for (const Set& r : refs) EXPECT_TRUE(r.set) << r.name << " is not set";

  ASSERT_GE(stars->stars.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    StarReward* s = stars->stars[i].get();
    ASSERT_TRUE(s) << "star " << i;
    EXPECT_TRUE(s->efectsHolder && s->imageFull && s->anim) << "star " << i;
  }
  EXPECT_EQ(offers->statusColor.size(), 3u);
  EXPECT_GE(offers->randomColors.size(), 2u);
  // The two panels the winnings holder moves between belong to it, so its animator can reach them.
  EXPECT_TRUE(IsInside(&offers->transform(), win->gameObject()));
  EXPECT_EQ(win->anim->gameObject(), win->gameObject());
  // Offer events go to the components of the animated object: the offers animator sits on the panel.
  EXPECT_EQ(offers->animator->gameObject(), offers->gameObject());
  EXPECT_TRUE(gallery_->horizontalScroll->content);
  EXPECT_EQ(&gallery_->horizontalScroll->content->transform(), gallery_->scrollContiner.get());

  // The coin pool lends a coin ready for the reward effects (a UI element), and takes it back.
  ASSERT_TRUE(pools->coins->prefab);
  GameObject* coin = pools->coins->Spawn(&win->transform());
  ASSERT_NE(coin, nullptr);
  EXPECT_NE(coin->GetComponent<RectTransform>(), nullptr);
  EXPECT_TRUE(coin->activeInHierarchy());
  EXPECT_TRUE(pools->coins->Return(coin));
  EXPECT_GE(pools->coins->idleCount(), 30);  // a sale's worth of coins is made up front

  // The gallery: a page per category run plus the coming-soon page, a tile for every level.
  const size_t levels = gm_->levels.size();
  ASSERT_EQ(gallery_->AddedModels.size(), levels);
  for (size_t i = 0; i < levels; ++i) {
    ASSERT_TRUE(gallery_->AddedModels[i]) << "level " << i << " has no tile";
    auto* tile = dynamic_cast<GaleryItemCost*>(gallery_->AddedModels[i].get());
    ASSERT_NE(tile, nullptr) << "level " << i;
    EXPECT_TRUE(tile->lockedMaterial && tile->starsHolder && tile->lockHolder && tile->priceHolder && tile->priceIcon &&
                tile->priceText && tile->soldIndicator && tile->profitText)
        << "level " << i;
    EXPECT_GE(tile->starsHolders.size(), 3u);
    EXPECT_TRUE(tile->level) << "level " << i << " shows no model";
  }
  EXPECT_EQ(gallery_->galleryCategories.size(), 4u);
  EXPECT_EQ(gallery_->scrollContiner->childCount(), 5);
  for (const Ref<GalleryGroup>& page : gallery_->galleryCategories) {
    auto* cost = dynamic_cast<GalleryGroupCost*>(page.get());
    ASSERT_NE(cost, nullptr);
    EXPECT_TRUE(cost->itemsHolder && cost->title && cost->galleryItem && cost->priceHolder && cost->priceBundleHolder &&
                cost->nextPriceText && cost->nextPriceInBundleText && cost->nextPackButton &&
                cost->nextPackButtonBundle && cost->toolBundle && cost->backgroundNoMoney && cost->bundleAnimator &&
                cost->bundleStatusNew && cost->bundleStatusOwned && cost->raysHolder && cost->bundleParticles)
        << cost->gameObject()->name();
  }
}

// The files of the GameManager's level list, in list order.
std::vector<std::string> ListedLevelFiles() {
  Json scene;
  std::string error;
  EXPECT_TRUE(Content::ReadJson("scenes/game.json", scene, error)) << error;
  std::vector<std::string> files;
  for (const Json& o : scene["objects"])
    for (const Json& c : o.value("components", Json::array()))
      if (c.value("type", "") == "GameManager")
        for (const Json& l : c["levels"]) files.push_back(l["prefab"].get<std::string>());
  return files;
}

TEST_F(ScreensContentTest, TheLevelListLastsAndAFreshPlayerCanBegin) {
  const std::vector<std::string> files = ListedLevelFiles();
  ASSERT_EQ(files.size(), gm_->levels.size());
  EXPECT_GE(gm_->levels.size(), 60u);
  ASSERT_GE(gm_->levels.size(), 20u);
  std::vector<int> groups;
  std::vector<int> costs;
  for (size_t i = 0; i < gm_->levels.size(); ++i) {
    const Model* m = gm_->levels[i].get();
    ASSERT_NE(m, nullptr) << "level " << i;
    const auto* cost = m->GetComponent<ModelLevelCost>();
    ASSERT_NE(cost, nullptr) << "level " << i;
    groups.push_back(static_cast<int>(m->Group));
    costs.push_back(cost->Cost);
    bool screws = false;
    for (const MarkRegion* r : m->gameObject()->GetComponentsInChildren<MarkRegion>(true))
      screws = screws || r->RegionType == MarkType::NailScrew;
    // The screwdriver comes with the Furniture pack: no screw before it.
    if (m->Group == ModelGroup::Decorations) {
      EXPECT_FALSE(screws) << "level " << i << " needs a screwdriver";
    }
  }
  // Stored progress names levels by position: the first twenty stay where they were, five of
  // each category in pack order; every real category has many more after them.
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(groups[i], static_cast<int>(i / 5)) << "level " << i;
  for (int g = 0; g < 4; ++g) EXPECT_GE(std::count(groups.begin(), groups.end(), g), 12) << "category " << g;
  EXPECT_EQ(std::count(groups.begin(), groups.end(), static_cast<int>(ModelGroup::Coming_Soon)), 0);

  // In the order a player meets them (category by category, then list position): level 0 comes
  // first and is free, prices never fall, the second level is paid for with the starting money,
  // and no model comes twice in a row (a variant is named after its model: birdhouse_blue).
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groups[a] < groups[b]; });
  ASSERT_EQ(order[0], 0u);
  EXPECT_EQ(costs[0], 0);
  EXPECT_LE(static_cast<float>(costs[order[1]]), PlayerState().Money);
  std::set<std::string> stems;
  auto stem = [](const std::string& f) { return f.substr(f.rfind('/') + 1, f.size() - f.rfind('/') - 6); };
  for (const std::string& f : files) stems.insert(stem(f));
  auto model = [&](const std::string& f) {
    std::string s = stem(f), best = s;
    for (const std::string& o : stems)
      if (o.size() < s.size() && s.compare(0, o.size() + 1, o + "_") == 0 && (best == s || o.size() > best.size()))
        best = o;
    return best;
  };
  std::set<std::string> models;
  for (size_t k = 0; k < order.size(); ++k) {
    models.insert(model(files[order[k]]));
    if (k == 0) continue;
    EXPECT_GE(costs[order[k]], costs[order[k - 1]]) << files[order[k]];
    EXPECT_GT(costs[order[k]], 0) << files[order[k]];
    EXPECT_NE(model(files[order[k]]), model(files[order[k - 1]])) << files[order[k - 1]] << " then " << files[order[k]];
  }
  EXPECT_GE(models.size(), 40u);
}

TEST_F(ScreensContentTest, ALevelEndPlaysThroughWithRealPressesOnTheControls) {
  PlayerState& state = gm_->State();
  state.CheckAndUpdateFirstLevelEver();  // a player who has finished a level before gets offers
  ASSERT_EQ(state.CurrentLevel, 0);
  PlayLevel();
  ASSERT_TRUE(Finished());
  const int stars = arena_->GetCurrentLevelStatus();
  ASSERT_GT(stars, 0) << "every nail went in exactly: the level earns stars";
  StarsDisplay* display = end_->starsDiplay.get();
  WinningsHolder* win = end_->winningsHolder.get();
  OffersDisplay* offers = win->offersPanel.get();

  // The star panel's "Show" brings in the banner; each earned star's animation its image and
  // sparkles, an unearned one stays empty.
  ASSERT_TRUE(scene_.StepUntil([&] { return display->bannerGraphic->activeInHierarchy(); }, 600));
  scene_.Advance(1.5f);
  for (int i = 0; i < 3; ++i) {
    StarReward* s = display->stars[static_cast<size_t>(i)].get();
    EXPECT_TRUE(s->gameObject()->activeInHierarchy()) << "star " << i;
    EXPECT_EQ(s->imageFull->activeInHierarchy(), i < stars) << "star " << i;
    EXPECT_EQ(s->efectsHolder->activeInHierarchy(), i < stars) << "star " << i;
  }
  // "ShowOffers" activates the offers panel, which makes its first offer.
  ASSERT_TRUE(scene_.StepUntil([&] { return offers->gameObject()->activeInHierarchy(); }, 600));
  EXPECT_EQ(offers->generatedOffers.size(), 1u);
  EXPECT_EQ(offers->offersNumberIndex->text, "1/3");

  // Reject twice: the card's "ShowNextOffer" animation makes each new offer as it comes in.
  for (size_t n = 2; n <= 3; ++n) {
    Press(offers->rejectButton, "reject");
    ASSERT_TRUE(scene_.StepUntil([&] { return offers->generatedOffers.size() == n; }, 120)) << "offer " << n;
    EXPECT_EQ(offers->offersNumberIndex->text, std::to_string(n) + "/3");
  }
  EXPECT_FALSE(offers->rejectButton->activeInHierarchy());
  EXPECT_TRUE(offers->bestOfferButton->activeInHierarchy());

  // Accept the third: sold, then "ShowMultiplier" brings in the multiplier control and, 3 s on,
  // "ShowNoThanks" the no-thanks control.
  const Offer taken = offers->generatedOffers.back();
  Press(offers->acceptButton, "accept");
  EXPECT_EQ(offers->ChosenOffer.Price, taken.Price);
  EXPECT_TRUE(offers->soldBackground->activeInHierarchy());
  ASSERT_TRUE(scene_.StepUntil([&] { return win->multiplierPanel->activeInHierarchy(); }, 60));
  EXPECT_FALSE(win->noThanksPanel->activeInHierarchy());
  Press(win->multiplierPanel, "multiplier");  // no advert service: nothing pays out
  const float before = state.Money;
  Press(win->noThanksPanel, "no thanks");

  // The coins fly from the pool and, once the last has landed, the sale is credited and the
  // gallery opens (no owned level after the first): its "Visible" animation brings it in.
  auto* pools = PoolsHelperBase::Instance();
  ASSERT_TRUE(scene_.StepUntil([&] { return pools->coins->activeCount() > 0; }, 30));
  ASSERT_TRUE(scene_.StepUntil([&] { return state.Money > before; }, 600));
  EXPECT_EQ(state.Money, before + static_cast<float>(WinningsHolder::Earnings(taken.Price, 1)));
  ASSERT_TRUE(scene_.StepUntil([&] { return gallery_->holder->activeInHierarchy(); }, 120));
  scene_.Advance(0.5f);
  EXPECT_EQ(pools->coins->activeCount(), 0);

  // The next level end starts clean: the winnings panel's "Reset", fired while its animator was
  // off, is taken before "ShowOffers", so the panel comes in with one fresh offer and neither
  // the multiplier nor the no-thanks control.
  gm_->StartLevel(0);  // what a gallery tile does
  ASSERT_TRUE(scene_.StepUntil([&] { return !gallery_->holder->activeInHierarchy(); }, 60));
  EXPECT_FALSE(offers->gameObject()->activeInHierarchy());
  PlayLevel();
  ASSERT_TRUE(Finished());
  ASSERT_TRUE(scene_.StepUntil([&] { return offers->gameObject()->activeInHierarchy(); }, 600));
  scene_.Advance(1.0f);
  EXPECT_TRUE(offers->gameObject()->activeInHierarchy());
  EXPECT_EQ(offers->generatedOffers.size(), 1u);
  EXPECT_FALSE(win->multiplierPanel->activeInHierarchy());
  EXPECT_FALSE(win->noThanksPanel->activeInHierarchy());
  EXPECT_TRUE(offers->rejectButton->activeInHierarchy());
  Press(offers->acceptButton, "accept");
  ASSERT_TRUE(scene_.StepUntil([&] { return win->multiplierPanel->activeInHierarchy(); }, 60));
}

TEST_F(ScreensContentTest, RestartAndGalleryControlsArePressableWhereTheyAreShown) {
  // The restart panel of a 0-star level starts the level again.
  end_->ShowRestart();
  scene_.Step();
  ASSERT_TRUE(end_->winningsHolder->restartPanel->activeInHierarchy());
  EXPECT_TRUE(UI::PressButton(end_->winningsHolder->restartPanel.get()));
  EXPECT_EQ(gm_->State().CurrentLevel, 0);

  // The gallery comes in over the game and its first page's next-pack control can be pressed.
  gallery_->Show();
  ASSERT_TRUE(scene_.StepUntil([&] { return gallery_->holder->activeInHierarchy(); }, 60));
  scene_.Advance(0.5f);
  auto* first = dynamic_cast<GalleryGroupCost*>(gallery_->galleryCategories.front().get());
  ASSERT_NE(first, nullptr);
  GameObject* control =
      first->nextPackButton->activeSelf() ? first->nextPackButton.get() : first->nextPackButtonBundle->gameObject();
  EXPECT_TRUE(UI::PressButton(control));
  // The pack control's "UnlockBundle" brings in the rays.
  first->bundleAnimator->SetTrigger("UnlockBundle");
  ASSERT_TRUE(scene_.StepUntil([&] { return first->raysHolder->activeInHierarchy(); }, 30));
  // "Visible" false takes the gallery away again.
  gallery_->Hide();
  ASSERT_TRUE(scene_.StepUntil([&] { return !gallery_->holder->activeInHierarchy(); }, 60));
}

}  // namespace
}  // namespace ng
