// PlayerState: the player's whole progress and its stored document.
//
// One JSON object under the preference key "save", members in declaration order. The
// operations below are the only writers of progress; every change that matters saves at once.
//   auto state = PlayerState::LoadGame(defaultPacks);
//   state->SetCurrentLevel(3);   // saves
//
// Empty level or pack entries are written as null. The document is built as a JSON value and
// written compact by the JSON library, whose spelling of numbers (a float as the shortest double
// that reads back) is the document's. Reading keeps only the members the loader reads, so a
// document of any shape reads in time linear in its length. The loader takes back every value
// the operations write and nothing else: anything else (not JSON, the wrong shape, a negative
// price, stars past 3) is kept byte for byte under "save.unreadable", logged, and the player
// starts fresh, never losing what can't be read. Shorter stored lists are extended with empty
// levels and the default packs; a current level past the list names no level. SaveGame logs
// "Game Saved" only when the store is persistent and reads the document back; otherwise it
// warns, and SaveNotice tells the player once per outage.
// BuyCategory keeps the highest category bought, so a category never locks again.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GameTypes.h"

namespace ng {

struct LevelInfoBuySell {
  int32_t Stars = -1;   // -1: never finished; else the stars of the last finish
  float SoldPrice = 0;  // the money received at the last sale
  bool Own = false;     // bought and not sold since
};

struct PackInfo {
  int32_t Price = 0;    // money to unlock the category; 0 once bought
  int32_t ToolId = -1;  // the tool that comes with the category; -1 none
};

class PlayerState {
 public:
  static constexpr const char* SAVE_KEY = "save";
  static constexpr const char* UNREADABLE_SAVE_KEY = "save.unreadable";

  int32_t CurrentLevel = 0;
  int32_t MaxUnlockedLevel = 0;
  float Money = 80;

 private:
  bool IsFirstLevelEverFlag = true;
  bool IsFirstGalleryEverFlag = true;
  bool IsFirstOfferEverFlag = true;

 public:
  // Entries may be empty (no record yet).
  std::vector<std::optional<LevelInfoBuySell>> levelsInfo;
  std::vector<std::optional<PackInfo>> packsInfo;
  int32_t MaxUnlockedCategory = 0;

  // The text SaveGame wrote last; only SaveGame reads it, to check that the store gives it back.
  static inline std::string saveJson;

  // The stored state, or a fresh one that adopts `packs`. Never fails: an unreadable document
  // is kept aside under "save.unreadable" and the player starts fresh.
  static std::unique_ptr<PlayerState> LoadGame(const std::vector<PackInfo>& packs);
  void SaveGame();

  void SetCurrentLevel(int32_t level);
  void StoreCurrentLevelProgress(int32_t stars);
  void StoreCurrentLevelWinnings(float winnings);
  void BuyLevel(int32_t levelIndex);
  void BuyCategory(int32_t categoryIndex);

  // The stored record when the level was finished at least once (Stars >= 0).
  bool GetLevelFinishedInfo(int32_t level, const LevelInfoBuySell*& levelInfo) const;
  bool GetLevelOwnedState(int32_t level) const;
  // The next owned level from the current one (or the one after it); -1 or 0 when none.
  int32_t GetNextLevel(bool increment) const;
  // The stored record, or a detached one (price 100, no tool) past the list.
  PackInfo& GetPackInfo(ModelGroup pack);
  int32_t GetLevelModelCost(int32_t level) const;
  int32_t MaxLevels() const;

  bool CheckAndUpdateFirstLevelEver();
  bool CheckAndUpdateFirstGalleryEver();
  bool CheckAndUpdateFirstOfferEver();

  // The document as saved (exposed for tests and support tools).
  std::string ToJson() const;
  // Parses a document; false with `error` set when it is not one this game wrote.
  static bool FromJson(const std::string& text, PlayerState& out, std::string& error);

  bool IsFirstLevelEver() const { return IsFirstLevelEverFlag; }
  bool IsFirstGalleryEver() const { return IsFirstGalleryEverFlag; }
  bool IsFirstOfferEver() const { return IsFirstOfferEverFlag; }

 private:
  LevelInfoBuySell* RecordFor(int32_t level);  // creates an empty entry's record; null out of range
  // After loading: lists as long as the game needs, so no later index is out of range.
  void Extend(const std::vector<PackInfo>& packs);
  PackInfo detachedPack_;
};

}  // namespace ng
