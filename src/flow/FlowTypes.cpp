// The flow folder's component types, touched once so scenes and prefabs find them by name.
#include "flow/Arena.h"
#include "flow/GameManager.h"

namespace ng {

void RegisterFlowTypes() {
  GameManager::StaticType();
  Arena::StaticType();
}

}  // namespace ng
