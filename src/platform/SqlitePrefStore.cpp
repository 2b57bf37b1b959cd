#include "platform/SqlitePrefStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "platform/DataDir.h"

namespace ng {
namespace {

// Long enough to outlast a `nailgame prefs set` run against the playing game's file.
constexpr int kBusyTimeoutMs = 2000;

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Steps a cached statement to its end and makes it ready for the next use; the reset also
// releases the statement's hold on the file.
int Run(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Runs one fixed statement, collecting the first column of each row.
int Query(sqlite3* db, const char* sql, std::vector<std::string>* rows = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (rows == nullptr) continue;
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    rows->emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, 0))) : std::string());
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string ColumnText(sqlite3_stmt* st, int col) {
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// SQLite syncs a log's folder the first time it syncs the log, at every open. A new store's
// first Flush syncs that folder itself once the log is there, so for that log SQLite's sync of
// the folder would be a second one for nothing: the logs named here skip it, once. SQLite's
// folder sync goes through its "openDirectory" call, which may fail as "cannot open" (it then
// skips the sync), so the skip is a replacement of that call.
using OpenDirectoryCall = int (*)(const char*, int*);
std::mutex g_folderSyncedMutex;
std::set<std::string>& FolderSyncedLogs() {
  // Never destroyed: a store held by a static closes (and forgets its log here) at exit, after
  // function-local statics made later than it are gone.
  static auto* logs = new std::set<std::string>();
  return *logs;
}
OpenDirectoryCall g_openDirectory = nullptr;
std::atomic<int64_t> g_folderSyncs{0};

int OpenDirectoryUnlessSynced(const char* file, int* fd) {
  {
    std::lock_guard lock(g_folderSyncedMutex);
    auto& logs = FolderSyncedLogs();
    if (auto it = logs.find(file); it != logs.end()) {
      logs.erase(it);
      *fd = -1;
      return SQLITE_CANTOPEN;
    }
  }
  ++g_folderSyncs;  // SQLite opens a folder only to sync it
  return g_openDirectory(file, fd);
}

// Answers whether SQLite's folder sync can be skipped for a log (the replacement is in place).
bool FolderSyncSkipInstalled() {
  static const bool installed = [] {
    sqlite3_vfs* unix = sqlite3_vfs_find("unix");
    if (unix == nullptr || unix->iVersion < 3 || unix->xGetSystemCall == nullptr) return false;
    auto original = reinterpret_cast<OpenDirectoryCall>(unix->xGetSystemCall(unix, "openDirectory"));
    if (original == nullptr) return false;
    g_openDirectory = original;
    return unix->xSetSystemCall(unix, "openDirectory",
                                reinterpret_cast<sqlite3_syscall_ptr>(OpenDirectoryUnlessSynced)) == SQLITE_OK;
  }();
  return installed;
}

void SkipFolderSyncOnce(const std::string& log, bool skip) {
  std::lock_guard lock(g_folderSyncedMutex);
  if (skip)
    FolderSyncedLogs().insert(log);
  else
    FolderSyncedLogs().erase(log);
}

// Makes the folder's entries (a file made in it, its log) survive a power cut. False where the
// folder can't be synced, which SQLite too lets pass (some file systems have nothing to sync).
bool SyncFolder(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  ++g_folderSyncs;
  close(fd);
  return synced;
}

// SQLite's integrity report spans lines; the log wants one.
std::string OneLine(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "; ");
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Renames the damaged file and its journal files to <path>.corrupt-<unix time>[-N] so nothing
// of the player's data is destroyed.
bool MoveAside(const std::string& path, std::string* movedTo, std::string* error) {
  const std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string target = base;
  auto taken = [](const std::string& t) {
    return Exists(t) || Exists(t + "-wal") || Exists(t + "-shm") || Exists(t + "-journal");
  };
  for (int n = 2; taken(target); ++n) target = base + "-" + std::to_string(n);
  // The journal files go first: left behind, one would be replayed into the fresh file.
  for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
    const std::string from = path + suffix;
    if (!Exists(from)) continue;
    if (std::rename(from.c_str(), (target + suffix).c_str()) != 0) {
      *error = from + ": " + std::strerror(errno);
      return false;
    }
  }
  *movedTo = target;
  return true;
}

