// The player's progress on storage that misbehaves under the game: a small disk that fills up
// and frees again, a data folder that appears after the launch, a damaged row in the store.
// Driven through the real SQLite store and PlayerState's saves, in a live scene, so the save
// notice and the log lines are the ones a player and a support person would see.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/Engine.h"
#include "flow/GameManager.h"
#include "flow/PlayerState.h"
#include "model/Model.h"
#include "platform/JsonLines.h"
#include "platform/SqlitePrefStore.h"
#include "screens/SaveNotice.h"
#include "support/FaultVfs.h"
#include "support/TempFolder.h"
#include "support/TestScene.h"

namespace ng {
namespace {

namespace fs = std::filesystem;
using testing_support::FaultVfs;
using testing_support::TempFolder;
using testing_support::TestScene;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct SaveStorage : ::testing::Test {
  TestScene ts;
  Scene templates{false};

  void SetUp() override {
    auto* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    for (int i = 0; i < 60; ++i) {
      GameObject* t = templates.CreateObject("Level" + std::to_string(i));
      t->AddComponent<Model>();
      t->AddComponent<ModelLevelCost>()->Cost = 10;
      gm->levels.emplace_back(t->GetComponent<Model>());
    }
  }
  void TearDown() override {
    Prefs::Reset();
    FaultVfs::Get().NoRoomLimit();
    FaultVfs::Get().DamageReads("", "");
  }
  // A launch: the store opened on dataDir, the progress loaded from it.
  std::unique_ptr<PlayerState> Launch(const std::string& dataDir, const SqlitePrefStore::Options& options = {}) {
    Prefs::Install(SqlitePrefStore::Open(dataDir, options));
    return PlayerState::LoadGame(GameManager::DefaultPackTable());
  }
  bool Told(const char* text) { return SaveNotice::Current() != nullptr && SaveNotice::Current()->text() == text; }
  void LetNoticeGo() { ts.Advance(SaveNotice::kShownSeconds + 0.1f); }
};

// A small disk: the log stays bounded, so a long game never fills it by itself. When something
// else fills it, the save that can't land is told (once) and logged, the progress stays in
// memory, and the next save after the disk frees lands; nothing saved before is lost.
void PlayFillAndFree(SaveStorage& t, const std::string& dataDir, const SqlitePrefStore::Options& options,
                     const std::function<void()>& fill, const std::function<void()>& free) {
  auto s = t.Launch(dataDir, options);
  Prefs::Get().SetInt("options.sound", 1);
  LogCapture log;
  for (int i = 0; i < 5; ++i) s->StoreCurrentLevelWinnings(1);
  ASSERT_EQ(log.Count("Game Saved"), 5);

  fill();
  log.Clear();
  for (int i = 0; i < 4; ++i) s->StoreCurrentLevelWinnings(1);
  EXPECT_EQ(log.Count("Game Saved"), 0);
  EXPECT_TRUE(log.Contains("database or disk is full")) << "the log says why";
  EXPECT_TRUE(t.Told(SaveNotice::kCannotSaveText));
  EXPECT_EQ(t.ts.scene().FindAll<SaveNotice>().size(), 1u) << "told once for the outage";
  t.LetNoticeGo();

  free();
  log.Clear();
  s->StoreCurrentLevelWinnings(1);
  EXPECT_EQ(log.Count("Game Saved"), 1) << "the next save after the disk frees lands";
  EXPECT_TRUE(log.Contains("works again"));

  // A long game: with the default log size it filled this disk after about thirty saves. A new
  // store writes in place until its first flush and takes its log from then on.
  Prefs::Get().Flush();
  for (int level = 1; level < 60; ++level) s->BuyLevel(level);  // the document grows
  for (int i = 0; i < 300; ++i) s->StoreCurrentLevelWinnings(1);
  EXPECT_EQ(log.Count("Game Saved"), 360);
  EXPECT_FALSE(log.Contains("cannot save"));
  EXPECT_LE(fs::file_size(fs::path(dataDir) / "prefs.db-wal"), (SqlitePrefStore::kLogPages + 8) * 4096u);

  const std::string last = s->ToJson();
  EXPECT_EQ(s->Money, 80.0f + 310 - 59 * 10);
  Prefs::Reset();
  auto later = t.Launch(dataDir);
  EXPECT_EQ(later->ToJson(), last) << "every save is there after a relaunch";
  EXPECT_EQ(Prefs::Get().GetInt("options.sound", -1), 1);
  Prefs::Reset();
}

TEST_F(SaveStorage, ASmallDiskThroughTheInjectedFileSystemFillsAndFrees) {
  TempFolder dir("small-disk");
  FaultVfs& vfs = FaultVfs::Get();
  SqlitePrefStore::Options options;
  options.vfs = FaultVfs::kName;
  // 200 KiB, less the 32 KiB index file that SQLite maps beside the log.
  vfs.SetRoom(168 * 1024);
  int64_t room = 0;
  PlayFillAndFree(
      *this, dir.Str(), options,
      [&] {
        room = vfs.Room();
        vfs.SetRoom(0);
      },
      [&] { vfs.SetRoom(room); });
}

// A real tmpfs of 200 KiB, as a phone's small or nearly full storage would be.
struct TinyTmpfs {
  TempFolder dir{"tmpfs"};
  std::string mountPoint = dir.Sub("disk");
  std::string why;  // empty: mounted
  TinyTmpfs() {
    fs::create_directory(mountPoint);
    if (mount("ng-test", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=200k,mode=0700") != 0)
      why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
  ~TinyTmpfs() {
    if (why.empty()) umount2(mountPoint.c_str(), MNT_DETACH);
  }
  // Writes a file until the disk is full.
  void Fill() const {
    std::ofstream out(mountPoint + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {}
  }
  void Free() const { fs::remove(mountPoint + "/filler"); }
};

TEST_F(SaveStorage, ASmallRealDiskFillsAndFrees) {
  TinyTmpfs disk;
  if (!disk.why.empty()) GTEST_SKIP() << disk.why;
  PlayFillAndFree(
      *this, disk.mountPoint + "/data", {}, [&] { disk.Fill(); }, [&] { disk.Free(); });
}

// A line of the local analytics that the full disk cut short is not left for the next line to
// run into: each line in the file is a whole one.
TEST_F(SaveStorage, AFullDiskLeavesNoTornAnalyticsLine) {
  TinyTmpfs disk;
  if (!disk.why.empty()) GTEST_SKIP() << disk.why;
  JsonLinesFile events(disk.mountPoint, "analytics.jsonl", "local analytics");
  const std::string line = nlohmann::json{{"kind", "design"}, {"name", std::string(6000, 'x')}}.dump();
  ASSERT_TRUE(events.Append(R"({"kind":"design","name":"first"})"));
  disk.Fill();  // the file's last page keeps some room: a long line only partly fits there
  LogCapture log;
  EXPECT_FALSE(events.Append(line));
  EXPECT_TRUE(log.Contains("cannot record events"));
  disk.Free();
  EXPECT_TRUE(events.Append(line));
  std::istringstream lines(ReadBytes(events.Path()));
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count)
    EXPECT_FALSE(nlohmann::json::parse(l, nullptr, false).is_discarded()) << l.substr(0, 80);
  EXPECT_EQ(count, 2);
}

// The real progress in a folder of its own: money 12312, three stars on the first levels.
std::string MakeRealStore(SaveStorage& t, const std::string& dataDir) {
  auto s = t.Launch(dataDir);
  s->Money = 12312;
  for (int level = 0; level < 10; ++level) {
    s->CurrentLevel = level;
    s->StoreCurrentLevelProgress(3);
  }
  Prefs::Get().Flush();
  const std::string doc = s->ToJson();
  Prefs::Reset();
  return doc;
}

// A data folder that is not there at launch and appears later (a late mount, a disk plugged in,
// a copy put back): the fresh player of this run is never written over the real progress.
TEST_F(SaveStorage, ADataFolderThatAppearsLaterIsLeftUntouched) {
  struct Case {
    const char* name;
    // Makes the launch find no data folder (or one it must make); returns the folder to use.
    std::function<std::string(const TempFolder&)> before;
    // Puts the real folder (at `real`) in place.
    std::function<void(const TempFolder&, const std::string& real)> appear;
    bool savesAtLaunch;  // whether this run's first saves land (in a folder it made)
  };
  const Case cases[] = {
      {"the folder is made at launch and the real one is put in its place later",
       [](const TempFolder& t) { return t.Sub("mnt/data"); },
       [](const TempFolder& t, const std::string& real) {
         fs::rename(t.Sub("mnt"), t.Sub("mnt.launch"));
         fs::create_directory(t.Sub("mnt"));
         fs::rename(real, t.Sub("mnt/data"));
       },
       true},
      {"the folder cannot be made at launch (its mount point is not there yet)",
       [](const TempFolder& t) {
         std::ofstream(t.Sub("mnt")) << "not mounted";
         return t.Sub("mnt/data");
       },
       [](const TempFolder& t, const std::string& real) {
         fs::remove(t.Sub("mnt"));
         fs::create_directory(t.Sub("mnt"));
         fs::rename(real, t.Sub("mnt/data"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp("late-folder");
    const std::string real = tmp.Sub("real");
    const std::string realDoc = MakeRealStore(*this, real);
    const std::string dataDir = c.before(tmp);

    auto s = Launch(dataDir);
    EXPECT_EQ(s->Money, 80.0f) << "a fresh player: the real progress is not there yet";
    s->SetCurrentLevel(0);
    // Told once for the whole outage: at the first save when the folder could not be made.
    EXPECT_EQ(Told(SaveNotice::kCannotSaveText), !c.savesAtLaunch);
    LetNoticeGo();

    c.appear(tmp, real);
    const std::string realBytes = ReadBytes(fs::path(dataDir) / "prefs.db");
    LogCapture log;
    s->StoreCurrentLevelWinnings(25);
    s->SetCurrentLevel(0);
    EXPECT_EQ(log.Count("Game Saved"), 0);
    EXPECT_TRUE(log.Contains("has not read")) << "the log says why nothing is written";
    if (c.savesAtLaunch) {
      EXPECT_TRUE(Told(SaveNotice::kCannotSaveText));
    }
    EXPECT_EQ(s->Money, 105.0f) << "this run's progress stays in memory";
    Prefs::Reset();  // the exit: nothing waiting is written there either
    EXPECT_EQ(ReadBytes(fs::path(dataDir) / "prefs.db"), realBytes) << "the real store is untouched";

    auto later = Launch(dataDir);
    EXPECT_EQ(later->ToJson(), realDoc);
    Prefs::Reset();
    LetNoticeGo();
  }
}

// Changes the table's copy of the key "save" to "sawe" in the file, leaving the index as it is:
// the quick check still passes, the full one does not.
void DamageSaveRow(const std::string& dataDir) {
  const std::string file = (fs::path(dataDir) / SqlitePrefStore::kFileName).string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string bytes = ReadBytes(file);
  const size_t at = bytes.find("save{\"CurrentLevel\"");  // the row: its key, then its value
  ASSERT_NE(at, std::string::npos);
  bytes[at + 2] = 'w';
  std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  auto check = [&](const char* pragma) {
    sqlite3* d = nullptr;
    sqlite3_open_v2(file.c_str(), &d, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(d, pragma, -1, &st, nullptr);
    std::string answer =
        sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(d);
    return answer;
  };
  ASSERT_EQ(check("PRAGMA quick_check"), "ok") << "the damage this test is about";
  ASSERT_NE(check("PRAGMA integrity_check"), "ok");
}

// One damaged byte in the store's table: at launch the store is kept aside whole and the player
// is told; while playing, a save that does not read back from the file is not "Game Saved".
TEST_F(SaveStorage, ADamagedRowIsNeverReportedAsSaved) {
  {
    SCOPED_TRACE("found at launch");
    TempFolder dir("damaged-row");
    MakeRealStore(*this, dir.Str());
    DamageSaveRow(dir.Str());
    const std::string damaged = ReadBytes(dir.Path() / "prefs.db");
    LogCapture log;
    auto s = Launch(dir.Str());
    EXPECT_EQ(s->Money, 80.0f);
    EXPECT_TRUE(Told(SaveNotice::kStartedAfreshText)) << "the player is told why the progress is gone";
    EXPECT_TRUE(log.Contains("was damaged"));
    bool keptAside = false;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("prefs.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
          name.find("-shm") == std::string::npos)
        keptAside = ReadBytes(e.path()) == damaged;
    }
    EXPECT_TRUE(keptAside) << "the damaged store is kept as it was found";
    s->SetCurrentLevel(0);
    EXPECT_EQ(log.Count("Game Saved"), 1) << "the fresh store takes the saves";
    Prefs::Reset();
    LetNoticeGo();
  }
  {
    SCOPED_TRACE("damaged while playing");
    TempFolder dir("damaged-row");
    SqlitePrefStore::Options options;
    options.vfs = FaultVfs::kName;
    auto s = Launch(dir.Str(), options);
    s->SetCurrentLevel(0);
    // The disk now gives the row back with its key changed; the store's memory still has it.
    FaultVfs::Get().DamageReads("save{\"CurrentLevel\"", "sawe{\"CurrentLevel\"");
    LogCapture log;
    s->StoreCurrentLevelWinnings(25);
    EXPECT_EQ(Prefs::Get().GetString("save"), s->ToJson()) << "the copy in memory is fine";
    EXPECT_EQ(log.Count("Game Saved"), 0) << "the file does not give the save back";
    EXPECT_TRUE(log.Contains("does not read back"));
    EXPECT_TRUE(Told(SaveNotice::kCannotSaveText));
    FaultVfs::Get().DamageReads("", "");
    Prefs::Reset();
  }
}

// The save document and the keys it goes under stay exactly as every earlier version wrote
// them: a player's stored progress must keep reading the same.
TEST_F(SaveStorage, TheStoredDocumentKeepsItsExactText) {
  TempFolder dir("exact");
  auto s = Launch(dir.Str());
  s->StoreCurrentLevelWinnings(25);
  s->BuyLevel(2);
  s->BuyCategory(1);
  std::vector<std::string> keys;
  for (const auto& [key, value] : Prefs::Get().All()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"save"}));
  std::string expected = R"({"CurrentLevel":0,"MaxUnlockedLevel":0,"Money":-5.0,"IsFirstLevelEverFlag":true,)"
                         R"("IsFirstGalleryEverFlag":true,"IsFirstOfferEverFlag":true,"levelsInfo":[)"
                         R"({"Stars":-1,"SoldPrice":25.0,"Own":false},null,{"Stars":-1,"SoldPrice":0.0,"Own":true})";
  for (int i = 3; i < 60; ++i) expected += ",null";
  expected += R"(],"packsInfo":[{"Price":0,"ToolId":-1},{"Price":0,"ToolId":1},{"Price":100,"ToolId":-1},)"
              R"({"Price":150,"ToolId":-1},{"Price":200,"ToolId":-1}],"MaxUnlockedCategory":1})";
  Prefs::Reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.Path() / "prefs.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'save'", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), expected);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
}  // namespace ng
