#include "PhotoShoot.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "core/UIRect.h"
#include "core/UIScrollView.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/Obstacle.h"
#include "model/CameraHandler.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/desktop/GlSurface.h"
#include "platform/render/Renderer.h"
#include "screens/GalleryGroup.h"
#include "screens/ScreenGallery.h"

namespace ng {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
constexpr int kBotLevels = 5;  // levels the bot plays before the staged moments
// ... and on, up to this many, until an interstitial has been seen: a rewarded video restarts the
// interstitial's wait, so whether one comes within the first levels depends on the bot's choices.
constexpr int kBotLevelsForInterstitial = 16;
constexpr int64_t kFrameCap = 60 * 60 * 25;  // 25 minutes of game time at most

// A null or empty path answers the root itself. A missing root or child gives null, which Shown
// and TextOf turn into false and an empty string, so conditions can be tested before the screens
// exist.
GameObject* At(Scene& scene, const char* root, const char* path) {
  GameObject* r = scene.Find(root);
  if (!r) return nullptr;
  if (!path || !*path) return r;
  Transform* t = r->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

bool Shown(Scene& scene, const char* root, const char* path) {
  GameObject* go = At(scene, root, path);
  return go && go->activeInHierarchy();
}

std::string TextOf(Scene& scene, const char* root, const char* path) {
  GameObject* go = At(scene, root, path);
  Text* t = go ? go->GetComponent<Text>() : nullptr;
  return t ? t->text : std::string();
}

float Money() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->State().Money : 0;
}

// The hidden surface and renderer a shoot draws with, at the window's size, and the runtime told
// that size. Drawn as the window draws, multisampled in the surface's own frame: the offscreen
// driver's window has no samples of its own, so without it the pictures were jagged. False
// (logged, tagged `what`) when either cannot open.
bool OpenOffscreen(const LaunchOptions& options, GlSurface& surface, Renderer& renderer, HeadlessRuntime& runtime,
                   const char* what) {
  SurfaceOptions so;
  so.width = options.windowWidth;
  so.height = options.windowHeight;
  so.hidden = true;
  so.highDpi = false;
  so.vsync = false;
  so.offscreenMultisample = true;
  std::string error;
  if (!surface.Open(so, error)) {
    Log::Error(std::string(what) + ": " + error);
    return false;
  }
  RenderSettings settings;
  settings.fontFile = kFontFile;
  settings.shadows = options.shadows;
  if (!renderer.Init(settings, error)) {
    Log::Error(std::string(what) + ": renderer: " + error);
    return false;
  }
  runtime.SetScreenSize({static_cast<float>(surface.drawableWidth()), static_cast<float>(surface.drawableHeight())});
  return true;
}

struct Moment {
  const char* name;
  std::function<bool()> when;  // first frame this holds starts the moment
  int delay = 0;               // frames between that and the picture
  bool taken = false;
  int64_t due = -1;  // frame the picture is due at
};

class Shoot {
 public:
  Shoot(const LaunchOptions& options, HeadlessRuntime& runtime, uint64_t seed)
      : options_(options), runtime_(runtime), scene_(runtime.scene()), bot_(runtime.scene(), seed) {}

  int Run() {
    std::error_code ec;
    std::filesystem::create_directories(options_.photos, ec);
    if (ec) {
      Log::Error("photos: cannot make " + options_.photos + ": " + ec.message());
      return 1;
    }
    if (!OpenOffscreen(options_, surface_, renderer_, runtime_, "photos")) return 1;
    Define();
    int status = Play();
    renderer_.Shutdown();
    return status;
  }

