/*
 * Drives a game manager and the game frame singleton inside a test scene. Each GameStart test
 * builds its manager with Make, then calls ts.Step() where it needs the level start that loads
 * progress, picks a level and saves. The outcome is read back through gm->State(), the stored
 * "save" text or the captured log, so text placed in Prefs has to be there before that step. The
 * tuning getters are static and are tested without a manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Audio.h"
#include "core/Engine.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "screens/GameFrame.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {
struct GameStart : ::testing::Test {
  TestScene ts;
  Scene templates{false};
  GameManager* gm = nullptr;
  void Make(int levels) {
    GameObject* go = GameObject::Create("GameManager");
    // The object stays inactive until its levels are in the list, so nothing that runs on
    // activation meets a manager without levels.
    go->SetActive(false);
    gm = go->AddComponent<GameManager>();
    for (int i = 0; i < levels; ++i) {
      GameObject* t = templates.CreateObject("Level");
      t->AddComponent<Model>();
      t->AddComponent<ModelLevelCost>()->Cost = 25;
      gm->levels.emplace_back(t->GetComponent<Model>());
    }
    go->SetActive(true);
  }
};
}  // namespace

TEST_F(GameStart, FirstLaunchStartsLevelZeroWithTheDefaultTable) {
  Make(5);
  EXPECT_EQ(Application::targetFrameRate(), 60);  // set at creation
  LogCapture log;
  // Make alone starts no level; the first frame does, and the save expected below comes from that
  // start.
  ts.Step();
  PlayerState& s = gm->State();
  EXPECT_EQ(s.CurrentLevel, 0);
  EXPECT_EQ(s.Money, 80.0f);
  ASSERT_EQ(s.packsInfo.size(), 5u);
  const int prices[] = {0, 100, 100, 150, 200};
  const int tools[] = {-1, 1, -1, -1, -1};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.packsInfo[i]->Price, prices[i]);
    EXPECT_EQ(s.packsInfo[i]->ToolId, tools[i]);
  }
  // Starting the level saved the fresh state.
  EXPECT_TRUE(Prefs::Get().HasKey("save"));
  EXPECT_TRUE(log.HasLine(LogLevel::Info, "Game Saved"));
}

TEST_F(GameStart, OwnedStoredLevelIsReplayed) {
  // The document lists three levels while four templates exist; level 2 is the one marked as
  // owned, so it is picked again instead of level 0.
  Prefs::Get().SetString("save",
                         "{\"CurrentLevel\":2,\"levelsInfo\":[null,null,{\"Stars\":1,\"SoldPrice\":0,\"Own\":true}]}");
  Make(4);
  ts.Step();
  EXPECT_EQ(gm->State().CurrentLevel, 2);
  // Not owned any more: back to level 0.
  Prefs::Get().SetString("save",
                         "{\"CurrentLevel\":2,\"levelsInfo\":[null,null,{\"Stars\":1,\"SoldPrice\":0,\"Own\":false}]}");
  // BeginNextLevel works on the state in memory, so the changed document only counts once it is
  // loaded again.
  gm->playerState = PlayerState::LoadGame(GameManager::DefaultPackTable());
  gm->BeginNextLevel(false, 0);
  EXPECT_EQ(gm->State().CurrentLevel, 0);
}

TEST_F(GameStart, WinningsAreStoredWheneverPositive) {
  Make(3);
  ts.Step();
  // Winnings of 0 leave the money at 80; the 15 of the next call make it 95 and become level 0's
  // SoldPrice.
  gm->BeginNextLevel(false, 0);
  EXPECT_EQ(gm->State().Money, 80.0f);
  gm->BeginNextLevel(false, 15);
  EXPECT_EQ(gm->State().Money, 95.0f);
  EXPECT_EQ(gm->State().levelsInfo[0]->SoldPrice, 15.0f);
}

TEST_F(GameStart, TuningValuesAreReadAnewByTheirLowBitsWithinTheirRanges) {
  EXPECT_EQ(GameManager::MaxHitsNeeded(), 10);
  EXPECT_FLOAT_EQ(GameManager::HammerSpeed(), 4.6f);
  EXPECT_FLOAT_EQ(GameManager::NailMaxHeight(), 3.0f);
  EXPECT_EQ(GameManager::WinningsMultiplier(), 2);
  DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", 7);
  EXPECT_EQ(GameManager::MaxHitsNeeded(), 7);
  // An integer reads by its low 32 bits: 2^32 + 10 is 10.
  DynamicVariable<int64_t>::Update("I_NAILS_MAX_HITS_NEEDED", (int64_t{1} << 32) + 10);
  // The value before was 7, so reading 10 shows the low bits being taken, not a refused update.
  EXPECT_EQ(GameManager::MaxHitsNeeded(), 10);
  // Unplayable values are refused by the ranges: the previous value stays.
  DynamicVariable<int64_t>::Update("I_REWARDED_LEVEL_END_MULTIPLIER", std::numeric_limits<int64_t>::min());
  // The low 32 bits of the smallest int64 are all zero, so it would read as 0, and the multiplier
  // stays 2.
  EXPECT_EQ(GameManager::WinningsMultiplier(), 2);
  DynamicVariable<double>::Update("F_HAMMER_SPEED", 1e300);
  EXPECT_FLOAT_EQ(GameManager::HammerSpeed(), 4.6f);
  // NaN fails every ordered comparison, so the range check must ask whether a value lies inside,
  // not whether it lies outside.
  DynamicVariable<double>::Update("F_HAMMER_SPEED", std::nan(""));
  EXPECT_FLOAT_EQ(GameManager::HammerSpeed(), 4.6f);
  // The raw value stays stored as it came.
  EXPECT_EQ(DVR::NAILS_MAX_HITS_NEEDED().value, (int64_t{1} << 32) + 10);
}

TEST_F(GameStart, SendEventWritesItsLine) {
  LogCapture log;
  // No frame is stepped here: the event needs a manager but no started level.
  Make(1);
  gm->SendEvent();
  EXPECT_TRUE(log.HasLine(LogLevel::Info, "on test event sent"));
  EXPECT_FALSE(GameManager::RemoteConfigFlag);
}

TEST(GameFrameTest, TheConcreteFrameIsTheSingletonAndLoadsItsFields) {
  TestScene ts;
  EXPECT_EQ(TypeRegistry::Find("GameFrameBase")->IsAbstract(), true);
  GameObject* go = GameObject::Create("Frame");
  auto* source = go->AddComponent<AudioSource>();
  auto* frame = go->AddComponent<GameFrame>();
  frame->menuAudioSource = source;
  EXPECT_EQ(GameFrameBase::Instance(), frame);
  EXPECT_EQ(GameFrameBase::Instance()->menuAudioSource.get(), source);
  Destroy(go);
  // The singleton is already empty right after Destroy, with no frame stepped in between.
  EXPECT_EQ(GameFrameBase::Instance(), nullptr);
}
