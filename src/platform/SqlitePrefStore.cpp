#include "platform/SqlitePrefStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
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
  for (int n = 2; taken(target); ++n)
    target = base + "-" + std::to_string(n);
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

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    for (sqlite3_stmt* st : {put, del, begin, commit, rollback}) sqlite3_finalize(st);
    sqlite3_close(db);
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
    // Until the file has passed the checks, closing must not checkpoint into it or delete its
    // log: a damaged file is moved aside as it was found.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::vector<std::string> check;
    if ((rc = Query(db, "PRAGMA quick_check(1)", &check)) != SQLITE_OK) return fail(rc);
    if (check.empty() || check[0] != "ok") {
      *why = check.empty() ? "integrity check gave no answer" : OneLine(check[0]);
      return SQLITE_CORRUPT;
    }

    if ((rc = Load(values)) != SQLITE_OK) return fail(rc);

    std::vector<std::string> mode;
    if ((rc = Query(db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    if (mode.empty() || mode[0] != "wal")
      Log::Warning("Preferences: " + path + " cannot use a write-ahead log; saving is slower");
    // With WAL, NORMAL still commits atomically and survives a process kill; only a power cut
    // can lose the last commits, which Flush guards against with a checkpoint.
    if ((rc = Query(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
    // No declared type on value: SQLite then keeps text as text and integers as integers.
    rc = Query(db,
               "CREATE TABLE IF NOT EXISTS prefs("
               "key TEXT PRIMARY KEY NOT NULL, "
               "value NOT NULL CHECK (typeof(value) IN ('text', 'integer')))");
    if (rc != SQLITE_OK) return fail(rc);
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
    };
    for (const auto& s : statements) {
      rc = sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr);
      if (rc != SQLITE_OK) return fail(rc);
    }
    // A healthy file: closing may checkpoint and remove the log again.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return SQLITE_OK;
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
      if (c == '%') out += "%25";
      else if (c == '?') out += "%3f";
      else if (c == '#') out += "%23";
      else out += c;
    }
    return out;
  }

  int Load(std::map<std::string, PrefValue>& values) {
    std::vector<std::string> found;
    int rc = Query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", &found);
    if (rc != SQLITE_OK || found.empty()) return rc;

    sqlite3_stmt* st = nullptr;
    if ((rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr)) != SQLITE_OK) return rc;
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
  if (pending_.empty()) return;
  if (db_) WritePending();
  else Reopen();
}

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::Open(const std::string& dataDir) { return Open(dataDir, Options{}); }

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::Open(const std::string& dataDir, const Options& options) {
  std::unique_ptr<SqlitePrefStore> store(
      new SqlitePrefStore(dataDir.empty() ? std::string() : (std::filesystem::path(dataDir) / kFileName).string()));
  std::string problem;
  if (dataDir.empty()) {
    Log::Error("Preferences: no data folder; keeping preferences in memory only");
  } else if (!EnsureDir(dataDir, &problem)) {
    Log::Error("Preferences: cannot create the data folder " + dataDir + " (" + problem +
               "); keeping preferences in memory only and trying again with the next save");
    store->failing_ = true;
  } else {
    store->OpenFile(options);
  }
  return store;
}

void SqlitePrefStore::OpenFile(const Options& options) {
  options_ = options;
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
      return;
    }
    Log::Error("Preferences: " + path_ + " was damaged (" + why + "); moved it to " + movedTo +
               " and started a fresh file");
    conn = std::make_unique<Connection>();
    rc = conn->Open(path_, options, values_, &why);
  }
  if (rc == SQLITE_OK) {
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
    Log::Error("Preferences: cannot open " + path_ + " for writing (" + why +
               "); reading what it holds, keeping changes in memory and trying again with the next save");
  } else {
    values_.clear();
    Log::Error("Preferences: cannot open " + path_ + " (" + why +
               "); keeping preferences in memory only and trying again with the next save");
  }
  failing_ = true;  // the outage is logged: the retries stay quiet until one works
}

// Opens the file for writing again and writes everything waiting; false while it still can't.
bool SqlitePrefStore::Reopen() {
  if (path_.empty()) return false;
  std::string why, problem;
  if (!EnsureDir(std::filesystem::path(path_).parent_path().string(), &problem)) return false;
  auto conn = std::make_unique<Connection>();
  std::map<std::string, PrefValue> onDisk;  // memory is newer than the file: it stays
  if (conn->Open(path_, options_, onDisk, &why) != SQLITE_OK) return false;
  db_ = std::move(conn);
  fileId_ = FileIdentity(path_);
  // Keys the file holds that memory does not were deleted here meanwhile (or never read).
  for (const auto& [key, value] : onDisk)
    if (!values_.count(key)) pending_.insert(key);
  return WritePending();
}

// The connection still writes to the file at path_: a file removed or replaced while playing
// would otherwise swallow every later save.
bool SqlitePrefStore::StillOurFile() {
  if (FileIdentity(path_) == fileId_) return true;
  Log::Error("Preferences: " + path_ + " was removed or replaced while in use; writing every value again");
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
  if (db_ && !StillOurFile()) {
    pending_.insert(key);
    Reopen();
    return;
  }
  if (!db_) {
    pending_.insert(key);
    Reopen();
    return;
  }
  if (pending_.empty()) {
    // The usual case: one statement, committed on its own.
    int rc = WriteKey(key);
    if (rc == SQLITE_OK) return;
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

// Writes every pending key in one transaction, so a retry lands all or nothing.
bool SqlitePrefStore::WritePending() {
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
  if (rc != SQLITE_OK) {
    if (!sqlite3_get_autocommit(db_->db)) Run(db_->rollback);
    ReportWriteFailure(rc);
    return false;
  }
  pending_.clear();
  if (failing_) {
    failing_ = false;
    Log::Info("Preferences: saving to " + path_ + " works again");
  }
  return true;
}

void SqlitePrefStore::ReportWriteFailure(int rc) {
  if (failing_) return;  // one line per outage, not one per write
  failing_ = true;
  Log::Error("Preferences: cannot save to " + path_ + " (" + sqlite3_errstr(rc) +
             "); keeping changes in memory and trying again with the next save");
}

void SqlitePrefStore::Flush() {
  if (db_ && !StillOurFile()) Reopen();
  if (!db_ && !Reopen()) return;
  if (!pending_.empty() && !WritePending()) return;
  // With synchronous=NORMAL a checkpoint syncs the log, copies it into the file and syncs that.
  int logFrames = -1, copied = -1;
  int rc = sqlite3_wal_checkpoint_v2(db_->db, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &copied);
  if (rc == SQLITE_OK && copied >= logFrames) {
    flushWarned_ = false;
    return;
  }
  if (flushWarned_) return;
  flushWarned_ = true;
  Log::Warning("Preferences: could not checkpoint " + path_ + " (" +
               (rc == SQLITE_OK ? std::string("another program is reading it") : sqlite3_errstr(rc)) +
               "); saved values survive a crash but maybe not a power cut");
}

}  // namespace ng
