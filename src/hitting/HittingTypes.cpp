/*
 * Calls StaticType on the hitting module's components in one place and discards the results, so
 * the calls count only for their side effects.
 */
#include "hitting/HitFeedback.h"
#include "hitting/MarkRing.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "hitting/Obstacle.h"
#include "hitting/ShaftTrim.h"
#include "hitting/Tool.h"

namespace ng {

// A component type added to this module needs its own line here.
void RegisterHittingTypes() {
  Tool::StaticType();
  ToolHammer::StaticType();
  ToolScrewDriver::StaticType();
  Obstacle::StaticType();
  NailLevel::StaticType();
  NailScrew::StaticType();
  ShaftTrim::StaticType();
  HitFeedback::StaticType();
  MarkRing::StaticType();
}

}  // namespace ng
