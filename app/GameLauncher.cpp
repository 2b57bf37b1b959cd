#include "GameLauncher.h"


#include <csignal>
#include <memory>
#include <vector>

#include "core/Content.h"
#include "core/Log.h"
#include "core/Prefab.h"
#include "core/PrefStore.h"
#include "core/Random.h"
#include "core/Services.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "platform/DataDir.h"
#include "platform/DemoScene.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAnalytics.h"
#include "platform/LocalSocial.h"
#include "platform/NoAdsService.h"
#include "platform/SqlitePrefStore.h"
#include "tuning/DVR.h"

namespace ng {
namespace {
HeadlessRuntime* g_running = nullptr;

extern "C" void OnStopSignal(int) {
  // Only sets an atomic flag: the frame loop notices it and leaves through the normal path.
  if (g_running) g_running->Stop();
}
}  // namespace

int RunGame(const LaunchOptions& options) {
  Content::SetRoot(options.contentDir);
  std::string dataDir = ResolveDataDir(options.dataDir);
  if (dataDir.empty()) {
    Log::Error("no data folder (HOME is not set and no --data-dir): progress is kept in memory only");
  } else {
    Prefs::Install(SqlitePrefStore::Open(dataDir));
  }
  if (options.seedSet) Random::InitState(options.seed);

  // The outside services: our local stand-ins for analytics and the social platform, and no
  // adverts until the local ad network arrives.
  Services::Install(std::make_unique<NoAdsService>());
  Services::Install(std::make_unique<LocalSocial>());
  if (!dataDir.empty()) Services::Install(std::make_unique<LocalAnalytics>(dataDir));

  // The tunable variables with the values a previous launch stored.
  DVR::Setup();
  DynamicVariable<bool>::RestoreAll();
  DynamicVariable<int64_t>::RestoreAll();
  DynamicVariable<double>::RestoreAll();
  DynamicVariable<std::string>::RestoreAll();

  HeadlessRuntime runtime;
  g_running = &runtime;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  RegisterGameTypes();
  RegisterDemoTypes();
  // A model the game cannot play is refused here rather than met halfway through a level.
  std::vector<ContentProblem> problems;
  if (!CheckContent(options.contentDir, problems)) {
    for (const ContentProblem& p : problems) Log::Error("unplayable content: " + p.file + ": " + p.message);
    g_running = nullptr;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return 1;
  }
  LoadResult scene = LoadScene("scenes/demo.json");
  if (!scene) {
    Log::Error(scene.error);
    return 1;
  }
  Log::Info("headless runtime started");
  runtime.Run(options.frames);

  // The way out saves like a phone sending the app to the background.
  runtime.SetPaused(true);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_running = nullptr;
  Log::Info("stopped after " + std::to_string(runtime.framesRun()) + " frames");
  return 0;
}

}  // namespace ng
