// The web's preference store over text keys and values (localStorage in the browser; a map of
// strings here, which is all localStorage is): any bytes survive, kinds stay apart, the page's
// other keys are left alone, and a refused write is said.
#include <gtest/gtest.h>

#include <map>

#include "core/Log.h"
#include "platform/web/TextPrefStore.h"

namespace ng {
namespace {

// localStorage's behaviour: strings to strings, a write refused once the quota is reached.
class StringMap final : public KeyValueBackend {
 public:
  explicit StringMap(std::map<std::string, std::string>& items) : items_(items) {}
  std::optional<std::string> Get(const std::string& key) const override {
    auto it = items_.find(key);
    return it == items_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool Set(const std::string& key, const std::string& value) override {
    if (full) return false;
    items_[key] = value;
    return true;
  }
  void Remove(const std::string& key) override { items_.erase(key); }
  std::vector<std::string> Keys() const override {
    std::vector<std::string> keys;
    for (const auto& [k, v] : items_) keys.push_back(k);
    return keys;
  }
  bool full = false;

 private:
  std::map<std::string, std::string>& items_;
};

bool PrintableAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

TEST(TextPrefStore, AnyKeyAndValueComesBackAsItWentInAndIsStoredAsPrintableText) {
  std::map<std::string, std::string> items;
  TextPrefStore store(std::make_unique<StringMap>(items));
  const std::vector<std::string> texts = {
      "",
      "plain",
      R"({"Money":80,"levelsInfo":[{"Stars":2}],"name":"a \"quoted\" \\ name"})",
      "line one\nline two\ttab\r",
      "100% sure, %41 is not A",
      "caf\xC3\xA9 \xE2\x98\x85",              // UTF-8
      std::string("nul\0inside\xFF\x80", 13),  // bytes that are not UTF-8 at all
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    store.SetString(text.empty() ? "empty" : text, text);
    EXPECT_EQ(store.GetString(text.empty() ? "empty" : text, "missing"), text);
  }
  for (const auto& [k, v] : items) {
    EXPECT_TRUE(PrintableAscii(k)) << k;
    EXPECT_TRUE(PrintableAscii(v)) << v;
    EXPECT_EQ(k.rfind(TextPrefStore::kPrefix, 0), 0u) << k;
  }
  // A reopened store (the next page load) reads the same.
  TextPrefStore reopened(std::make_unique<StringMap>(items));
  EXPECT_EQ(reopened.GetString(texts[4]), texts[4]);
  EXPECT_EQ(reopened.All().size(), texts.size());
}

TEST(TextPrefStore, TextsAndIntegersKeepTheirKind) {
  std::map<std::string, std::string> items;
  TextPrefStore store(std::make_unique<StringMap>(items));
  store.SetInt("tutorial", 0);
  store.SetInt("big", -9007199254740993);  // beyond what a JS number holds exactly
  store.SetString("five", "5");
  EXPECT_TRUE(store.HasKey("tutorial"));
  EXPECT_EQ(store.GetInt("tutorial", 7), 0);
  EXPECT_EQ(store.GetInt("big"), -9007199254740993);
  EXPECT_EQ(store.GetString("tutorial", "def"), "def");
  EXPECT_EQ(store.GetInt("five", -1), -1);
  EXPECT_EQ(store.GetString("five"), "5");
  store.SetString("tutorial", "now text");  // a key changes kind with its last write
  EXPECT_EQ(store.GetInt("tutorial", 7), 7);
  EXPECT_EQ(store.GetString("tutorial"), "now text");
  EXPECT_FALSE(store.HasKey("missing"));
  EXPECT_EQ(store.GetInt("missing", 3), 3);
}

TEST(TextPrefStore, AllAndDeleteSeeOnlyTheGamesKeys) {
  std::map<std::string, std::string> items = {
      {"other-app:save", "s:theirs"},  // the page's own keys
      {"nailgame:broken", "no kind"},  // not written by us: ignored
      {"nailgame:badint", "i:12x"},
  };
  TextPrefStore store(std::make_unique<StringMap>(items));
  store.SetString("save", "{}");
  store.SetInt("DV_I_X", 4);
  store.SetString("a key", "v");
  std::map<std::string, PrefValue> all = store.All();
  ASSERT_EQ(all.size(), 3u);
  auto it = all.begin();
  EXPECT_EQ(it->first, "DV_I_X");
  EXPECT_EQ((++it)->first, "a key");
  EXPECT_EQ((++it)->first, "save");
  EXPECT_FALSE(store.HasKey("broken"));
  EXPECT_FALSE(store.HasKey("badint"));
  store.DeleteKey("save");
  EXPECT_FALSE(store.HasKey("save"));
  EXPECT_EQ(items.count("other-app:save"), 1u);
}

// A refused write keeps the value in memory and says the store is not persistent; every unwritten
// key goes to storage at the next write or Flush that the browser takes, and a reopened store
// (the next visit) then reads the newest values.
TEST(TextPrefStore, AWriteTheBrowserRefusesIsKeptInMemoryAndRetriedUntilStored) {
  std::map<std::string, std::string> items;
  auto backend = std::make_unique<StringMap>(items);
  StringMap* map = backend.get();
  TextPrefStore store(std::move(backend));
  store.SetString("save", "old");
  store.SetInt("gone", 1);
  EXPECT_TRUE(store.Persistent());

  map->full = true;
  {
    LogCapture log;
    store.SetString("save", "new");
    store.SetInt("coins", 5);
    EXPECT_TRUE(log.Contains("could not store \"save\""));
    for (const LogLine& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
  }
  EXPECT_FALSE(store.Persistent());
  EXPECT_EQ(store.GetString("save"), "new");
  EXPECT_EQ(store.GetInt("coins"), 5);
  EXPECT_TRUE(store.HasKey("coins"));
  EXPECT_EQ(std::get<std::string>(store.All().at("save")), "new");
  EXPECT_EQ(TextPrefStore(std::make_unique<StringMap>(items)).GetString("save"), "old")
      << "storage still has the old value";
  store.Flush();  // still refused: nothing changes
  EXPECT_FALSE(store.Persistent());
  store.DeleteKey("gone");  // a delete needs no room
  EXPECT_FALSE(store.HasKey("gone"));

  // Room again: the next write stores itself and every earlier unwritten key.
  map->full = false;
  store.SetInt("level", 2);
  EXPECT_TRUE(store.Persistent());
  TextPrefStore reopened(std::make_unique<StringMap>(items));
  EXPECT_EQ(reopened.GetString("save"), "new");
  EXPECT_EQ(reopened.GetInt("coins"), 5);
  EXPECT_EQ(reopened.GetInt("level"), 2);
  EXPECT_FALSE(reopened.HasKey("gone"));

  // Flush alone retries too.
  map->full = true;
  store.SetString("save", "newer");
  EXPECT_FALSE(store.Persistent());
  map->full = false;
  store.Flush();
  EXPECT_TRUE(store.Persistent());
  EXPECT_EQ(TextPrefStore(std::make_unique<StringMap>(items)).GetString("save"), "newer");
}

}  // namespace
}  // namespace ng
