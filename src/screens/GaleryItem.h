// GaleryItem: one tile of the gallery, a level's model in miniature with its lock, price, stars
// and the result of its last sale. Pressing the tile starts the level (buying it first when it
// is priced).
//
//   GaleryItem* item = group->AddModel(levelTemplate, 3);   // clones the tile, then Init
//   item->RefreshVisuals();                                  // after the progress changed
//   item->OnUserClick();                                     // the tile's button
//
// Init clones the model template under modelHolder, places modelHolder with the model's
// galleryPivot, moves the clone to the "UI" layer and gives each of its mesh renderers its own
// material copy, which RefreshVisuals swaps with lockedMaterial while the category is locked.
// A tile made without a template (the placeholders of categories still to come) is never
// initialised and shows whatever its template shows.
//
// Kinds: GaleryItemCost (priced levels, the game's gallery) and GaleryItemSimple (levels
// unlocked one after another by MaxUnlockedLevel).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Component.h"
#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Rendering.h"
#include "core/Transform.h"
#include "core/Tween.h"
#include "core/UIWidgets.h"

namespace ng {

// A price pill's label: with its coin shown, centred in the room between the coin and the
// pill's right end, clear of both; with the coin hidden ("Owned!", "Locked"), centred in the
// pill. The label's parent is the pill; its rounded ends keep a quarter of its height free.
void PlacePriceLabel(Text* label, const GameObject* coin, bool coinShown);

class Model;

class GaleryItem : public Component {
  NG_COMPONENT(GaleryItem, Component)
 public:
  static constexpr float kIndicateDuration = 1.0f;
  static constexpr int kIndicateVibrato = 10;

  Ref<Transform> modelHolder;                              // parent of the miniature
  std::vector<std::shared_ptr<Material>> cachedMaterials;  // run time: each renderer's own copy
  std::vector<Ref<MeshRenderer>> cachedMeshes;             // run time: the miniature's renderers
  int32_t levelIndex = 0;                                  // the level shown
  Ref<Model> level;                                        // run time: the miniature (a clone)

  static void Describe(TypeBuilder<GaleryItem>& t);

  // Builds the miniature of `modelTemplate` (a model template's object) for `levelIndex`.
  virtual void Init(GameObject* modelTemplate, int32_t levelIndex);
  // Brings the looks up to the player's progress; nothing in the base.
  virtual void RefreshVisuals();
  // Starts the level.
  virtual void OnUserClick();
  // Punches the tile's scale (a pulse that ends where it began); a new pulse replaces a
  // running one so repeated presses never leave the tile scaled.
  virtual void AnimateIndicate();

 protected:
  // Every renderer of the miniature gets its own material (unlocked) or `locked`.
  void ApplyMaterials(bool unlocked, const std::shared_ptr<Material>& locked);
  void OnDestroy() override;

 private:
  TweenHandle indicate_;
  Vector3 indicateBase_{1, 1, 1};
};

class GaleryItemCost : public GaleryItem {
  NG_COMPONENT(GaleryItemCost, GaleryItem)
 public:
  int32_t levelCost = 0;                      // run time: the level's price, taken by Init
  std::shared_ptr<Material> lockedMaterial;   // on every mesh while the category is locked
  Ref<GameObject> starsHolder;                // the star row
  Ref<GameObject> lockHolder;                 // the lock marker
  Ref<Text> unlockText;                       // under the lock: which pack to finish first
  std::vector<Ref<GameObject>> starsHolders;  // the three stars of the row
  Ref<GameObject> priceHolder;                // the price area
  Ref<GameObject> priceIcon;                  // money icon next to the price
  Ref<Text> priceText;                        // the price or "Owned!"
  Ref<GameObject> soldIndicator;              // a level finished at least once
  Ref<Text> profitText;                       // last sale against the price: "+N" / "-N"
  Color profitColor{0.36f, 0.8f, 0.32f, 1};   // a result of 0 or more
  Color lossColor{0.93f, 0.24f, 0.2f, 1};     // a negative result
  bool isUnlocked = false;                    // run time: category unlocked at the last refresh

  static void Describe(TypeBuilder<GaleryItemCost>& t);

  void Init(GameObject* modelTemplate, int32_t levelIndex) override;
  void RefreshVisuals() override;
  // Locked: nothing. Not owned: the no-money signal when too poor, else buys. Then starts.
  void OnUserClick() override;
};

class GaleryItemSimple : public GaleryItem {
  NG_COMPONENT(GaleryItemSimple, GaleryItem)
 public:
  std::shared_ptr<Material> lockedMaterial;   // on every mesh of a level not reached yet
  Ref<GameObject> starsHolder;                // the star row
  Ref<GameObject> lockHolder;                 // the lock marker
  std::vector<Ref<GameObject>> starsHolders;  // the three stars of the row

  static void Describe(TypeBuilder<GaleryItemSimple>& t);

  void RefreshVisuals() override;
  // Starts the level when it is MaxUnlockedLevel or earlier.
  void OnUserClick() override;
};

}  // namespace ng
