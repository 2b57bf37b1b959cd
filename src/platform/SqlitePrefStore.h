// SqlitePrefStore: the desktop preference store, one SQLite file (prefs.db) in the data folder.
//
// Every value is also held in memory, so reads never touch the disk and a store that cannot
// be opened or written keeps working from memory (the problem is logged once). A file that
// can't be opened for writing (a read-only folder, a full disk) is read as it is, so the
// player's progress shows, and every later Set and Flush tries to open it for writing again;
// Persistent() answers false until everything set has reached it. It never writes over a file
// this run has not read: a file removed while in use is written anew with every value, but one
// that appears in its place (a data folder mounted late, a copy put back) is left untouched and
// the values stay in memory. A path that is not a regular file (a FIFO, a device) is refused at
// once. Each Set is its own committed transaction in a write-ahead log of bounded size: a
// killed process loses nothing that was set, and Flush syncs the log so the values also survive
// power loss. A file whose integrity check fails at launch is moved aside and a fresh one
// started (StartedAfresh()).
//   Prefs::Install(SqlitePrefStore::Open(ResolveDataDir(dataDirOption)));
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/PrefStore.h"

namespace ng {

class SqlitePrefStore final : public PrefStore {
 public:
  static constexpr const char* kFileName = "prefs.db";
  // The log is copied into the file once it holds this many pages, and cut back to this size
  // afterwards: with the default of 1000 pages it outgrew a small disk before its first copy.
  static constexpr int kLogPages = 24;

  struct Options {
    // Caps the file at this many pages (0: no cap). Lets tests run out of room like a full disk.
    int64_t maxPageCount = 0;
    // The SQLite file system to go through (empty: the default). Lets tests inject faults.
    std::string vfs;
  };

  // Opens dataDir/prefs.db, creating the folder and the file when missing. Never fails: an
  // unusable folder or file is logged and the store runs from memory; a damaged file is moved
  // aside to prefs.db.corrupt-<unix time> (with its log) and a fresh one started.
  static std::unique_ptr<SqlitePrefStore> Open(const std::string& dataDir);
  static std::unique_ptr<SqlitePrefStore> Open(const std::string& dataDir, const Options& options);

  // Folder syncs made so far in this process for the stores' files (SQLite's and the store's
  // own; the file and log syncs go through the VFS, where a test can count them).
  static int64_t FolderSyncs();

  ~SqlitePrefStore() override;
  SqlitePrefStore(const SqlitePrefStore&) = delete;
  SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

  // True while everything set so far is in the file: it opened and no write is waiting for a
  // retry (failed writes are retried with the next write and at Flush).
  bool Persistent() const override;
  const std::string& FilePath() const { return path_; }

  bool HasKey(const std::string& key) const override;
  std::string GetString(const std::string& key, const std::string& def = {}) const override;
  int64_t GetInt(const std::string& key, int64_t def = 0) const override;
  void SetString(const std::string& key, const std::string& value) override;
  void SetInt(const std::string& key, int64_t value) override;
  void DeleteKey(const std::string& key) override;
  void Flush() override;
  std::map<std::string, PrefValue> All() const override { return values_; }
  // Reads key back from the file (not from memory): true when it holds exactly value as text.
  bool ReadsBack(const std::string& key, const std::string& value) override;
  bool StartedAfresh() const override { return startedAfresh_; }

 private:
  struct Connection;
  explicit SqlitePrefStore(std::string path);

  void OpenFile(const Options& options);
  bool Writable();
  bool Reopen();
  bool StillOurFile();
  void Save(const std::string& key);
  int WriteKey(const std::string& key);
  int WriteKeyMakingRoom(const std::string& key);
  bool WritePending();
  int TryWritePending();
  bool CopyLogIntoFile();
  void Committed();
  void ReportWriteFailure(int rc);

  std::string path_;
  std::unique_ptr<Connection> db_;  // null: not writable now (read-only file, no room, no folder)
  Options options_;
  std::optional<std::pair<dev_t, ino_t>> fileId_;  // the file db_ writes to
  std::map<std::string, PrefValue> values_;
  std::set<std::string> pending_;  // keys whose memory value has not reached the file
  bool failing_ = false;           // a write failure has been logged and not yet cleared
  bool flushWarned_ = false;
  bool foreignWarned_ = false;  // the "not read by this run" refusal has been logged
  bool readBackWarned_ = false;
  bool startedAfresh_ = false;
  bool fileUnsynced_ = false;  // the file was made this run and never synced: the log needs it
  bool logUnsynced_ = false;   // a commit since the last sync
};

}  // namespace ng
