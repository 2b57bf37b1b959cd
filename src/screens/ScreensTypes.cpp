// The screens folder's component types, touched so prefabs and scenes can name them.
#include "screens/AnchorHider.h"
#include "screens/GaleryItem.h"
#include "screens/GalleryGroup.h"
#include "screens/GameFrame.h"
#include "screens/GameSounds.h"
#include "screens/HintPlacement.h"
#include "screens/LandscapePlacement.h"
#include "screens/LevelProgress.h"
#include "screens/MoneyBalance.h"
#include "screens/NailFeedbackDisplay.h"
#include "screens/OptionsPanel.h"
#include "screens/PoolsHelper.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"
#include "screens/VerticalBubbleFloater.h"

namespace ng {

// The descriptors StaticType returns are dropped, since the calls matter only for the touch
// itself. Bases such as GalleryGroup, GaleryItem and GameFrameBase have their own line beside the
// types named after them. SoundClip and Vibrator are absent because neither is a component: one is
// a plain record inside other components, the other a class of static functions.
void RegisterScreensTypes() {
  HintPlacement::StaticType();
  VerticalAnchorHider::StaticType();
  HorizontalAnchorHider::StaticType();
  VerticalBubbleFloater::StaticType();
  // Listed separately from PoolsHelper, so the base is touched in its own right too.
  PoolsHelperBase::StaticType();
  PoolsHelper::StaticType();
  ScreenGame::StaticType();
  MoneyBalance::StaticType();
  LevelProgress::StaticType();
  NailFeedbackDisplay::StaticType();
  ScreenGallery::StaticType();
  GalleryGroup::StaticType();
  GalleryGroupCost::StaticType();
  GalleryGroupSimple::StaticType();
  GalleryToolItem::StaticType();
  GaleryItem::StaticType();
  GaleryItemCost::StaticType();
  GaleryItemSimple::StaticType();
  OptionsPanel::StaticType();
  GameSounds::StaticType();
  GameFrameBase::StaticType();
  GameFrame::StaticType();
  LandscapePlacement::StaticType();
}

}  // namespace ng
