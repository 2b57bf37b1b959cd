/*
 * Polls for remote configuration and also listens for updates, ending the level start's wait
 * through a shared static flag.
 */
#include "ads/RemoteConfigHandler.h"

#include "core/Log.h"
#include "core/TimedCalls.h"
#include "flow/GameManager.h"
#include "model/Model.h"  // before GameManager.h, whose Ref<Model> list needs the whole type

namespace ng {

void RemoteConfigHandler::Awake() {
  if (Scene* s = gameObject()->scene()) ServiceEventPump::EnsureIn(*s);
}

void RemoteConfigHandler::Start() {
  Ref<RemoteConfigHandler> self(this);
  updates_ = Services::Analytics().SubscribeRemoteConfigUpdated([self] {
    if (self) self->MyOnRemoteConfigsUpdateFunction();
  });
  InvokeRepeating(this, "StoreRemoteConfig", 0.0f, kPollPeriod);
}

void RemoteConfigHandler::OnDestroy() {
  Services::Analytics().Unsubscribe(updates_);
  updates_ = 0;
}

void RemoteConfigHandler::StoreRemoteConfig() {
  // The test uses the count before the decrement: starting at 2, t runs 2, 1, 0, -1, and the -1
  // poll gives up waiting.
  int t = remoteConfigTries;
  remoteConfigTries = t - 1;
  if (t < 0 || Services::Analytics().IsRemoteConfigReady()) {
    MyOnRemoteConfigsUpdateFunction();
    GameManager::RemoteConfigFlag = true;
    // Stops only the polling; the update subscription lasts until OnDestroy, so later updates are
    // still logged.
    CancelInvoke(this, "StoreRemoteConfig");
  }
}

void RemoteConfigHandler::MyOnRemoteConfigsUpdateFunction() {
  std::string speed = Services::Analytics().GetRemoteConfigValue("hammer_speed", "4.6");
  Log::Info(kLogPrefix + speed);
}

}  // namespace ng
