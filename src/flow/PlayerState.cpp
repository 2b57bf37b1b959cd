#include "flow/PlayerState.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"

namespace ng {
namespace {
ResetHook resetSaveJson([] { PlayerState::saveJson.clear(); });

// A fresh record, as every writer puts into an empty entry.
constexpr LevelInfoBuySell kNewLevelRecord{-1, 0.0f, false};
}  // namespace

// ---- the document --------------------------------------------------------------------
std::string PlayerState::ToJson() const {
  Json doc = Json::object();
  doc["CurrentLevel"] = CurrentLevel;
  doc["MaxUnlockedLevel"] = MaxUnlockedLevel;
  doc["Money"] = Money;
  doc["IsFirstLevelEverFlag"] = IsFirstLevelEverFlag;
  doc["IsFirstGalleryEverFlag"] = IsFirstGalleryEverFlag;
  doc["IsFirstOfferEverFlag"] = IsFirstOfferEverFlag;
  Json levels = Json::array();
  for (auto& e : levelsInfo) {
    if (!e) {
      levels.push_back(nullptr);  // an empty entry stays empty
      continue;
    }
    Json r = Json::object();
    r["Stars"] = e->Stars;
    r["SoldPrice"] = e->SoldPrice;
    r["Own"] = e->Own;
    levels.push_back(std::move(r));
  }
  doc["levelsInfo"] = std::move(levels);
  Json packs = Json::array();
  for (auto& p : packsInfo) {
    if (!p) {
      packs.push_back(nullptr);
      continue;
    }
    Json r = Json::object();
    r["Price"] = p->Price;
    r["ToolId"] = p->ToolId;
    packs.push_back(std::move(r));
  }
  doc["packsInfo"] = std::move(packs);
  doc["MaxUnlockedCategory"] = MaxUnlockedCategory;
  return doc.dump();
}

namespace {
bool ReadInt(const Json& j, const char* key, int32_t& out, int32_t min, std::string& error) {
  if (!j.contains(key)) return true;  // a missing member keeps its fresh value
  const Json& v = j[key];
  if (!v.is_number_integer()) {
    error = std::string(key) + " is not an integer";
    return false;
  }
  int64_t n = v.get<int64_t>();
  if (n < min || n > INT32_MAX) {
    error = std::string(key) + " is out of range";
    return false;
  }
  out = static_cast<int32_t>(n);
  return true;
}

bool ReadFloat(const Json& j, const char* key, float& out, std::string& error) {
  if (!j.contains(key)) return true;
  const Json& v = j[key];
  if (!v.is_number() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > 3.0e38) {
    error = std::string(key) + " is not a usable number";
    return false;
  }
  out = v.get<float>();
  return true;
}

bool ReadBool(const Json& j, const char* key, bool& out, std::string& error) {
  if (!j.contains(key)) return true;
  if (!j[key].is_boolean()) {
    error = std::string(key) + " is not true or false";
    return false;
  }
  out = j[key].get<bool>();
  return true;
}
}  // namespace

bool PlayerState::FromJson(const std::string& text, PlayerState& out, std::string& error) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error&) {
    error = "not JSON";
    return false;
  }
  if (!doc.is_object()) {
    error = "not a JSON object";
    return false;
  }
  PlayerState s;
  if (!ReadInt(doc, "CurrentLevel", s.CurrentLevel, 0, error) ||
      !ReadInt(doc, "MaxUnlockedLevel", s.MaxUnlockedLevel, 0, error) || !ReadFloat(doc, "Money", s.Money, error) ||
      !ReadBool(doc, "IsFirstLevelEverFlag", s.IsFirstLevelEverFlag, error) ||
      !ReadBool(doc, "IsFirstGalleryEverFlag", s.IsFirstGalleryEverFlag, error) ||
      !ReadBool(doc, "IsFirstOfferEverFlag", s.IsFirstOfferEverFlag, error) ||
      !ReadInt(doc, "MaxUnlockedCategory", s.MaxUnlockedCategory, 0, error))
    return false;
  if (doc.contains("levelsInfo")) {
    const Json& arr = doc["levelsInfo"];
    if (!arr.is_array()) {
      error = "levelsInfo is not an array";
      return false;
    }
    for (const Json& e : arr) {
      if (e.is_null()) {
        s.levelsInfo.emplace_back();
        continue;
      }
      if (!e.is_object()) {
        error = "a levelsInfo entry is not an object";
        return false;
      }
      LevelInfoBuySell r = kNewLevelRecord;
      if (!ReadInt(e, "Stars", r.Stars, -1, error) || !ReadFloat(e, "SoldPrice", r.SoldPrice, error) ||
          !ReadBool(e, "Own", r.Own, error))
        return false;
      if (r.Stars > 3) {
        error = "Stars is out of range";
        return false;
      }
      s.levelsInfo.emplace_back(r);
    }
  }
  if (doc.contains("packsInfo")) {
    const Json& arr = doc["packsInfo"];
    if (!arr.is_array()) {
      error = "packsInfo is not an array";
      return false;
    }
    for (const Json& e : arr) {
      if (e.is_null()) {
        s.packsInfo.emplace_back();
        continue;
      }
      if (!e.is_object()) {
        error = "a packsInfo entry is not an object";
        return false;
      }
      PackInfo p;
      if (!ReadInt(e, "Price", p.Price, INT32_MIN, error) || !ReadInt(e, "ToolId", p.ToolId, -1, error)) return false;
      s.packsInfo.emplace_back(p);
    }
  }
  out = s;
  return true;
}