 private:
  Arena* arena() { return Arena::Instance(); }
  bool Playing() {
    Arena* a = arena();
    return a && a->CurrentModel && !a->haltedInteraction;
  }
  Transform* Pivot() {
    CameraHandler* c = CameraHandler::Instance();
    return c ? c->cameraPivot.get() : nullptr;
  }
  // TextOf reads the label even when it is inactive, so the holder's visibility is checked too.
  // The text must match exactly, line break included.
  bool Verdict(const char* text) {
    return Shown(scene_, "HUD", "Feedback/Holder") && TextOf(scene_, "HUD", "Feedback/Holder/Tilt/Label") == text;
  }
  // Counts the pool's direct children that are switched off themselves; a missing pool counts as
  // 0.
  int IdleCoins() {
    GameObject* pool = At(scene_, "Pools", "Coins");
    if (!pool) return 0;
    int idle = 0;
    for (int i = 0; i < pool->transform().childCount(); ++i)
      if (!pool->transform().GetChild(i)->gameObject()->activeSelf()) ++idle;
    return idle;
  }
  // Both kinds of advert use the same root object, so the title tells them apart.
  bool Advert(const char* title) {
    GameObject* ad = scene_.Find("LocalAdvert");
    if (!ad || !ad->activeInHierarchy()) return false;
    Transform* t = ad->transform().Find("Backdrop/Title");
    Text* label = t ? t->gameObject()->GetComponent<Text>() : nullptr;
    return label && label->text == title;
  }

  void Define() {
    auto add = [&](const char* name, std::function<bool()> when, int delay) {
      moments_.push_back({name, std::move(when), delay});
    };
    add(
        "01-first-frame", [] { return true; }, 0);
    add(
        "02-level-start", [&] { return Playing(); }, 0);
    add(
        "03-mid-press", [&] { return Playing() && arena()->fingerIsDown && arena()->toolIsMoving; }, 5);
    add(
        "04-verdict-perfect", [&] { return Verdict("Perfect"); }, 14);
    add(
        "05-verdict-good", [&] { return Verdict("Ok!"); }, 14);
    add(
        "06-verdict-not-enough", [&] { return Verdict("Not enough\n:("); }, 14);
    add(
        "07-verdict-broken", [&] { return Verdict("Broken :("); }, 14);
    add(
        "08-side-mark",
        [&] {
          Transform* p = Pivot();
          // A turned view: the pivot's up leans far from the world's (a mark on a side face).
          return Playing() && p && Vector3::Angle(p->rotation() * Vector3::up(), Vector3::up()) > 50.0f;
        },
        20);
    add(
        "09-level-end-stars", [&] { return Shown(scene_, "EndScreen", "Stars/Banner"); }, 90);
    add(
        "10-offer", [&] { return Shown(scene_, "EndScreen", "Winnings/Offers/Card"); }, 45);
    add(
        "11-sold", [&] { return Shown(scene_, "EndScreen", "Winnings/Multiplier"); }, 30);
    add(
        "12-coins-flying", [&] { return idleCoinsAtStart_ > 0 && IdleCoins() < idleCoinsAtStart_ - 3; }, 40);
    add(
        "13-advert-rewarded", [&] { return Advert("Test rewarded video"); }, 60);
    add(
        "14-advert-interstitial", [&] { return Advert("Test advert"); }, 60);
    add(
        "15-gallery", [&] { return galleryStaged_; }, 0);
    add(
        "16-gallery-locked", [&] { return lockedPageShown_; }, 0);
    add(
        "17-gallery-bought",
        [&] { return Shown(scene_, "Gallery", "Holder") && galleryMoney_ >= 0 && Money() < galleryMoney_; }, 1);
    add(
        "18-options", [&] { return optionsStaged_; }, 0);
    add(
        "19-failed-level", [&] { return Shown(scene_, "EndScreen", "Stars/Restart"); }, 40);
  }

  Moment* Find(const char* name) {
    for (Moment& m : moments_)
      if (std::string(m.name) == name) return &m;
    return nullptr;
  }
  bool Taken(const char* name) {
    Moment* m = Find(name);
    return m && m->taken;
  }

