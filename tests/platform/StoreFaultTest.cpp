// The desktop store when storage fails under it: a read-only data folder, a full disk and the
// file removed while playing. The progress shown at launch is what the file holds, nothing is
// reported as saved that was not, and what was played once storage is back reaches the file.
#include <gtest/gtest.h>

#include <filesystem>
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
  EXPECT_TRUE(log.Contains("was removed or replaced"));
  store.reset();
  auto later = Relaunch();
  EXPECT_EQ(later->GetString("save"), "level 5");
  EXPECT_EQ(later->GetInt("options.sound", -1), 1) << "values set before the removal are written again";
}

}  // namespace
}  // namespace ng
