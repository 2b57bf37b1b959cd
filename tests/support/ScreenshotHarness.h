// ScreenshotHarness: the real game scene, loaded the way the game binary loads it (headless
// runtime on the fixed 1/60 s clock, local services, tunable variables, materials,
// scenes/game.json), drawn by the real Renderer on a GlFixture surface, for tests that look at
// what a player sees.
//
//   class GameShots : public ng::test::GlFixture {};
//   TEST_F(GameShots, FirstLevelMidPress) {
//     ng::testing_support::ScreenshotHarness h;
//     ASSERT_TRUE(h.Start(*surface, {.seed = 3})) << h.error();
//     h.Step(60);
//     h.runtime().FingerDown();
//     h.Step(8);
//     ng::testing_support::CapturedFrame f = h.Capture();   // RGBA rows from the top
//     f.Save("/tmp/shots/level.png");
//     EXPECT_GT(f.DistinctColours(f.Rect(0, 0, f.width, 120)), 4);   // the HUD is there
//   }
//
// With `autoplay` the AutoPlayer (src/autoplay) plays between frames (Step and StepUntil call
// its AfterFrame), so a test can wait for the end screen or the gallery. Adverts are off by
// default (NoAdsService), so no test advert covers a screen; `localAdverts` shows the game
// binary's local test adverts instead. Progress lives in memory unless `dataDir` is given.
// Frames are drawn only by Capture, at the surface's size.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/Math.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalSocial.h"
#include "platform/SqlitePrefStore.h"
#include "platform/desktop/GlSurface.h"
#include "platform/render/Renderer.h"
#include "support/NoAdsService.h"
#include "tuning/DVR.h"

namespace ng::testing_support {

struct ScreenshotOptions {
  uint64_t seed = 1;
  bool autoplay = false;  // the bot plays between frames
  bool shadows = true;
  bool localAdverts = false;  // the binary's local test adverts instead of none
  std::string dataDir;        // empty: progress in memory
  std::string fontFile = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
};

// A pixel rectangle, origin top-left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct CapturedFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the top

  PixelRect Rect(int x, int y, int w, int h) const { return {x, y, w, h}; }
  PixelRect All() const { return {0, 0, width, height}; }
  // Red, green, blue, alpha of one pixel (0..255 each) as a Color in 0..1.
  Color At(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  // Colours told apart at 8 bits a channel inside `r` (clipped to the image), up to 4096.
  int DistinctColours(PixelRect r) const {
    std::set<uint32_t> seen;
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
    for (int y = y0; y < y1 && seen.size() < 4096; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        seen.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
      }
    return static_cast<int>(seen.size());
  }
  bool Save(const std::string& file, std::string* error = nullptr) const {
    std::string e;
    bool ok = WritePng(file, width, height, rgba, e);
    if (error) *error = e;
    return ok;
  }
};

class ScreenshotHarness {
 public:
  ScreenshotHarness() = default;
  ~ScreenshotHarness() {
    renderer_.Shutdown();
    bot_.reset();
    runtime_.reset();
    if (ownStore_) Prefs::Install(std::make_unique<MemoryPrefStore>());
  }
  ScreenshotHarness(const ScreenshotHarness&) = delete;
  ScreenshotHarness& operator=(const ScreenshotHarness&) = delete;

  // Loads the game scene onto a fresh runtime and readies the renderer on `surface` (current).
  bool Start(GlSurface& surface, const ScreenshotOptions& options = {}) {
    surface_ = &surface;
    Content::SetRoot(NG_CONTENT_DIR);
    ownStore_ = !options.dataDir.empty();
    if (ownStore_) Prefs::Install(SqlitePrefStore::Open(options.dataDir));
    Random::InitState(options.seed);
    if (options.localAdverts) {
      LocalAdOptions ads;
      ads.seed = options.seed ^ 0xA5D1F00Dull;
      Services::Install(std::make_unique<LocalAdNetwork>(ads));
      RegisterLocalAdTypes();
    } else {
      Services::Install(std::make_unique<NoAdsService>());
    }
    Services::Install(std::make_unique<LocalSocial>());
    GameManager::RemoteConfigFlag = false;  // a fresh launch starts without it
    DVR::Setup();
    DynamicVariable<int64_t>::RestoreAll();
    DynamicVariable<double>::RestoreAll();
    runtime_ = std::make_unique<HeadlessRuntime>();
    runtime_->SetScreenSize(
        {static_cast<float>(surface.drawableWidth()), static_cast<float>(surface.drawableHeight())});
    RegisterGameTypes();
    if (!Materials::LoadFile("materials.json", error_)) return false;
    LoadResult scene = LoadScene("scenes/game.json");
    if (!scene) {
      error_ = scene.error;
      return false;
    }
    RenderSettings settings;
    settings.shadows = options.shadows;
    settings.fontFile = options.fontFile;
    if (!renderer_.Init(settings, error_)) return false;
    if (options.autoplay) bot_ = std::make_unique<AutoPlayer>(runtime_->scene(), options.seed);
    return true;
  }

  HeadlessRuntime& runtime() { return *runtime_; }
  Scene& scene() { return runtime_->scene(); }
  AutoPlayer* bot() { return bot_.get(); }
  // Holds the bot's hands still (the screen it reached stays up), or lets it play on.
  void SetBotPlaying(bool playing) { botPlaying_ = playing; }
  Renderer& renderer() { return renderer_; }
  const std::string& error() const { return error_; }

  // Frames on the fixed clock, the bot acting after each.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // Steps until `pred` holds after a frame; false when maxFrames ran or the bot failed.
  bool StepUntil(const std::function<bool()>& pred, int maxFrames = 60 * 600) {
    if (pred()) return true;
    for (int i = 0; i < maxFrames && !(bot_ && bot_->Failed()); ++i) {
      Frame();
      if (pred()) return true;
    }
    return false;
  }

  // Draws the scene as it is now and reads the picture back.
  CapturedFrame Capture() {
    CapturedFrame f;
    f.width = surface_->drawableWidth();
    f.height = surface_->drawableHeight();
    renderer_.Render(runtime_->scene(), f.width, f.height);
    surface_->ReadPixels(f.rgba);
    return f;
  }

 private:
  void Frame() {
    runtime_->Step();
    if (bot_ && botPlaying_) bot_->AfterFrame();
  }

  GlSurface* surface_ = nullptr;
  std::unique_ptr<HeadlessRuntime> runtime_;
  std::unique_ptr<AutoPlayer> bot_;
  Renderer renderer_;
  std::string error_;
  bool ownStore_ = false;
  bool botPlaying_ = true;
};

}  // namespace ng::testing_support
