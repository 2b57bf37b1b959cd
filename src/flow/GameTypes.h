// GameTypes: registers every component type of the game (and of the engine) by name, so the
// game's scene and prefabs can name them. The launcher and the tests call it once.
#pragma once

namespace ng {

void RegisterGameTypes();

}  // namespace ng
