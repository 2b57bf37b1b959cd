// Helpers for the tests of the publisher SDK's launch: a settings file pointing at the test
// HTTPS server, and a relaunch that keeps the player's store on disk like a real restart.
#pragma once
#include <string>

#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "core/Reflection.h"
#include "platform/HttpsTestServer.h"
#include "platform/SqlitePrefStore.h"

namespace ng::testing_support {

// Writes Settings.json into `folder` and answers its path. `overrides` replace the defaults:
// app id "com.test.nails", the server's host and CA, debug lines off.
inline std::string WriteLaunchSettings(const ScratchFolder& folder, const HttpsTestServer* server,
                                       const Json& overrides = Json::object()) {
  Json j;
  j["androidAppID"] = "com.test.nails";
  j["iOSAppID"] = "";
  j["attributionKey"] = "attr-key-0123456789";
  j["debugEnabled"] = false;
  j["configHost"] = server ? server->Host() : "";
  j["configCaFile"] = HttpsTestServer::CaFile();
  j["adAppKey"] = "ad-key";
  j["socialAppId"] = "social-id";
  for (auto it = overrides.begin(); it != overrides.end(); ++it) j[it.key()] = it.value();
  folder.Write("Settings.json", j.dump(2));
  return folder.Sub("Settings.json");
}

// A fresh process on the same device: class-wide state back to its start, the same store.
inline void Relaunch(const ScratchFolder& data) {
  ResetProcessState();
  Prefs::Install(SqlitePrefStore::Open(data.Str()));
}

}  // namespace ng::testing_support
