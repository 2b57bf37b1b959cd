// The web build's main: the same start-up as the desktop's launcher (services, the publisher
// SDK's launch, the game's types, the materials, the game scene, the renderer), driven by the
// browser's animation frames because the page's only thread must never block. The desktop's
// content check at every start runs once in the build instead, on the content the page packs.
//
// Frames, one per animation frame:
//   Launching: the SDK's configuration requests move on (Config::StepGameLaunch); the page
//     shows its loading state. While a request travels, what does not hang on the answers is
//     made (PrepareGame: types, materials, renderer, sound). The first scene is built only once
//     they are answered, so it plays with this launch's values, as on the desktop.
//   Running: real time is paid in whole 1/60 s scene frames (FrameClock), then one render.
//     The first rendered frame tells the page (Module.nailgameOnReady) to drop its loading
//     state; the clips' sounds are made on the next one.
//   Failed: the error was shown on the page; nothing more runs.
// The page's visibility is the app's pause: hidden pauses, flushes the store (a write refused
// earlier is tried again) and stops the sound;
// back again, the clock starts over so the hidden time is not played.
//
// Services: adverts are the local test adverts, the social platform the local one; analytics
// and attribution keep the engine's defaults (they write files on the desktop, and the page
// has nowhere to keep them). A page may hand its own publisher settings as
// window.nailgameSettings (the shell writes them to /settings/Settings.json); otherwise the
// content's Settings.json serves.
//
// For the page and its tests, window.nailgameState() answers what the player would see, as
// JSON: phase, frames, framesDrawn (those that drew a changed picture), level, money, stars per level, screen ("game",
// "end", "gallery"), the current obstacle's hits left and whether a press is taken now, and the buttons a tap would
// press now (the operation each calls and its centre in drawing-buffer pixels, y down).
#include <emscripten/emscripten.h>

#include <sys/stat.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/Audio.h"
#include "core/Content.h"
#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "flow/PlayerState.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/FrameClock.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalSocial.h"
#include "platform/render/Renderer.h"
#include "platform/web/TextPrefStore.h"
#include "platform/web/browser/BrowserCanvas.h"
#include "platform/web/browser/BrowserInput.h"
#include "platform/web/browser/BrowserServices.h"
#include "platform/web/browser/WebAudioOutput.h"
#include "rewards/ScreenEnd.h"
#include "rewards/StarsDisplay.h"
#include "screens/ScreenGallery.h"
#include "tuning/Config.h"

// The page's JavaScript below keeps its own layout (its operators are not C++'s).
// clang-format off
EM_JS(void, ng_page_ready, (), {
  if (Module.nailgameOnReady) Module.nailgameOnReady();
});

EM_JS(void, ng_page_failed, (const char* text), {
  if (Module.nailgameOnFailed) Module.nailgameOnFailed(UTF8ToString(text));
});

EM_JS(void, ng_page_expose_state, (), {
  window.nailgameState = function() { return JSON.parse(UTF8ToString(Module._ng_web_state())); };
});
// clang-format on

