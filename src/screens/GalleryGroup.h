// GalleryGroup: one page of the gallery: a category's title, the tiles of its levels and, on
// the priced page, the next-pack control that unlocks the following category.
//
//   GalleryGroup* g = Instantiate(groupTemplate, scrollContent);
//   g->Init(ModelGroup::Furniture);                // title, next-pack control
//   GaleryItem* item = g->AddModel(levelTemplate, 2);
//   g->RefreshVisuals();                           // after the progress changed
//
// GalleryGroupCost::OnNextLevelClick (both next-pack controls) buys the next category once
// every level of this page has been finished: it fires "UnlockBundle" at once and makes the
// purchase 2.6 s later, checking the money again then (a level may have been bought meanwhile),
// and turns the gallery to the next page. A next pack already owned just turns the page.
// GalleryToolItem shows the tool that comes with a pack on the control.
#pragma once
#include <cstdint>
#include <string>
#include "core/UIRect.h"

#include "core/Animator.h"
#include "core/Component.h"
#include "core/GameObject.h"
#include "core/GameTypes.h"
#include "core/Object.h"
#include "core/Sequence.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"
#include "flow/PlayerState.h"

namespace ng {

class GaleryItem;
class Model;

// A tool model shown on a next-pack control.
class GalleryToolItem : public Component {
  NG_COMPONENT(GalleryToolItem, Component)
 public:
  Ref<Transform> modelHolder;  // parent of the tool model
  int32_t toolIndex = 0;       // the arena's tool template shown

  static void Describe(TypeBuilder<GalleryToolItem>& t);

  // Clones the arena's tool template `toolIndex` under modelHolder (its animator off), places
  // modelHolder with the tool's GalleryPivot and moves the clone to the "UI" layer.
  void Init(int toolIndex);
};

class GalleryGroup : public Component {
  NG_COMPONENT(GalleryGroup, Component)
 public:
  Ref<Transform> itemsHolder;   // parent of the group's tiles
  Ref<Text> title;              // the category's name
  Ref<GaleryItem> galleryItem;  // tile template, cloned once per level
  // The column of tiles, kept as tall as the page leaves between the title (itemsTop) and the
  // pack control (itemsBottom), so a tall phone shows more rows instead of a gap; both 0: as
  // authored.
  Ref<RectTransform> itemsView;
  float itemsTop = 0, itemsBottom = 0;

  static void Describe(TypeBuilder<GalleryGroup>& t);
  void Update() override;

  // Both do nothing in the base.
  virtual void Init(ModelGroup group);
  virtual void RefreshVisuals();
  // Clones a tile under itemsHolder and initialises it for `modelTemplate`. Without a template
  // it is a placeholder: it looks as the tile template does and only learns its levelIndex.
  // Null when there is no tile template.
  GaleryItem* AddModel(Model* modelTemplate, int levelIndex);

  // The category's name with every '_' as a blank ("Coming_Soon" -> "Coming Soon").
  static std::string TitleOf(ModelGroup group);
};

class GalleryGroupCost : public GalleryGroup {
  NG_COMPONENT(GalleryGroupCost, GalleryGroup)
 public:
  static constexpr float kUnlockDelay = 2.6f;  // "UnlockBundle" plays before the purchase

  Ref<GameObject> priceHolder;                    // price area of the plain control
  Ref<GameObject> priceBundleHolder;              // price area of the control with a tool
  Ref<Text> nextPriceText;                        // price on the plain control
  Ref<Text> nextPriceInBundleText;                // price on the control with a tool
  Ref<GameObject> nextPriceCoin;                  // coins beside those prices, hidden while they read
  Ref<GameObject> nextPriceInBundleCoin;          //   "Locked"
  Ref<GameObject> nextPackButton;                 // the plain control (next pack without a tool)
  Ref<Button> nextPackButtonBundle;               // the control with a tool
  Ref<GalleryToolItem> toolBundle;                // the tool shown on that control
  Ref<GameObject> backgroundNoMoney;              // shown while the next pack is too dear
  Ref<Animator> bundleAnimator;                   // trigger "UnlockBundle"
  Ref<GameObject> bundleStatusNew;                // next pack not owned yet
  Ref<GameObject> bundleStatusOwned;              // next pack owned
  Ref<GameObject> raysHolder;                     // decoration, hidden at every refresh
  Ref<GameObject> bundleParticles;                // authored only
  SequenceHandle seq;                             // the pending unlock
  ModelGroup groupKey = ModelGroup::Decorations;  // run time: the page's category
  int32_t categoryIndex = 0;                      // run time: the same as an index

  static void Describe(TypeBuilder<GalleryGroupCost>& t);

  void Init(ModelGroup group) override;
  void RefreshVisuals() override;

  // Both next-pack controls.
  void OnNextLevelClick();
  // Pulses every never-finished tile of this category; `first` is the first of them.
  bool HasUnfinishedLevels(GaleryItem*& first);
  // Buys the next category (nothing to pay when owned) and turns the gallery's page.
  void GoToNextPackPage();
  void ShowBuyNexButton();

  // The following category's pack record (a detached fresh one past the stored packs).
  PackInfo& nextPackInfo();
  bool hasEnoughMoney();
  bool owned();
  // The next category is the Coming_Soon placeholder, with no level to play: never sold.
  bool nextPackSellsNothing() const;

 protected:
  void OnDestroy() override;

 private:
  void FinishUnlock();
};

// A page without prices: only the title.
class GalleryGroupSimple : public GalleryGroup {
  NG_COMPONENT(GalleryGroupSimple, GalleryGroup)
 public:
  void Init(ModelGroup group) override;
};

}  // namespace ng
