// OrlimoSDKManager: the publisher SDK's persistent singleton in the scene. It remembers the
// first app version installed on this device, starts the attribution service with the testing
// identifier of this launch, and connects it again whenever the app comes back to the
// foreground.
//
//   {"type": "OrlimoSDKManager"}                    // on one object of the first scene
//   if (auto* m = OrlimoSDKManager::Instance()) m->sendEvent("level_sold", "3");
//
// At creation (Awake): a second manager destroys its own object; the first loads the settings
// asset and, when "Orlimo.first_version_installed" is not stored yet, stores the app version
// text there and flushes. isUserNew = (stored text == this build's version). At Start and at
// every resume: attribution SetSubVersion(key, Config::NTESTING_ID()) then Connect(key) on
// Services::Attribution(), with the settings' attributionKey. Without settings there is no key,
// so attribution is never started and events are dropped (one warning at creation).
#pragma once
#include <optional>
#include <string>

#include "core/Singleton.h"
#include "tuning/Settings.h"

namespace ng {

class OrlimoSDKManager : public Singleton<OrlimoSDKManager> {
  NG_COMPONENT(OrlimoSDKManager, Singleton<OrlimoSDKManager>)

 public:
  static constexpr const char* FIRST_VERSION_INSTALLED_KEY = "Orlimo.first_version_installed";

  std::optional<Settings> settings;  // loaded at creation
  bool isUserNew = false;            // fixed at creation

  void Initialize();
  bool IsUserNew() const { return isUserNew; }
  void sendEvent(const std::string& name);
  void sendEvent(const std::string& name, const std::string& value);

  // The running app's version text: the build's (NG_APP_VERSION) unless set otherwise (a
  // process reset puts the build's back).
  static const std::string& AppVersion();
  static void SetAppVersion(std::string version);

  static void Describe(TypeBuilder<OrlimoSDKManager>&) {}

 protected:
  void EngineAwake() override;
  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

 private:
  void StartAttribution();
  bool duplicate_ = false;
};

}  // namespace ng
