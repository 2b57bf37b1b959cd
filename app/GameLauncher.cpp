#include "GameLauncher.h"

#include "DesktopLoop.h"
#include "PhotoShoot.h"

#include <atomic>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "autoplay/Monkey.h"
#include "core/Content.h"
#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "platform/DataDir.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalAnalytics.h"
#include "platform/LocalAttribution.h"
#include "platform/LocalSocial.h"
#include "platform/PublisherLaunch.h"
#include "platform/SqlitePrefStore.h"
#include "platform/StopSignals.h"
#include "platform/desktop/GlSurface.h"

namespace ng {
namespace {
// The autoplay bot's verdict once its loop has ended.
int BotOutcome(const AutoPlayer& bot, int wanted, bool interrupted) {
  bool played = bot.LevelsReported() >= wanted && !bot.Failed();
  if (!played && !bot.Failed() && !interrupted)
    Log::Error("autoplay: the frame limit came after " + std::to_string(bot.LevelsReported()) + " levels");
  if (interrupted && !played) {
    Log::Warning("autoplay interrupted after " + std::to_string(bot.LevelsReported()) + " levels");
    return 1;
  }
  if (!played) {
    Log::Error("autoplay: " + bot.FailureText());
    return 1;
  }
  const AutoPlayer::Tally& t = bot.Counts();
  Log::Info("autoplay: " + std::to_string(bot.LevelsReported()) + " levels, " + std::to_string(t.sales) + " sales, " +
            std::to_string(t.levelsBought) + " levels bought, " + std::to_string(t.categoriesUnlocked) +
            " categories unlocked, " + std::to_string(t.restarts) + " restarts");
  return 0;
}
// The random-input soak: exit 1 at the first broken invariant, with its line on standard output.
int RunMonkey(HeadlessRuntime& runtime, const LaunchOptions& options) {
  Monkey monkey(runtime.scene(), options.seedSet ? options.seed : 0);
  monkey.onLine = [](const std::string& line) { std::cout << line << std::endl; };
  while (monkey.LevelsPlayed() < options.monkey && !monkey.Broken() && !runtime.StopRequested()) {
    if (options.frames >= 0 && monkey.Frames() >= options.frames) break;
    monkey.BeforeFrame();
    runtime.Step();
    monkey.AfterFrame();
  }
  if (monkey.Broken()) {
    std::cout << monkey.BrokenText() << std::endl;
    return 1;
  }
  std::cout << "monkey: " << monkey.LevelsPlayed() << " levels, " << monkey.Frames() << " frames, 0 broken invariants"
            << std::endl;
  return monkey.LevelsPlayed() >= options.monkey ? 0 : 1;
}
}  // namespace

namespace {
// What the load hands on: the runtime with the game scene, and the seed it plays.
struct LoadedGame {
  std::unique_ptr<HeadlessRuntime> runtime;
  uint64_t seed = 0;
};
constexpr int kLoaded = -1;        // LoadGame: go on and play
constexpr int kStoppedEarly = -2;  // LoadGame: a signal came before the game started

// Everything before the first frame that needs no window: the data folder and the store, the
// outside services, the publisher SDK's launch, the content, the game scene. kLoaded, or the
// exit status. It touches no SDL, so the desktop runs it beside the window's opening.
int LoadGame(const LaunchOptions& options, bool photos, LoadedGame& out) {
  Content::SetRoot(options.contentDir);
  // A photo shoot starts from a fresh player every time: progress in memory, no files written.
  // The memory store is persistent by design there, so its photos show no "can't be saved".
  std::string dataDir = photos ? std::string() : ResolveDataDir(options.dataDir);
  if (photos) {
    Prefs::Install(std::make_unique<MemoryPrefStore>());
  } else if (dataDir.empty()) {
    Log::Error("no data folder (HOME is not set and no --data-dir): progress is kept in memory only");
  } else {
    Prefs::Install(SqlitePrefStore::Open(dataDir));
  }
  // The shoot plays one fixed seed unless told another, so its pictures compare run to run.
  constexpr uint64_t kPhotoSeed = 7;
  bool seeded = options.seedSet || photos;
  uint64_t seed = options.seedSet ? options.seed : photos ? kPhotoSeed : 0;
  if (seeded) Random::InitState(seed);
  out.seed = seed;

  // The outside services: our local stand-ins for adverts, analytics and the social platform.
  // The advert fill draws come from the launch seed (scrambled apart from the game's own
  // stream), so one seed plays one game.
  LocalAdOptions adOptions;
  adOptions.seed = seed ^ 0xA5D1F00Dull;
  Services::Install(std::make_unique<LocalAdNetwork>(adOptions));
  Services::Install(std::make_unique<LocalSocial>());
  if (!dataDir.empty()) Services::Install(std::make_unique<LocalAnalytics>(dataDir));

  if (!dataDir.empty()) Services::Install(std::make_unique<LocalAttribution>(dataDir));

  // The publisher SDK's launch, before the first scene: its settings, the tunable variables with
  // the values a previous launch stored, and the configuration requests (blocking).
  LaunchConfigInputs launch;
  launch.settingsFile = options.settingsFile;
  launch.stopRequested = StopSignalled;
  // Without a settings file it does nothing and the tunable variables keep their defaults.
  RunLaunchSequence(launch);
  if (StopSignalled()) return kStoppedEarly;

  out.runtime = std::make_unique<HeadlessRuntime>();
  HeadlessRuntime& runtime = *out.runtime;
  SetStopTarget(&runtime);
  if (StopSignalled()) runtime.Stop();

  RegisterGameTypes();
  RegisterLocalAdTypes();
  // A model the game cannot play is refused here rather than met halfway through a level.
  std::vector<ContentProblem> problems;
  if (!CheckContent(options.contentDir, problems)) {
    for (const ContentProblem& p : problems) Log::Error("unplayable content: " + p.file + ": " + p.message);
    return 1;
  }
  std::string materialsError;
  if (!Materials::LoadFile("materials.json", materialsError)) {
    Log::Error(materialsError);
    return 1;
  }
  if (StopSignalled()) return kStoppedEarly;
  LoadResult scene = LoadScene("scenes/game.json");
  if (!scene) {
    Log::Error(scene.error);
    return 1;
  }
  Log::Info(options.headless ? "headless runtime started" : "game scene loaded");
  return kLoaded;
}
}  // namespace

int RunGame(const LaunchOptions& options) {
  // From the very start: a signal during the launch fetch or the content check stops the run
  // before any progress is loaded, so nothing overwrites the stored save. Installed before SDL
  // starts, which then leaves these two signals to us.
  InstallStopSignals();
  auto Leave = [](int status) {
    RestoreStopSignals();
    return status;
  };
  // The photo shoot and the contact sheet draw offscreen from a fresh player in memory.
  bool photos = !options.photos.empty() || !options.contactSheet.empty();
  bool windowed = !options.headless && options.screenshot.empty() && !photos;
  // Before anything is loaded or asked over the network: a window needs somewhere to go.
  if (windowed && !GlSurface::DisplayAvailable()) {
    std::cerr << "nailgame: " << kNoDisplayMessage << "\n";
    return Leave(1);
  }
  // SDL's video starts while this is the only thread: its start may fork (see StartVideo).
  if (windowed || photos || !options.screenshot.empty()) {
    std::string error;
    if (!GlSurface::StartVideo(error)) {
      Log::Error(error);
      return Leave(1);
    }
  }
  StopWatchdog watchdog;

  LoadedGame loaded;
  int loadStatus = kLoaded;
  std::unique_ptr<DesktopWindow> window;
  if (windowed) {
    // The window, its GL context and the renderer (SDL keeps windows on this thread) open while
    // the game loads beside them: each waits mostly on the other's kind of work.
    std::atomic<bool> done{false};
    window = std::make_unique<DesktopWindow>();
    std::thread loader([&] {
      loadStatus = LoadGame(options, photos, loaded);
      // The sounds' samples too: the clips are named now, and the window needs them only later.
      if (loadStatus == kLoaded) window->audio.MakeSounds();
      window->loadedMs = MillisecondsSinceStart();
      done = true;
    });
    const bool opened = OpenDesktopWindow(*window, options, [&] { return done.load(); });
    loader.join();
    if (!opened) window.reset();
  } else {
    loadStatus = LoadGame(options, photos, loaded);
  }
  if (loadStatus == kStoppedEarly) {
    Log::Info("stopped by a signal before the game started; nothing was saved");
    // A run that promised something (the bot's or the soak's levels, a screenshot, the photos)
    // delivered none of it: a failure, as when it is interrupted after the first frame.
    const bool promised =
        options.autoplay > 0 || (options.headless && options.monkey > 0) || !options.screenshot.empty() || photos;
    if (promised) Log::Warning("interrupted before the first frame: nothing of what was asked was done");
    return Leave(promised ? 1 : 0);
  }
  if (loadStatus != kLoaded) return Leave(loadStatus);
  HeadlessRuntime& runtime = *loaded.runtime;
  const uint64_t seed = loaded.seed;

  int status = 0;
  if (photos) {
    status = options.contactSheet.empty() ? RunPhotoShoot(options, runtime, seed) : RunContactSheet(options, runtime);
    runtime.SetPaused(true);
    return Leave(status);
  }
  std::unique_ptr<AutoPlayer> bot;
  std::unique_ptr<std::ofstream> report;
  if (options.autoplay > 0) {
    // Only the result lines go to standard output; the log stays on standard error.
    bot = std::make_unique<AutoPlayer>(runtime.scene(), options.seedSet ? options.seed : 0);
    bot->onLine = [](const std::string& line) { std::cout << line << std::endl; };
    if (!options.autoplayReport.empty()) {
      report = std::make_unique<std::ofstream>(options.autoplayReport, std::ios::trunc);
      if (!*report) {
        Log::Error("autoplay: cannot write the report " + options.autoplayReport);
        runtime.SetPaused(true);
        return Leave(1);
      }
      *report << AutoplayCatalogueLine() << "\n";
      std::ofstream* out = report.get();
      bot->onResult = [out, b = bot.get()](const AutoplayLevelResult& r) {
        *out << AutoplayReportLine(b->LevelsReported(), r) << "\n";
        out->flush();
      };
    }
  }
  if (options.headless && options.monkey > 0) {
    status = RunMonkey(runtime, options);
  } else if (options.headless) {
    if (bot) {
      int64_t frames = 0;
      while (bot->LevelsReported() < options.autoplay && !bot->Failed() && !runtime.StopRequested()) {
        if (options.frames >= 0 && frames >= options.frames) break;
        runtime.Step();
        bot->AfterFrame();
        ++frames;
      }
      status = BotOutcome(*bot, options.autoplay, runtime.StopRequested());
    } else {
      runtime.Run(options.frames);
    }
  } else {
    AutoPlayer* b = bot.get();
    int wanted = options.autoplay;
    LaunchedGame game{runtime,
                      [b, wanted] {
                        if (!b) return true;
                        if (b->LevelsReported() >= wanted || b->Failed()) return false;
                        b->AfterFrame();
                        return b->LevelsReported() < wanted && !b->Failed();
                      },
                      [b, wanted, &runtime] {
                        return b && (b->LevelsReported() >= wanted || b->Failed())
                                   ? BotOutcome(*b, wanted, runtime.StopRequested())
                                   : 0;
                      }};
    if (!options.screenshot.empty())
      status = RunScreenshot(options, game);
    else
      status = window ? RunWindowed(options, *window, game) : 1;
    window.reset();
  }

  // The way out saves like a phone sending the app to the background.
  runtime.SetPaused(true);
  Log::Info("stopped after " + std::to_string(runtime.framesRun()) + " frames");
  return Leave(status);
}

}  // namespace ng
