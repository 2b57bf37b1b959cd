/*
 * Gathers the registration functions of the engine and the game's folders into one call, engine
 * types first; a new folder's function has to be added to this list.
 */
#include "flow/GameTypes.h"

#include "ads/AdsManager.h"
#include "core/EngineTypes.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "rewards/ScreenEnd.h"
#include "screens/ScreensTypes.h"
#include "tuning/TuningTypes.h"

namespace ng {

void RegisterGameTypes() {
  RegisterEngineTypes();
  RegisterAdsTypes();
  RegisterFlowTypes();
  RegisterHittingTypes();
  RegisterModelTypes();
  RegisterMarksTypes();
  RegisterScreensTypes();
  RegisterRewardsTypes();
  RegisterTuningTypes();
}

}  // namespace ng