// ---- load and save -------------------------------------------------------------------
std::unique_ptr<PlayerState> PlayerState::LoadGame(const std::vector<PackInfo>& packs) {
  PrefStore& prefs = Prefs::Get();
  if (prefs.HasKey(SAVE_KEY)) {
    std::string text = prefs.GetString(SAVE_KEY);
    auto state = std::make_unique<PlayerState>();
    std::string error;
    if (FromJson(text, *state, error)) {
      state->Extend(packs);
      Log::Info("Game Loaded");
      return state;
    }
    // An unreadable document must not stop the game at every launch: keep it for support and
    // start again.
    prefs.SetString(UNREADABLE_SAVE_KEY, text);
    Log::Error("the saved progress is unreadable (" + error + "); it is kept under \"" +
               std::string(UNREADABLE_SAVE_KEY) + "\" and a new game starts");
  }
  auto fresh = std::make_unique<PlayerState>();
  fresh->levelsInfo.assign(static_cast<size_t>(std::max(fresh->MaxLevels(), 1)), std::nullopt);
  fresh->levelsInfo[0] = LevelInfoBuySell{-1, 10.0f, false};
  fresh->packsInfo.assign(packs.begin(), packs.end());
  return fresh;
}

void PlayerState::Extend(const std::vector<PackInfo>& packs) {
  size_t levels = static_cast<size_t>(std::max(MaxLevels(), 0));
  if (levelsInfo.size() < levels) levelsInfo.resize(levels);
  for (size_t i = packsInfo.size(); i < packs.size(); ++i) packsInfo.emplace_back(packs[i]);
}

void PlayerState::SaveGame() {
  saveJson = ToJson();
  Prefs::Get().SetString(SAVE_KEY, saveJson);
  Log::Info("Game Saved");
}

// ---- operations ----------------------------------------------------------------------
namespace {
void RefreshMoneyLabel() {
  if (ScreenGame* hud = ScreenGame::Instance()) hud->RefreshVisuals();
}
}  // namespace

LevelInfoBuySell* PlayerState::RecordFor(int32_t level) {
  if (level < 0 || static_cast<size_t>(level) >= levelsInfo.size()) {
    Log::Error("no level record " + std::to_string(level));
    return nullptr;
  }
  auto& entry = levelsInfo[static_cast<size_t>(level)];
  if (!entry) entry = kNewLevelRecord;
  return &*entry;
}

void PlayerState::SetCurrentLevel(int32_t level) {
  CurrentLevel = level;
  SaveGame();
}

void PlayerState::StoreCurrentLevelProgress(int32_t stars) {
  if (LevelInfoBuySell* r = RecordFor(CurrentLevel)) r->Stars = stars;
  SaveGame();
}

