/*
 * Asks each component class for its StaticType, which registers it.
 */
#include "tuning/TuningTypes.h"

#include "tuning/Fetcher.h"
#include "tuning/OrlimoSDKManager.h"

namespace ng {

void RegisterTuningTypes() {
  Fetcher::StaticType();
  OrlimoSDKManager::StaticType();
}

}  // namespace ng
