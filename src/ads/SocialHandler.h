// SocialHandler: starts and activates the social platform when the scene is created, and
// freezes the game (time scale 0) while the platform's own screens cover it.
//
// Already initialised: the app is activated at once. Otherwise the platform is initialised with
// InitCallback (activates, or logs "local social: failed to initialise") and the visibility
// callback OnGameVisibilityChanged; both arrive through the service pump, on the main thread.
#pragma once
#include "core/Component.h"

namespace ng {

class SocialHandler : public Component {
  NG_COMPONENT(SocialHandler, Component)
 public:
  static constexpr const char* kInitFailedLine = "local social: failed to initialise";

  void InitCallback();
  // Time scale 1 when the game is shown again, 0 while the platform's screens hide it.
  void OnGameVisibilityChanged(bool isGameShown);

  static void Describe(TypeBuilder<SocialHandler>& t) { t.Op("InitCallback", &SocialHandler::InitCallback); }

 protected:
  void Awake() override;
};

}  // namespace ng