  void Capture(Moment& m) {
    m.taken = true;
    surface_.BeginFrame();
    renderer_.Render(scene_, surface_.drawableWidth(), surface_.drawableHeight());
    std::string file = (std::filesystem::path(options_.photos) / (std::string(m.name) + ".png")).string();
    std::string error;
    if (surface_.SavePng(file, error))
      Log::Info("photos: " + std::string(m.name) + " at frame " + std::to_string(runtime_.framesRun()));
    else
      Log::Error("photos: " + error);
  }

  // One scene frame, the bot acting after it when it has the hands, then the moments.
  void Frame() {
    runtime_.Step();
    if (botHands_) bot_.AfterFrame();
    // The baseline is taken after the first step, before any condition is tested; -1 means not
    // counted yet.
    if (idleCoinsAtStart_ < 0) idleCoinsAtStart_ = IdleCoins();
    bool gallery = Shown(scene_, "Gallery", "Holder");
    // Remembers the money at the gallery's opening, so a lower sum while it stays open means a
    // purchase. Closing resets it, so money spent elsewhere is not mistaken for one.
    if (gallery && galleryMoney_ < 0) galleryMoney_ = Money();
    if (!gallery) galleryMoney_ = -1;
    int64_t now = runtime_.framesRun();
    for (Moment& m : moments_) {
      if (m.taken) continue;
      // The condition is not asked again once due is set. If it first holds at frame 1000 with a
      // delay of 14, the picture is taken at frame 1014, whatever shows by then; with a delay of 0
      // it is taken in this same pass.
      if (m.due < 0 && m.when()) m.due = now + m.delay;
      if (m.due >= 0 && now >= m.due) Capture(m);
    }
  }

  void StepFor(int frames) {
    for (int i = 0; i < frames && !runtime_.StopRequested(); ++i) Frame();
  }
  // The condition is tested before each frame and once more at the end, so one that the last
  // allowed frame fulfils still counts.
  bool StepUntil(const std::function<bool()>& pred, int64_t maxFrames) {
    for (int64_t i = 0; i < maxFrames && !runtime_.StopRequested(); ++i) {
      if (pred()) return true;
      Frame();
    }
    return pred();
  }

  // The gallery's first showing: the bot's hands rest (its purchase would close the gallery)
  // while it settles for its picture and the pages turn to a pack not bought yet and back;
  // then the bot buys.
  void StageGallery() {
    botHands_ = false;
    StepFor(70);
    galleryStaged_ = true;
    StepFor(1);
    ScreenGallery* g = ScreenGallery::Instance();
    ScrollViewPaged* scroll = g ? g->horizontalScroll.get() : nullptr;
    if (!scroll || scroll->PageCount() < 2) {
      botHands_ = true;
      return;
    }
    int back = scroll->CurrentPage();
    scroll->GoToPage(1);
    StepFor(60);
    lockedPageShown_ = true;
    StepFor(1);
    scroll->GoToPage(back);
    StepFor(40);
    botHands_ = true;
  }

