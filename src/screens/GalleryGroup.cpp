/*
 * Fills a gallery page with tiles and runs the control that sells the following category. Init
 * sets groupKey and categoryIndex; after that the page's own pack is looked up by groupKey and the
 * one on sale by categoryIndex + 1. Prices are read from the player's progress at each call
 * instead of being kept here, and a price of 0 stands for owned. A press passes the checks in
 * OnNextLevelClick, waits in a sequence, is checked again in FinishUnlock and ends in
 * GoToNextPackPage. Tiles made by AddModel come back through the gallery's AddedModels when
 * unfinished levels are looked for.
 */
#include "screens/GalleryGroup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Log.h"
#include "core/Prefab.h"
#include "core/UILayers.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "rewards/Extensions.h"
#include "screens/GaleryItem.h"
#include "screens/ScreenGallery.h"

namespace ng {
namespace {

void NoMoneySignal() {
  if (Arena* arena = Arena::Instance()) arena->ShowNoMoney();
}

// What a pack looks like without a game manager: a detached fresh one, so nothing reads
// as owned or affordable.
PackInfo& NoPack() {
  // One shared record, reset at each call: whatever a caller wrote through an earlier reference is
  // gone, and two references from here name the same object.
  static PackInfo none;
  none = PackInfo{100, -1};
  return none;
}

}  // namespace

// ---- GalleryToolItem ---------------------------------------------------------------------
void GalleryToolItem::Describe(TypeBuilder<GalleryToolItem>& t) {
  t.Field("modelHolder", &GalleryToolItem::modelHolder).Field("toolIndex", &GalleryToolItem::toolIndex);
}

void GalleryToolItem::Init(int index) {
  toolIndex = index;
  Arena* arena = Arena::Instance();
  if (!arena || !modelHolder || index < 0 || static_cast<size_t>(index) >= arena->tools.size()) {
    Log::Error("GalleryToolItem: no tool template " + std::to_string(index));
    return;
  }
  Tool* tool = arena->tools[static_cast<size_t>(index)].get();
  if (!tool) return;
  Transform& holderTr = *modelHolder;
  Tool* clone = Instantiate(tool, &holderTr, holderTr.position(), holderTr.rotation());
  if (!clone) return;
  // A tool on a button stands still.
  if (clone->toolAnimator) clone->toolAnimator->SetEnabled(false);
  // The pivot is read from the template, but its local values go to the holder, and the clone
  // moves along as the holder's child. Without a pivot the holder keeps its authored place.
  if (tool->GalleryPivot) {
    const Transform& pivot = tool->GalleryPivot->transform();
    holderTr.SetLocalPosition(pivot.localPosition());
    holderTr.SetLocalScale(pivot.localScale());
    holderTr.SetLocalRotation(pivot.localRotation());
  }
  Extensions::SetLayer(&clone->transform(), Layers::NameToLayer("UI"));
}

// ---- GalleryGroup ------------------------------------------------------------------------
void GalleryGroup::Describe(TypeBuilder<GalleryGroup>& t) {
  t.Field("itemsHolder", &GalleryGroup::itemsHolder)
      .Field("title", &GalleryGroup::title)
      .Field("galleryItem", &GalleryGroup::galleryItem)
      .Field("itemsView", &GalleryGroup::itemsView)
      .Field("itemsTop", &GalleryGroup::itemsTop)
      .Field("itemsBottom", &GalleryGroup::itemsBottom)
      .Op("RefreshVisuals", &GalleryGroup::RefreshVisuals);
}

void GalleryGroup::Update() {
  if (!itemsView || (itemsTop <= 0 && itemsBottom <= 0)) return;
  auto* page = gameObject()->GetComponent<RectTransform>();
  if (!page) return;
  // On a page 1000 high with itemsTop 120 and itemsBottom 200 the column gets 680, and its y
  // becomes (200 - 120) * 0.5 = 40, the middle of the free room measured from the page's centre.
  // Margins larger than the page give height 0, not a negative size.
  const float height = std::max(page->Rect().height - itemsTop - itemsBottom, 0.0f);
  const Vector2 size = itemsView->sizeDelta();
  if (std::abs(size.y - height) < 0.01f) return;  // at rest: nothing written
  itemsView->SetSizeDelta({size.x, height});
  itemsView->SetAnchoredPosition({itemsView->anchoredPosition().x, (itemsBottom - itemsTop) * 0.5f});
}

void GalleryGroup::Init(ModelGroup /*group*/) {}

void GalleryGroup::RefreshVisuals() {}

GaleryItem* GalleryGroup::AddModel(Model* modelTemplate, int levelIndex) {
  if (!galleryItem) {
    Log::Error("GalleryGroup '" + gameObject()->name() + "': no item template");
    return nullptr;
  }
  GaleryItem* item = Instantiate(galleryItem.get(), itemsHolder ? itemsHolder.get() : &transform());
  if (!item) return nullptr;
  // Init is virtual, so the tile template's class decides how the level is shown. A placeholder
  // skips it and its level stays unset, which is why HasUnfinishedLevels passes over it.
  if (modelTemplate)
    item->Init(modelTemplate->gameObject(), levelIndex);
  else
    item->levelIndex = levelIndex;  // a placeholder still knows its slot
  return item;
}

std::string GalleryGroup::TitleOf(ModelGroup group) {
  std::string name(EnumName(group));
  // A value without an enum name still gets a title, its number.
  if (name.empty()) name = std::to_string(static_cast<int>(group));
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

// ---- GalleryGroupCost --------------------------------------------------------------------
void GalleryGroupCost::Describe(TypeBuilder<GalleryGroupCost>& t) {
  t.Field("priceHolder", &GalleryGroupCost::priceHolder)
      .Field("priceBundleHolder", &GalleryGroupCost::priceBundleHolder)
      .Field("nextPriceText", &GalleryGroupCost::nextPriceText)
      .Field("nextPriceInBundleText", &GalleryGroupCost::nextPriceInBundleText)
      .Field("nextPriceCoin", &GalleryGroupCost::nextPriceCoin)
      .Field("nextPriceInBundleCoin", &GalleryGroupCost::nextPriceInBundleCoin)
      .Field("nextPackButton", &GalleryGroupCost::nextPackButton)
      .Field("nextPackButtonBundle", &GalleryGroupCost::nextPackButtonBundle)
      .Field("toolBundle", &GalleryGroupCost::toolBundle)
      .Field("backgroundNoMoney", &GalleryGroupCost::backgroundNoMoney)
      .Field("bundleAnimator", &GalleryGroupCost::bundleAnimator)
      .Field("bundleStatusNew", &GalleryGroupCost::bundleStatusNew)
      .Field("bundleStatusOwned", &GalleryGroupCost::bundleStatusOwned)
      .Field("raysHolder", &GalleryGroupCost::raysHolder)
      .Field("bundleParticles", &GalleryGroupCost::bundleParticles)
      .Op("OnNextLevelClick", &GalleryGroupCost::OnNextLevelClick)
      .Op("GoToNextPackPage", &GalleryGroupCost::GoToNextPackPage)
      .Op("ShowBuyNexButton", &GalleryGroupCost::ShowBuyNexButton);
}

// Copy the record before looking up another pack: the reference may point to a shared one that the
// next lookup overwrites, as NoPack does.
PackInfo& GalleryGroupCost::nextPackInfo() {
  PlayerState* ps = GameManager::Progress();
  return ps ? ps->GetPackInfo(static_cast<ModelGroup>(categoryIndex + 1)) : NoPack();
}

bool GalleryGroupCost::hasEnoughMoney() {
  PlayerState* ps = GameManager::Progress();
  // Having exactly the price is enough. Without progress the answer is no, whatever the price.
  return ps && ps->Money >= static_cast<float>(nextPackInfo().Price);
}

bool GalleryGroupCost::owned() { return nextPackInfo().Price == 0; }

bool GalleryGroupCost::nextPackSellsNothing() const {
  return categoryIndex + 1 == static_cast<int32_t>(ModelGroup::Coming_Soon);
}

void GalleryGroupCost::Init(ModelGroup group) {
  groupKey = group;
  if (title) title->SetText(TitleOf(group));
  categoryIndex = static_cast<int32_t>(group);
  // Needs groupKey and categoryIndex set above, since it reads this page's price by the one and
  // the next pack's by the other.
  ShowBuyNexButton();
  const int32_t tool = nextPackInfo().ToolId;
  if (tool >= 0 && toolBundle) toolBundle->Init(tool);
}

void GalleryGroupCost::RefreshVisuals() { ShowBuyNexButton(); }

void GalleryGroupCost::ShowBuyNexButton() {
  PlayerState* ps = GameManager::Progress();
  const int32_t currentPrice = ps ? ps->GetPackInfo(groupKey).Price : NoPack().Price;
  // Read the next pack after the current one: GetPackInfo may hand out one detached record.
  const PackInfo next = nextPackInfo();
  const bool isOwned = next.Price == 0;
  // Nothing to buy behind the last control: no price, and no "not enough money" either.
  const bool sellsNothing = nextPackSellsNothing();
  SetShown(backgroundNoMoney, !sellsNothing && !hasEnoughMoney());
  SetShown(priceHolder, !isOwned && !sellsNothing);
  SetShown(priceBundleHolder, !isOwned && !sellsNothing);
  SetShown(bundleStatusOwned, isOwned);
  SetShown(bundleStatusNew, !isOwned);
  SetShown(raysHolder, false);
  // The label depends on this page's own pack first. Own price 100 and next price 250 read
  // "Locked"; own price 0 and next price 250 read "250" with the coin. An owned next pack would
  // read "0", but its price holders are hidden above.
  const std::string price = currentPrice != 0 ? std::string("Locked") : std::to_string(next.Price);
  if (nextPriceInBundleText) nextPriceInBundleText->SetText(price);
  if (nextPriceText) nextPriceText->SetText(price);
  // "Locked" is no sum of coins: its pill shows no coin.
  const bool coin = currentPrice == 0;
  SetShown(nextPriceCoin, coin);
  SetShown(nextPriceInBundleCoin, coin);
  PlacePriceLabel(nextPriceText.get(), nextPriceCoin.get(), coin);
  PlacePriceLabel(nextPriceInBundleText.get(), nextPriceInBundleCoin.get(), coin);
  // A tool id of 0 or more selects the bundle control, a negative one the plain control, so the
  // two are never switched on together here.
  const bool withTool = next.ToolId >= 0;
  if (nextPackButtonBundle) nextPackButtonBundle->gameObject()->SetActive(withTool);
  SetShown(nextPackButton, !withTool);
}

void GalleryGroupCost::OnNextLevelClick() {
  PlayerState* ps = GameManager::Progress();
  if (!ps) return;
  if (ps->GetPackInfo(groupKey).Price >= 1) return;  // this category is not bought yet
  // Comes before the money check, so a player with too little money can still turn to the
  // placeholder page.
  if (nextPackSellsNothing()) {
    // The placeholder page is shown, and nothing is charged for it.
    GaleryItem* first = nullptr;
    if (HasUnfinishedLevels(first)) return;
    if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->ShowNextCategory();
    return;
  }
  if (!hasEnoughMoney()) {
    NoMoneySignal();
    return;
  }
  GaleryItem* first = nullptr;
  // Asked before ownership: even an owned next pack does not turn the page while a level here is
  // unfinished. The call also pulses those tiles, which is the player's only answer in that case.
  if (HasUnfinishedLevels(first)) return;
  if (owned()) {
    GoToNextPackPage();
    return;
  }
  // A further press during the wait drops the pending unlock and starts the wait anew. Presses at
  // 0 s and 1 s lead to one purchase at 3.6 s, not two.
  seq.Kill();
  // The callbacks run later, so they hold a Ref and test it before each use.
  Ref<GalleryGroupCost> self = this;
  Sequence* s = Tweens::NewSequence();
  s->InsertCallback(0, [self] {
     if (!self) return;
     if (self->nextPackButtonBundle) self->nextPackButtonBundle->SetEnabled(false);
     if (self->bundleAnimator) self->bundleAnimator->SetTrigger("UnlockBundle");
   })->InsertCallback(kUnlockDelay, [self] {
    if (self) self->FinishUnlock();
  });
  seq = s;
}

void GalleryGroupCost::FinishUnlock() {
  // The money was enough at the press; a level bought during the wait may have spent it.
  if (!owned() && !hasEnoughMoney())
    NoMoneySignal();
  else
    GoToNextPackPage();
  // Undoes the disabling done when the sequence began. It has to run on both outcomes, or a
  // refused purchase would leave the control dead.
  if (nextPackButtonBundle) nextPackButtonBundle->SetEnabled(true);
}

// Goes through the tiles of the whole gallery and keeps those whose model belongs to groupKey. It
// doesn't stop at the first hit, because each unfinished tile has to pulse: with levels 5 and 6
// open, both pulse and first is the tile met earlier in AddedModels. Without a gallery or progress
// it reports nothing unfinished.
bool GalleryGroupCost::HasUnfinishedLevels(GaleryItem*& first) {
  first = nullptr;
  ScreenGallery* gallery = ScreenGallery::Instance();
  PlayerState* ps = GameManager::Progress();
  if (!gallery || !ps) return false;
  const size_t count = gallery->AddedModels.size();
  for (size_t i = 0; i < count; ++i) {
    GaleryItem* item = gallery->AddedModels[i].get();
    if (!item || !item->level || item->level->Group != groupKey) continue;
    const LevelInfoBuySell* info = nullptr;
    if (ps->GetLevelFinishedInfo(item->levelIndex, info)) continue;
    item->AnimateIndicate();
    if (!first) first = item;
  }
  return first != nullptr;
}

// Checks neither the money nor the finished levels; OnNextLevelClick and FinishUnlock do that
// before calling.
void GalleryGroupCost::GoToNextPackPage() {
  if (PlayerState* ps = GameManager::Progress()) ps->BuyCategory(categoryIndex + 1);
  if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->ShowNextCategory();
}

// A page destroyed during the wait makes no purchase.
void GalleryGroupCost::OnDestroy() { seq.Kill(); }

// ---- GalleryGroupSimple ------------------------------------------------------------------
void GalleryGroupSimple::Init(ModelGroup group) {
  if (title) title->SetText(TitleOf(group));
}

}  // namespace ng
