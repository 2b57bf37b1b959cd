// The desktop store when storage fails under it: a read-only data folder, a full disk, the
// file removed while playing, a FIFO or a device where the file should be; and what it costs
// in disk syncs. The progress shown at launch is what the file holds, nothing is
// reported as saved that was not, and what was played once storage is back reaches the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "core/Log.h"
#include "platform/SqlitePrefStore.h"
#include "support/FaultVfs.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

namespace fs = std::filesystem;
using testing_support::FaultVfs;
using testing_support::TempFolder;

const char* kStoredSave = R"({"CurrentLevel":1,"Money":87.0})";

struct StoreFaults : ::testing::Test {
  TempFolder dir{"store-faults"};
  FaultVfs& vfs = FaultVfs::Get();
  SqlitePrefStore::Options options;

  void SetUp() override {
    options.vfs = FaultVfs::kName;
    auto store = SqlitePrefStore::Open(dir.Str(), options);
    store->SetString("save", kStoredSave);
    store->SetInt("options.sound", 1);
    ASSERT_TRUE(store->Persistent());
  }
  void TearDown() override {
    vfs.readOnly = false;
    vfs.full = false;
  }
  // What a later launch finds, through the ordinary file system.
  std::unique_ptr<SqlitePrefStore> Relaunch() { return SqlitePrefStore::Open(dir.Str()); }
};

TEST_F(StoreFaults, AReadOnlyFolderShowsTheProgressAndStoresWhatIsPlayedOnceItIsWritable) {
  vfs.readOnly = true;
  LogCapture log;
  auto store = SqlitePrefStore::Open(dir.Str(), options);
  EXPECT_EQ(store->GetString("save"), kStoredSave) << "the player's progress is shown";
  EXPECT_EQ(store->GetInt("options.sound"), 1);
  EXPECT_FALSE(log.Contains("in memory only"));
  store->SetString("save", "level 2");
  EXPECT_FALSE(store->Persistent());
  store->SetString("save", "level 3");
  store->Flush();
  EXPECT_FALSE(store->Persistent());

  vfs.readOnly = false;  // the folder is writable again: the next save reopens the file
  store->SetInt("options.sound", 0);
  EXPECT_TRUE(store->Persistent());
  EXPECT_TRUE(log.Contains("works again"));
  store.reset();
  auto later = Relaunch();
  EXPECT_EQ(later->GetString("save"), "level 3");
  EXPECT_EQ(later->GetInt("options.sound", -1), 0);
}

TEST_F(StoreFaults, AFullDiskAtLaunchShowsTheProgressAndStoresWhatIsPlayedOnceThereIsRoom) {
  vfs.full = true;
  auto store = SqlitePrefStore::Open(dir.Str(), options);
  EXPECT_EQ(store->GetString("save"), kStoredSave);
  store->SetString("save", "level 2");
  store->DeleteKey("options.sound");
  EXPECT_FALSE(store->Persistent());
  EXPECT_EQ(Relaunch()->GetString("save"), kStoredSave) << "nothing half-written meanwhile";

  vfs.full = false;
  store->SetString("save", "level 4");
  EXPECT_TRUE(store->Persistent());
  store.reset();
  auto later = Relaunch();
  EXPECT_EQ(later->GetString("save"), "level 4");
  EXPECT_FALSE(later->HasKey("options.sound"));
}

TEST_F(StoreFaults, AFileRemovedWhilePlayingIsWrittenAgainWithEveryValue) {
  auto store = SqlitePrefStore::Open(dir.Str(), options);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir.Sub(std::string(SqlitePrefStore::kFileName) + suffix));
  LogCapture log;
  store->SetString("save", "level 5");
  EXPECT_TRUE(store->Persistent());
  EXPECT_TRUE(log.Contains("was removed while in use"));
  store.reset();
  auto later = Relaunch();
  EXPECT_EQ(later->GetString("save"), "level 5");
  EXPECT_EQ(later->GetInt("options.sound", -1), 1) << "values set before the removal are written again";
}

