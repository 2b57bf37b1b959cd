#include "flow/PlayerState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/Content.h"
#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "screens/SaveNotice.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"

namespace ng {
namespace {
// Whether the player has been told that saving does not work (once per outage).
bool g_toldCannotSave = false;
ResetHook resetSaveJson([] {
  PlayerState::saveJson.clear();
  g_toldCannotSave = false;
});

// A fresh record, as every writer puts into an empty entry.
constexpr LevelInfoBuySell kNewLevelRecord{-1, 0.0f, false};
}  // namespace

// ---- the document --------------------------------------------------------------------
// Built as a JSON value with the members in declaration order and written compact by the JSON
// library: its spelling of numbers (a float as the shortest double that reads back, "80.0") is
// the document's. A non-finite float would be written as null, which the reader refuses.
namespace {
// An object with room for its members, so adding them never regrows its list.
Json ObjectWithRoom(size_t members) {
  Json o = Json::object();
  o.get_ref<Json::object_t&>().reserve(members);
  return o;
}
}  // namespace

std::string PlayerState::ToJson() const {
  Json doc = ObjectWithRoom(9);
  doc["CurrentLevel"] = CurrentLevel;
  doc["MaxUnlockedLevel"] = MaxUnlockedLevel;
  doc["Money"] = static_cast<double>(Money);
  doc["IsFirstLevelEverFlag"] = IsFirstLevelEverFlag;
  doc["IsFirstGalleryEverFlag"] = IsFirstGalleryEverFlag;
  doc["IsFirstOfferEverFlag"] = IsFirstOfferEverFlag;
  Json& levels = doc["levelsInfo"] = Json::array();
  levels.get_ref<Json::array_t&>().reserve(levelsInfo.size());
  for (const auto& e : levelsInfo) {
    Json& r = levels.emplace_back();  // null: an empty entry stays empty
    if (!e) continue;
    r = ObjectWithRoom(3);
    r["Stars"] = e->Stars;
    r["SoldPrice"] = static_cast<double>(e->SoldPrice);
    r["Own"] = e->Own;
  }
  Json& packs = doc["packsInfo"] = Json::array();
  packs.get_ref<Json::array_t&>().reserve(packsInfo.size());
  for (const auto& p : packsInfo) {
    Json& r = packs.emplace_back();
    if (!p) continue;
    r = ObjectWithRoom(2);
    r["Price"] = p->Price;
    r["ToolId"] = p->ToolId;
  }
  doc["MaxUnlockedCategory"] = MaxUnlockedCategory;
  return doc.dump();
}

namespace {
// The readers accept exactly what the operations write: a value no operation writes makes the
// document unreadable rather than the game strange.
bool ReadInt(const Json& j, const char* key, int32_t& out, int32_t min, int32_t max, std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return true;  // a missing member keeps its fresh value
  const Json& v = *it;
  if (!v.is_number_integer()) {
    error = std::string(key) + " is not an integer";
    return false;
  }
  // Unsigned first: a huge unsigned number read as int64 would wrap into range.
  bool inRange = v.is_number_unsigned()
                     ? v.get<uint64_t>() <= static_cast<uint64_t>(max) && static_cast<int64_t>(v.get<uint64_t>()) >= min
                     : v.get<int64_t>() >= min && v.get<int64_t>() <= max;
  if (!inRange) {
    error = std::string(key) + " is out of range";
    return false;
  }
  out = static_cast<int32_t>(v.get<int64_t>());
  return true;
}

// Any float the writer wrote comes back: every finite double up to the float range reads to the
// float it was written from. `min` refuses what no operation writes (a negative sold price).
bool ReadFloat(const Json& j, const char* key, float& out, float min, std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  const Json& v = *it;
  if (!v.is_number()) {
    error = std::string(key) + " is not a number";
    return false;
  }
  double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()) ||
      static_cast<float>(d) < min) {
    error = std::string(key) + " is out of range";
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

bool ReadBool(const Json& j, const char* key, bool& out, std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) {
    error = std::string(key) + " is not true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

bool ReadLevelRecord(const Json& e, LevelInfoBuySell& r, std::string& error) {
  return ReadInt(e, "Stars", r.Stars, -1, 3, error) && ReadFloat(e, "SoldPrice", r.SoldPrice, 0.0f, error) &&
         ReadBool(e, "Own", r.Own, error);
}

bool ReadPackRecord(const Json& e, PackInfo& p, std::string& error) {
  return ReadInt(e, "Price", p.Price, 0, INT32_MAX, error) && ReadInt(e, "ToolId", p.ToolId, -1, INT32_MAX, error);
}

// One list of records: null entries stay empty, every other entry is an object read by `read`
// over a new record.
template <class Record, class Read>
bool ReadRecords(const Json& doc, const char* key, const Record& fresh, std::vector<std::optional<Record>>& out,
                 Read read, std::string& error) {
  auto it = doc.find(key);
  if (it == doc.end()) return true;
  if (!it->is_array()) {
    error = std::string(key) + " is not an array";
    return false;
  }
  for (const Json& e : *it) {
    if (e.is_null()) {
      out.emplace_back();
      continue;
    }
    if (!e.is_object()) {
      error = std::string("a ") + key + " entry is not an object";
      return false;
    }
    Record r = fresh;
    if (!read(e, r, error)) return false;
    out.emplace_back(r);
  }
  return true;
}

// Parses the save keeping only the members the readers above look at. A JSON object keeps its
// members in a list, so a document with very many other members would cost a walk along that
// list for each one; dropped as they are read, any document reads in time linear in its length.
// Failures read as ParseJsonText's ("not valid JSON (byte 12)", nesting past kMaxJsonDepth).
class SaveSax {
 public:
  Json root;
  std::string error;

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool v) { return Put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return Put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(Json(v)); }
  bool string(Json::string_t& v) { return Put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return Put(Json()); }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(Json::string_t& k) {
    if (skip_ == 0) {
      keep_ = Read(k);
      key_ = std::move(k);
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    if (dynamic_cast<const Json::parse_error*>(&ex))
      error = "not valid JSON (byte " + std::to_string(position) + ")";
    else
      error = std::string("not readable JSON (") + ex.what() + ")";
    return false;
  }

 private:
  static bool Read(const std::string& k) {
    static constexpr const char* kRead[] = {"CurrentLevel",
                                            "MaxUnlockedLevel",
                                            "Money",
                                            "IsFirstLevelEverFlag",
                                            "IsFirstGalleryEverFlag",
                                            "IsFirstOfferEverFlag",
                                            "levelsInfo",
                                            "packsInfo",
                                            "MaxUnlockedCategory",
                                            "Stars",
                                            "SoldPrice",
                                            "Own",
                                            "Price",
                                            "ToolId"};
    for (const char* r : kRead)
      if (k == r) return true;
    return false;
  }
  // A member whose value is not kept: its value, containers and all, is passed over.
  bool Dropped() const { return !stack_.empty() && stack_.back()->is_object() && !keep_; }
  Json* Place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    Json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool Put(Json v) {
    if (skip_ == 0 && !Dropped()) Place(std::move(v));
    return true;
  }
  bool Open(Json container) {
    if (++depth_ > kMaxJsonDepth) {
      error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    if (skip_ > 0 || Dropped()) {
      ++skip_;
      return true;
    }
    stack_.push_back(Place(std::move(container)));
    return true;
  }
  bool Close() {
    --depth_;
    if (skip_ > 0) {
      --skip_;
    } else {
      stack_.pop_back();
    }
    return true;
  }

  std::vector<Json*> stack_;
  int depth_ = 0;
  int skip_ = 0;  // containers open inside a dropped member
  bool keep_ = true;
  std::string key_;
};

bool ParseSaveText(const std::string& text, Json& out, std::string& error) {
  SaveSax sax;
  if (!Json::sax_parse(text, &sax)) {
    error = sax.error;
    return false;
  }
  out = std::move(sax.root);
  return true;
}
}  // namespace

bool PlayerState::FromJson(const std::string& text, PlayerState& out, std::string& error) {
  Json doc;
  if (!ParseSaveText(text, doc, error)) return false;
  if (!doc.is_object()) {
    error = "not a JSON object";
    return false;
  }
  PlayerState s;
  if (!ReadInt(doc, "CurrentLevel", s.CurrentLevel, 0, INT32_MAX, error) ||
      !ReadInt(doc, "MaxUnlockedLevel", s.MaxUnlockedLevel, 0, INT32_MAX, error) ||
      !ReadFloat(doc, "Money", s.Money, -std::numeric_limits<float>::max(), error) ||
      !ReadBool(doc, "IsFirstLevelEverFlag", s.IsFirstLevelEverFlag, error) ||
      !ReadBool(doc, "IsFirstGalleryEverFlag", s.IsFirstGalleryEverFlag, error) ||
      !ReadBool(doc, "IsFirstOfferEverFlag", s.IsFirstOfferEverFlag, error) ||
      !ReadInt(doc, "MaxUnlockedCategory", s.MaxUnlockedCategory, 0, INT32_MAX, error) ||
      !ReadRecords(doc, "levelsInfo", kNewLevelRecord, s.levelsInfo, ReadLevelRecord, error) ||
      !ReadRecords(doc, "packsInfo", PackInfo{}, s.packsInfo, ReadPackRecord, error))
    return false;
  out = s;
  return true;
}

// ---- load and save -------------------------------------------------------------------
std::unique_ptr<PlayerState> PlayerState::LoadGame(const std::vector<PackInfo>& packs) {
  PrefStore& prefs = Prefs::Get();
  if (prefs.HasKey(SAVE_KEY)) {
    // An integer under "save" (a hand-edited store) is no document; it is kept as it was.
    const int64_t asInt = prefs.GetInt(SAVE_KEY, 0);
    const bool isInt = asInt == prefs.GetInt(SAVE_KEY, 1);
    std::string text = isInt ? std::string() : prefs.GetString(SAVE_KEY);
    auto state = std::make_unique<PlayerState>();
    std::string error = "an integer, not a text";
    if (!isInt && FromJson(text, *state, error)) {
      state->Extend(packs);
      Log::Info("Game Loaded");
      return state;
    }
    // An unreadable document must not stop the game at every launch: keep it, byte for byte,
    // for support and start again.
    if (isInt)
      prefs.SetInt(UNREADABLE_SAVE_KEY, asInt);
    else
      prefs.SetString(UNREADABLE_SAVE_KEY, text);
    Log::Error("the saved progress is unreadable (" + error + "); it is kept under \"" +
               std::string(UNREADABLE_SAVE_KEY) + "\" and a new game starts");
    SaveNotice::Show(SaveNotice::kStartedAfreshText);
  } else if (prefs.StartedAfresh()) {
    // The store itself was damaged and kept aside: the player would otherwise only see 80 money.
    Log::Error("the saved progress could not be read (the store was damaged and kept aside); a new game starts");
    SaveNotice::Show(SaveNotice::kStartedAfreshText);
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
  PrefStore& prefs = Prefs::Get();
  prefs.SetString(SAVE_KEY, saveJson);
  // Saved only when storage gives the document back: a store that took the write but holds
  // something else (a damaged file) must not be reported as saved.
  if (prefs.Persistent() && prefs.ReadsBack(SAVE_KEY, saveJson)) {
    Log::Info("Game Saved");
    g_toldCannotSave = false;  // a later outage is told again
    return;
  }
  // Kept in memory; the store tries again with the next save.
  Log::Warning("Game not saved: the progress is kept in memory until storage works again");
  if (!g_toldCannotSave) {
    g_toldCannotSave = true;
    SaveNotice::Show(SaveNotice::kCannotSaveText);
  }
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
