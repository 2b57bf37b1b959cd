// The screens folder's type registration (the game's type list calls it).
#pragma once

namespace ng {
void RegisterScreensTypes();
}
