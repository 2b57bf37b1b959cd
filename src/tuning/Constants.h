// Constants: the publisher SDK's fixed texts and numbers (request fields and paths, response
// members, retry count, variable name prefixes, messages for known HTTP statuses).
//   std::string url = "https://" + Constants::HOST_ADDRESS() + "/" + Constants::EVERY_TIME_APP_OPEN_REQUEST;
#pragma once
#include <map>
#include <string>

namespace ng {

class Constants {
 public:
  static constexpr const char* CONF_VERSION_FIELD = "cv";
  static constexpr const char* CONF_VERSION_VALUE = "V2";
  static constexpr const char* APPLICATION_ID_FIELD = "ai";
  static constexpr const char* DEVICE_ID_FIELD = "di";
  static constexpr const char* USER_AGENT_FIELD = "ua";
  static constexpr const char* RESULT_FIELD = "res";
  static constexpr const char* S_ID = "s_id";
  static constexpr const char* FIRST_TIME_APP_OPEN_REQUEST = "olappfirsttime";
  static constexpr const char* EVERY_TIME_APP_OPEN_REQUEST = "olappeverytime";
  static constexpr int TRIES_BEFORE_ABORTING = 3;
  static constexpr const char* SETTINGS_FILENAME = "Settings";
  static constexpr const char* FLOAT_FLAG = "F_";
  static constexpr const char* BOOL_FLAG = "B_";
  static constexpr const char* INT_FLAG = "I_";
  static constexpr const char* STRING_FLAG = "S_";

  // The configuration server's host (and port), from the settings the launch loaded; empty
  // before that or when the settings name none.
  static std::string HOST_ADDRESS();
  // HTTP status -> the message shown for it (400 and 404).
  static const std::map<int, std::string>& ErrorMessages();
};

}  // namespace ng