void PlayerState::StoreCurrentLevelWinnings(float winnings) {
  if (LevelInfoBuySell* r = RecordFor(CurrentLevel)) {
    r->SoldPrice = winnings;
    r->Own = false;
  }
  Money += winnings;
  RefreshMoneyLabel();
  SaveGame();
}

void PlayerState::BuyLevel(int32_t levelIndex) {
  if (LevelInfoBuySell* r = RecordFor(levelIndex)) r->Own = true;
  Money -= static_cast<float>(GetLevelModelCost(levelIndex));
  RefreshMoneyLabel();
  SaveGame();
}

void PlayerState::BuyCategory(int32_t categoryIndex) {
  if (categoryIndex < 0 || static_cast<size_t>(categoryIndex) >= packsInfo.size()) {
    Log::Error("no category " + std::to_string(categoryIndex));
    return;
  }
  auto& pack = packsInfo[static_cast<size_t>(categoryIndex)];
  if (!pack) pack = PackInfo{};
  Money -= static_cast<float>(pack->Price);
  pack->Price = 0;
  // Turning an earlier page's pack control again never locks a category that was paid for.
  MaxUnlockedCategory = std::max(MaxUnlockedCategory, categoryIndex);
  RefreshMoneyLabel();
  if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->RefreshVisuals();
  SaveGame();
}

bool PlayerState::GetLevelFinishedInfo(int32_t level, const LevelInfoBuySell*& levelInfo) const {
  levelInfo = nullptr;
  if (level < 0 || static_cast<size_t>(level) >= levelsInfo.size()) return false;
  const auto& e = levelsInfo[static_cast<size_t>(level)];
  if (!e || e->Stars < 0) return false;
  levelInfo = &*e;
  return true;
}

bool PlayerState::GetLevelOwnedState(int32_t level) const {
  if (level < 0 || static_cast<size_t>(level) >= levelsInfo.size()) return false;
  const auto& e = levelsInfo[static_cast<size_t>(level)];
  return e && e->Own;
}

int32_t PlayerState::GetNextLevel(bool increment) const {
  // Entries past the level list (a longer stored list) are never chosen: they name no level.
  int64_t end = std::min<int64_t>(static_cast<int64_t>(levelsInfo.size()), MaxLevels());
  int64_t start = static_cast<int64_t>(CurrentLevel) + (increment ? 1 : 0);
  for (int64_t i = std::max<int64_t>(start, 0); i < end; ++i) {
    const auto& e = levelsInfo[static_cast<size_t>(i)];
    if (e && e->Own) return static_cast<int32_t>(i);
  }
  return increment ? -1 : 0;
}

PackInfo& PlayerState::GetPackInfo(ModelGroup pack) {
  auto i = static_cast<int32_t>(pack);
  if (i >= 0 && static_cast<size_t>(i) < packsInfo.size() && packsInfo[static_cast<size_t>(i)])
    return *packsInfo[static_cast<size_t>(i)];
  detachedPack_ = PackInfo{100, -1};
  return detachedPack_;
}

int32_t PlayerState::GetLevelModelCost(int32_t level) const {
  GameManager* gm = GameManager::Instance();
  if (!gm || level < 0 || static_cast<size_t>(level) >= gm->levels.size()) return 0;
  Model* m = gm->levels[static_cast<size_t>(level)].get();
  if (!m) return 0;
  auto* cost = m->GetComponent<ModelLevelCost>();
  return cost ? cost->Cost : 0;
}

int32_t PlayerState::MaxLevels() const {
  GameManager* gm = GameManager::Instance();
  return gm ? static_cast<int32_t>(gm->levels.size()) : 0;
}

bool PlayerState::CheckAndUpdateFirstLevelEver() {
  if (!IsFirstLevelEverFlag) return false;
  IsFirstLevelEverFlag = false;
  return true;
}

bool PlayerState::CheckAndUpdateFirstGalleryEver() {
  if (!IsFirstGalleryEverFlag) return false;
  IsFirstGalleryEverFlag = false;
  return true;
}

bool PlayerState::CheckAndUpdateFirstOfferEver() {
  if (!IsFirstOfferEverFlag) return false;
  IsFirstOfferEverFlag = false;
  return true;
}

}  // namespace ng
