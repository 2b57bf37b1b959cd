/*
 * Fills a LaunchEnvironment with the desktop's services and hands it to Config::OnGameLaunch,
 * whose answer is returned.
 */
#include "platform/PublisherLaunch.h"

#include <memory>

#include "platform/CurlWebRequests.h"
#include "platform/DesktopAdvertisingId.h"
#include "tuning/Config.h"

namespace ng {

bool RunLaunchSequence(const LaunchConfigInputs& inputs) {
  static DesktopAdvertisingId desktopIds;  // stateless: one for the process
  LaunchEnvironment env;
  env.settingsFile = inputs.settingsFile;
  long timeoutMs = inputs.requestTimeoutMs;
  // The CA file comes from the settings passed in when the factory is called; the timeout is
  // captured by value, so the factory holds no reference to `inputs`.
  env.makeWebRequests = [timeoutMs](const Settings& s) -> std::unique_ptr<WebRequestService> {
    CurlWebRequests::Options o;
    o.extraCaFile = s.GetConfigCaFile();
    o.timeoutMs = timeoutMs;
    return std::make_unique<CurlWebRequests>(o);
  };
  env.advertisingIds = &desktopIds;
  env.stopRequested = inputs.stopRequested;
  return Config::OnGameLaunch(env);
}

}  // namespace ng
