// RemoteConfigHandler: waits briefly for the analytics service's remote configuration, then
// raises GameManager::RemoteConfigFlag, which the level start waits for before it shows the tool.
//
// From Start it polls with the timed call "StoreRemoteConfig" at 0, 0.2, 0.4 ... seconds (scaled
// time). A poll that finds the configuration ready, or that finds remoteConfigTries used up
// (the fourth poll, at 0.6 s, with the default of 2), raises the flag and stops polling. Each
// time the service reports updated configuration, and once when the flag goes up, the handler
// logs the "hammer_speed" value it got (the game plays with the F_HAMMER_SPEED tunable variable;
// the line is a diagnostic).
#pragma once
#include "core/Component.h"
#include "core/Services.h"

namespace ng {

class RemoteConfigHandler : public Component {
  NG_COMPONENT(RemoteConfigHandler, Component)
 public:
  static constexpr const char* kLogPrefix = "local analytics: hammer_speed = ";
  static constexpr float kPollPeriod = 0.2f;

  int remoteConfigTries = 2;  // polls left before the handler stops waiting

  void StoreRemoteConfig();
  void MyOnRemoteConfigsUpdateFunction();

  static void Describe(TypeBuilder<RemoteConfigHandler>& t) {
    t.Field("remoteConfigTries", &RemoteConfigHandler::remoteConfigTries)
        .Op("StoreRemoteConfig", &RemoteConfigHandler::StoreRemoteConfig)
        .Op("MyOnRemoteConfigsUpdateFunction", &RemoteConfigHandler::MyOnRemoteConfigsUpdateFunction);
  }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  SubscriptionId updates_ = 0;
};

}  // namespace ng
