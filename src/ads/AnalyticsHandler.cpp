/*
 * Sets up the analytics service in Awake and offers static senders that need no instance, since
 * they fetch the service at each call.
 */
#include "ads/AnalyticsHandler.h"

#include <optional>
#include <string>

#include "core/Services.h"
#include "tuning/Settings.h"

namespace ng {

void AnalyticsHandler::Awake() {
  AnalyticsService& analytics = Services::Analytics();
  analytics.Initialize();
  // The shipped settings' id; the scene's field only when the settings name none.
  std::string id = socialPlatformAppId;
  if (std::optional<Settings> settings = Settings::LoadAsset(); settings && !settings->GetSocialAppId().empty())
    id = settings->GetSocialAppId();
  // With no id in the settings or the scene, this passes an empty string.
  analytics.SetSocialId(id);
}

void AnalyticsHandler::SendDesignEvent(const std::string& name) { Services::Analytics().DesignEvent(name); }

void AnalyticsHandler::SendLevelComplete(int levelIndex) {
  Services::Analytics().ProgressionEvent(ProgressionStatus::Complete, std::to_string(levelIndex));
}

}  // namespace ng
