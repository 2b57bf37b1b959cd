/*
 * Builds the gallery's pages and tiles from the game manager's level list, then keeps them in step
 * with the game as the screen comes and goes. Build fills AddedModels and galleryCategories, and
 * RefreshVisuals walks those two lists on each Show, so a Show before any build finds them empty
 * and refreshes nothing. Showing and hiding go through the animator's "Visible" flag and a
 * CanvasGroup on the holder. Separately, Update compares the scroll view's page state with what
 * the dots last showed and redraws them on a difference.
 */
#include "screens/ScreenGallery.h"

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Prefab.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "model/Model.h"

namespace ng {

void ScreenGallery::Describe(TypeBuilder<ScreenGallery>& t) {
  t.Field("holder", &ScreenGallery::holder)
      .Field("buyNewKitTutorial", &ScreenGallery::buyNewKitTutorial)
      .Field("scrollContiner", &ScreenGallery::scrollContiner)
      .Field("galleryGroupTemplate", &ScreenGallery::galleryGroupTemplate)
      .Field("anim", &ScreenGallery::anim)
      .Field("overlay", &ScreenGallery::overlay)
      .Field("horizontalScroll", &ScreenGallery::horizontalScroll)
      .Field("pageDots", &ScreenGallery::pageDots)
      .Op("InitCost", &ScreenGallery::InitCost)
      .Op("Show", &ScreenGallery::Show)
      .Op("Hide", &ScreenGallery::Hide)
      .Op("RefreshVisuals", &ScreenGallery::RefreshVisuals)
      .Op("ShowNextCategory", &ScreenGallery::ShowNextCategory);
}

// Init is a template, so this plain method is what the "InitCost" op can name; it fixes the tile
// kind to GaleryItemCost.
void ScreenGallery::InitCost() { Init<GaleryItemCost>(); }

void ScreenGallery::Build(const TypeInfo& itemKind) {
  // Cleared before the level check, so a build that finds no levels leaves both lists empty and
  // RefreshVisuals returns at once.
  galleryCategories.clear();
  AddedModels.clear();
  if (scrollContiner) DestroyChildren(*scrollContiner);

  GameManager* gm = GameManager::Instance();
  if (!gm || gm->levels.empty()) {
    Log::Error("ScreenGallery: no levels to show");
    return;
  }
  const std::vector<Ref<Model>>& levels = gm->levels;
  // An empty level entry counts as Decorations, so its index still reaches AddModel and later
  // levels keep their positions.
  auto groupOf = [&](size_t i) { return levels[i] ? levels[i]->Group : ModelGroup::Decorations; };

  // One page per category, in pack order (the pack control turns to the next page, which must
  // be the next pack's), each with its levels in list order: the levels of a category may lie
  // anywhere in the list, since stored progress pins every level to its position.
  AddedModels.resize(levels.size());
  // Relies on the groups being numbered from 0 with Coming_Soon highest; a level whose group lies
  // outside that range would get no page.
  for (int category = 0; category <= static_cast<int>(ModelGroup::Coming_Soon); ++category) {
    const auto group = static_cast<ModelGroup>(category);
    GalleryGroup* page = nullptr;
    for (size_t i = 0; i < levels.size(); ++i) {
      if (groupOf(i) != group) continue;
      if (!page) {
        page = InstantiateNewGroup(group);
        galleryCategories.emplace_back(page);
        // Gives up on this category only. The empty entry just added stays in the list, which is
        // why RefreshVisuals tests each page.
        if (!page) break;
      }
      GaleryItem* item = page->AddModel(levels[i].get(), static_cast<int>(i));
      if (item && item->Type().IsA(itemKind)) AddedModels[i] = item;
    }
  }

  // Placeholders are numbered after the last level: with 10 levels they get 10 to 15, so none
  // shares a level's index.
  const int count = static_cast<int>(levels.size());
  if (GalleryGroup* soon = InstantiateNewGroup(ModelGroup::Coming_Soon))
    for (int k = 0; k < kPlaceholderCount; ++k) soon->AddModel(nullptr, count + k);

  if (overlay) overlay->SetActive(false);
  if (holder) holder->SetActive(false);
}

GalleryGroup* ScreenGallery::InstantiateNewGroup(ModelGroup currentGroup) {
  if (!galleryGroupTemplate) {
    Log::Error("ScreenGallery: no page template");
    return nullptr;
  }
  GalleryGroup* page = Instantiate(galleryGroupTemplate.get(), scrollContiner ? scrollContiner.get() : &transform());
  // Init runs before the page is returned, so it comes ahead of every AddModel the caller makes.
  if (page) page->Init(currentGroup);
  return page;
}

namespace {
// The gallery's controls take presses only while it is shown: during its slide out a second
// tap on an item would start another level over the one just started.
void SetInteractable(GameObject* holder, bool on) {
  if (!holder) return;
  CanvasGroup* group = holder->GetComponent<CanvasGroup>();
  if (!group) {
    // Without a group nothing blocks presses, so switching on needs none; the first Hide adds it.
    if (on) return;
    group = holder->AddComponent<CanvasGroup>();
  }
  group->interactable = on;
}
}  // namespace

void ScreenGallery::Show() {
  SetInteractable(holder.get(), true);
  RefreshVisuals();
  if (anim) anim->SetBool("Visible", true);
  if (Arena* arena = Arena::Instance()) arena->NoteShowGallery();
  // Stays false without a game manager, which keeps the purchase hint hidden.
  bool first = false;
  if (GameManager* gm = GameManager::Instance()) first = gm->State().CheckAndUpdateFirstGalleryEver();
  if (buyNewKitTutorial) buyNewKitTutorial->SetActive(first);
}

void ScreenGallery::Hide() {
  SetInteractable(holder.get(), false);
  if (anim) anim->SetBool("Visible", false);
}

void ScreenGallery::RefreshVisuals() {
  if (AddedModels.empty()) return;
  const size_t items = AddedModels.size();
  for (size_t i = 0; i < items; ++i)
    if (GaleryItem* item = AddedModels[i].get()) item->RefreshVisuals();
  const size_t pages = galleryCategories.size();
  for (size_t i = 0; i < pages; ++i)
    if (GalleryGroup* page = galleryCategories[i].get()) page->RefreshVisuals();
}

void ScreenGallery::ShowNextCategory() {
  if (horizontalScroll) horizontalScroll->NextPage();
}

void ScreenGallery::Update() {
  if (!pageDots || !horizontalScroll) return;
  const int pages = horizontalScroll->PageCount(), current = horizontalScroll->CurrentPage();
  // Both remembered values start at -1, which no page count equals, so the first check places the
  // dots.
  if (pages != dotsPages_ || current != dotsCurrent_) PlaceDots(pages, current);
}

void ScreenGallery::PlaceDots(int pages, int current) {
  dotsPages_ = pages;
  dotsCurrent_ = current;
  constexpr float kPitch = 36.0f;
  const Color on{0.23f, 0.165f, 0.125f, 1}, off{0.357f, 0.486f, 0.549f, 0.4f};
  const int dots = pageDots->childCount();
  // Pages beyond the number of dot children get no dot, so the scene needs one child per page.
  const int shown = pages < dots ? pages : dots;
  for (int i = 0; i < dots; ++i) {
    GameObject* dot = pageDots->GetChild(i)->gameObject();
    // A single page shows no dots at all.
    dot->SetActive(i < shown && shown > 1);
    if (i >= shown) continue;
    // Centres the row on x = 0: four dots lie at -54, -18, 18 and 54.
    if (auto* rt = dot->GetComponent<RectTransform>())
      rt->SetAnchoredPosition({(static_cast<float>(i) - static_cast<float>(shown - 1) * 0.5f) * kPitch, 0});
    if (auto* image = dot->GetComponent<Image>()) image->color = i == current ? on : off;
  }
}

}  // namespace ng
