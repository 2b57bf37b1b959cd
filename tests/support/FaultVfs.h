// FaultVfs: an SQLite file system that passes everything to the real one ("unix") except the
// faults a test switches on: a read-only folder (nothing opens for writing, files that are not
// there can't be made), a full disk (every write fails with SQLITE_FULL) or a small one (room:
// a write that would grow the files past the room left fails with SQLITE_FULL, as on a disk
// that has that much free; shrinking or deleting a file gives its room back) or damaged reads
// (every read of the files gives `to` where they hold `from`, as a failing disk would). It also counts
// the syncs of the main files and of their logs. The store's code meets the faults exactly
// where it would meet the real ones.
//   FaultVfs& vfs = FaultVfs::Get();  vfs.readOnly = true;  vfs.SetRoom(150 * 1024);
//   SqlitePrefStore::Options o;  o.vfs = FaultVfs::kName;  auto store = SqlitePrefStore::Open(dir, o);
#pragma once
#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace ng::testing_support {

class FaultVfs {
 public:
  static constexpr const char* kName = "ng-fault";
  std::atomic<bool> readOnly{false};
  std::atomic<bool> full{false};
  std::atomic<int> mainSyncs{0};  // syncs of main database files
  std::atomic<int> logSyncs{0};   // syncs of write-ahead logs and rollback journals

  // Room left for the files to grow (bytes); NoRoomLimit() lifts the limit again.
  void SetRoom(int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    room_ = bytes;
  }
  void NoRoomLimit() { SetRoom(-1); }
  // Reads give back `to` (of the same length) wherever the files hold `from`; empty: no damage.
  void DamageReads(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(mutex_);
    damageFrom_ = from;
    damageTo_ = to;
  }
  int64_t Room() {
    std::lock_guard<std::mutex> lock(mutex_);
    return room_;
  }

  // The first call creates and registers the one instance, so it must come before SQLite is asked
  // to open anything by kName. The object is never deleted, since SQLite keeps the registration.
  // Switches stay as set between tests, so each test has to turn its own off.
  static FaultVfs& Get() {
    static FaultVfs* v = [] {
      auto* f = new FaultVfs();
      f->Register();
      return f;
    }();
    return *v;
  }

 private:
  struct File {
    sqlite3_file base;   // our methods
    sqlite3_file* real;  // the real file, allocated behind this struct
    int kind;            // SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_WAL, ...
    sqlite3_int64 size;  // as this handle last saw it, for the room it takes
  };
  std::mutex mutex_;
  int64_t room_ = -1;  // -1: no limit
  std::string damageFrom_, damageTo_;

  // Takes the room a file's growth to newSize needs; false when there is not that much left.
  static bool Grow(sqlite3_file* f, sqlite3_int64 newSize) {
    File* file = reinterpret_cast<File*>(f);
    std::lock_guard<std::mutex> lock(Self().mutex_);
    const sqlite3_int64 growth = newSize - file->size;
    if (growth <= 0) return true;
    if (Self().room_ >= 0) {
      if (growth > Self().room_) return false;
      Self().room_ -= growth;
    }
    file->size = newSize;
    return true;
  }
  static void Shrink(sqlite3_file* f, sqlite3_int64 newSize) {
    File* file = reinterpret_cast<File*>(f);
    std::lock_guard<std::mutex> lock(Self().mutex_);
    if (newSize >= file->size) return;
    if (Self().room_ >= 0) Self().room_ += file->size - newSize;
    file->size = newSize;
  }