  int Play() {
    // The bot's levels; the gallery is staged on its first showing.
    bool lockedDone = false;
    auto more = [&] {
      return bot_.LevelsReported() < kBotLevels ||
             (!Taken("14-advert-interstitial") && bot_.LevelsReported() < kBotLevelsForInterstitial);
    };
    while (more() && !bot_.Failed() && runtime_.framesRun() < kFrameCap && !runtime_.StopRequested()) {
      Frame();
      if (!lockedDone && Shown(scene_, "Gallery", "Holder")) {
        lockedDone = true;
        StageGallery();
      }
    }
    if (bot_.Failed()) Log::Warning("photos: the bot stopped: " + bot_.FailureText());

    // The options, opened from the HUD's gear at the next level's start.
    if (StepUntil([&] { return Playing() || bot_.Failed(); }, 60 * 120) && Playing()) {
      botHands_ = false;
      StepFor(30);
      if (UI::PressButton(At(scene_, "HUD", "OptionsButton"))) {
        StepFor(30);
        optionsStaged_ = true;
        StepFor(1);
        UI::PressButton(At(scene_, "Options", "Panel/Card/Close"));
        StepFor(20);
      }
      // A level played badly: the finger held on every nail until it breaks, and lifted from
      // every screw after its first turn (a screw never breaks: it stays not driven enough).
      // No star: the failed level and its restart panel.
      int64_t limit = runtime_.framesRun() + 60 * 180;
      int held = 0;
      const Obstacle* pressed = nullptr;
      int hitsAtPress = 0;
      bool down = false;
      while (!Taken("19-failed-level") && runtime_.framesRun() < limit && !runtime_.StopRequested()) {
        Arena* a = arena();
        Model* m = a ? a->CurrentModel.get() : nullptr;
        const Obstacle* o = m ? m->CurrentObstacle.get() : nullptr;
        if (a && o && !a->haltedInteraction && !a->fingerIsDown && !a->toolIsMoving) {
          // A press that came while input was shut was dropped by the game but still holds the
          // pointer down: lift it first, or the next press is no new touch.
          if (down) runtime_.FingerUp();
          runtime_.FingerDown();
          down = true;
          held = 0;
          pressed = o;
          hitsAtPress = o->RemainingHits();
        }
        if (a && a->fingerIsDown && o && o == pressed) {
          bool screw = m->CurrentMark.Type == MarkType::NailScrew;
          // Let go a little after the break, as a player would.
          if ((a->toolBroke && ++held > 30) || (screw && o->RemainingHits() < hitsAtPress)) {
            runtime_.FingerUp();
            down = false;
          }
        }
        Frame();
      }
      if (down) runtime_.FingerUp();
    }
    int64_t settle = runtime_.framesRun() + 120;
    while (runtime_.framesRun() < settle && !runtime_.StopRequested()) {
      bool pending = false;
      for (const Moment& m : moments_) pending |= !m.taken && m.due >= 0;
      if (!pending) break;
      Frame();
    }

    int missing = 0;
    for (const Moment& m : moments_)
      if (!m.taken) {
        Log::Warning(std::string("photos: never reached ") + m.name);
        ++missing;
      }
    Log::Info("photos: " + std::to_string(moments_.size() - static_cast<size_t>(missing)) + " of " +
              std::to_string(moments_.size()) + " moments in " + options_.photos + " (" +
              std::to_string(surface_.drawableWidth()) + "x" + std::to_string(surface_.drawableHeight()) + ")");
    return missing == 0 && !runtime_.StopRequested() ? 0 : 1;
  }

  const LaunchOptions& options_;
  HeadlessRuntime& runtime_;
  Scene& scene_;
  AutoPlayer bot_;
  GlSurface surface_;
  Renderer renderer_;
  std::vector<Moment> moments_;
  bool botHands_ = true;
  int idleCoinsAtStart_ = -1;
  float galleryMoney_ = -1;
  bool galleryStaged_ = false;
  bool lockedPageShown_ = false;
  bool optionsStaged_ = false;
};

}  // namespace

// The game scene must already be loaded into the runtime, as the bot starts playing it at once.
int RunPhotoShoot(const LaunchOptions& options, HeadlessRuntime& runtime, uint64_t seed) {
  Shoot shoot(options, runtime, seed);
  return shoot.Run();
}

// ---- contact sheet ---------------------------------------------------------------------------

namespace {

// Seconds from the last verdict to the picture: the camera has glided to the presentation pivot
// (1 s), the model's turn is over (at 1.68 s) and the nails are gone (1.02 s); the stars come at 2.5.
constexpr float kPresentedAfter = 2.1f;
constexpr int kSheetGap = 6;  // pixels between the sheet's cells (and around them)

class ContactSheet {
 public:
  ContactSheet(const LaunchOptions& options, HeadlessRuntime& runtime)
      : options_(options), runtime_(runtime), scene_(runtime.scene()) {}