// Why the store must not open path (or one of its journal files): only regular files are
// opened, since a FIFO or a device would block the launch or swallow the saves. Empty: fine.
std::string NotAPlainFile(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string p = path + suffix;
    struct stat st {};
    if (stat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    const char* kind = S_ISFIFO(st.st_mode)                         ? "a FIFO"
                       : S_ISDIR(st.st_mode)                        ? "a folder"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "not a regular file";
    return p + " is " + kind + ", not a file";
  }
  return {};
}

// Which file a path names now (device and inode), or nothing when it names none.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

}  // namespace

struct SqlitePrefStore::Connection {
  sqlite3* db = nullptr;
  // Cached: the game saves often, and preparing costs more than the write itself.
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;
  sqlite3_stmt* get = nullptr;
  bool created = false;  // Open made the file: it held nothing before
  // The log was just started: its first commit writes the log's header, which SQLite syncs
  // under synchronous=NORMAL; left unsynced, the next Flush's sync of the log covers it.
  bool logJustStarted = false;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    for (sqlite3_stmt* st : {put, del, begin, commit, rollback, get}) sqlite3_finalize(st);
    if (db != nullptr) SkipFolderSyncOnce(LogName(), false);
    sqlite3_close(db);
  }

  // The log's name as SQLite opens it.
  std::string LogName() const {
    const char* wal = db != nullptr ? sqlite3_filename_wal(sqlite3_db_filename(db, "main")) : nullptr;
    return wal != nullptr ? wal : std::string();
  }

  // Opens and checks the file and reads every value into `values`. Answers SQLITE_OK, or the
  // failing code with the reason in *why; a damaged file answers SQLITE_CORRUPT or SQLITE_NOTADB.
  int Open(const std::string& path, const Options& options, std::map<std::string, PrefValue>& values,
           std::string* why) {
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             options.vfs.empty() ? nullptr : options.vfs.c_str());
    // A file that opened for reading only can't take the game's saves: the caller reads it so.
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
      *why = "the file is read-only";
      return SQLITE_READONLY;
    }
    if (db != nullptr) sqlite3_extended_result_codes(db, 1);
    auto fail = [&](int code) {
      *why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
      return code;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Closing never checkpoints into the file or deletes its log: until the file has passed the
    // checks a damaged file is moved aside as it was found, and afterwards the checkpoint's two
    // syncs at every exit would buy nothing (the log is read beside the file at the next open).
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    // The full check, not the quick one: a damaged key in the table beside a sound index
    // passes the quick check and then sends every save to the wrong row.
    std::vector<std::string> check;
    if ((rc = Query(db, "PRAGMA integrity_check(1)", &check)) != SQLITE_OK) return fail(rc);
    if (check.empty() || check[0] != "ok") {
      *why = check.empty() ? "integrity check gave no answer" : OneLine(check[0]);
      return SQLITE_CORRUPT;
    }

    if ((rc = Load(values)) != SQLITE_OK) return fail(rc);

    std::vector<std::string> pages;
    if ((rc = Query(db, "PRAGMA page_count", &pages)) != SQLITE_OK) return fail(rc);
    created = !pages.empty() && pages[0] == "0";
    // A file that holds nothing yet is written without syncing, and in place (a rollback journal,
    // so a killed process still leaves every commit whole) until the first Flush: that Flush then
    // syncs one file and its folder and starts the log, and the flushes after it sync the log
    // only. In the log from the start, the first values would need the file, the log and the
    // folder synced at that first Flush, one sync more.
    if (created) {
      if ((rc = Query(db, "PRAGMA synchronous=OFF")) != SQLITE_OK) return fail(rc);
    } else if ((rc = StartLog(path)) != SQLITE_OK) {
      return fail(rc);
    }
    // The log stays small enough for a small disk: copied into the file every kLogPages pages
    // and cut back afterwards.
    const std::string bound = "PRAGMA wal_autocheckpoint=" + std::to_string(kLogPages) +
                              "; PRAGMA journal_size_limit=" + std::to_string((kLogPages + 8) * 4096);
    if ((rc = sqlite3_exec(db, bound.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
    // No declared type on value: SQLite then keeps text as text and integers as integers.
    rc = Query(db,
               "CREATE TABLE IF NOT EXISTS prefs("
               "key TEXT PRIMARY KEY NOT NULL, "
               "value NOT NULL CHECK (typeof(value) IN ('text', 'integer')))");
    if (rc != SQLITE_OK) return fail(rc);
    // With WAL, NORMAL still commits atomically and survives a process kill; only a power cut
    // can lose the last commits, which Flush guards against by syncing the log.
    if (!created && (rc = Query(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
    if (options.maxPageCount > 0) {
      std::string sql = "PRAGMA max_page_count=" + std::to_string(options.maxPageCount);
      if ((rc = Query(db, sql.c_str())) != SQLITE_OK) return fail(rc);
    }

    const struct {
      sqlite3_stmt** st;
      const char* sql;
    } statements[] = {
        {&put, "INSERT INTO prefs(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&del, "DELETE FROM prefs WHERE key = ?1"},
        {&begin, "BEGIN IMMEDIATE"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        // The key from the table's row itself: a lookup by key alone would take it from the index.
        {&get, "SELECT key, value FROM prefs WHERE rowid = (SELECT rowid FROM prefs WHERE key = ?1)"},
    };
    for (const auto& s : statements) {
      rc = sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr);
      if (rc != SQLITE_OK) return fail(rc);
    }
    return SQLITE_OK;
  }

  // Switches the file to its write-ahead log.
  int StartLog(const std::string& path) {
    std::vector<std::string> mode;
    int rc = Query(db, "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK) return rc;
    if (mode.empty() || mode[0] != "wal") {
      Log::Warning("Preferences: " + path + " cannot use a write-ahead log; saving is slower");
      return SQLITE_OK;
    }
    // A read opens the log (SQLite makes the file then), so it is there before the first write.
    return Query(db, "SELECT count(*) FROM sqlite_schema");
  }

  // Syncs the main file (SQLITE_FCNTL_FILE_POINTER) or its log (SQLITE_FCNTL_JOURNAL_POINTER)
  // through SQLite's own file system; a log not open yet holds nothing to sync.
  int Sync(int which) {
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(db, "main", which, &file);
    if (rc != SQLITE_OK || file == nullptr || file->pMethods == nullptr) return rc;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
  }

  // Opens the file only to read it, for a folder or disk that takes no writes. Tries the
  // ordinary read-only open first (it sees a write-ahead log's last commits), then the file as
  // it lies on disk (immutable: needs no journal files at all).
  int OpenReadOnly(const std::string& path, const Options& options, std::map<std::string, PrefValue>& values,
                   std::string* why) {
    int rc = SQLITE_CANTOPEN;
    for (bool immutable : {false, true}) {
      if (db != nullptr) {
        sqlite3_close(db);
        db = nullptr;
      }
      values.clear();
      const std::string name = immutable ? "file:" + UriPath(path) + "?immutable=1" : path;
      rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0),
                           options.vfs.empty() ? nullptr : options.vfs.c_str());
      if (db != nullptr) sqlite3_extended_result_codes(db, 1);
      if (rc == SQLITE_OK) rc = Load(values);
      if (rc == SQLITE_OK) return rc;
      *why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    }
    values.clear();
    return rc;
  }

  // The path as a file: URI (only '%', '?' and '#' need escaping there).
  static std::string UriPath(const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == '%')
        out += "%25";
      else if (c == '?')
        out += "%3f";
      else if (c == '#')
        out += "%23";
      else
        out += c;
    }
    return out;
  }

  int Load(std::map<std::string, PrefValue>& values) {
    // Whether the table is there as SQLite itself sees it (a match on the schema's text would
    // miss one whose type reads "tablE", and every save would go where no launch reads it).
    std::vector<std::string> found;
    int rc = Query(db, "SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND name = 'prefs' AND type = 'table'",
                   &found);
    if (rc != SQLITE_OK || found.empty()) return rc;

    sqlite3_stmt* st = nullptr;
    if ((rc = sqlite3_prepare_v2(db, "SELECT key, value FROM main.prefs", -1, &st, nullptr)) != SQLITE_OK) return rc;
    int skipped = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string key = ColumnText(st, 0);
      switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER: values[std::move(key)] = static_cast<int64_t>(sqlite3_column_int64(st, 1)); break;
        case SQLITE_TEXT: values[std::move(key)] = ColumnText(st, 1); break;
        default: ++skipped; break;  // only a hand-edited file gets here
      }
    }
    sqlite3_finalize(st);
    if (skipped > 0)
      Log::Warning("Preferences: ignored " + std::to_string(skipped) + " value(s) that are neither text nor integer");
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
};

SqlitePrefStore::SqlitePrefStore(std::string path) : path_(std::move(path)) {}

SqlitePrefStore::~SqlitePrefStore() {
  // Last chance for writes that failed earlier (the disk may have room again).
  if (!pending_.empty() && Writable()) WritePending();
}

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::Open(const std::string& dataDir) { return Open(dataDir, Options{}); }

int64_t SqlitePrefStore::FolderSyncs() { return g_folderSyncs.load(); }

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::Open(const std::string& dataDir, const Options& options) {
  std::unique_ptr<SqlitePrefStore> store(
      new SqlitePrefStore(dataDir.empty() ? std::string() : (std::filesystem::path(dataDir) / kFileName).string()));
  store->options_ = options;
  std::string problem;
  if (dataDir.empty()) {
    Log::Error("Preferences: no data folder; keeping preferences in memory only");
  } else if (!EnsureDir(dataDir, &problem)) {
    Log::Error("Preferences: cannot create the data folder " + dataDir + " (" + problem +
               "); keeping preferences in memory only and trying again with the next save");
    store->failing_ = true;
  } else if (!(problem = NotAPlainFile(store->path_)).empty()) {
    // Opened, a FIFO would block the launch until something writes into it.
    Log::Error("Preferences: cannot use " + problem +
               "; keeping preferences in memory only and trying again "
               "with the next save");
    store->failing_ = true;
  } else {
    store->OpenFile(options);
  }
  return store;
}

void SqlitePrefStore::OpenFile(const Options& options) {
  std::string why;
  auto conn = std::make_unique<Connection>();
  int rc = conn->Open(path_, options, values_, &why);
  if (IsDamage(rc)) {
    conn.reset();  // the file must be closed before it is renamed
    values_.clear();
    std::string movedTo, moveProblem;
    if (!MoveAside(path_, &movedTo, &moveProblem)) {
      Log::Error("Preferences: " + path_ + " is damaged (" + why + ") and could not be moved aside (" + moveProblem +
                 "); keeping preferences in memory only");
      startedAfresh_ = true;
      return;
    }
    Log::Error("Preferences: " + path_ + " was damaged (" + why + "); moved it to " + movedTo +
               " and started a fresh file");
    startedAfresh_ = true;
    conn = std::make_unique<Connection>();
    rc = conn->Open(path_, options, values_, &why);
  }
  if (rc == SQLITE_OK) {
    fileUnsynced_ = conn->created;
    db_ = std::move(conn);
    fileId_ = FileIdentity(path_);
    return;
  }
  conn.reset();
  // It can't be written (a read-only folder or file, a full disk): show the player what it
  // holds, and try to open it for writing again at every save.
  std::string readWhy;
  auto reader = std::make_unique<Connection>();
  if (reader->OpenReadOnly(path_, options, values_, &readWhy) == SQLITE_OK) {
    fileId_ = FileIdentity(path_);  // read: this run may write to it once it can
    Log::Error("Preferences: cannot open " + path_ + " for writing (" + why +
               "); reading what it holds, keeping changes in memory and trying again with the next save");
  } else {
    values_.clear();
    Log::Error("Preferences: cannot open " + path_ + " (" + why +
               "); keeping preferences in memory only and trying again with the next save");
  }
  failing_ = true;  // the outage is logged: the retries stay quiet until one works
}

// db_ is open on the file path_ names now, opened again if need be; false while it can't be.
bool SqlitePrefStore::Writable() {
  if (db_ && StillOurFile()) return true;
  return Reopen();
}

// Opens the file for writing again; false while it still can't, or while path_ names a file
// this run has not read (its values would be written over with ours).
bool SqlitePrefStore::Reopen() {
  if (path_.empty()) return false;
  std::string why, problem;
  if (!EnsureDir(std::filesystem::path(path_).parent_path().string(), &problem)) return false;
  if (!NotAPlainFile(path_).empty()) return false;
  const auto now = FileIdentity(path_);
  if (now && now != fileId_) {
    if (!foreignWarned_) {
      foreignWarned_ = true;
      Log::Error("Preferences: " + path_ + " is a store this run has not read (" +
                 (fileId_ ? "it was put in place of the one in use" : "it appeared after the launch") +
                 "); leaving it untouched and keeping this run's progress in memory");
    }
    return false;
  }
  if (!now && fileId_) {
    // The file this run read is gone: a new one gets every value.
    for (const auto& [key, value] : values_) pending_.insert(key);
  }
  auto conn = std::make_unique<Connection>();
  std::map<std::string, PrefValue> onDisk;  // memory is newer than the file: it stays
  int rc = conn->Open(path_, options_, onDisk, &why);
  if (IsDamage(rc) && now) {
    // Our own file went bad while in use: keep it aside and write what memory holds anew.
    conn.reset();
    std::string movedTo;
    if (!MoveAside(path_, &movedTo, &problem)) return false;
    Log::Error("Preferences: " + path_ + " was damaged (" + why + "); moved it to " + movedTo +
               " and writing every value to a fresh file");
    for (const auto& [key, value] : values_) pending_.insert(key);
    onDisk.clear();
    conn = std::make_unique<Connection>();
    rc = conn->Open(path_, options_, onDisk, &why);
  }
  if (rc != SQLITE_OK) return false;
  if (!FileIdentity(path_) || (now && FileIdentity(path_) != now)) return false;  // changed under us
  fileUnsynced_ = fileUnsynced_ || conn->created;
  db_ = std::move(conn);
  fileId_ = FileIdentity(path_);
  foreignWarned_ = false;
  // Keys the file holds that memory does not were deleted here meanwhile.
  for (const auto& [key, value] : onDisk)
    if (!values_.count(key)) pending_.insert(key);
  return true;
}

// The connection still writes to the file at path_: a file removed or replaced while playing
// would otherwise swallow every later save.
bool SqlitePrefStore::StillOurFile() {
  const auto now = FileIdentity(path_);
  if (now == fileId_) return true;
  if (!now) Log::Error("Preferences: " + path_ + " was removed while in use; writing every value again");
  db_.reset();
  for (const auto& [key, value] : values_) pending_.insert(key);
  return false;
}

bool SqlitePrefStore::Persistent() const { return db_ != nullptr && pending_.empty(); }

bool SqlitePrefStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

std::string SqlitePrefStore::GetString(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return def;
}

int64_t SqlitePrefStore::GetInt(const std::string& key, int64_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<int64_t>(&it->second)) return *v;
  return def;
}

void SqlitePrefStore::SetString(const std::string& key, const std::string& value) {
  values_[key] = value;
  Save(key);
}

void SqlitePrefStore::SetInt(const std::string& key, int64_t value) {
  values_[key] = value;
  Save(key);
}

void SqlitePrefStore::DeleteKey(const std::string& key) {
  if (values_.erase(key) == 0) return;
  Save(key);
}

void SqlitePrefStore::Save(const std::string& key) {
  if (!Writable()) {
    pending_.insert(key);
    return;
  }
  if (pending_.empty()) {
    // The usual case: one statement, committed on its own.
    int rc = WriteKeyMakingRoom(key);
    if (rc == SQLITE_OK) {
      Committed();
      return;
    }
    pending_.insert(key);
    ReportWriteFailure(rc);
    return;
  }
  pending_.insert(key);
  WritePending();
}

// Writes the memory value of key (or its absence) to the file.
int SqlitePrefStore::WriteKey(const std::string& key) {
  auto it = values_.find(key);
  sqlite3_stmt* st = it == values_.end() ? db_->del : db_->put;
  int rc = sqlite3_bind_text64(st, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK && it != values_.end()) {
    if (auto* s = std::get_if<std::string>(&it->second))
      rc = sqlite3_bind_text64(st, 2, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
    else
      rc = sqlite3_bind_int64(st, 2, std::get<int64_t>(it->second));
  }
  if (rc != SQLITE_OK) {
    sqlite3_clear_bindings(st);
    return rc;
  }
  return Run(st);
}

// A write that failed for room is tried once more after the log is copied into the file: a
// log that filled the disk is then written again from its start instead of growing.
int SqlitePrefStore::WriteKeyMakingRoom(const std::string& key) {
  int rc = WriteKey(key);
  if ((rc & 0xff) != SQLITE_FULL || !CopyLogIntoFile()) return rc;
  return WriteKey(key);
}

// Writes every pending key in one transaction, so a retry lands all or nothing.
int SqlitePrefStore::TryWritePending() {
  int rc = Run(db_->begin);
  // Deletions first: they free the room the other writes may need.
  for (int pass = 0; pass < 2 && rc == SQLITE_OK; ++pass) {
    const bool deletions = pass == 0;
    for (const std::string& key : pending_) {
      if ((values_.count(key) == 0) != deletions) continue;
      if ((rc = WriteKey(key)) != SQLITE_OK) break;
    }
  }
  if (rc == SQLITE_OK) rc = Run(db_->commit);
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_->db)) Run(db_->rollback);
  return rc;
}