namespace ng {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kContentRoot = "/content";
constexpr const char* kFontFile = "/fonts/Comfortaa-Bold.ttf";
constexpr const char* kPageSettings = "/settings/Settings.json";
constexpr long kRequestTimeoutMs = 5000;

enum class Phase { Launching, Running, Failed };

struct WebGame {
  Phase phase = Phase::Launching;
  BrowserCanvas canvas;
  BrowserInput input;
  WebAudioOutput audio;
  Renderer renderer;
  std::unique_ptr<HeadlessRuntime> runtime;
  FrameClock clock;
  double lastMs = 0;
  bool paused = false;
  int launchFrames = 0;   // animation frames spent waiting for the configuration answers
  bool prepared = false;  // PrepareGame ran
  bool announced = false;
  bool soundsMade = false;  // the clips' sounds, made on the frame after the first
  int64_t framesDrawn = 0;  // animation frames that drew (a still picture draws none)
  std::string state;        // the last nailgameState answer (its text must outlive the call)
};

WebGame* g_game = nullptr;

void Fail(WebGame& game, const std::string& text) {
  Log::Error(text);
  game.phase = Phase::Failed;
  ng_page_failed(text.c_str());
}

bool FileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void SetPaused(WebGame& game, bool paused) {
  if (paused == game.paused) return;
  game.paused = paused;
  game.audio.SetPaused(paused);
  if (game.runtime) game.runtime->SetPaused(paused);  // the game's pause hooks
  // A hidden page may be closed without another word: whatever the store still holds in
  // memory (a write the browser refused) gets another try now.
  if (paused) Prefs::Get().Flush();
  game.clock.Reset();
  game.lastMs = emscripten_get_now();
  // Back on screen: the browser may have dropped what the canvas showed.
  if (!paused) game.renderer.Invalidate();
}

// What does not hang on the configuration answers, made while the requests travel: the
// game's types, the materials, the renderer (its shaders and the UI atlas) and the sound.
bool PrepareGame(WebGame& game) {
  game.prepared = true;
  RegisterGameTypes();
  RegisterLocalAdTypes();
  // The content check ran when the build packed this content (nailgame-check-content).
  std::string error;
  if (!Materials::LoadFile("materials.json", error)) {
    Fail(game, error);
    return false;
  }
  RenderSettings settings;
  settings.fontFile = kFontFile;
  settings.bakedAtlas = "/ui-atlas.bin";  // the build's bake, packed beside the content
  if (!game.renderer.Init(settings, error)) {
    Fail(game, "renderer: " + error);
    return false;
  }
  // The clips' sounds are made once the first frame shows (LoadClips), not on the way to it.
  game.audio.Open();
  return true;
}

// Everything after the configuration requests: the first scene and what plays it.
bool BuildGame(WebGame& game) {
  game.runtime = std::make_unique<HeadlessRuntime>();
  LoadResult scene = LoadScene("scenes/game.json");
  if (!scene) {
    Fail(game, scene.error);
    return false;
  }
  AudioOutput::Install(&game.audio);
  Services::Install(std::make_unique<BrowserVibration>());
  game.input.Attach(kCanvas, game.runtime->scene().System<InputSystem>(),
                    [&game](bool hidden) { SetPaused(game, hidden); });
  Log::Info("game scene loaded");
  return true;
}

void RunFrames(WebGame& game) {
  double now = emscripten_get_now();
  double elapsed = (now - game.lastMs) / 1000.0;
  game.lastMs = now;
  if (game.paused) return;
  HeadlessRuntime& rt = *game.runtime;
  if (game.canvas.FollowSize() || !game.announced) {
    game.renderer.Invalidate();
    game.input.SetSizes(game.canvas);
    rt.SetScreenSize(
        {static_cast<float>(game.canvas.drawableWidth()), static_cast<float>(game.canvas.drawableHeight())});
  }
  // The first frame runs at once so the page can show the game as soon as it is built.
  int frames = game.announced ? game.clock.Advance(elapsed) : 1;
  rt.Step(frames);
  game.audio.Update();
  if (frames == 0) return;  // the browser keeps showing the last picture
  // A picture like the last one is not drawn: the callback returns without a GL call and the
  // browser keeps showing what it has (a canvas not drawn into is not cleared).
  if (game.renderer.RenderIfChanged(rt.scene(), game.canvas.drawableWidth(), game.canvas.drawableHeight()))
    ++game.framesDrawn;
  if (!game.announced) {
    game.announced = true;
    ng_page_ready();
  } else if (!game.soundsMade) {
    game.soundsMade = true;
    game.audio.LoadClips();
  }
}

void AnimationFrame() {
  WebGame& game = *g_game;
  switch (game.phase) {
    case Phase::Launching:
      if (!Config::StepGameLaunch()) {
        // A request made in this frame leaves only once the frame returns: the preparing waits
        // for a later frame, while the request travels.
        if (game.launchFrames++ > 0 && !game.prepared && !PrepareGame(game)) game.phase = Phase::Failed;
        return;
      }
      if (!game.prepared && !PrepareGame(game)) {
        game.phase = Phase::Failed;
        return;
      }
      game.phase = BuildGame(game) ? Phase::Running : Phase::Failed;
      game.lastMs = emscripten_get_now();
      if (game.phase == Phase::Running) RunFrames(game);
      return;
    case Phase::Running: RunFrames(game); return;
    case Phase::Failed: emscripten_cancel_main_loop(); return;
  }
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string ScreenShown() {
  if (ScreenGallery* g = ScreenGallery::Instance()) {
    bool shown = g->anim ? g->anim->GetBool("Visible") : (g->holder && g->holder->activeInHierarchy());
    if (shown) return "gallery";
  }
  // The stars panel's animation runs from the level's end until the next level resets it.
  if (ScreenEnd* end = ScreenEnd::Instance())
    if (StarsDisplay* stars = end->starsDiplay.get(); stars && stars->anim && stars->anim->isActiveAndEnabled())
      return "end";
  return "game";
}

}  // namespace
}  // namespace ng

