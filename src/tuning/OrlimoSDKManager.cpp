/*
 * Chooses the one manager that lives on, then uses it to record the first version and drive
 * attribution. EngineAwake marks a copy, Awake destroys it or loads the settings, and Start and
 * each resume end in StartAttribution. What goes to the attribution service depends on the
 * settings loaded in Awake, so events sent earlier are dropped.
 */
#include "tuning/OrlimoSDKManager.h"

#include "core/GameObject.h"
#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "core/Services.h"
#include "tuning/Config.h"

#ifndef NG_APP_VERSION
#error "NG_APP_VERSION (the build's version text) comes from src/tuning/CMakeLists.txt"
#endif

namespace ng {
namespace {

std::string g_versionOverride;
ResetHook g_resetVersion([] { g_versionOverride.clear(); });

}  // namespace

const std::string& OrlimoSDKManager::AppVersion() {
  static const std::string build = NG_APP_VERSION;
  // An empty override counts as none, so SetAppVersion("") brings the build's text back.
  return g_versionOverride.empty() ? build : g_versionOverride;
}

void OrlimoSDKManager::SetAppVersion(std::string version) { g_versionOverride = std::move(version); }

void OrlimoSDKManager::EngineAwake() {
  OrlimoSDKManager* current = Instance();
  if (current && current != this) {
    // The first manager stays for the whole process; a later scene's copy removes itself.
    duplicate_ = true;
    // The singleton base's EngineAwake is skipped for a copy; Awake, Start and resume check the
    // flag later.
    return;
  }
  Singleton<OrlimoSDKManager>::EngineAwake();
}

void OrlimoSDKManager::Awake() {
  if (duplicate_) {
    Destroy(gameObject());
    return;
  }
  Initialize();
}

void OrlimoSDKManager::Initialize() {
  settings = Settings::LoadAsset();
  if (!settings) Log::Warning("publisher SDK manager: no settings, so attribution is not started");
  PrefStore& prefs = Prefs::Get();
  // Stored once and then left alone: after an update from 1.0 to 1.1 the text is still 1.0, so
  // isUserNew is false, while relaunching 1.0 gives true.
  if (!prefs.HasKey(FIRST_VERSION_INSTALLED_KEY)) {
    prefs.SetString(FIRST_VERSION_INSTALLED_KEY, AppVersion());
    prefs.Flush();
  }
  isUserNew = prefs.GetString(FIRST_VERSION_INSTALLED_KEY) == AppVersion();
}

void OrlimoSDKManager::Start() {
  if (!duplicate_) StartAttribution();
}

void OrlimoSDKManager::OnApplicationPause(bool paused) {
  if (!paused && !duplicate_) StartAttribution();
}

void OrlimoSDKManager::StartAttribution() {
  if (!settings) return;
  AttributionService& attribution = Services::Attribution();
  attribution.SetSubVersion(settings->GetAttributionKey(), Config::NTESTING_ID());
  attribution.Connect(settings->GetAttributionKey());
}

void OrlimoSDKManager::sendEvent(const std::string& name) {
  if (settings) Services::Attribution().SendEvent(settings->GetAttributionKey(), name);
}

void OrlimoSDKManager::sendEvent(const std::string& name, const std::string& value) {
  if (settings) Services::Attribution().SendEvent(settings->GetAttributionKey(), name, value);
}

}  // namespace ng