bool SqlitePrefStore::WritePending() {
  int rc = TryWritePending();
  if ((rc & 0xff) == SQLITE_FULL && CopyLogIntoFile()) rc = TryWritePending();
  if (rc != SQLITE_OK) {
    ReportWriteFailure(rc);
    return false;
  }
  pending_.clear();
  Committed();
  return true;
}

// Copies the whole log into the file, so the next commit writes the log from its start. SQLite
// does this by itself only after a commit that succeeded, never after one that failed.
bool SqlitePrefStore::CopyLogIntoFile() {
  int logFrames = -1, copied = -1;
  int rc = sqlite3_wal_checkpoint_v2(db_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
  return rc == SQLITE_OK && copied >= logFrames;
}

void SqlitePrefStore::Committed() {
  logUnsynced_ = true;
  if (db_ && db_->logJustStarted) {
    const std::string normal = "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=" + std::to_string(kLogPages);
    if (sqlite3_exec(db_->db, normal.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) db_->logJustStarted = false;
  }
  if (failing_) {
    failing_ = false;
    Log::Info("Preferences: saving to " + path_ + " works again");
  }
}

void SqlitePrefStore::ReportWriteFailure(int rc) {
  if (failing_) return;  // one line per outage, not one per write
  failing_ = true;
  Log::Error("Preferences: cannot save to " + path_ + " (" + sqlite3_errstr(rc) +
             "); keeping changes in memory and trying again with the next save");
}

bool SqlitePrefStore::ReadsBack(const std::string& key, const std::string& value) {
  if (!Persistent()) return false;
  // From the file's pages, not from what this connection last had in memory.
  sqlite3_db_release_memory(db_->db);
  sqlite3_stmt* st = db_->get;
  bool same = false;
  if (sqlite3_bind_text64(st, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 1) == SQLITE_TEXT) {
    // The row's own key too: a damaged key behind a sound index is found by the index.
    auto* storedKey = static_cast<const char*>(sqlite3_column_blob(st, 0));
    auto* stored = static_cast<const char*>(sqlite3_column_blob(st, 1));
    const auto keyBytes = static_cast<size_t>(sqlite3_column_bytes(st, 0));
    const auto bytes = static_cast<size_t>(sqlite3_column_bytes(st, 1));
    same = keyBytes == key.size() && bytes == value.size() &&
           (key.empty() || std::memcmp(storedKey, key.data(), keyBytes) == 0) &&
           (value.empty() || std::memcmp(stored, value.data(), bytes) == 0);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (same) {
    readBackWarned_ = false;
    return true;
  }
  if (!readBackWarned_) {
    readBackWarned_ = true;
    Log::Error("Preferences: \"" + key + "\" does not read back from " + path_ +
               " as it was saved (the file may be damaged); the next launch checks it");
  }
  return false;
}

void SqlitePrefStore::Flush() {
  if (!Writable()) return;
  if (!pending_.empty() && !WritePending()) return;
  if (!fileUnsynced_ && !logUnsynced_) return;  // nothing new since the last sync
  // With synchronous=NORMAL a commit reaches the log without a sync; one sync of the log makes
  // every commit so far survive a power cut. A file made by this run holds its values in place
  // until here: it is synced with its folder once, its log started first so that the folder
  // sync covers the log too, and from then on the log takes the commits.
  int rc = SQLITE_OK;
  if (fileUnsynced_) {
    // Kept at synchronous=OFF (and without copying the log back) until the log's first commit.
    rc = Query(db_->db, "PRAGMA wal_autocheckpoint=0");
    if (rc == SQLITE_OK) rc = db_->StartLog(path_);
    db_->logJustStarted = rc == SQLITE_OK;
    if (rc == SQLITE_OK) rc = db_->Sync(SQLITE_FCNTL_FILE_POINTER);
    const std::string log = db_->LogName();
    const bool logThere = !log.empty() && std::filesystem::exists(log);
    if (rc == SQLITE_OK && SyncFolder(path_) && logThere && FolderSyncSkipInstalled()) SkipFolderSyncOnce(log, true);
  } else {
    rc = db_->Sync(SQLITE_FCNTL_JOURNAL_POINTER);
  }
  if (rc == SQLITE_OK) {
    fileUnsynced_ = logUnsynced_ = false;
    flushWarned_ = false;
    return;
  }
  if (flushWarned_) return;
  flushWarned_ = true;
  Log::Warning("Preferences: could not sync " + path_ + " (" + sqlite3_errstr(rc) +
               "); saved values survive a crash but maybe not a power cut");
}

}  // namespace ng
