// The player bot on the real game scene: level play, the whole loop from a first launch to a
// relaunch on the same data folder, the same seed giving the same game, and the stall guard.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/Input.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "core/UIGrid.h"
#include "core/UIScrollView.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "hitting/NailLevel.h"
#include "model/Model.h"
#include "platform/CommandLine.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalAnalytics.h"
#include "platform/LocalSocial.h"
#include "platform/SqlitePrefStore.h"
#include "rewards/WinningsHolder.h"
#include "screens/GaleryItem.h"
#include "screens/ScreenGallery.h"
#include "support/AllocCounter.h"
#include "support/GameBinary.h"
#include "support/NoAdsService.h"
#include "support/ScriptedAdService.h"
#include "support/TempFolder.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

namespace ng {
namespace {

// One launch of the game as the binary makes it: the store on the data folder (none: the
// in-memory store), the local services, the tunable variables, the game scene, and the bot.
struct Launch {
  std::unique_ptr<HeadlessRuntime> rt;
  std::unique_ptr<AutoPlayer> bot;
  std::string error;
  bool ownStore = false;

  bool Start(const std::string& dataDir, uint64_t seed) {
    Content::SetRoot(NG_CONTENT_DIR);
    ownStore = !dataDir.empty();
    if (ownStore) Prefs::Install(SqlitePrefStore::Open(dataDir));
    Random::InitState(seed);
    Services::Install(std::make_unique<NoAdsService>());
    Services::Install(std::make_unique<LocalSocial>());
    if (!dataDir.empty()) Services::Install(std::make_unique<LocalAnalytics>(dataDir));
    GameManager::RemoteConfigFlag = false;  // a new process starts without it
    DVR::Setup();
    DynamicVariable<int64_t>::RestoreAll();
    DynamicVariable<double>::RestoreAll();
    rt = std::make_unique<HeadlessRuntime>();
    RegisterGameTypes();
    if (!Materials::LoadFile("materials.json", error)) return false;
    LoadResult scene = LoadScene("scenes/game.json");
    if (!scene) {
      error = scene.error;
      return false;
    }
    bot = std::make_unique<AutoPlayer>(rt->scene(), seed);
    return true;
  }
  void Frame() {
    rt->Step();
    bot->AfterFrame();
  }
  // Steps until `pred` holds after a frame; false when the bot failed or maxFrames ran.
  template <class Pred>
  bool RunUntil(Pred pred, int maxFrames) {
    for (int i = 0; i < maxFrames && !bot->Failed(); ++i) {
      Frame();
      if (pred()) return true;
    }
    return false;
  }
  // Leaves like the binary: pause (which saves and flushes), then the scene goes, and the
  // store on the data folder is closed.
  void Quit() {
    rt->SetPaused(true);
    bot.reset();
    rt.reset();
    if (ownStore) Prefs::Install(std::make_unique<MemoryPrefStore>());
  }
};

constexpr int kFramesPerLevel = 60 * 120;  // generous: a level and its end take well under this

// "level=I stars=S perfect=P good=G notenough=N broken=B money=M", exactly: read back and
// written again, it must give the same text.
bool ParseResultLine(const std::string& line, AutoplayLevelResult& r) {
  int money = 0;
  if (std::sscanf(line.c_str(), "level=%d stars=%d perfect=%d good=%d notenough=%d broken=%d money=%d", &r.level,
                  &r.stars, &r.perfect, &r.good, &r.notEnough, &r.broken, &money) != 7)
    return false;
  r.money = static_cast<float>(money);
  std::ostringstream again;
  again << "level=" << r.level << " stars=" << r.stars << " perfect=" << r.perfect << " good=" << r.good
        << " notenough=" << r.notEnough << " broken=" << r.broken << " money=" << money;
  return again.str() == line && r.stars >= 0 && r.stars <= 3;
}

// The verdict of a judged obstacle, from its hits left and its allowance.
NailFeedback Judge(int remaining, int allowance) {
  if (remaining > allowance) return NailFeedback::NotEnough;
  if (remaining < -allowance) return NailFeedback::Broken;
  return remaining == 0 || remaining == -1 ? NailFeedback::Perfect : NailFeedback::Good;
}

TEST(Autoplay, CountsTheVerdictsOfTheJudgedNails) {
  // Seeds until every verdict has been seen: the counts are checked for all four kinds, and the
  // aim must miss both ways now and then.
  std::map<NailFeedback, int> seen;
  auto allSeen = [&] {
    for (NailFeedback f : {NailFeedback::Perfect, NailFeedback::Good, NailFeedback::NotEnough, NailFeedback::Broken})
      if (seen[f] == 0) return false;
    return true;
  };
  for (uint64_t seed = 1; seed <= 20 && !allSeen(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Launch game;
    ASSERT_TRUE(game.Start("", seed)) << game.error;
    ASSERT_TRUE(game.RunUntil([&] { return game.bot->PlayingLevel(); }, 600));
    // Watch every obstacle of the level until the last mark is judged (the nails are removed
    // a second after that).
    Model* model = Arena::Instance()->CurrentModel.get();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(game.RunUntil([&] { return !game.bot->PlayingLevel(); }, kFramesPerLevel)) << game.bot->FailureText();
    std::map<NailFeedback, int> judged;
    for (Obstacle* o : model->obstaclesHolder->gameObject()->GetComponentsInChildren<Obstacle>(true)) {
      auto* nail = dynamic_cast<NailLevel*>(o);
      ASSERT_NE(nail, nullptr);
      ++judged[Judge(o->RemainingHits(), nail->safeExtraHits)];
    }
    const AutoplayLevelResult& r = game.bot->Current();
    EXPECT_EQ(r.perfect + r.good + r.notEnough + r.broken, model->TotalNails);
    EXPECT_EQ(r.perfect, judged[NailFeedback::Perfect]);
    EXPECT_EQ(r.good, judged[NailFeedback::Good]);
    EXPECT_EQ(r.notEnough, judged[NailFeedback::NotEnough]);
    EXPECT_EQ(r.broken, judged[NailFeedback::Broken]);
    EXPECT_EQ(r.stars, Arena::StarsFor(model->TotalNails, r.good, r.notEnough + r.broken));
    // The game stores the same rating for the level (its level end starts on the next frame).
    for (int i = 0; i < 10; ++i) game.Frame();
    const LevelInfoBuySell* info = nullptr;
    ASSERT_TRUE(GameManager::Instance()->State().GetLevelFinishedInfo(r.level, info));
    EXPECT_EQ(info->Stars, r.stars);
    for (auto& [verdict, n] : judged) seen[verdict] += n;
    game.Quit();
  }
  EXPECT_TRUE(allSeen()) << "perfect " << seen[NailFeedback::Perfect] << ", good " << seen[NailFeedback::Good]
                         << ", not enough " << seen[NailFeedback::NotEnough] << ", broken "
                         << seen[NailFeedback::Broken];
}

// The hits each obstacle of the first level took off its mark's hits (0: exactly in), as the
// bot played it at a tuned hammer speed.
std::vector<int> FirstLevelMisses(uint64_t seed, double hammerSpeed, const AutoPlayer::Aim& aim) {
  std::vector<int> misses;
  Launch game;
  EXPECT_TRUE(game.Start("", seed)) << game.error;
  if (!game.bot) return misses;
  DynamicVariable<double>::Update("F_HAMMER_SPEED", hammerSpeed);
  game.bot->aim = aim;
  EXPECT_TRUE(game.RunUntil([&] { return game.bot->PlayingLevel(); }, 600));
  Model* model = Arena::Instance()->CurrentModel.get();
  EXPECT_TRUE(game.RunUntil([&] { return !game.bot->PlayingLevel(); }, kFramesPerLevel * 2)) << game.bot->FailureText();
  if (model)
    for (Obstacle* o : model->obstaclesHolder->gameObject()->GetComponentsInChildren<Obstacle>(true))
      misses.push_back(-o->RemainingHits());
  game.Quit();
  return misses;
}

TEST(Autoplay, ItLiftsWhenTheToolsImpactLands) {
  // A hand without timing error lifts at the moment the mark's last hit lands: every nail and
  // screw exactly in, whatever the tool's speed (so it reads the strokes, not a fixed beat).
  for (double speed : {2.0, 4.6, 9.0}) {
    SCOPED_TRACE("hammer speed " + std::to_string(speed));
    std::vector<int> misses = FirstLevelMisses(3, speed, AutoPlayer::kExactAim);
    ASSERT_FALSE(misses.empty());
    for (size_t i = 0; i < misses.size(); ++i) EXPECT_EQ(misses[i], 0) << "obstacle " << i;
  }
}

TEST(Autoplay, ItsMissesInHitsGrowWithTheToolsSpeed) {
  // The same timing error in seconds costs more hits when the strokes come faster.
  auto exactShare = [](double speed) {
    int exact = 0, all = 0;
    for (uint64_t seed : {1, 2, 3, 4, 5}) {
      for (int m : FirstLevelMisses(seed, speed, AutoPlayer::Aim{})) {
        exact += m == 0 ? 1 : 0;
        ++all;
      }
    }
    return all > 0 ? static_cast<double>(exact) / all : 0.0;
  };
  double slow = exactShare(2.0);
  double fast = exactShare(9.0);
  EXPECT_GT(slow, 0.75);
  EXPECT_LT(fast, slow - 0.25) << "exactly in: " << slow << " at speed 2, " << fast << " at speed 9";
}

TEST(Autoplay, AStalledLevelStopsTheRunWithAMessage) {
  Launch game;
  ASSERT_TRUE(game.Start("", 5)) << game.error;
  game.bot->stallSeconds = 20;
  ASSERT_TRUE(game.RunUntil([&] { return game.bot->PlayingLevel(); }, 600));
  // The finger no longer reaches the arena: the level can never end.
  Arena::Instance()->GetComponent<FingerInput>()->SetEnabled(false);
  EXPECT_FALSE(game.RunUntil([] { return false; }, 60 * 30));
  EXPECT_TRUE(game.bot->Failed());
  EXPECT_NE(game.bot->FailureText().find("level 0 did not end within 20 s of game time"), std::string::npos)
      << game.bot->FailureText();
  EXPECT_EQ(game.bot->LevelsReported(), 0);
}

// Plays until `done` holds after a level's line, at most `maxLevels` levels.
template <class Done>
void PlayLevelsUntil(Launch& game, Done done, int maxLevels) {
  AutoPlayer& bot = *game.bot;
  while (!done() && bot.LevelsReported() < maxLevels) {
    int before = bot.LevelsReported();
    ASSERT_TRUE(game.RunUntil([&] { return bot.LevelsReported() > before; }, kFramesPerLevel * 3))
        << "after " << before << " levels: " << bot.FailureText();
  }
}

// Each line's money follows from the one before: minus what the gallery charged for the level
// and for categories unlocked before it, plus the offer taken at its end, times the multiplier
// when its video paid out.
void ExpectMoneyFollows(const std::vector<AutoplayLevelResult>& results, float startMoney) {
  GameManager* gm = GameManager::Instance();
  float money = startMoney;
  for (size_t i = 0; i < results.size(); ++i) {
    const AutoplayLevelResult& r = results[i];
    SCOPED_TRACE("result " + std::to_string(i) + ", level " + std::to_string(r.level));
    if (r.paid > 0) {
      EXPECT_EQ(r.paid, gm->State().GetLevelModelCost(r.level));
    }
    int earned =
        r.multiplied ? WinningsHolder::Earnings(r.offer, GameManager::WinningsMultiplier()) : static_cast<int>(r.offer);
    money += static_cast<float>(earned) - static_cast<float>(r.paid + r.packPaid);
    EXPECT_EQ(r.money, money);
    EXPECT_GE(r.money, 0);
    if (r.stars == 0) {
      EXPECT_EQ(r.offer, 0);
    }
  }
}

TEST(Autoplay, FromAFirstLaunchToARelaunchOnTheSameDataFolder) {
  testing_support::TempFolder folder("ngauto");
  const std::string dir = folder.Str();
  Launch game;
  ASSERT_TRUE(game.Start(dir, 12)) << game.error;
  AutoPlayer& bot = *game.bot;
  // Ten levels at least, and on until a level was sold and a category unlocked.
  PlayLevelsUntil(
      game,
      [&] { return bot.LevelsReported() >= 10 && bot.Counts().sales >= 1 && bot.Counts().categoriesUnlocked >= 1; },
      80);
  if (HasFatalFailure()) return;
  ASSERT_GE(bot.LevelsReported(), 10);
  ASSERT_GE(bot.Counts().sales, 1);
  ASSERT_GE(bot.Counts().categoriesUnlocked, 1);
  ASSERT_GE(bot.Counts().levelsBought, 1);

  // The lines: the start, then one per level in the documented form, matching what the bot saw.
  const std::vector<std::string>& lines = bot.Lines();
  ASSERT_EQ(lines.size(), bot.Results().size() + 1);
  EXPECT_EQ(lines[0], "start level=0 money=80");
  for (size_t i = 1; i < lines.size(); ++i) {
    const AutoplayLevelResult& r = bot.Results()[i - 1];
    AutoplayLevelResult parsed;
    ASSERT_TRUE(ParseResultLine(lines[i], parsed)) << lines[i];
    EXPECT_EQ(parsed.level, r.level) << lines[i];
    EXPECT_EQ(parsed.stars, r.stars) << lines[i];
    EXPECT_EQ(parsed.perfect, r.perfect) << lines[i];
    EXPECT_EQ(parsed.good, r.good) << lines[i];
    EXPECT_EQ(parsed.notEnough, r.notEnough) << lines[i];
    EXPECT_EQ(parsed.broken, r.broken) << lines[i];
    EXPECT_EQ(parsed.money, r.money) << lines[i];
  }
  ExpectMoneyFollows(bot.Results(), 80);
  // A level without stars is restarted from its end screen, not bought again in the gallery.
  for (size_t i = 0; i + 1 < bot.Results().size(); ++i)
    if (bot.Results()[i].stars == 0) {
      EXPECT_EQ(bot.Results()[i + 1].paid, 0) << "result " << i + 1;
    }

  // Progress against what was played: the last finish of every level, sales, the category.
  PlayerState& state = GameManager::Instance()->State();
  std::map<int, const AutoplayLevelResult*> last;
  for (const AutoplayLevelResult& r : bot.Results()) last[r.level] = &r;
  for (int level = 0; level < state.MaxLevels(); ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const LevelInfoBuySell* info = nullptr;
    bool finished = state.GetLevelFinishedInfo(level, info);
    ASSERT_EQ(finished, last.count(level) == 1);
    if (!finished) continue;
    EXPECT_EQ(info->Stars, last[level]->stars);
    if (last[level]->offer > 0) {
      EXPECT_FALSE(info->Own) << "sold, so no longer owned";
      EXPECT_EQ(info->SoldPrice, last[level]->offer);
    }
  }
  EXPECT_GE(state.MaxUnlockedCategory, 1);
  EXPECT_EQ(state.GetPackInfo(ModelGroup::Furniture).Price, 0);
  EXPECT_EQ(state.Money, bot.Results().back().money);

  // The stored document is the state as the game holds it.
  std::string saved = Prefs::Get().GetString(PlayerState::SAVE_KEY);
  ASSERT_FALSE(saved.empty());
  ASSERT_EQ(saved, state.ToJson());
  nlohmann::json doc = nlohmann::json::parse(saved);
  EXPECT_EQ(doc["Money"].get<float>(), bot.Results().back().money);
  EXPECT_EQ(doc["MaxUnlockedCategory"].get<int>(), state.MaxUnlockedCategory);
  PlayerState stored;
  std::string error;
  ASSERT_TRUE(PlayerState::FromJson(saved, stored, error)) << error;
  const float moneyAtQuit = bot.Results().back().money;
  game.Quit();

  // Relaunch on the same folder: the stored progress comes back and play goes on from it.
  Launch again;
  ASSERT_TRUE(again.Start(dir, 13)) << again.error;
  ASSERT_TRUE(again.RunUntil([&] { return !again.bot->Lines().empty(); }, 600));
  int expectedLevel = stored.GetNextLevel(false);
  std::ostringstream start;
  start << "start level=" << expectedLevel << " money=" << static_cast<int>(moneyAtQuit);
  EXPECT_EQ(again.bot->Lines()[0], start.str());
  PlayerState& reloaded = GameManager::Instance()->State();
  EXPECT_EQ(reloaded.Money, moneyAtQuit);
  EXPECT_EQ(reloaded.MaxUnlockedCategory, stored.MaxUnlockedCategory);
  for (int level = 0; level < reloaded.MaxLevels(); ++level) {
    EXPECT_EQ(reloaded.GetLevelOwnedState(level), stored.GetLevelOwnedState(level)) << "level " << level;
    const LevelInfoBuySell* a = nullptr;
    const LevelInfoBuySell* b = nullptr;
    ASSERT_EQ(reloaded.GetLevelFinishedInfo(level, a), stored.GetLevelFinishedInfo(level, b)) << "level " << level;
    if (a && b) {
      EXPECT_EQ(a->Stars, b->Stars) << "level " << level;
    }
  }
  PlayLevelsUntil(
      again, [&] { return again.bot->LevelsReported() >= 3; }, 3);
  if (HasFatalFailure()) return;
  ExpectMoneyFollows(again.bot->Results(), moneyAtQuit);
  EXPECT_EQ(Prefs::Get().GetString(PlayerState::SAVE_KEY), GameManager::Instance()->State().ToJson());
  again.Quit();
}

// The Decorations page holds more tiles than its column shows: the bot drags the column (real
// presses) to reach the ones below it, and plays them.
TEST(Autoplay, ItDragsAPagesColumnToReachTheTilesBelowIt) {
  Launch game;
  ASSERT_TRUE(game.Start("", 5)) << game.error;
  game.Frame();  // the gallery is built at the game manager's start
  game.Frame();
  ScreenGallery* gallery = ScreenGallery::Instance();
  ASSERT_TRUE(gallery);
  ASSERT_FALSE(gallery->galleryCategories.empty());
  GalleryGroup* page = gallery->galleryCategories[0].get();
  ScrollViewVertical* column = nullptr;
  for (Transform* t = page->itemsHolder.get(); t && !column; t = t->parent())
    column = t->gameObject()->GetComponent<ScrollViewVertical>();
  ASSERT_TRUE(column);
  // The first tile below the rows the column shows whole (the gallery is hidden and unlaid now,
  // so from the grid's cells and the column's authored height).
  auto* grid = page->itemsHolder->gameObject()->GetComponent<GridLayout>();
  ASSERT_TRUE(grid);
  const int rowsShown =
      static_cast<int>(column->GetComponent<RectTransform>()->sizeDelta().y / (grid->cellSize.y + grid->spacing.y));
  const int first = rowsShown * std::max(grid->columns, 1);
  int below = -1;
  if (page->itemsHolder->childCount() > first)
    if (auto* item = page->itemsHolder->GetChild(first)->gameObject()->GetComponent<GaleryItem>())
      below = item->levelIndex;
  ASSERT_GE(below, 0) << "the Decorations page fits its column: nothing to scroll";
  auto played = [&] {
    for (const AutoplayLevelResult& r : game.bot->Results())
      if (r.level == below) return true;
    return false;
  };
  PlayLevelsUntil(game, played, 20);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(played()) << "level " << below << " was never played";
  EXPECT_GT(column->Scrolled(), 0);
  EXPECT_FALSE(game.bot->Failed());
}

TEST(Autoplay, PaidOutVideosMultiplyTheEarnings) {
  Launch game;
  ASSERT_TRUE(game.Start("", 21)) << game.error;
  // Every rewarded video is there and pays out on the frame after it is shown. The payout is
  // handed to the advert policy the way the ad network's events reach it.
  auto* ads = testing_support::ScriptedAdService::Install();
  ads->rewardedAvailable = true;
  AutoPlayer& bot = *game.bot;
  auto multiplied = [&] {
    int n = 0;
    for (const AutoplayLevelResult& r : bot.Results()) n += r.multiplied ? 1 : 0;
    return n;
  };
  for (int frame = 0; frame < kFramesPerLevel * 30 && !bot.Failed(); ++frame) {
    if (ads->showingRewarded) {
      ads->showingRewarded = false;
      AdsManager::Instance()->RewardedVideoAdRewardedEvent();
    }
    game.Frame();
    if (bot.LevelsReported() >= 8 && multiplied() >= 1 && bot.Counts().bestOfferAsks >= 1) break;
  }
  ASSERT_FALSE(bot.Failed()) << bot.FailureText();
  EXPECT_GE(multiplied(), 1);
  EXPECT_GE(bot.Counts().bestOfferAsks, 1);
  for (const AutoplayLevelResult& r : bot.Results())
    if (r.multiplied) {
      EXPECT_GT(r.offer, 0) << "level " << r.level << ": multiplied without a sale";
    }
  ExpectMoneyFollows(bot.Results(), 80);
  game.Quit();
}

// The game binary's local ad network, its panels and the ad network handler of the game scene:
// the bot closes interstitials once their close control is up, watches rewarded videos to the
// end and now and then skips one. A watched video pays out the multiplier or the best offer; a
// skipped one pays nothing.
TEST(Autoplay, RealAdvertsPayOutOnlyWhenWatchedToTheEnd) {
  Launch game;
  ASSERT_TRUE(game.Start("", 5)) << game.error;
  LocalAdOptions o;
  o.fillRate = 1.0f;  // every video there when asked for, so every watched one must pay
  o.loadLatencySeconds = 0.5f;
  o.seed = 5;
  Services::Install(std::make_unique<LocalAdNetwork>(o));
  RegisterLocalAdTypes();
  AutoPlayer& bot = *game.bot;
  auto count = [&](auto pred) {
    int n = 0;
    for (const AutoplayLevelResult& r : bot.Results()) n += pred(r) ? 1 : 0;
    return n;
  };
  auto watchedBest = [](const AutoplayLevelResult& r) { return r.askedBest && !r.bestOfferVideoSkipped; };
  auto skipped = [](const AutoplayLevelResult& r) { return r.multiplierVideoSkipped || r.bestOfferVideoSkipped; };
  PlayLevelsUntil(
      game,
      [&] {
        return bot.LevelsReported() >= 8 && count([](const AutoplayLevelResult& r) { return r.multiplied; }) >= 1 &&
               count(watchedBest) >= 1 && count(skipped) >= 1;
      },
      150);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(bot.Failed()) << bot.FailureText();
  EXPECT_GE(count([](const AutoplayLevelResult& r) { return r.multiplied; }), 1);
  EXPECT_GE(count(watchedBest), 1);
  EXPECT_GE(count(skipped), 1);

  for (const AutoplayLevelResult& r : bot.Results()) {
    SCOPED_TRACE("level " + std::to_string(r.level));
    // The multiplier pays exactly when its video was watched to the end.
    EXPECT_EQ(r.multiplied, r.askedMultiplier && !r.multiplierVideoSkipped);
    if (watchedBest(r)) {
      EXPECT_EQ(r.offer, r.bestOffer) << "a watched best-offer video takes the best offer";
    }
  }
  ExpectMoneyFollows(bot.Results(), 80);
  const AutoPlayer::Tally& t = bot.Counts();
  int watchedVideos = t.multiplierAsks + t.bestOfferAsks - t.videosSkipped;
  EXPECT_GT(t.advertsClosed, watchedVideos) << "interstitials were shown and closed too";
  game.Quit();
}

TEST(Autoplay, LooksAndPressesWithoutAllocatingDuringPlay) {
  Launch game;
  ASSERT_TRUE(game.Start("", 8)) << game.error;
  AutoPlayer& bot = *game.bot;
  // Past the first level and its gallery visit, so the bot's buffers have grown once.
  ASSERT_TRUE(game.RunUntil([&] { return bot.LevelsReported() >= 1 && bot.PlayingLevel(); }, kFramesPerLevel * 2))
      << bot.FailureText();
  uint64_t allocs = 0;
  int measured = 0;
  for (int frame = 0; frame < 60 * 20 && bot.PlayingLevel(); ++frame) {
    game.rt->Step();
    uint64_t before = testing_support::AllocationCount();
    bot.AfterFrame();
    if (bot.PlayingLevel()) {
      allocs += testing_support::AllocationCount() - before;
      ++measured;
    }
  }
  EXPECT_GT(measured, 60 * 5) << "the level ended too soon to measure";
  EXPECT_EQ(allocs, 0u);
  game.Quit();
}

// The game binary's autoplay output: only result lines on standard output, the same for the
// same seed.
TEST(Autoplay, TheSameSeedPlaysTheSameGame) {
  const testing_support::TempFolder folders[3];
  const std::string dirs[3] = {folders[0].Str(), folders[1].Str(), folders[2].Str()};
  auto a = testing_support::RunGameBinary("--headless --autoplay 4 --seed 9 --data-dir " + dirs[0]);
  auto b = testing_support::RunGameBinary("--headless --autoplay 4 --seed 9 --data-dir " + dirs[1]);
  auto c = testing_support::RunGameBinary("--headless --autoplay 4 --seed 10 --data-dir " + dirs[2]);
  for (const testing_support::GameBinaryRun* r : {&a, &b, &c}) EXPECT_EQ(r->status, 0) << r->out;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, c.out) << "another seed played the same game";
  std::istringstream in(a.out);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << a.out;
  EXPECT_EQ(lines[0], "start level=0 money=80");
  for (size_t i = 1; i < lines.size(); ++i) {
    AutoplayLevelResult parsed;
    EXPECT_TRUE(ParseResultLine(lines[i], parsed)) << lines[i];
    EXPECT_GE(parsed.money, 0) << lines[i];
  }
}

// The play report beside the result lines: the level list, then one JSON line per level that
// says the same as its result line, with game times that run forward and first plays marked.
TEST(Autoplay, TheReportHasALineForEveryPlayedLevel) {
  const testing_support::TempFolder folder("ngreport");
  const std::string report = folder.Str() + "/report.jsonl";
  auto run = testing_support::RunGameBinary("--headless --autoplay 6 --seed 4 --data-dir " + folder.Str() +
                                            "/data --autoplay-report " + report);
  ASSERT_EQ(run.status, 0) << run.out;
  std::istringstream out(run.out);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(out, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u) << run.out;

  std::ifstream in(report);
  ASSERT_TRUE(in.good()) << report;
  std::vector<nlohmann::json> rows;
  while (std::getline(in, line)) rows.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(rows.size(), 7u);
  const nlohmann::json& catalogue = rows[0]["catalogue"];
  ASSERT_TRUE(catalogue.is_array());
  ASSERT_GE(catalogue.size(), 1u);
  for (size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(catalogue[i]["level"].get<int>(), static_cast<int>(i));
    EXPECT_GE(catalogue[i]["category"].get<int>(), 0);
  }
  std::set<int> played;
  double lastEnd = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const nlohmann::json& r = rows[i];
    SCOPED_TRACE(r.dump());
    AutoplayLevelResult parsed;
    ASSERT_TRUE(ParseResultLine(lines[i], parsed)) << lines[i];
    EXPECT_EQ(r["play"].get<int>(), static_cast<int>(i));
    const int level = r["level"].get<int>();
    EXPECT_EQ(level, parsed.level);
    EXPECT_EQ(r["stars"].get<int>(), parsed.stars);
    EXPECT_EQ(r["perfect"].get<int>() + r["good"].get<int>() + r["notenough"].get<int>() + r["broken"].get<int>(),
              r["marks"].get<int>());
    EXPECT_EQ(r["money"].get<float>(), parsed.money);
    ASSERT_LT(static_cast<size_t>(level), catalogue.size());
    EXPECT_EQ(r["category"].get<int>(), catalogue[static_cast<size_t>(level)]["category"].get<int>());
    // A level is first played once; a restart after no star is a replay.
    EXPECT_EQ(r["first"].get<bool>(), played.insert(level).second);
    EXPECT_GE(r["start"].get<double>(), lastEnd);
    EXPECT_GT(r["judged"].get<double>(), r["start"].get<double>());
    EXPECT_GE(r["end"].get<double>(), r["judged"].get<double>());
    lastEnd = r["end"].get<double>();
  }
}

// The economy report over the game binary: two players, a few plays, every section and the plot.
TEST(Autoplay, TheEconomyReportRunsTheBotOverSeeds) {
  const testing_support::TempFolder folder("ngeconomy");
  const std::string png = folder.Str() + "/curves.png";
  const std::string cmd = std::string("/usr/bin/python3 ") + NG_SOURCE_DIR +
                          "/../scripts/economy 2 4 --jobs 2 --binary " + NG_GAME_BINARY + " --plot " + png + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << text;
  for (const char* section :
       {"2 seeds x 4 plays", "not within 4 plays for 2 of 2 seeds", "New content", "3-star rate by tenth",
        "Category starts", "Money after play:", "Adverts per ten minutes", "Stars, every play:", "plot: "})
    EXPECT_NE(text.find(section), std::string::npos) << section << "\n" << text;
  std::ifstream image(png, std::ios::binary);
  char magic[8] = {};
  image.read(magic, sizeof magic);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG") << png;
}

TEST(Autoplay, TheOptionTakesANumberOfLevels) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int levels;
  };
  const Case cases[] = {
      {{"--headless", "--autoplay", "200"}, true, 200},
      {{"--autoplay", "1", "--seed", "4"}, true, 1},
      {{"--headless"}, true, -1},
      {{"--autoplay", "0"}, false, -1},
      {{"--autoplay", "-3"}, false, -1},
      {{"--autoplay", "ten"}, false, -1},
      {{"--autoplay"}, false, -1},
  };
  for (const Case& c : cases) {
    LaunchOptions opt;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseLaunchOptions(c.args, opt, error), c.ok) << joined;
    if (c.ok) {
      EXPECT_EQ(opt.autoplay, c.levels) << joined;
    } else {
      EXPECT_NE(error.find("--autoplay"), std::string::npos) << joined << ": " << error;
    }
  }
  EXPECT_NE(UsageText().find("--autoplay N"), std::string::npos);
}

}  // namespace
}  // namespace ng
