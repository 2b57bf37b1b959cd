// The tunables' ranges keep every level playable: at the slowest corner the ranges allow (the
// most hits per nail, the slowest tool), the bot plays the level with the most marks, and what
// that play measured bounds a level of many more marks well inside the bot's ten minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalSocial.h"
#include "support/NoAdsService.h"
#include "tuning/DVR.h"

namespace ng {
namespace {

// Marks of a level prefab: the sum of its regions' MarksNumber.
int MarksIn(const Json& j) {
  int n = 0;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "MarksNumber" && it->is_number_integer()) n += it->get<int>();
      n += MarksIn(*it);
    }
  } else if (j.is_array()) {
    for (const Json& e : j) n += MarksIn(e);
  }
  return n;
}

TEST(TuningRange, AtTheSlowestCornerTheLongestLevelEndsFarInsideTheBotsTenMinutes) {
  Content::SetRoot(NG_CONTENT_DIR);
  Json scene;
  std::string error;
  ASSERT_TRUE(Content::ReadJson("scenes/game.json", scene, error)) << error;
  // The level list, wherever the scene keeps it.
  std::vector<std::string> levels;
  std::function<void(const Json&)> find = [&](const Json& j) {
    if (j.is_object()) {
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "levels" && it->is_array() && levels.empty()) {
          for (const Json& e : *it)
            if (e.is_object() && e.contains("prefab")) levels.push_back(e["prefab"].get<std::string>());
        } else {
          find(*it);
        }
      }
    } else if (j.is_array()) {
      for (const Json& e : j) find(e);
    }
  };
  find(scene);
  ASSERT_FALSE(levels.empty());
  int longest = 0, marks = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    Json level;
    ASSERT_TRUE(Content::ReadJson(levels[i], level, error)) << error;
    if (int m = MarksIn(level); m > marks) marks = m, longest = static_cast<int>(i);
  }

  // The slowest corner, and a player who owns that level and starts there.
  DVR::Setup();
  auto& hits = DVR::NAILS_MAX_HITS_NEEDED();
  auto& speed = DVR::HAMMER_SPEED();
  ASSERT_TRUE(hits.ranged() && speed.ranged());
  ASSERT_TRUE(DynamicVariable<int64_t>::Update(hits.name(), hits.maximum()));
  ASSERT_TRUE(DynamicVariable<double>::Update(speed.name(), speed.minimum()));
  Json save;
  save["CurrentLevel"] = longest;
  save["levelsInfo"] = Json::array();
  for (int i = 0; i < longest; ++i) save["levelsInfo"].push_back(nullptr);
  save["levelsInfo"].push_back(Json{{"Stars", -1}, {"SoldPrice", 0.0}, {"Own", true}});
  Prefs::Get().SetString("save", save.dump());

  Random::InitState(3);
  Services::Install(std::make_unique<NoAdsService>());
  Services::Install(std::make_unique<LocalSocial>());
  GameManager::RemoteConfigFlag = false;
  HeadlessRuntime rt;
  RegisterGameTypes();
  ASSERT_TRUE(Materials::LoadFile("materials.json", error)) << error;
  LoadResult loaded = LoadScene("scenes/game.json");
  ASSERT_TRUE(loaded) << loaded.error;
  AutoPlayer bot(rt.scene(), 3);

  int64_t frames = 0, playFrames = 0;
  auto step = [&] {
    rt.Step();
    bot.AfterFrame();
    ++frames;
  };
  while (!bot.PlayingLevel() && !bot.Failed() && frames < 60 * 60) step();
  ASSERT_TRUE(bot.PlayingLevel()) << bot.FailureText();
  ASSERT_EQ(GameManager::Instance()->State().CurrentLevel, longest);
  Model* model = Arena::Instance()->CurrentModel.get();
  ASSERT_NE(model, nullptr);
  // Each obstacle's hits, read when it comes out (before the first strike can reach it).
  const Obstacle* seen = nullptr;
  int64_t drawnHits = 0;
  int obstacles = 0;
  while (bot.PlayingLevel() && !bot.Failed() && playFrames < 60 * 600) {
    if (const Obstacle* o = model->CurrentObstacle.get(); o && o != seen) {
      seen = o;
      drawnHits += o->RemainingHits();
      ++obstacles;
    }
    step();
    ++playFrames;
  }
  ASSERT_FALSE(bot.Failed()) << bot.FailureText();
  ASSERT_FALSE(bot.PlayingLevel()) << "the level did not end within ten minutes";
  EXPECT_EQ(obstacles, model->TotalNails);
  const double seconds = static_cast<double>(playFrames) / 60.0;

  // The whole time was strikes or a mark's own business, so per hit and per mark it took at
  // most seconds / hits and seconds / marks. A level of kMarks marks, each drawing the most hits
  // the range allows (hits - 1, the draw excludes its maximum), takes at most that much.
  constexpr int kMarks = 35;
  const double worst = kMarks * (seconds / static_cast<double>(drawnHits) * static_cast<double>(hits.maximum() - 1) +
                                 seconds / obstacles);
  RecordProperty("level_seconds", std::to_string(seconds));
  RecordProperty("bound_seconds", std::to_string(worst));
  EXPECT_LT(worst, AutoPlayer::kStallSeconds)
      << "level " << longest << ": " << obstacles << " marks, " << drawnHits << " hits drawn, at most "
      << hits.maximum() - 1 << " a mark at speed " << speed.minimum() << ": " << seconds << " s";
}

}  // namespace
}  // namespace ng
