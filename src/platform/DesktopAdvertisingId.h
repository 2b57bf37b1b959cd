// DesktopAdvertisingId: the desktop's advertising identifier source. A desktop has no
// advertising identifier, and a machine's own identifiers are never sent in its place, so it
// answers at once that it cannot supply one (the SDK then sends its placeholder).
#pragma once
#include "tuning/LaunchServices.h"

namespace ng {

class DesktopAdvertisingId final : public AdvertisingIdSource {
 public:
  bool Request(Answer) override { return false; }
};

}  // namespace ng
