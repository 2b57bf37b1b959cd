#include "ads/AnalyticsHandler.h"

#include "core/Services.h"

namespace ng {

void AnalyticsHandler::Awake() {
  AnalyticsService& analytics = Services::Analytics();
  analytics.Initialize();
  analytics.SetSocialId(socialPlatformAppId);
}

void AnalyticsHandler::SendDesignEvent(const std::string& name) { Services::Analytics().DesignEvent(name); }

void AnalyticsHandler::SendLevelComplete(int levelIndex) {
  Services::Analytics().ProgressionEvent(ProgressionStatus::Complete, std::to_string(levelIndex));
}

}  // namespace ng