// Commits sync nothing; Flush syncs what was committed since the last one, once, and a Flush
// with nothing new syncs nothing. A file made this run holds its values in place until its first
// Flush, which syncs it and its folder (its log started just before, so that one folder sync
// covers the log too); later flushes sync the log only. A first launch's two flushes so cost
// three syncs in all; a later launch's first flush costs the log and, once, SQLite's sync of its
// folder.
TEST_F(StoreFaults, FlushSyncsTheLogOnceForEverythingCommittedSinceTheLastSync) {
  TempFolder fresh{"store-syncs"};
  vfs.mainSyncs = 0;
  vfs.logSyncs = 0;
  const int64_t folders = SqlitePrefStore::FolderSyncs();
  auto foldersSynced = [&] { return SqlitePrefStore::FolderSyncs() - folders; };
  auto store = SqlitePrefStore::Open(fresh.Str(), options);
  for (int i = 0; i < 5; ++i) store->SetInt("DV_I_" + std::to_string(i), i);
  EXPECT_EQ(vfs.mainSyncs + vfs.logSyncs + foldersSynced(), 0) << "making the file and committing sync nothing";
  store->Flush();
  EXPECT_EQ(vfs.mainSyncs, 1);
  EXPECT_EQ(vfs.logSyncs, 0);
  EXPECT_EQ(foldersSynced(), 1);
  EXPECT_TRUE(std::filesystem::exists(fresh.Str() + "/prefs.db-wal")) << "the log is started at the first flush";
  store->Flush();
  EXPECT_EQ(vfs.mainSyncs + vfs.logSyncs + foldersSynced(), 2) << "nothing new: no sync";
  store->SetString("save", kStoredSave);
  store->Flush();
  EXPECT_EQ(vfs.mainSyncs, 1);
  EXPECT_EQ(vfs.logSyncs, 1);
  EXPECT_EQ(foldersSynced(), 1) << "the log's folder entry was synced with the file's";
  store.reset();
  EXPECT_EQ(vfs.mainSyncs + vfs.logSyncs + foldersSynced(), 3)
      << "closing syncs nothing: the log is read at the next open";

  auto later = SqlitePrefStore::Open(fresh.Str(), options);
  EXPECT_EQ(later->GetString("save"), kStoredSave);
  later->SetInt("DV_I_0", 7);
  later->Flush();
  EXPECT_EQ(vfs.mainSyncs, 1) << "a file made earlier is not synced again";
  EXPECT_EQ(vfs.logSyncs, 2);
  EXPECT_EQ(foldersSynced(), 2);
  later->SetInt("DV_I_0", 8);
  later->Flush();
  EXPECT_EQ(vfs.logSyncs, 3);
  EXPECT_EQ(foldersSynced(), 2);
}

// A FIFO (or a device) where the file or its log should be would block the launch at the first
// read; it is refused at once, logged, and the game goes on from memory.
TEST(StoreNotAFile, AFifoOrADeviceIsRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* file;
    bool fifo;  // else a link to a device
    const char* says;
  };
  const Case cases[] = {
      {"the store is a FIFO", "prefs.db", true, "is a FIFO"},
      {"its log is a FIFO", "prefs.db-wal", true, "is a FIFO"},
      {"the store is a device", "prefs.db", false, "is a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir{"store-fifo"};
    const std::string path = dir.Sub(c.file);
    if (c.fifo)
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", path);
    LogCapture log;
    auto opening = std::async(std::launch::async, [&] { return SqlitePrefStore::Open(dir.Str()); });
    if (opening.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Free the blocked open so the test can end, then fail.
      const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        static_cast<void>(write(fd, "unblock", 7) == 7);
        close(fd);
      }
      opening.wait();
      FAIL() << "opening the store blocked";
    }
    auto store = opening.get();
    EXPECT_TRUE(log.Contains(c.says)) << "the log names what is wrong";
    EXPECT_FALSE(store->Persistent());
    store->SetString("save", kStoredSave);
    store->Flush();
    EXPECT_EQ(store->GetString("save"), kStoredSave) << "kept in memory";
    EXPECT_FALSE(store->Persistent());
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << "left as it was";
  }
}

}  // namespace
}  // namespace ng