  static FaultVfs& Self() { return Get(); }
  static sqlite3_vfs* Real() { return sqlite3_vfs_find("unix"); }
  static sqlite3_file* RealOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int Close(sqlite3_file* f) {
    int rc = RealOf(f)->pMethods ? RealOf(f)->pMethods->xClose(RealOf(f)) : SQLITE_OK;
    return rc;
  }
  static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    int rc = RealOf(f)->pMethods->xRead(RealOf(f), p, n, at);
    std::lock_guard<std::mutex> lock(Self().mutex_);
    const std::string& from = Self().damageFrom_;
    if (rc != SQLITE_OK || from.empty() || static_cast<size_t>(n) < from.size()) return rc;
    char* bytes = static_cast<char*>(p);
    for (size_t i = 0; i + from.size() <= static_cast<size_t>(n); ++i)
      if (std::memcmp(bytes + i, from.data(), from.size()) == 0)
        std::memcpy(bytes + i, Self().damageTo_.data(), from.size());
    return rc;
  }
  static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    if (Self().full || !Grow(f, at + n)) return SQLITE_FULL;
    return RealOf(f)->pMethods->xWrite(RealOf(f), p, n, at);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    int rc = RealOf(f)->pMethods->xTruncate(RealOf(f), size);
    if (rc == SQLITE_OK) Shrink(f, size);
    return rc;
  }
  static int Sync(sqlite3_file* f, int flags) {
    const int kind = reinterpret_cast<File*>(f)->kind;
    if (kind == SQLITE_OPEN_MAIN_DB) ++Self().mainSyncs;
    if (kind == SQLITE_OPEN_WAL || kind == SQLITE_OPEN_MAIN_JOURNAL) ++Self().logSyncs;
    return RealOf(f)->pMethods->xSync(RealOf(f), flags);
  }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); }
  static int Lock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xLock(RealOf(f), l); }
  static int Unlock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xUnlock(RealOf(f), l); }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
  static int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return RealOf(f)->pMethods->xShmMap(RealOf(f), page, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return RealOf(f)->pMethods->xShmLock(RealOf(f), offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
  static int ShmUnmap(sqlite3_file* f, int del) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), del); }

  static const sqlite3_io_methods* Methods() {
    static const sqlite3_io_methods m = {2,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Unlock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         ShmMap,
                                         ShmLock,
                                         ShmBarrier,
                                         ShmUnmap,
                                         nullptr,
                                         nullptr};
    return &m;
  }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<size_t>(Real()->szOsFile));
    file->base.pMethods = nullptr;
    if (Self().readOnly && (flags & SQLITE_OPEN_READWRITE)) {
      // As on a read-only mount: an existing file opens for reading only, a new one not at all.
      if (flags & (SQLITE_OPEN_DELETEONCLOSE)) return SQLITE_CANTOPEN;
      flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    file->kind = flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_DB |
                          SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_SUPER_JOURNAL);
    file->size = 0;
    int rc = Real()->xOpen(Real(), name, file->real, flags, outFlags);
    if (rc == SQLITE_OK) {
      file->base.pMethods = Methods();
      file->real->pMethods->xFileSize(file->real, &file->size);
    }
    return rc;
  }
  static int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    if (Self().readOnly) return SQLITE_IOERR_DELETE;
    struct stat st {};
    const bool had = stat(name, &st) == 0;
    int rc = Real()->xDelete(Real(), name, syncDir);
    if (rc == SQLITE_OK && had) {
      std::lock_guard<std::mutex> lock(Self().mutex_);
      if (Self().room_ >= 0) Self().room_ += st.st_size;
    }
    return rc;
  }
  static int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    int rc = Real()->xAccess(Real(), name, flags, out);
    if (rc == SQLITE_OK && Self().readOnly && flags == SQLITE_ACCESS_READWRITE) *out = 0;
    return rc;
  }
  static int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return Real()->xFullPathname(Real(), name, n, out);
  }
  static void* DlOpen(sqlite3_vfs*, const char* name) { return Real()->xDlOpen(Real(), name); }
  static void DlError(sqlite3_vfs*, int n, char* out) { Real()->xDlError(Real(), n, out); }
  static void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return Real()->xDlSym(Real(), h, sym); }
  static void DlClose(sqlite3_vfs*, void* h) { Real()->xDlClose(Real(), h); }
  static int Randomness(sqlite3_vfs*, int n, char* out) { return Real()->xRandomness(Real(), n, out); }
  static int Sleep(sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); }
  static int CurrentTime(sqlite3_vfs*, double* t) { return Real()->xCurrentTime(Real(), t); }
  static int GetLastError(sqlite3_vfs*, int n, char* out) { return Real()->xGetLastError(Real(), n, out); }
  static int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return Real()->xCurrentTimeInt64(Real(), t); }

  // Runs inside the initializer of Get()'s static, so nothing here may call Get() or Self(), which
  // would re-enter that initialization.
  void Register() {
    sqlite3_initialize();
    // SQLite keeps the pointer it is given, so the struct must outlive this call. Being static
    // also zeroes the fields not set below.
    static sqlite3_vfs vfs;
    vfs.iVersion = 2;
    // Room for our File plus whatever the real file system needs; Open relies on this sum when it
    // places and clears the real part.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + Real()->szOsFile;
    vfs.mxPathname = Real()->mxPathname;
    vfs.zName = kName;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = DlOpen;
    vfs.xDlError = DlError;
    vfs.xDlSym = DlSym;
    vfs.xDlClose = DlClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = GetLastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 leaves the default file system as it was, so only connections that name kName meet the
    // faults.
    sqlite3_vfs_register(&vfs, 0);
  }
};

}  // namespace ng::testing_support
