/*
 * Answers the host from the currently loaded settings at each call, so it follows a launch or a
 * reset, and builds the status message table once on first use.
 */
#include "tuning/Constants.h"

#include "tuning/Config.h"

namespace ng {

std::string Constants::HOST_ADDRESS() { return Config::settings ? Config::settings->GetConfigHost() : std::string(); }

const std::map<int, std::string>& Constants::ErrorMessages() {
  static const std::map<int, std::string> messages{
      {400, "App ID not provided or is wrong. You may be ok with that as long as you don't publish for this platform."},
      {404,
       "Provided App ID not found. Please double check the App ID for this platform or contact your Publish Manager"},
  };
  return messages;
}

}  // namespace ng
