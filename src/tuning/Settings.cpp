/*
 * Turns a JSON settings file into a Settings value, or into nothing. LoadAsset picks the path,
 * Load reads the file whole, and FromText parses and checks it. A failure at any step gives
 * nullopt, so callers never see a half-filled object. The chosen path is shared by the whole
 * process until a reset.
 */
#include "tuning/Settings.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/Content.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Reflection.h"

namespace ng {
namespace {

std::string g_assetPath;
ResetHook g_resetSettingsPath([] { g_assetPath.clear(); });

// Answers false only for a present member of another type; missing or null leaves `out` at its
// default.
bool ReadText(const Json& j, const char* member, std::string& out, std::string& why) {
  auto it = j.find(member);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) {
    why = std::string("\"") + member + "\" is not a text";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<Settings> Settings::Load(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With an error code passed in, a failed check answers false instead of throwing, so it counts
  // as a missing file.
  if (!fs::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("settings: " + path + " cannot be read");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return FromText(text.str(), path);
}

std::optional<Settings> Settings::FromText(const std::string& text, const std::string& path) {
  namespace fs = std::filesystem;
  Json j;
  std::string parseError;
  if (!ParseJsonText(text, j, parseError) || !j.is_object()) {
    Log::Error("settings: " + path + " is not one JSON object" + (parseError.empty() ? "" : " (" + parseError + ")"));
    return std::nullopt;
  }
  Settings s;
  std::string why;
  // The chain stops at the first bad member, so `why` describes that one.
  bool ok = ReadText(j, "androidAppID", s.androidAppID, why) && ReadText(j, "iOSAppID", s.iOSAppID, why) &&
            ReadText(j, "attributionKey", s.attributionKey, why) && ReadText(j, "configHost", s.configHost, why) &&
            ReadText(j, "configCaFile", s.configCaFile, why) && ReadText(j, "adAppKey", s.adAppKey, why) &&
            ReadText(j, "socialAppId", s.socialAppId, why);
  if (ok) {
    auto it = j.find("debugEnabled");
    if (it != j.end() && !it->is_null()) {
      if (it->is_boolean()) {
        s.debugEnabled = it->get<bool>();
      } else {
        why = "\"debugEnabled\" is not true or false";
        ok = false;
      }
    }
  }
  if (!ok) {
    Log::Error("settings: " + path + ": " + why);
    return std::nullopt;
  }
  // With "content/Settings.json", "ca.pem" becomes "content/ca.pem". Empty must stay empty, since
  // joining it would name the folder.
  if (!s.configCaFile.empty() && fs::path(s.configCaFile).is_relative())
    s.configCaFile = (fs::path(path).parent_path() / s.configCaFile).string();
  return s;
}

std::string Settings::AssetPath() { return g_assetPath.empty() ? Content::PathOf(kDefaultFile) : g_assetPath; }

void Settings::SetAssetPath(std::string path) { g_assetPath = std::move(path); }

std::optional<Settings> Settings::LoadAsset() { return Load(AssetPath()); }

}  // namespace ng
