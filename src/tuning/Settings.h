// Settings: the publisher SDK's settings asset, one JSON object in content/Settings.json (or
// the file the launcher names with --settings FILE). Keys and identifiers live only there,
// never in code, and are never written to the log.
//
//   {"androidAppID": "...", "iOSAppID": "", "attributionKey": "...", "debugEnabled": false,
//    "configHost": "127.0.0.1:8443", "configCaFile": "ca.pem", "adAppKey": "...",
//    "socialAppId": "..."}
//
//   std::optional<Settings> s = Settings::LoadAsset();        // the asset the launch chose
//   if (s) url = s->GetConfigHost();
//
// Every member is optional (missing: empty text or false); a member of the wrong JSON type,
// or a file that is not one JSON object, refuses the whole file with an error line that names
// the member but never its value. A relative `configCaFile` is taken from the settings file's
// own folder. Unknown members are ignored.
#pragma once
#include <optional>
#include <string>

namespace ng {

class Settings {
 public:
  static constexpr const char* kDefaultFile = "Settings.json";  // under the content root

  // Reads one settings file. nullopt when the file is missing (silently: "no settings asset")
  // or unreadable (with an error line).
  static std::optional<Settings> Load(const std::string& path);
  // Reads the text of a settings file; `path` names it in errors and anchors a relative
  // configCaFile. nullopt (with an error line) when it is not a settings object.
  static std::optional<Settings> FromText(const std::string& text, const std::string& path);
  // The settings asset: Load(AssetPath()).
  static std::optional<Settings> LoadAsset();
  // The file the asset is read from: the one set by the launch, else content/Settings.json.
  // A process reset forgets the choice.
  static std::string AssetPath();
  static void SetAssetPath(std::string path);

  const std::string& GetAndroidID() const { return androidAppID; }
  void SetAndroidID(std::string v) { androidAppID = std::move(v); }
  const std::string& GetIOSAppID() const { return iOSAppID; }
  void SetIOSAppID(std::string v) { iOSAppID = std::move(v); }
  const std::string& GetAttributionKey() const { return attributionKey; }
  void SetAttributionKey(std::string v) { attributionKey = std::move(v); }
  bool IsDebugEnabled() const { return debugEnabled; }
  void SetDebugEnabled(bool v) { debugEnabled = v; }
  const std::string& GetConfigHost() const { return configHost; }
  void SetConfigHost(std::string v) { configHost = std::move(v); }
  const std::string& GetConfigCaFile() const { return configCaFile; }
  void SetConfigCaFile(std::string v) { configCaFile = std::move(v); }
  const std::string& GetAdAppKey() const { return adAppKey; }
  void SetAdAppKey(std::string v) { adAppKey = std::move(v); }
  const std::string& GetSocialAppId() const { return socialAppId; }
  void SetSocialAppId(std::string v) { socialAppId = std::move(v); }

  std::string androidAppID;    // sent as "ai"
  std::string iOSAppID;        // the other mobile platform's id; unused by this build
  std::string attributionKey;  // the attribution service's key
  bool debugEnabled = false;   // the SDK log's debug lines
  std::string configHost;      // the configuration server, "host" or "host:port"; empty: no requests
  std::string configCaFile;    // an extra CA certificate file (PEM) to trust for that server; may be empty
  std::string adAppKey;        // the ad service's application key
  std::string socialAppId;     // the social platform's application identifier
};

}  // namespace ng
