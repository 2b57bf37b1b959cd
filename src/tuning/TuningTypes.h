// TuningTypes: registers the publisher SDK's component types (Fetcher, OrlimoSDKManager) by
// name, so scenes and prefabs can name them. The engine's type list calls it once.
#pragma once

namespace ng {

void RegisterTuningTypes();

}  // namespace ng
