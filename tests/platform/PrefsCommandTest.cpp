/*
 * Runs the prefs command in-process on temporary folders and checks its status, its output and its
 * error text separately. The expected statuses are 0 for success, 1 for a missing key or an
 * unusable folder, and 2 for bad arguments. The tests fill and inspect the folder through
 * SqlitePrefStore itself, which shows that the command and the store agree on the same file and on
 * the kind of each value.
 */
#include "platform/PrefsCommand.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/SqlitePrefStore.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Output and error text are kept apart so that a failing command can be required to leave out
// empty.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// The streams are new for each call, so text from an earlier command cannot satisfy a later check.
Result Prefs(const std::vector<std::string>& args, const std::string& dataDir) {
  std::ostringstream out, err;
  const int status = RunPrefsCommand(args, dataDir, out, err);
  return {status, out.str(), err.str()};
}

TEST(PrefsCommand, DumpPrintsTextsAsStringsAndIntegersAsNumbers) {
  TempFolder tmp;
  const std::string dataDir = tmp.Sub("data");
  {
    // Nothing has been stored yet, and dump still succeeds with an empty object.
    Result empty = Prefs({"dump"}, dataDir);
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(empty.out), nlohmann::ordered_json::object());
  }
  // "coins" and "digits" look alike but differ in kind, and dump has to keep them apart. The
  // quotes and the newline in "name" must be escaped to give valid JSON.
  const std::vector<std::pair<std::string, PrefValue>> values = {
      // in key order
      {"big", int64_t{9007199254740993}},  // not exact as a double
      {"coins", int64_t{42}},
      {"digits", std::string("42")},
      {"lowest", std::numeric_limits<int64_t>::min()},
      {"name", std::string("Ada \"the\" player\n")},
  };
  {
    // The inner scope closes this store before dump opens the same folder.
    auto store = SqlitePrefStore::Open(dataDir);
    for (const auto& [key, value] : values) {
      if (auto* s = std::get_if<std::string>(&value))
        store->SetString(key, *s);
      else
        store->SetInt(key, std::get<int64_t>(value));
    }
  }

  Result r = Prefs({"dump"}, dataDir);
  ASSERT_EQ(r.status, 0) << r.err;
  // ordered_json keeps the order of the printed text. Plain nlohmann::json would sort the keys
  // itself and hide a wrong order.
  const auto json = nlohmann::ordered_json::parse(r.out);
  ASSERT_TRUE(json.is_object());
  // Stops the test on a size mismatch, because the loop below advances the iterator once per
  // expected value and could run past the end.
  ASSERT_EQ(json.size(), values.size());
  auto it = json.begin();
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    EXPECT_EQ(it.key(), key);
    if (auto* s = std::get_if<std::string>(&value)) {
      ASSERT_TRUE(it->is_string()) << *it;
      EXPECT_EQ(it->get<std::string>(), *s);
    } else {
      ASSERT_TRUE(it->is_number_integer()) << *it;
      EXPECT_EQ(it->get<int64_t>(), std::get<int64_t>(value));
    }
    ++it;
  }
}

TEST(PrefsCommand, DumpShowsTextThatIsNotUtf8) {
  TempFolder tmp;
  // The temporary store is destroyed at the end of this statement, so it is closed before dump
  // runs. The byte 0xFF cannot occur in valid UTF-8.
  SqlitePrefStore::Open(tmp.Sub("data"))->SetString("raw", "ok\xff");
  Result r = Prefs({"dump"}, tmp.Sub("data"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out).at("raw"), "ok\xEF\xBF\xBD");  // U+FFFD in place of the bad byte
}

TEST(PrefsCommand, GetPrintsTheValueOrFailsOnAMissingKey) {
  TempFolder tmp;
  const std::string dataDir = tmp.Sub("data");
  {
    auto store = SqlitePrefStore::Open(dataDir);
    store->SetString("name", "Ada");
    store->SetInt("coins", -7);
  }
  Result text = Prefs({"get", "name"}, dataDir);
  EXPECT_EQ(text.status, 0);
  // The text comes out bare, without JSON quotes, followed by one newline.
  EXPECT_EQ(text.out, "Ada\n");
  Result number = Prefs({"get", "coins"}, dataDir);
  EXPECT_EQ(number.status, 0);
  EXPECT_EQ(number.out, "-7\n");

  Result missing = Prefs({"get", "nope"}, dataDir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("nope"), std::string::npos) << missing.err;
}

TEST(PrefsCommand, SetStoresTextForGetAndTheGame) {
  TempFolder tmp;
  const std::string dataDir = tmp.Sub("data");
  SqlitePrefStore::Open(dataDir)->SetInt("coins", 5);

  // "coins" replaces the integer stored above. The empty text must still count as a value: get
  // prints a lone newline with status 0, unlike a missing key.
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
           {"greeting", "hello, world ✓"}, {"coins", "7"}, {"empty", ""}}) {
    SCOPED_TRACE(key);
    Result set = Prefs({"set", key, text}, dataDir);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");
    Result get = Prefs({"get", key}, dataDir);
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, text + "\n");
  }
  auto store = SqlitePrefStore::Open(dataDir);
  EXPECT_EQ(store->GetString("coins"), "7") << "set stores text, even over an integer";
  // The text "7" is not converted to a number, so the fallback comes back.
  EXPECT_EQ(store->GetInt("coins", -1), -1);
  // This store is still open here, so dump also has to work beside another connection to the same
  // file.
  EXPECT_EQ(nlohmann::json::parse(Prefs({"dump"}, dataDir).out).at("coins"), "7");
}

TEST(PrefsCommand, BadArgumentsPrintUsageAndTouchNothing) {
  // Covers no command, unknown words, too few and too many arguments, and a command in the wrong
  // case.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"frob"}, {"get"}, {"get", "a", "b"}, {"set", "k"}, {"set", "k", "v", "w"}, {"dump", "x"}, {"DUMP"},
  };
  TempFolder tmp;
  const std::string dataDir = tmp.Sub("never-made");
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = Prefs(args, dataDir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  }
  // Opening a store would have created the folder, so arguments must be checked before that.
  EXPECT_FALSE(fs::exists(dataDir));
}

TEST(PrefsCommand, UnusableDataFolderFailsInsteadOfPretending) {
  TempFolder tmp;
  std::ofstream(tmp.Sub("plain-file")) << "x";
  const std::string dataDir = tmp.Sub("plain-file/data");
  // A store in such a folder works from memory, so set would seem to succeed and then lose the
  // value. The command must return 1 and name the folder instead.
  for (const auto& args : std::vector<std::vector<std::string>>{{"set", "k", "v"}, {"get", "k"}, {"dump"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = Prefs(args, dataDir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(dataDir), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace ng
