// EngineTypes: registers every engine component type by name, so prefabs can name them.
#pragma once

namespace ng {

void RegisterEngineTypes();

}  // namespace ng