  int Run() {
    std::filesystem::path sheet(options_.contactSheet);
    std::error_code ec;
    if (sheet.has_parent_path()) std::filesystem::create_directories(sheet.parent_path(), ec);
    if (ec) {
      Log::Error("contact sheet: cannot make " + sheet.parent_path().string() + ": " + ec.message());
      return 1;
    }
    if (!OpenOffscreen(options_, surface_, renderer_, runtime_, "contact sheet")) return 1;
    int status = Shoot(sheet);
    renderer_.Shutdown();
    return status;
  }

 private:
  Model* model() {
    Arena* a = Arena::Instance();
    return a ? a->CurrentModel.get() : nullptr;
  }
  int Verdicts() {
    Model* m = model();
    return m ? m->NailsProgressBad + m->NailsProgressGood + m->NailsProgressPerfect : 0;
  }

  // Every mark driven exactly in: the finger comes up once the obstacle has taken its hits, so
  // the level ends with three stars and presents its model as a good play does.
  bool PlayLevel(int level) {
    GameManager* gm = GameManager::Instance();
    Model* before = model();
    gm->State().SetCurrentLevel(level);
    // Straight to the level: no interstitial between the pictures.
    gm->StartLevel_ContinueAfterInterstitial();
    if (!runtime_.RunUntil([&] { return model() && model() != before; }, 60 * 10)) return false;
    Arena* arena = Arena::Instance();
    const int64_t limit = runtime_.framesRun() + 60 * 60 * 10;
    const Obstacle* pressed = nullptr;
    bool down = false;
    while (runtime_.framesRun() < limit && !runtime_.StopRequested()) {
      Model* m = model();
      if (!m) return false;
      if (m->TotalNails > 0 && Verdicts() >= m->TotalNails) {
        if (down) runtime_.FingerUp();
        return true;
      }
      const Obstacle* o = m->CurrentObstacle.get();
      if (!down && o && o != pressed && !arena->haltedInteraction && !arena->toolIsMoving && arena->CurrentTool) {
        runtime_.FingerDown();
        down = true;
        pressed = o;
      } else if (down && (!o || o != pressed || o->RemainingHits() <= 0 || arena->toolBroke)) {
        runtime_.FingerUp();
        down = false;
      } else if (down && !arena->fingerIsDown && !arena->toolIsMoving && o->RemainingHits() > 0) {
        // The press was refused (the tool not ready): lift and try again.
        runtime_.FingerUp();
        down = false;
        pressed = nullptr;
      }
      runtime_.Step();
    }
    return false;
  }

  // The picture of the 3D view alone, with one label over it; the game's own screens are left
  // out for that frame.
  bool Capture(int level, const std::string& file, std::vector<uint8_t>& rgba) {
    GameManager* gm = GameManager::Instance();
    Model* m = model();
    std::vector<Canvas*> hidden;
    for (Transform* root : scene_.Roots())
      for (Canvas* c : root->gameObject()->GetComponentsInChildren<Canvas>())
        if (c->enabled()) hidden.push_back(c);
    for (Canvas* c : hidden) c->SetEnabled(false);
    if (Arena* a = Arena::Instance(); a && a->confetti) a->confetti->Stop(true);

    GameObject* root = GameObject::Create("ContactSheetLabel");
    root->SetActive(false);
    root->AddComponent<Canvas>()->sortOrder = 100;
    const Model* tmpl = gm->levels[static_cast<size_t>(level)].get();
    std::string text = std::to_string(level + 1) + "  " + (tmpl ? tmpl->gameObject()->name() : std::string("?")) +
                       "\n" + GalleryGroup::TitleOf(m->Group) + ", " + std::to_string(m->TotalNails) + " marks, " +
                       std::to_string(gm->State().GetLevelModelCost(level));
    GameObject* label = RectTransform::CreateElement("Label", root, {0, 1}, {1, 1}, {0.5f, 1}, {0, 170}, {0, -20});
    auto* t = label->AddComponent<Text>();
    t->text = text;
    t->fontSize = 60;
    t->bold = true;
    t->color = Color{1, 1, 1, 1};
    t->outlineColor = Color{0, 0, 0, 0.8f};
    t->outlineWidth = 4;
    root->SetActive(true);
    runtime_.Step();  // the label laid out (the model holds still: its presentation is over)

    surface_.BeginFrame();
    renderer_.Render(scene_, surface_.drawableWidth(), surface_.drawableHeight());
    surface_.ReadPixels(rgba);
    std::string error;
    bool ok = WritePng(file, surface_.drawableWidth(), surface_.drawableHeight(), rgba, error);
    if (!ok) Log::Error("contact sheet: " + error);
    Destroy(root);
    for (Canvas* c : hidden)
      if (IsAlive(c)) c->SetEnabled(true);
    return ok;
  }

