// AnalyticsHandler: starts the analytics service when the scene is created, and the one place
// the game's own events are sent from.
//
//   AnalyticsHandler::SendDesignEvent("tutorial_done");   // the first tool impact of a level
//   AnalyticsHandler::SendLevelComplete(9);               // progression Complete, level "9"
//
// The events go to whatever analytics service is installed (Services::Analytics()), whether
// or not a handler is in the scene.
#pragma once
#include <string>

#include "core/Component.h"

namespace ng {

class AnalyticsHandler : public Component {
  NG_COMPONENT(AnalyticsHandler, Component)
 public:
  // The social platform's application id (a 15-digit number) handed to the analytics service;
  // configuration, set in the scene by whoever ships the game.
  std::string socialPlatformAppId = "";

  static void SendDesignEvent(const std::string& name);
  // Progression event with status Complete for a 0-based level index ("0" is the first level).
  static void SendLevelComplete(int levelIndex);

  static void Describe(TypeBuilder<AnalyticsHandler>& t) {
    t.Field("socialPlatformAppId", &AnalyticsHandler::socialPlatformAppId);
  }

 protected:
  void Awake() override;
};

}  // namespace ng
