/*
 * Activates the app on the social platform, initialising the platform first if needed, and ties
 * the game's time scale to its visibility reports.
 */
#include "ads/SocialHandler.h"

#include "core/Log.h"
#include "core/Scene.h"
#include "core/Services.h"
#include "core/Time.h"

namespace ng {

void SocialHandler::Awake() {
  if (Scene* s = gameObject()->scene()) ServiceEventPump::EnsureIn(*s);
  SocialService& social = Services::Social();
  if (social.IsInitialized()) {
    social.ActivateApp();
    return;
  }
  // The platform may outlive this handler: its callbacks hold a weak reference.
  Ref<SocialHandler> self(this);
  social.Init(
      [self] {
        if (self) self->InitCallback();
      },
      [self](bool shown) {
        if (self) self->OnGameVisibilityChanged(shown);
      });
}

void SocialHandler::InitCallback() {
  SocialService& social = Services::Social();
  // The callback carries no result, so success is read back from the service.
  if (social.IsInitialized()) {
    social.ActivateApp();
  } else {
    Log::Info(kInitFailedLine);
  }
}

// Scale 0 also holds back timed calls that run on scaled time.
void SocialHandler::OnGameVisibilityChanged(bool isGameShown) { Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

}  // namespace ng