  int Shoot(const std::filesystem::path& sheet) {
    GameManager* gm = GameManager::Instance();
    // The scene's start: the first level starting (its tool shown) before the first is staged.
    if (!gm || !runtime_.RunUntil([&] { return model() != nullptr; }, 60 * 30)) {
      Log::Error("contact sheet: the game did not start a level");
      return 1;
    }
    const int levels = static_cast<int>(gm->levels.size());
    const int w = surface_.drawableWidth(), h = surface_.drawableHeight();
    // The sheet's cells at half size, in a grid about as wide as tall.
    const int cw = w / 2, ch = h / 2;
    int cols = 1;
    while (cols * cols * cw < levels * ch) ++cols;
    const int rows = (levels + cols - 1) / cols;
    const int sw = cols * (cw + kSheetGap) + kSheetGap, sh = rows * (ch + kSheetGap) + kSheetGap;
    std::vector<uint8_t> page(static_cast<size_t>(sw) * sh * 4, 0);
    for (size_t i = 0; i < page.size(); i += 4) {
      page[i] = page[i + 1] = page[i + 2] = 40;
      page[i + 3] = 255;
    }
    const std::string stem = (sheet.parent_path() / sheet.stem()).string();
    std::vector<uint8_t> rgba;
    int drawn = 0;
    for (int level = 0; level < levels && !runtime_.StopRequested(); ++level) {
      if (!PlayLevel(level)) {
        Log::Error("contact sheet: level " + std::to_string(level + 1) + " did not end");
        continue;
      }
      runtime_.Advance(kPresentedAfter);
      char name[32];
      std::snprintf(name, sizeof name, "-%02d.png", level + 1);
      if (!Capture(level, stem + name, rgba)) continue;
      ++drawn;
      // Half size by 2x2 averages, into its cell.
      const int x0 = kSheetGap + (level % cols) * (cw + kSheetGap), y0 = kSheetGap + (level / cols) * (ch + kSheetGap);
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          for (int c = 0; c < 4; ++c) {
            auto at = [&](int xx, int yy) {
              return static_cast<int>(rgba[(static_cast<size_t>(yy) * w + xx) * 4 + c]);
            };
            int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
            page[(static_cast<size_t>(y0 + y) * sw + x0 + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
          }
      Log::Info("contact sheet: level " + std::to_string(level + 1) + " drawn");
    }
    std::string error;
    if (!WritePng(sheet.string(), sw, sh, page, error)) {
      Log::Error("contact sheet: " + error);
      return 1;
    }
    Log::Info("contact sheet: " + std::to_string(drawn) + " of " + std::to_string(levels) + " levels in " +
              sheet.string() + " (" + std::to_string(sw) + "x" + std::to_string(sh) + "), one each as " + stem +
              "-NN.png");
    return drawn == levels && !runtime_.StopRequested() ? 0 : 1;
  }

  const LaunchOptions& options_;
  HeadlessRuntime& runtime_;
  Scene& scene_;
  GlSurface surface_;
  Renderer renderer_;
};

}  // namespace

int RunContactSheet(const LaunchOptions& options, HeadlessRuntime& runtime) {
  ContactSheet sheet(options, runtime);
  return sheet.Run();
}

}  // namespace ng
