// DemoScene: a small scene that shows the headless runtime working until the game's own scene
// exists: a few spinning, orbiting objects that report where they are once a second.
#pragma once

namespace ng {

void RegisterDemoTypes();

}  // namespace ng
