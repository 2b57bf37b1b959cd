// ScreenGallery: the gallery singleton: every level's tile, one page per category (in pack order)
// in a paged scroll view, then a page of six placeholders for what comes next. A page's tiles
// lie in a vertical scroll view of their own, so a category with many levels scrolls within its
// page.
//
//   if (auto* g = ScreenGallery::Instance()) g->InitCost();   // once, after the progress loads
//   if (auto* g = ScreenGallery::Instance()) g->Show();       // refreshes, then "Visible" on
//   if (auto* g = ScreenGallery::Instance()) g->Hide();       // a level starts
//
// Init builds the pages once from the game manager's level list: one page for each category that
// has levels, its tiles in list order (so 0,1,0 gives two pages, the first with levels 0 and 2). AddedModels
// holds the tile of every level by level index; the placeholder page is not in it nor in
// galleryCategories and is never refreshed. The first Show of a player's life shows the
// purchase hint. Show before Init brings the screen in without refreshing anything.
// From the moment it hides its controls take no presses (a CanvasGroup on its holder).
// The page dots (pageDots, beside the swipe hint) mark the current page, written only when the
// page or the page count changes.
#pragma once
#include <vector>

#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/GameTypes.h"
#include "core/Object.h"
#include "core/Reflection.h"
#include "core/Singleton.h"
#include "core/Transform.h"
#include "core/UIScrollView.h"
#include "screens/GaleryItem.h"
#include "screens/GalleryGroup.h"

namespace ng {

class ScreenGallery : public Singleton<ScreenGallery> {
  NG_COMPONENT(ScreenGallery, Singleton<ScreenGallery>)
 public:
  static constexpr int kPlaceholderCount = 6;

  Ref<GameObject> holder;                  // content root, hidden by Init
  Ref<GameObject> buyNewKitTutorial;       // hint of the first showing
  Ref<Transform> scrollContiner;           // parent of the pages
  Ref<GalleryGroup> galleryGroupTemplate;  // page template, cloned once per page
  Ref<Animator> anim;                      // bool "Visible"
  Ref<GameObject> overlay;                 // hidden by Init
  Ref<ScrollViewPaged> horizontalScroll;   // one page per child of scrollContiner
  Ref<Transform> pageDots;                 // one Image child per page at most; the current one dark
  // Run time, written only by Init: the tile of every level, by level index (an entry of
  // another kind than Init's stays empty).
  std::vector<Ref<GaleryItem>> AddedModels;
  // Run time: the level pages in page order (the placeholder page is not here).
  std::vector<Ref<GalleryGroup>> galleryCategories;

  static void Describe(TypeBuilder<ScreenGallery>& t);

  // Builds the pages for the game manager's levels with tiles of kind T.
  template <class T>
  void Init() {
    Build(T::StaticType());
  }
  void InitCost();

  void Show();
  void Hide();
  void RefreshVisuals();
  // Clones a page for `currentGroup` under scrollContiner and runs its Init; null without a
  // page template.
  GalleryGroup* InstantiateNewGroup(ModelGroup currentGroup);
  // The scroll view glides to its next page.
  void ShowNextCategory();
  // Keeps the page dots on the page the scroll view rests nearest.
  void Update() override;

 private:
  void Build(const TypeInfo& itemKind);
  void PlaceDots(int pages, int current);
  int dotsPages_ = -1, dotsCurrent_ = -1;  // what the dots show, so a resting screen writes nothing
};

}  // namespace ng
