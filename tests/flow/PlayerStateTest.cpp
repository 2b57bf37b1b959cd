/*
 * Checks the player's progress from its first load through the operations that change it to the
 * JSON text kept under "save" and back. Most tests load a state against six priced level
 * templates, change it directly or through its writers, then load again or look at the store.
 * Prefs, PlayerState::saveJson and the save notice are shared by all states in the process, so
 * tests that loop over documents or values reset Prefs before each load. The later tests cover
 * documents that are refused, flooded or short, and a store that stops persisting.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>

#include "core/Engine.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "model/Model.h"
#include "screens/SaveNotice.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {
// A game manager with `count` level templates costing 10, 20, 30, ...
struct Progress : ::testing::Test {
  TestScene ts;
  Scene templates{false};
  GameManager* gm = nullptr;

  // The templates decide both the number of levels and their prices: six of them give levelsInfo
  // six entries, and level i costs 10 * (i + 1), so level 5 costs 60.
  void MakeLevels(int count) {
    gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    for (int i = 0; i < count; ++i) {
      GameObject* t = templates.CreateObject("Level" + std::to_string(i));
      t->AddComponent<Model>();
      t->AddComponent<ModelLevelCost>()->Cost = 10 * (i + 1);
      gm->levels.emplace_back(t->GetComponent<Model>());
    }
  }
  void SetUp() override { MakeLevels(6); }
  // Goes through the same static load as a launch, so calling it a second time in a test stands
  // for a relaunch on whatever the store holds by then.
  std::unique_ptr<PlayerState> Load() { return PlayerState::LoadGame(GameManager::DefaultPackTable()); }
};

// Compares the text first and then member by member, since equal text alone would miss a member
// that ToJson leaves out.
void ExpectSame(const PlayerState& a, const PlayerState& b) {
  EXPECT_EQ(a.ToJson(), b.ToJson());
  EXPECT_EQ(a.CurrentLevel, b.CurrentLevel);
  EXPECT_EQ(a.MaxUnlockedLevel, b.MaxUnlockedLevel);
  EXPECT_EQ(a.Money, b.Money);
  EXPECT_EQ(a.IsFirstLevelEver(), b.IsFirstLevelEver());
  EXPECT_EQ(a.IsFirstGalleryEver(), b.IsFirstGalleryEver());
  EXPECT_EQ(a.IsFirstOfferEver(), b.IsFirstOfferEver());
  EXPECT_EQ(a.MaxUnlockedCategory, b.MaxUnlockedCategory);
  // A failed ASSERT leaves only this helper, which is enough to keep the loop below from indexing
  // past the shorter list.
  ASSERT_EQ(a.levelsInfo.size(), b.levelsInfo.size());
  for (size_t i = 0; i < a.levelsInfo.size(); ++i) {
    // Both sides must agree on having a record before the skip below, which looks at a alone and
    // then lets b be dereferenced.
    ASSERT_EQ(a.levelsInfo[i].has_value(), b.levelsInfo[i].has_value()) << i;
    if (!a.levelsInfo[i]) continue;
    EXPECT_EQ(a.levelsInfo[i]->Stars, b.levelsInfo[i]->Stars);
    EXPECT_EQ(a.levelsInfo[i]->SoldPrice, b.levelsInfo[i]->SoldPrice);
    EXPECT_EQ(a.levelsInfo[i]->Own, b.levelsInfo[i]->Own);
  }
  ASSERT_EQ(a.packsInfo.size(), b.packsInfo.size());
  for (size_t i = 0; i < a.packsInfo.size(); ++i) {
    ASSERT_EQ(a.packsInfo[i].has_value(), b.packsInfo[i].has_value());
    if (!a.packsInfo[i]) continue;
    EXPECT_EQ(a.packsInfo[i]->Price, b.packsInfo[i]->Price);
    EXPECT_EQ(a.packsInfo[i]->ToolId, b.packsInfo[i]->ToolId);
  }
}
}  // namespace

TEST_F(Progress, FirstLaunchIsAFreshUnsavedState) {
  LogCapture log;
  auto s = Load();
  EXPECT_EQ(s->Money, 80.0f);
  EXPECT_EQ(s->CurrentLevel, 0);
  ASSERT_EQ(s->levelsInfo.size(), 6u);
  ASSERT_TRUE(s->levelsInfo[0].has_value());
  // Stars of -1 mark a level that has not been finished; 0 is already a rating.
  EXPECT_EQ(s->levelsInfo[0]->Stars, -1);
  // The first level's record starts with its template's cost, 10, as its price.
  EXPECT_EQ(s->levelsInfo[0]->SoldPrice, 10.0f);
  EXPECT_FALSE(s->levelsInfo[0]->Own);
  for (size_t i = 1; i < 6; ++i) EXPECT_FALSE(s->levelsInfo[i].has_value());
  ASSERT_EQ(s->packsInfo.size(), 5u);
  EXPECT_EQ(s->packsInfo[1]->Price, 100);
  EXPECT_EQ(s->packsInfo[1]->ToolId, 1);
  EXPECT_EQ(s->packsInfo[3]->Price, 150);
  EXPECT_EQ(s->packsInfo[4]->Price, 200);
  // Loading by itself writes nothing; the key appears with the first save.
  EXPECT_FALSE(Prefs::Get().HasKey("save"));
  // A missing document is a normal first launch, so it logs neither an error nor "Game Loaded".
  EXPECT_TRUE(log.Lines().empty());
  // The first level is not owned, so the game falls back to level 0 and nothing after it.
  EXPECT_EQ(s->GetNextLevel(false), 0);
  EXPECT_EQ(s->GetNextLevel(true), -1);
}

// Without increment the current level is kept if owned, else the answer is 0. With increment the
// search begins one past the current level and gives -1 when nothing owned follows. With levels 2
// and 4 owned, incrementing from 2 gives 4; with 0 and 1 owned, incrementing from 5 gives -1 and
// does not wrap to 0.
TEST_F(Progress, NextLevelIsTheNextOwnedOneWithoutWrapping) {
  struct Case {
    std::vector<int> owned;
    int current;
    bool increment;
    int expected;
  };
  const Case cases[] = {
      {{}, 0, false, 0},     {{}, 0, true, -1},     {{0}, 0, false, 0},   {{0}, 0, true, -1},
      {{2, 4}, 0, true, 2},  {{2, 4}, 2, false, 2}, {{2, 4}, 2, true, 4}, {{0, 1}, 5, true, -1},
      {{0, 1}, 5, false, 0}, {{5}, 4, true, 5},     {{1}, 3, false, 0},
  };
  for (const Case& c : cases) {
    auto s = Load();
    for (int i : c.owned) {
      // The record is set directly and not through a writer, so nothing is saved and the next case
      // loads a fresh state again.
      s->levelsInfo[static_cast<size_t>(i)] = LevelInfoBuySell{-1, 0, true};
    }
    s->CurrentLevel = c.current;
    EXPECT_EQ(s->GetNextLevel(c.increment), c.expected) << "current " << c.current << " increment " << c.increment;
  }
}

TEST_F(Progress, WritersCreateRecordsAndSave) {
  auto s = Load();
  s->SetCurrentLevel(3);
  // Level 3 has no record yet; storing winnings creates one, unfinished and not owned, and adds 25
  // to the starting 80.
  s->StoreCurrentLevelWinnings(25);
  ASSERT_TRUE(s->levelsInfo[3].has_value());
  EXPECT_EQ(s->levelsInfo[3]->Stars, -1);
  EXPECT_EQ(s->levelsInfo[3]->SoldPrice, 25.0f);
  EXPECT_FALSE(s->levelsInfo[3]->Own);
  EXPECT_EQ(s->Money, 105.0f);
  s->StoreCurrentLevelProgress(3);
  s->StoreCurrentLevelProgress(1);  // overwritten, not compared
  EXPECT_EQ(s->levelsInfo[3]->Stars, 1);
  const LevelInfoBuySell* info = nullptr;
  EXPECT_TRUE(s->GetLevelFinishedInfo(3, info));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, &*s->levelsInfo[3]);  // the stored record itself
  // Level 0 has a record but no rating, so it doesn't count as finished, and the pointer left from
  // level 3 is reset to null.
  EXPECT_FALSE(s->GetLevelFinishedInfo(0, info));
  EXPECT_EQ(info, nullptr);
  // Buying a level costs its model's price even past what the player has.
  s->BuyLevel(5);  // costs 60
  EXPECT_TRUE(s->GetLevelOwnedState(5));
  EXPECT_EQ(s->Money, 45.0f);
  // Neither ownership nor the balance stops a purchase: the price of 60 is taken again, 45 - 60 =
  // -15, so saved money can be negative.
  s->BuyLevel(5);
  EXPECT_EQ(s->Money, -15.0f);
  EXPECT_EQ(s->GetLevelModelCost(2), 30);
  // Categories: price to zero; buying a lower one never locks a higher one again.
  s->Money = 1000;
  // The higher category is bought first, so the purchase of 2 would lower MaxUnlockedCategory if
  // it were simply assigned.
  s->BuyCategory(3);
  s->BuyCategory(2);
  EXPECT_EQ(s->MaxUnlockedCategory, 3);
  EXPECT_EQ(s->packsInfo[3]->Price, 0);
  // Each price is charged before it is set to zero: 1000 - 150 - 100 = 750.
  EXPECT_EQ(s->Money, 1000.0f - 150 - 100);
  // Everything above reached the store as the one "save" document, and nothing else.
  auto stored = Prefs::Get().All();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(std::get<std::string>(stored.at("save")), s->ToJson());
  // The static saveJson holds the text of the latest save, whichever state made it.
  EXPECT_EQ(PlayerState::saveJson, s->ToJson());
}

TEST_F(Progress, PackInfoPastTheListIsDetached) {
  auto s = Load();
  // The list has five packs, 0 to 4, so 5 is the first index past it. The call hands out a
  // stand-alone entry with default values; the write to p below neither grows the list nor shows
  // in the next call.
  PackInfo& p = s->GetPackInfo(static_cast<ModelGroup>(5));
  EXPECT_EQ(p.Price, 100);
  EXPECT_EQ(p.ToolId, -1);
  p.Price = 1;
  EXPECT_EQ(s->packsInfo.size(), 5u);
  EXPECT_EQ(s->GetPackInfo(static_cast<ModelGroup>(5)).Price, 100);
  // Inside the list the reference is to the stored pack itself, so changes made through it do
  // count.
  EXPECT_EQ(&s->GetPackInfo(ModelGroup::Office), &*s->packsInfo[2]);
}

TEST_F(Progress, FirstTimeFlagsFlipOnceAndPersistAfterTheNextSave) {
  auto s = Load();
  // Each check returns the flag and clears it, in memory only, so a second call gives false.
  EXPECT_TRUE(s->CheckAndUpdateFirstLevelEver());
  EXPECT_FALSE(s->CheckAndUpdateFirstLevelEver());
  EXPECT_TRUE(s->CheckAndUpdateFirstGalleryEver());
  EXPECT_TRUE(s->CheckAndUpdateFirstOfferEver());
  EXPECT_FALSE(s->CheckAndUpdateFirstOfferEver());
  // Not saved yet: a relaunch now would see them again.
  EXPECT_FALSE(Prefs::Get().HasKey("save"));
  // The level is already 0; the call is made for its save, which carries the cleared flags along.
  s->SetCurrentLevel(0);
  LogCapture log;
  auto again = Load();
  EXPECT_TRUE(log.HasLine(LogLevel::Info, "Game Loaded"));
  EXPECT_FALSE(again->CheckAndUpdateFirstLevelEver());
  EXPECT_FALSE(again->CheckAndUpdateFirstGalleryEver());
  EXPECT_FALSE(again->CheckAndUpdateFirstOfferEver());
}

TEST_F(Progress, DocumentRoundTripsInEveryMemberAndOrder) {
  auto s = Load();
  s->CurrentLevel = 4;
  s->MaxUnlockedLevel = 2;
  s->Money = 123.5f;
  // Only the gallery flag is cleared, so a mix-up between the three flags shows in the text and
  // after the reload.
  s->CheckAndUpdateFirstGalleryEver();
  s->levelsInfo[1] = LevelInfoBuySell{3, 44.25f, true};
  // 0.1f has no exact binary form, so the written digits must be enough to give the same float
  // back.
  s->levelsInfo[2] = LevelInfoBuySell{-1, 0.1f, false};
  s->packsInfo[0]->Price = 7;
  s->MaxUnlockedCategory = 3;
  s->SaveGame();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with this prefix. Member order and number format, such as 10.0 for a
  // whole price, are fixed by it.
  EXPECT_EQ(PlayerState::saveJson.rfind(
                "{\"CurrentLevel\":4,\"MaxUnlockedLevel\":2,\"Money\":123.5,\"IsFirstLevelEverFlag\":true,"
                "\"IsFirstGalleryEverFlag\":false,\"IsFirstOfferEverFlag\":true,\"levelsInfo\":[{\"Stars\":-1,"
                "\"SoldPrice\":10.0,\"Own\":false},{\"Stars\":3,\"SoldPrice\":44.25,\"Own\":true},",
                0),
            0u)
      << PlayerState::saveJson;
  EXPECT_NE(PlayerState::saveJson.find("\"packsInfo\":[{\"Price\":7,\"ToolId\":-1},"), std::string::npos);
  // 26 is the length of the expected ending, so a longer category number would need a larger count
  // here.
  EXPECT_EQ(PlayerState::saveJson.substr(PlayerState::saveJson.size() - 26), "],\"MaxUnlockedCategory\":3}");
  auto back = Load();
  ExpectSame(*s, *back);
}

TEST_F(Progress, UnreadableDocumentIsKeptAsideAndTheGameStartsFresh) {
  // Several numbers would turn into valid ones if they were merely cut to 32 bits:
  // 18446744073709551615 is 2^64 - 1 and would become -1, the unfinished rating, while 4294967296
  // is 2^32 and would become 0. They have to be refused by their full value. 3.5e38 is a fine
  // double but lies above the largest float, about 3.4e38.
  const char* docs[] = {
      "not json at all",
      "[1, 2, 3]",
      "{\"CurrentLevel\": -1}",
      "{\"CurrentLevel\": \"three\"}",
      "{\"levelsInfo\": [{\"Stars\": 7, \"SoldPrice\": 0, \"Own\": true}]}",
      "{\"levelsInfo\": {\"Stars\": 1}}",
      "{\"packsInfo\": [{\"Price\": 10, \"ToolId\": -5}]}",
      "{\"Money\": \"lots\"}",
      // Values no operation writes, and numbers the JSON library can't hold.
      "{\"Money\": 1e400}",
      "{\"levelsInfo\": [{\"Stars\": -1, \"SoldPrice\": -1e999, \"Own\": true}]}",
      "{\"levelsInfo\": [{\"Stars\": -1, \"SoldPrice\": -5, \"Own\": true}]}",
      "{\"levelsInfo\": [{\"Stars\": 18446744073709551615}]}",
      "{\"packsInfo\": [{\"Price\": -2147483648, \"ToolId\": -1}]}",
      "{\"CurrentLevel\": 4294967296}",
      "{\"Money\": 3.5e38}",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
      "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
      "{\"Money\": 5, \"Money\": 6",
      "\xff\xfe{}",
  };
  for (const char* doc : docs) {
    // Clears the copy set aside for the previous document, so the check below can't pass on an old
    // one.
    Prefs::Reset();
    Prefs::Get().SetString("save", doc);
    LogCapture log;
    auto s = Load();
    // Money is the default even where the text held a readable amount before its error, as in the
    // document that breaks off after "Money": 6; nothing half-read gets into the state.
    EXPECT_EQ(s->Money, 80.0f) << doc;
    EXPECT_EQ(s->levelsInfo.size(), 6u) << doc;
    // The copy must match the refused text exactly, invalid bytes included.
    EXPECT_EQ(Prefs::Get().GetString("save.unreadable"), doc);
    bool errorLogged = false;
    for (auto& l : log.Lines()) errorLogged |= l.level == LogLevel::Error;
    EXPECT_TRUE(errorLogged) << doc;
    EXPECT_FALSE(log.HasLine(LogLevel::Info, "Game Loaded")) << doc;
  }
}

// Whatever the operations can write reads back equal: the largest and smallest money a float
// holds (3e38 is written as 3.0000000054977558e+38), negative money after a purchase.
TEST_F(Progress, EveryValueTheWritersWriteReadsBackEqual) {
  // 16777217 is 2^24 + 1, one more than a float can count in single steps, so the literal itself
  // is already rounded to 16777216; that rounded value has to survive the trip.
  for (float money : {3e38f, -3e38f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -150.0f,
                      0.0f, 16777217.0f, 1e-30f}) {
    Prefs::Reset();
    auto s = Load();
    s->Money = money;
    s->levelsInfo[3] = LevelInfoBuySell{0, std::numeric_limits<float>::max(), false};
    s->SaveGame();
    LogCapture log;
    auto back = Load();
    // Checked before the comparison because a refused document also yields a usable state, only a
    // fresh one.
    EXPECT_TRUE(log.HasLine(LogLevel::Info, "Game Loaded")) << money << " " << PlayerState::saveJson;
    ExpectSame(*s, *back);
  }
}

// A document flooded with members the game does not write (130,000 of them, at the top and in
// a record) reads as its own members, a repeated one by its last value; the nesting bound
// still holds inside a member that is passed over.
TEST_F(Progress, ADocumentWithVeryManyMembersReadsAsTheMembersItKnows) {
  std::string flood;
  // Every unknown member holds an array, so the reader must pass over nested values and not just
  // plain numbers. The block is used twice, 2 * 65,000 = 130,000 members.
  for (int i = 0; i < 65000; ++i) flood += "\"x" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
  // Money comes as 5 and later 7.0, Stars as 2 and later 3; the later ones are expected.
  const std::string doc = "{" + flood + R"("Money":5,"CurrentLevel":2,"levelsInfo":[{)" + flood +
                          R"("Stars":2,"SoldPrice":12.5,"Own":true,"Stars":3},null],"Money":7.0})";
  PlayerState s;
  std::string error;
  ASSERT_TRUE(PlayerState::FromJson(doc, s, error)) << error;
  EXPECT_EQ(s.Money, 7.0f);
  EXPECT_EQ(s.CurrentLevel, 2);
  // FromJson reads just what the text holds: two entries stay two here, whereas LoadGame extends
  // the list to the number of levels.
  ASSERT_EQ(s.levelsInfo.size(), 2u);
  ASSERT_TRUE(s.levelsInfo[0].has_value());
  EXPECT_EQ(s.levelsInfo[0]->Stars, 3);
  EXPECT_EQ(s.levelsInfo[0]->SoldPrice, 12.5f);
  EXPECT_TRUE(s.levelsInfo[0]->Own);
  EXPECT_FALSE(s.levelsInfo[1].has_value());

  // The outer object counts as a level too: with 64 arrays inside, the depth is 65 and is refused,
  // while the 63 arrays below reach exactly 64.
  const std::string deep = "{\"other\":" + std::string(64, '[') + std::string(64, ']') + "}";
  EXPECT_FALSE(PlayerState::FromJson(deep, s, error));
  EXPECT_EQ(error, "nested deeper than 64 levels");
  EXPECT_TRUE(PlayerState::FromJson("{\"other\":" + std::string(63, '[') + std::string(63, ']') + "}", s, error))
      << error;
  // The position counts from 1: the closing brace, found where a value should be, is the 20th
  // byte.
  EXPECT_FALSE(PlayerState::FromJson(R"({"other":1,"Money":})", s, error));
  EXPECT_EQ(error, "not valid JSON (byte 20)");
}

namespace {
// A store whose storage can be switched off, like a full disk: values stay in memory.
class SwitchableStore final : public PrefStore {
 public:
  // Takes effect at the next write or flush; flipping it does not change Persistent() by itself.
  bool works = true;
  bool HasKey(const std::string& k) const override { return mem_.HasKey(k); }
  std::string GetString(const std::string& k, const std::string& d) const override { return mem_.GetString(k, d); }
  int64_t GetInt(const std::string& k, int64_t d) const override { return mem_.GetInt(k, d); }
  // The value goes into memory first and whether or not storage works, so reads still return it
  // during an outage.
  void SetString(const std::string& k, const std::string& v) override { mem_.SetString(k, v), Touch(); }
  void SetInt(const std::string& k, int64_t v) override { mem_.SetInt(k, v), Touch(); }
  void DeleteKey(const std::string& k) override { mem_.DeleteKey(k), Touch(); }
  void Flush() override { Touch(); }
  std::map<std::string, PrefValue> All() const override { return mem_.All(); }
  bool Persistent() const override { return persistent_; }

 private:
  // Records whether this latest write or flush reached storage, which is what Persistent() then
  // reports.
  void Touch() { persistent_ = works; }
  MemoryPrefStore mem_;
  bool persistent_ = true;
};
}  // namespace

// A save that did not reach storage is never logged as done, and the player is told once per
// outage, on screen, that progress can't be saved right now.
TEST_F(Progress, ASaveThatDidNotReachStorageIsNotReportedAsDone) {
  auto owned = std::make_unique<SwitchableStore>();
  // The raw pointer is taken before ownership moves to Prefs, and is usable for as long as this
  // store stays installed.
  SwitchableStore* store = owned.get();
  Prefs::Install(std::move(owned));
  auto s = Load();
  store->works = false;
  LogCapture log;
  // Two failed saves in a row form one outage, which should give one notice.
  s->SetCurrentLevel(1);
  s->SetCurrentLevel(2);
  EXPECT_EQ(log.Count("Game Saved"), 0);
  EXPECT_TRUE(log.Contains("Game not saved"));
  ASSERT_NE(SaveNotice::Current(), nullptr);
  EXPECT_EQ(SaveNotice::Current()->text(), SaveNotice::kCannotSaveText);
  EXPECT_EQ(ts.scene().FindAll<SaveNotice>().size(), 1u) << "told once, not once per save";
  // Runs just past the display time so the notice removes itself; only then can the next failed
  // save show whether a second one would appear.
  ts.Advance(SaveNotice::kShownSeconds + 0.1f);
  EXPECT_EQ(SaveNotice::Current(), nullptr);
  s->SetCurrentLevel(3);
  EXPECT_EQ(SaveNotice::Current(), nullptr) << "the same outage is not told twice";

  store->works = true;
  log.Clear();
  // A save that gets through ends the outage, which is what lets the next failure be told again.
  s->SetCurrentLevel(4);
  EXPECT_EQ(log.Count("Game Saved"), 1);
  store->works = false;
  s->SetCurrentLevel(5);
  EXPECT_NE(SaveNotice::Current(), nullptr) << "a new outage is told again";
}

// An integer under "save" is kept as it is, not as "".
TEST_F(Progress, AnIntegerSaveIsKeptAsideAsTheIntegerItWas) {
  Prefs::Get().SetInt("save", 42);
  auto s = Load();
  EXPECT_EQ(s->Money, 80.0f);
  ASSERT_TRUE(Prefs::Get().HasKey("save.unreadable"));
  // The default of -1 differs from 42, so a value kept as text or lost would not pass for the
  // integer.
  EXPECT_EQ(Prefs::Get().GetInt("save.unreadable", -1), 42);
}

TEST_F(Progress, ShortStoredListsAreExtendedAndOutOfRangeLevelsAreNoLevel) {
  Prefs::Get().SetString("save",
                         "{\"CurrentLevel\":9,\"Money\":50,\"levelsInfo\":[{\"Stars\":2,\"SoldPrice\":5,\"Own\":true}],"
                         "\"packsInfo\":[{\"Price\":0,\"ToolId\":-1},{\"Price\":0,\"ToolId\":1}]}");
  auto s = Load();
  // One stored record becomes six entries, the added ones empty; the two stored packs are likewise
  // filled up to five.
  ASSERT_EQ(s->levelsInfo.size(), 6u);
  EXPECT_TRUE(s->GetLevelOwnedState(0));
  EXPECT_FALSE(s->levelsInfo[5].has_value());
  ASSERT_EQ(s->packsInfo.size(), 5u);
  EXPECT_EQ(s->packsInfo[1]->Price, 0);    // the stored one is kept
  EXPECT_EQ(s->packsInfo[4]->Price, 200);  // the missing ones come from the table
  // A current level past the list names no level.
  EXPECT_EQ(s->GetNextLevel(false), 0);
  // Level 9 lies outside the six levels, so there is nothing to advance from and the answer is -1,
  // although level 0 is owned.
  EXPECT_EQ(s->GetNextLevel(true), -1);
  // Longer stored lists are kept, but their extra entries are never chosen.
  Prefs::Get().SetString("save",
                         "{\"CurrentLevel\":5,\"levelsInfo\":[null,null,null,null,null,null,"
                         "{\"Stars\":-1,\"SoldPrice\":0,\"Own\":true}]}");
  auto longer = Load();
  EXPECT_EQ(longer->levelsInfo.size(), 7u);
  // Entry 6 is owned and directly follows the current level 5, but only levels 0 to 5 have a
  // template, so the search ends before it.
  EXPECT_EQ(longer->GetNextLevel(true), -1);
}
