// The game's sounds on the real game scene: each moment a player hears (a landed hammer blow, a
// screw step, a broken nail, a lit star, a taken offer, a pressed button) plays its clip exactly
// then, and a game with the sound turned off still plays them, at master volume 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "ads/AdsManager.h"
#include "autoplay/AutoPlayer.h"
#include "core/Audio.h"
#include "core/Content.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameTypes.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "screens/OptionsPanel.h"
#include "support/NoAdsService.h"
#include "tuning/DVR.h"

namespace ng {
namespace {

struct SoundGame : ::testing::Test {
  std::unique_ptr<HeadlessRuntime> rt;
  std::unique_ptr<AutoPlayer> bot;
  const HeadlessAudioOutput& audio = AudioOutput::Headless();

  void SetUp() override {
    Content::SetRoot(NG_CONTENT_DIR);
    Random::InitState(7);
    Services::Install(std::make_unique<NoAdsService>());
    DVR::Setup();
    rt = std::make_unique<HeadlessRuntime>();
    Scene::SetActive(&rt->scene());
    RegisterGameTypes();
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
    LoadResult loaded = LoadScene("scenes/game.json");
    ASSERT_TRUE(loaded) << loaded.error;
  }
  void TearDown() override {
    bot.reset();
    Scene::SetActive(nullptr);
    rt.reset();
  }
  int Count(std::string_view clip) const { return audio.Count(clip); }
  Model* CurrentModel() const {
    Arena* a = Arena::Instance();
    return a ? a->CurrentModel.get() : nullptr;
  }
};

// What one frame played and did, to hold the plays against what happened.
struct FrameWatch {
  const HeadlessAudioOutput& audio;
  Ref<Obstacle> obstacle;
  int hitsBefore = 0;
  bool brokeBefore = false;
  int hammer = 0, screw = 0, breaks = 0, buttons = 0;
  uint64_t fired = 0;

  void Before(Model* model, UISystem& ui) {
    obstacle = model ? model->CurrentObstacle.get() : nullptr;
    if (Obstacle* o = obstacle.get()) {
      hitsBefore = o->RemainingHits();
      auto* nail = dynamic_cast<NailLevel*>(o);
      brokeBefore = nail && nail->NailBroke();
    }
    hammer = audio.Count("hammer_hit");
    screw = audio.Count("screw_turn");
    breaks = audio.Count("nail_break");
    buttons = audio.Count("button");
    fired = ui.fireCount();
  }
  // Checks the frame; returns the hits it saw land on a screw.
  int After(UISystem& ui) {
    int hits = 0, screwHits = 0, broke = 0;
    if (Obstacle* o = obstacle.get()) {
      hits = hitsBefore - o->RemainingHits();
      auto* nail = dynamic_cast<NailLevel*>(o);
      if (dynamic_cast<NailScrew*>(o)) std::swap(hits, screwHits);
      broke = nail && nail->NailBroke() && !brokeBefore ? 1 : 0;
    }
    EXPECT_EQ(audio.Count("hammer_hit") - hammer, hits);
    EXPECT_EQ(audio.Count("screw_turn") - screw, screwHits);
    EXPECT_EQ(audio.Count("nail_break") - breaks, broke);
    EXPECT_EQ(static_cast<uint64_t>(audio.Count("button") - buttons), ui.fireCount() - fired);
    return screwHits;
  }
};

TEST_F(SoundGame, EveryMomentPlaysItsSoundThenAndSoundOffPlaysThemSilent) {
  bot = std::make_unique<AutoPlayer>(rt->scene(), 7);
  UISystem& ui = UI::SystemOf(rt->scene());
  FrameWatch watch{audio};
  int screwHits = 0;
  bool muted = false;
  size_t playsBeforeMute = 0;
  constexpr int kMaxLevels = 8;
  for (int frame = 0; frame < 60 * 120 * kMaxLevels && !bot->Failed(); ++frame) {
    watch.Before(CurrentModel(), ui);
    rt->Step();
    bot->AfterFrame();
    screwHits += watch.After(ui);
    if (::testing::Test::HasFailure()) break;  // one faulty frame says enough
    if (!muted && bot->LevelsReported() == 1) {
      // The player turns the sound off after the first level.
      muted = true;
      playsBeforeMute = audio.Plays().size();
      OptionsPanel::Instance()->SetSound(false);
    }
    if (bot->LevelsReported() >= 2 && screwHits > 0) break;
  }
  ASSERT_FALSE(bot->Failed()) << bot->FailureText();
  ASSERT_GE(bot->LevelsReported(), 2);
  EXPECT_GT(screwHits, 0) << "no early level has a screw any more: the screw sound went untested";
  EXPECT_GT(Count("hammer_hit"), 0);
  EXPECT_GT(Count("button"), 0);

  // One star sound per star lit, one offer sound per offer taken, over the reported levels.
  int stars = 0, offers = 0;
  for (const AutoplayLevelResult& r : bot->Results()) {
    stars += r.stars;
    offers += r.offer > 0 ? 1 : 0;
  }
  EXPECT_EQ(Count("star"), stars);
  EXPECT_EQ(Count("offer_taken"), offers);
  EXPECT_GT(stars, 0);
  EXPECT_GT(offers, 0);

  // Before the mute everything played at master volume 1, after it at 0 (the coin too).
  const auto& plays = audio.Plays();
  ASSERT_GT(plays.size(), playsBeforeMute);
  bool coinMuted = false;
  for (size_t i = 0; i < plays.size(); ++i) {
    EXPECT_EQ(plays[i].masterVolume, i < playsBeforeMute ? 1.0f : 0.0f) << plays[i].clip << " #" << i;
    if (i >= playsBeforeMute && plays[i].clip == "coin") coinMuted = true;
  }
  EXPECT_TRUE(coinMuted);
}

TEST_F(SoundGame, AHammerHeldTooLongBreaksTheNailWithOneSnap) {
  rt->Step();
  Arena* arena = Arena::Instance();
  Model* model = CurrentModel();
  ASSERT_TRUE(arena && model);
  ASSERT_TRUE(
      rt->RunUntil([&] { return !arena->haltedInteraction && arena->CurrentTool && model->CurrentObstacle; }, 600));
  auto* nail = dynamic_cast<NailLevel*>(model->CurrentObstacle.get());
  ASSERT_NE(nail, nullptr);
  UISystem& ui = UI::SystemOf(rt->scene());
  FrameWatch watch{audio};
  rt->FingerDown();
  for (int i = 0; i < 60 * 30 && !nail->NailBroke(); ++i) {
    watch.Before(model, ui);
    rt->Step();
    watch.After(ui);
  }
  rt->FingerUp();
  ASSERT_TRUE(nail->NailBroke());
  EXPECT_EQ(Count("nail_break"), 1);
  // The snap comes with the blow that broke it, not after the tool is back up.
  EXPECT_EQ(audio.Plays().back().clip, "nail_break");
  rt->Advance(2.0f);
  EXPECT_EQ(Count("nail_break"), 1);
}

}  // namespace
}  // namespace ng