extern "C" EMSCRIPTEN_KEEPALIVE const char* ng_web_state() {
  using namespace ng;
  WebGame& game = *g_game;
  const char* phase = game.phase == Phase::Launching ? "launching"
                      : game.phase == Phase::Running ? "running"
                                                     : "failed";
  std::string s = "{\"phase\":" + Quote(phase);
  s += ",\"ready\":" + std::string(game.announced ? "true" : "false");
  s += ",\"frames\":" + std::to_string(game.runtime ? game.runtime->framesRun() : 0);
  s += ",\"framesDrawn\":" + std::to_string(game.framesDrawn);
  s += ",\"drawable\":[" + std::to_string(game.canvas.drawableWidth()) + "," +
       std::to_string(game.canvas.drawableHeight()) + "]";
  if (game.phase == Phase::Running) {
    if (PlayerState* p = GameManager::Progress()) {
      s += ",\"level\":" + std::to_string(p->CurrentLevel);
      s += ",\"money\":" + std::to_string(static_cast<long long>(p->Money));
      s += ",\"stars\":[";
      for (size_t i = 0; i < p->levelsInfo.size(); ++i) {
        if (i) s += ",";
        s += std::to_string(p->levelsInfo[i] ? p->levelsInfo[i]->Stars : -1);
      }
      s += "]";
    }
    s += ",\"screen\":" + Quote(ScreenShown());
    if (Arena* a = Arena::Instance()) {
      Obstacle* o = a->CurrentModel ? a->CurrentModel->CurrentObstacle.get() : nullptr;
      bool open = !a->haltedInteraction && !a->toolIsMoving && a->CurrentTool && o;
      s += ",\"pressOpen\":" + std::string(open ? "true" : "false");
      s += ",\"fingerDown\":" + std::string(a->fingerIsDown ? "true" : "false");
      s += ",\"toolMoving\":" + std::string(a->toolIsMoving ? "true" : "false");
      s += ",\"obstacle\":" + std::to_string(o ? o->InstanceId() : 0);
      s += ",\"hitsLeft\":" + std::to_string(o ? o->RemainingHits() : -1);
    }
    std::vector<Button*> buttons;
    for (Transform* root : game.runtime->scene().Roots()) root->gameObject()->GetComponentsInChildren<Button>(buttons);
    s += ",\"buttons\":[";
    bool first = true;
    for (Button* b : buttons) {
      RectTransform* rect = b->GetComponent<RectTransform>();
      if (!rect || !b->isActiveAndEnabled() || !b->IsInteractable()) continue;
      Vector2 c = rect->ScreenCenter();
      s += (first ? "" : ",") + std::string("{\"op\":") + Quote(b->onClick.op) +
           ",\"x\":" + std::to_string(static_cast<int>(c.x)) + ",\"y\":" + std::to_string(static_cast<int>(c.y)) + "}";
      first = false;
    }
    s += "]";
  }
  s += "}";
  game.state = s;
  return game.state.c_str();
}

int main() {
  using namespace ng;
  static WebGame game;
  g_game = &game;
  ng_page_expose_state();

  std::string error;
  if (!game.canvas.Open(kCanvas, error)) {
    Fail(game, error);
    return 0;
  }
  Content::SetRoot(kContentRoot);
  Prefs::Install(std::make_unique<TextPrefStore>(std::make_unique<LocalStorageBackend>()));

  LocalAdOptions adOptions;
  adOptions.seed = 0xA5D1F00Dull;
  Services::Install(std::make_unique<LocalAdNetwork>(adOptions));
  Services::Install(std::make_unique<LocalSocial>());

  // The publisher SDK's launch up to its requests; they move on one animation frame at a time.
  LaunchEnvironment env;
  if (FileExists(kPageSettings)) env.settingsFile = kPageSettings;
  env.makeWebRequests = [](const Settings&) -> std::unique_ptr<WebRequestService> {
    return std::make_unique<FetchWebRequests>(kRequestTimeoutMs);
  };
  Config::BeginGameLaunch(env);

  // The browser calls us once per animation frame; main returns and the page stays live.
  emscripten_set_main_loop(&AnimationFrame, 0, false);
  return 0;
}
