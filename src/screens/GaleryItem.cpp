/*
 * Builds gallery tiles that hold a cloned model and start its level when pressed. Init clones the
 * model into modelHolder and fills two parallel lists, the renderers and their own materials, then
 * refreshes the tile. The cost and simple variants decide from the player's progress whether
 * ApplyMaterials gives those materials back or covers the model with the locked one, and which
 * markers show. Their click handlers apply their own access rules before passing levelIndex to the
 * game manager.
 */
#include "screens/GaleryItem.h"

#include <string>

#include "core/Log.h"
#include "core/Prefab.h"
#include "core/UILayers.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "rewards/Extensions.h"
#include "screens/GalleryGroup.h"
#include "screens/ScreenGame.h"

namespace ng {

// Fits the label into the free width of its parent, changing only x and width. Positions count
// from the parent's centre, so the label and coin are expected to be anchored and pivoted there.
// For a 200 x 40 parent, end is 10 and the label spans -90 to 90. With a 30 wide coin at x = -70,
// left becomes -70 + 15 + 5 = -50, giving centre 20 and width 140.
void PlacePriceLabel(Text* label, const GameObject* coin, bool coinShown) {
  if (!label) return;
  auto* rt = label->gameObject()->GetComponent<RectTransform>();
  Transform* parent = label->transform().parent();
  auto* pill = parent ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
  if (!rt || !pill) return;
  const Vector2 size = pill->Rect().size();
  const float end = size.y * 0.25f;
  float left = -size.x * 0.5f + end, right = size.x * 0.5f - end;
  if (coinShown && coin)
    if (auto* c = coin->GetComponent<RectTransform>())
      left = c->anchoredPosition().x + c->sizeDelta().x * 0.5f + end * 0.5f;
  rt->SetAnchoredPosition({(left + right) * 0.5f, rt->anchoredPosition().y});
  rt->SetSizeDelta({right - left, rt->sizeDelta().y});
}
namespace {

void StartLevel(int32_t level) {
  if (GameManager* gm = GameManager::Instance()) gm->StartLevel(level);
}

}  // namespace

// ---- GaleryItem --------------------------------------------------------------------------
void GaleryItem::Describe(TypeBuilder<GaleryItem>& t) {
  t.Field("modelHolder", &GaleryItem::modelHolder)
      .Field("levelIndex", &GaleryItem::levelIndex)
      .Op("RefreshVisuals", &GaleryItem::RefreshVisuals)
      .Op("OnUserClick", &GaleryItem::OnUserClick)
      .Op("AnimateIndicate", &GaleryItem::AnimateIndicate);
}

// Without a template or holder the tile ends up with no level and empty lists, and RefreshVisuals
// is not run.
void GaleryItem::Init(GameObject* modelTemplate, int32_t index) {
  levelIndex = index;
  level = nullptr;
  cachedMeshes.clear();
  cachedMaterials.clear();
  if (!modelTemplate || !modelHolder) return;
  GameObject* clone = Instantiate(modelTemplate, modelHolder.get());
  if (!clone) return;
  Model* model = clone->GetComponent<Model>();
  level = model;
  // The model says how a UI view should hold it.
  if (model && model->galleryPivot) {
    // The pose goes to the holder, not the clone; a model without a pivot leaves the holder's pose
    // alone.
    const Transform& pivot = model->galleryPivot->transform();
    modelHolder->SetLocalPosition(pivot.localPosition());
    modelHolder->SetLocalScale(pivot.localScale());
    modelHolder->SetLocalRotation(pivot.localRotation());
  }
  Extensions::SetLayer(&clone->transform(), Layers::NameToLayer("UI"));

  std::vector<MeshRenderer*> renderers;
  clone->GetComponentsInChildren(renderers);
  cachedMeshes.reserve(renderers.size());
  cachedMaterials.reserve(renderers.size());
  for (MeshRenderer* r : renderers) {
    // Both lists grow together, so index i means the same renderer in each; ApplyMaterials relies
    // on that.
    cachedMeshes.emplace_back(r);
    // A per-renderer copy, so the locked swap never touches the material other levels share.
    cachedMaterials.push_back(r->OwnMaterial());
  }
  RefreshVisuals();
}

void GaleryItem::RefreshVisuals() {}

void GaleryItem::OnUserClick() { StartLevel(levelIndex); }

void GaleryItem::AnimateIndicate() {
  // A pulse still running would make the new one start (and end) from a swollen scale.
  if (indicate_) {
    indicate_.Kill();
    transform().SetLocalScale(indicateBase_);
  }
  indicateBase_ = transform().localScale();
  indicate_ = Tweens::PunchScale(transform(), {0.2f, 0.2f, 0.2f}, kIndicateDuration, kIndicateVibrato, 1);
}

// Renderers destroyed since Init are skipped. An index with no cached material gets the locked one
// even when unlocked.
void GaleryItem::ApplyMaterials(bool unlocked, const std::shared_ptr<Material>& locked) {
  for (size_t i = 0; i < cachedMeshes.size(); ++i) {
    MeshRenderer* r = cachedMeshes[i].get();
    if (!r) continue;
    r->SetMaterial(unlocked && i < cachedMaterials.size() ? cachedMaterials[i] : locked);
  }
}

// The pulse drives this object's transform, so it must not outlive the tile.
void GaleryItem::OnDestroy() { indicate_.Kill(); }

// ---- GaleryItemCost ----------------------------------------------------------------------
void GaleryItemCost::Describe(TypeBuilder<GaleryItemCost>& t) {
  t.Field("lockedMaterial", &GaleryItemCost::lockedMaterial)
      .Field("starsHolder", &GaleryItemCost::starsHolder)
      .Field("lockHolder", &GaleryItemCost::lockHolder)
      .Field("unlockText", &GaleryItemCost::unlockText)
      .Field("starsHolders", &GaleryItemCost::starsHolders)
      .Field("priceHolder", &GaleryItemCost::priceHolder)
      .Field("priceIcon", &GaleryItemCost::priceIcon)
      .Field("priceText", &GaleryItemCost::priceText)
      .Field("soldIndicator", &GaleryItemCost::soldIndicator)
      .Field("profitText", &GaleryItemCost::profitText)
      .Field("profitColor", &GaleryItemCost::profitColor)
      .Field("lossColor", &GaleryItemCost::lossColor);
}

// The price is stored before the base Init because that ends in a refresh, which displays it.
void GaleryItemCost::Init(GameObject* modelTemplate, int32_t index) {
  PlayerState* ps = GameManager::Progress();
  levelCost = ps ? ps->GetLevelModelCost(index) : 0;
  GaleryItem::Init(modelTemplate, index);
}

void GaleryItemCost::RefreshVisuals() {
  PlayerState* ps = GameManager::Progress();
  if (!ps) return;
  // A tile without a model counts as group 0.
  const int32_t group = level ? static_cast<int32_t>(level->Group) : 0;
  isUnlocked = group <= ps->MaxUnlockedCategory;
  ApplyMaterials(isUnlocked, lockedMaterial);
  SetShown(lockHolder, !isUnlocked);
  // A locked tile says what opens it rather than leaving its lower half blank: the pack before
  // its own (the "Next pack" control on that page buys this one).
  if (unlockText && !isUnlocked && group > 0)
    unlockText->SetText("Finish " + GalleryGroup::TitleOf(static_cast<ModelGroup>(group - 1)) + "\nto unlock");
  SetShown(priceHolder, isUnlocked);

  // A zero cost reads as owned in the label, whatever the owned state says.
  const bool priced = !(levelCost == 0 || ps->GetLevelOwnedState(levelIndex));
  if (priceText) priceText->SetText(priced ? std::to_string(levelCost) : std::string("Owned!"));
  SetShown(priceIcon, priced);
  PlacePriceLabel(priceText.get(), priceIcon.get(), priced);

  const LevelInfoBuySell* info = nullptr;
  if (isUnlocked && ps->GetLevelFinishedInfo(levelIndex, info) && info) {
    SetShown(soldIndicator, true);
    SetShown(starsHolder, info->Stars > 0);
    // With 2 stars, holders 0 and 1 show and 2 hides; a shorter list is simply used up to its end.
    for (int k = 0; k < 3 && k < static_cast<int>(starsHolders.size()); ++k)
      SetShown(starsHolders[static_cast<size_t>(k)], k < info->Stars);
    // Sold at 250 after costing 300 gives -50 in lossColor. Breaking even counts as a gain and
    // gets the plus sign.
    const float result = info->SoldPrice - static_cast<float>(levelCost);
    if (profitText) {
      char buf[32];
      std::string_view number = ScreenGame::FormatMoney(result, buf);
      std::string text = result >= 0 ? "+" : "";
      text.append(number.data(), number.size());
      profitText->SetText(text);
      profitText->color = result >= 0 ? profitColor : lossColor;
    }
  } else {
    SetShown(soldIndicator, false);
    SetShown(starsHolder, false);
  }
}

// Goes by isUnlocked from the last refresh, so a newly opened group accepts presses only after
// RefreshVisuals has run again.
void GaleryItemCost::OnUserClick() {
  if (!isUnlocked) return;
  PlayerState* ps = GameManager::Progress();
  if (!ps) return;
  // An owned level skips both the money check and the purchase, so replaying it costs nothing.
  if (!ps->GetLevelOwnedState(levelIndex)) {
    // Money equal to the cost is enough to buy.
    if (ps->Money < static_cast<float>(levelCost)) {
      if (Arena* arena = Arena::Instance()) arena->ShowNoMoney();
      return;
    }
    ps->BuyLevel(levelIndex);
  }
  StartLevel(levelIndex);
}

// ---- GaleryItemSimple --------------------------------------------------------------------
void GaleryItemSimple::Describe(TypeBuilder<GaleryItemSimple>& t) {
  t.Field("lockedMaterial", &GaleryItemSimple::lockedMaterial)
      .Field("starsHolder", &GaleryItemSimple::starsHolder)
      .Field("lockHolder", &GaleryItemSimple::lockHolder)
      .Field("starsHolders", &GaleryItemSimple::starsHolders);
}

void GaleryItemSimple::RefreshVisuals() {
  PlayerState* ps = GameManager::Progress();
  if (!ps) return;
  // The limits differ by one on purpose of each check: with MaxUnlockedLevel at 5, tile 4 shows
  // its own materials, while tile 5 keeps the locked material yet can be pressed.
  ApplyMaterials(levelIndex < ps->MaxUnlockedLevel, lockedMaterial);
  const LevelInfoBuySell* info = nullptr;
  if (!ps->GetLevelFinishedInfo(levelIndex, info) || !info) return;  // markers stay as they were
  SetShown(starsHolder, info->Stars >= 1 && levelIndex < ps->MaxUnlockedLevel);
  SetShown(lockHolder, levelIndex > ps->MaxUnlockedLevel);
  for (int k = 0; k < 3 && k < static_cast<int>(starsHolders.size()); ++k)
    SetShown(starsHolders[static_cast<size_t>(k)], k < info->Stars);
}

// The level equal to MaxUnlockedLevel is playable; later ones, or a press without player progress,
// do nothing.
void GaleryItemSimple::OnUserClick() {
  PlayerState* ps = GameManager::Progress();
  if (ps && levelIndex <= ps->MaxUnlockedLevel) StartLevel(levelIndex);
}

}  // namespace ng
