/*
 * Checks that stored prefs survive what can happen to their file: reopening, an unusable folder,
 * damage, a full disk and a writer killed at random moments. The usual pattern is to change values
 * through one store, let it go out of scope, then open another on the same folder and compare
 * All(). Persistent() tells whether changes reach the file, and LogCapture checks that trouble is
 * logged once and normal opens log nothing. The last tests cover finding, parsing and creating the
 * data folder.
 */
#include "platform/SqlitePrefStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "core/Log.h"
#include "platform/DataDir.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// A file that cannot be opened gives an empty string, so the caller's comparison fails instead of
// an exception being thrown.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening for both reading and writing keeps the existing content, which lets a caller overwrite
// bytes in the middle. That mode fails when the file is missing, so the second open creates it.
// Bytes beyond the written range stay as they were.
void WriteBytes(const fs::path& path, const std::string& bytes, std::streamoff at = 0) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) f.open(path, std::ios::binary | std::ios::out);
  f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fixed seed gives the same bytes on each run, so a damage case that fails can be repeated.
std::string Garbage(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

int ErrorCount(const LogCapture& cap) {
  int n = 0;
  for (const auto& line : cap.Lines())
    if (line.level == LogLevel::Error) ++n;
  return n;
}

// Searching backwards from position 0 can match only at the start of the name, which makes this a
// prefix test. The order of the results is unspecified.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

TEST(PrefsSqliteStore, ValuesKeepTheirKindAcrossReopen) {
  // The keys and texts with a zero byte are built with explicit lengths, 7 and 3, because a plain
  // literal would end at the zero. The entries that look like SQL must be stored as data and leave
  // the table intact.
  const std::map<std::string, PrefValue> values = {
      {"name", std::string("Ada")},
      {"digits", std::string("12")},  // looks like a number, must stay text
      {"coins", int64_t{12}},
      {"lowest", std::numeric_limits<int64_t>::min()},
      {"highest", std::numeric_limits<int64_t>::max()},
      {"", std::string()},
      {std::string("nul\0key", 7), std::string("a\0b", 3)},
      {"it's'); DROP TABLE prefs; --", std::string("x'); DELETE FROM prefs; --")},
      {"ключ ✓", std::string("значение")},
      {"save", std::string(200000, 's')},  // spills over many pages
  };
  TempFolder dir;
  {
    auto store = SqlitePrefStore::Open(dir.Sub("data"));
    ASSERT_TRUE(store->Persistent());
    for (const auto& [key, value] : values) {
      if (auto* s = std::get_if<std::string>(&value))
        store->SetString(key, *s);
      else
        store->SetInt(key, std::get<int64_t>(value));
    }
    EXPECT_EQ(store->All(), values);
  }
  // The capture starts before the reopen, so a repair or warning during Open would show up below.
  LogCapture cap;
  auto store = SqlitePrefStore::Open(dir.Sub("data"));
  EXPECT_TRUE(store->Persistent());
  EXPECT_TRUE(cap.Lines().empty());
  EXPECT_EQ(store->All(), values);
  // Kinds are not converted in either direction: the text "12" is no integer and the integer 12 is
  // no text, so both reads return the fallback.
  EXPECT_EQ(store->GetInt("digits", -1), -1);
  EXPECT_EQ(store->GetString("coins", "none"), "none");
  EXPECT_EQ(store->GetInt("lowest"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(store->GetString(std::string("nul\0key", 7)), std::string("a\0b", 3));
}

TEST(PrefsSqliteStore, OverwritesAndDeletionsSurviveReopen) {
  TempFolder dir;
  {
    auto store = SqlitePrefStore::Open(dir.Path().string());
    store->SetInt("a", 1);
    store->SetString("b", "x");
    store->SetString("c", "y");
    // Changes "a" from integer to text, and the lines below turn "c" from text to integer. Each
    // key must end with one value of the newest kind, and deleting an absent key must do no harm.
    store->SetString("a", "now text");
    store->DeleteKey("b");
    store->DeleteKey("never there");
    store->SetInt("c", 5);
    store->SetInt("c", 6);
  }
  auto store = SqlitePrefStore::Open(dir.Path().string());
  const std::map<std::string, PrefValue> expected = {{"a", std::string("now text")}, {"c", int64_t{6}}};
  EXPECT_EQ(store->All(), expected);
  EXPECT_FALSE(store->HasKey("b"));
}

TEST(PrefsSqliteStore, UnusableFolderRunsFromMemoryWithOneError) {
  struct Case {
    const char* name;
    std::function<std::string(const TempFolder&)> makeDataDir;
  };
  const Case cases[] = {
      {"folder under a regular file",
       [](const TempFolder& t) {
         WriteBytes(t.Sub("plain-file"), "not a folder");
         return t.Sub("plain-file/data");
       }},
      {"prefs.db is a folder",
       [](const TempFolder& t) {
         // Here the data folder itself is fine, but a directory holds the name of the database
         // file, so SQLite cannot open it.
         fs::create_directories(fs::path(t.Sub("data")) / SqlitePrefStore::kFileName);
         return t.Sub("data");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const std::string dataDir = c.makeDataDir(tmp);
    LogCapture cap;
    auto store = SqlitePrefStore::Open(dataDir);
    EXPECT_EQ(ErrorCount(cap), 1);
    EXPECT_FALSE(store->Persistent());

    // Without a file the store must still behave like a normal one, including overwrites,
    // deletions and a Flush that has nowhere to write.
    store->SetString("name", "Ada");
    store->SetInt("coins", 3);
    store->SetInt("coins", 4);
    store->SetString("gone", "x");
    store->DeleteKey("gone");
    store->Flush();
    EXPECT_EQ(store->GetString("name"), "Ada");
    EXPECT_EQ(store->GetInt("coins"), 4);
    EXPECT_FALSE(store->HasKey("gone"));
    EXPECT_EQ(store->All().size(), 2u);
    EXPECT_EQ(ErrorCount(cap), 1) << "writes to a store that never opened must not log again";
  }
}

TEST(PrefsSqliteStore, DamagedFileIsMovedAsideAndReplaced) {
  // Each case leaves a damaged prefs.db in the folder.
  struct Case {
    const char* name;
    std::function<void(const fs::path& dataDir)> damage;
    bool withWal;  // a stale log beside it must go along, not be replayed into the fresh file
  };
  // 300 values of 400 bytes make 120000 bytes, about 30 pages of 4096, so the damage below hits
  // pages that are in use. The store closes when the lambda returns, before the file is altered.
  auto fillStore = [](const fs::path& dataDir) {
    auto store = SqlitePrefStore::Open(dataDir.string());
    for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), std::string(400, 'v'));
  };
  const fs::path kFile = SqlitePrefStore::kFileName;
  const Case cases[] = {
      {"not a database", [&](const fs::path& d) { WriteBytes(d / kFile, Garbage(8192, 1)); }, true},
      {"short garbage", [&](const fs::path& d) { WriteBytes(d / kFile, "hello"); }, false},
      {"damaged tree pages",
       [&](const fs::path& d) {
         fillStore(d);
         // Starts at byte 16384 and covers three pages, 5 to 7. With the header whole, the file
         // still looks like a database at first sight.
         WriteBytes(d / kFile, Garbage(3 * 4096, 2), 4 * 4096);  // page 1 (the header) stays intact
       },
       false},
      {"truncated",
       [&](const fs::path& d) {
         fillStore(d);
         // The header still records the full page count, but half of the pages are gone.
         fs::resize_file(d / kFile, fs::file_size(d / kFile) / 2);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path dataDir = tmp.Path();
    c.damage(dataDir);
    if (c.withWal) WriteBytes(dataDir / "prefs.db-wal", Garbage(5000, 3));
    // The bytes have to be read before Open, which moves the damaged file away.
    const std::string damagedBytes = ReadBytes(dataDir / kFile);
    const std::string walBytes = c.withWal ? ReadBytes(dataDir / "prefs.db-wal") : std::string();

    {
      LogCapture cap;
      auto store = SqlitePrefStore::Open(dataDir.string());
      ASSERT_EQ(ErrorCount(cap), 1);
      EXPECT_TRUE(store->Persistent());
      EXPECT_TRUE(store->All().empty());

      auto moved = FilesStartingWith(dataDir, "prefs.db.corrupt-");
      // A moved log shares the "prefs.db.corrupt-" prefix, so the database itself is found by
      // ruling out the side files.
      auto isMain = [](const fs::path& p) {
        std::string n = p.filename().string();
        return n.find("-wal") == std::string::npos && n.find("-shm") == std::string::npos;
      };
      auto main = std::find_if(moved.begin(), moved.end(), isMain);
      ASSERT_NE(main, moved.end());
      EXPECT_TRUE(cap.Contains(main->string())) << "the log must say where the file went";
      EXPECT_EQ(ReadBytes(*main), damagedBytes);
      if (c.withWal) {
        // The log must take the new name of its database plus "-wal", since SQLite pairs the two
        // by name.
        EXPECT_EQ(ReadBytes(main->string() + "-wal"), walBytes);
      }
      store->SetString("after", "fresh");
    }
    LogCapture cap;
    // The second open proves that the replacement is a healthy file: nothing is logged and it
    // holds just the value written after the repair.
    auto store = SqlitePrefStore::Open(dataDir.string());
    EXPECT_TRUE(cap.Lines().empty());
    const std::map<std::string, PrefValue> expected = {{"after", std::string("fresh")}};
    EXPECT_EQ(store->All(), expected);
  }
}

// A full disk: writes fail, the game keeps its values in memory, and once there is room again
// everything that failed reaches the file.
TEST(PrefsSqliteStore, FullDiskKeepsChangesInMemoryUntilThereIsRoom) {
  TempFolder dir;
  // Five pages of 4096 bytes. Under the cap of 12 pages one such value fits, but two of them plus
  // the pages the database needs for itself do not.
  const std::string big(5 * 4096, 'b');
  {
    LogCapture cap;
    SqlitePrefStore::Options options;
    options.maxPageCount = 12;
    auto store = SqlitePrefStore::Open(dir.Path().string(), options);
    store->SetString("first", big);
    ASSERT_TRUE(store->Persistent()) << "the cap leaves room for one big value";

    store->SetString("second", big);
    EXPECT_FALSE(store->Persistent());
    store->SetInt("coins", 9);  // small, but still waits behind "second"
    // Replaces a value that is still waiting. The newer text must win, both in memory now and in
    // the file later.
    store->SetString("second", big + "!");
    EXPECT_EQ(ErrorCount(cap), 1) << "one line for the outage, not one per write";
    EXPECT_EQ(store->GetString("second"), big + "!");
    EXPECT_EQ(store->GetInt("coins"), 9);

    // The waiting writes fit only once "first" is gone. This one call must therefore free the room
    // and store them too, as no Flush comes before the next check.
    store->DeleteKey("first");  // frees the room the waiting writes need
    EXPECT_TRUE(store->Persistent());
    EXPECT_TRUE(cap.Contains("works again"));
    EXPECT_EQ(ErrorCount(cap), 1);
  }
  // Reopened without the cap, the file must hold the waiting values and no trace of "first".
  auto store = SqlitePrefStore::Open(dir.Path().string());
  const std::map<std::string, PrefValue> expected = {{"coins", int64_t{9}}, {"second", big + "!"}};
  EXPECT_EQ(store->All(), expected);
}

// Values the killed writer stores: their length varies so they span pages, and each carries
// its own checksum, so a torn or mixed-up value cannot pass for a good one. Cheap to make, so
// the writer spends its time writing and the kill mostly lands inside the store.
constexpr int kSlots = 40;

std::string SlotKey(int slot) { return "slot/" + std::to_string(slot); }

// Built once and then shared. SlotValue takes at most 8999 letters from an offset of at most 25,
// so 12000 letters are enough and the substring is never cut short.
const std::string& Filler() {
  static const std::string filler = [] {
    std::string s;
    for (int i = 0; i < 12000; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }();
  return filler;
}

// The text is slot, generation, filler and a hash of all that, joined by colons. The two numbers
// alone decide it, so a checker can rebuild it. For slot 0 and generation 1, mix is 7919: the
// filler is 7919 letters starting at offset 15, the letter p. Unsigned wraparound for larger
// generations is harmless.
std::string SlotValue(int slot, uint32_t gen) {
  const auto mix = gen * 7919u + static_cast<uint32_t>(slot) * 104729u;
  std::string body = std::to_string(slot) + ":" + std::to_string(gen) + ":" + Filler().substr(mix % 26, mix % 9000);
  // std::hash is the same in the writer and the checker: they are one program.
  return body + ":" + std::to_string(std::hash<std::string>{}(body));
}

// The generation of a well-formed value for slot, or nothing.
std::optional<uint32_t> SlotGeneration(int slot, const std::string& value) {
  const size_t first = value.find(':');
  // If there is no first colon, first + 1 wraps to 0 and the search is still well defined. The
  // next line then rejects the value.
  const size_t second = value.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  if (value.substr(0, first) != std::to_string(slot)) return std::nullopt;
  const std::string gen = value.substr(first + 1, second - first - 1);
  // Plain digits, nine at most, keep stoul from throwing and the result within 32 bits. The
  // largest generation used here has eight digits.
  if (gen.empty() || gen.find_first_not_of("0123456789") != std::string::npos || gen.size() > 9) return std::nullopt;
  const auto g = static_cast<uint32_t>(std::stoul(gen));
  // Rebuilding the value and comparing all of it checks the length, the filler and the hash in one
  // go.
  if (value != SlotValue(slot, g)) return std::nullopt;
  return g;
}

// Sent through the pipe as raw bytes. The forked child and its parent are the same program, so
// they agree on the layout.
struct Completed {
  uint32_t slot;
  uint32_t gen;
};

// Runs in the forked child and leaves through _exit, so the exit handlers and static destructors
// inherited from the test program do not run there. The codes tell what stopped it: 3 for a store
// that did not open on its file, 4 for a write that did not reach it, 5 for a failed report, 0 for
// reaching the end of the loop.
[[noreturn]] void WriterChild(const std::string& dataDir, uint32_t firstGen, int reportFd) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that died
#endif
  Log::SetStderrEnabled(false);
  auto store = SqlitePrefStore::Open(dataDir);
  if (!store->Persistent()) _exit(3);
  for (uint32_t i = 0; i < 10'000'000; ++i) {
    // Goes round the slots: i from 0 to 39 writes firstGen to each slot, and i = 40 returns to
    // slot 0 with firstGen + 1.
    const Completed done{i % kSlots, firstGen + i / kSlots};
    store->SetString(SlotKey(static_cast<int>(done.slot)), SlotValue(static_cast<int>(done.slot), done.gen));
    // Must come before the report, because a value held only in memory does not count as
    // completed.
    if (!store->Persistent()) _exit(4);
    if (i % 97 == 96) store->Flush();  // so some kills land inside a sync (checkpoints come by themselves)
    // Reported only after SetString has returned. A kill between the two leaves a stored value
    // that the parent never heard of, so the file may be ahead of the reports but not behind them.
    if (write(reportFd, &done, sizeof done) != static_cast<ssize_t>(sizeof done)) _exit(5);
  }
  _exit(0);
}

TEST(PrefsSqliteStore, KilledWriterLeavesOnlyWholeValuesAndKeepsEveryCompletedWrite) {
  TempFolder dir;
  const std::string dataDir = dir.Sub("data");
  const unsigned seed = std::random_device{}();
  // A failure message includes the seed, so the same kill counts and pauses can be drawn again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Lives across the rounds, as they share one folder. A slot that a short round never reaches
  // must still hold its value from an earlier one.
  std::vector<uint32_t> reported(kSlots, 0);  // newest generation reported done, per slot

  for (uint32_t round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // A run adds at most 10,000,000 / 40 = 250,000 to its first generation, so rounds that start
      // a million apart never overlap and a later round has higher numbers. The call does not
      // return, so the child never reaches the parent's code below.
      WriterChild(dataDir, round * 1'000'000u, fds[1]);
    }
    // The parent must drop its own copy of the writing end. Otherwise read would never see the end
    // of the pipe after the child dies, and the draining loop below would hang.
    close(fds[1]);

    // Kill after a random number of completed writes plus a random pause, so the kill lands at
    // a different point of a write (or a checkpoint) each round.
    const size_t killAfter = std::uniform_int_distribution<size_t>(1, 3000)(rng);
    const unsigned pauseUs = std::uniform_int_distribution<unsigned>(0, 2000)(rng);
    std::string pendingBytes;
    size_t completed = 0;
    auto readSome = [&]() {
      char buffer[4096];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      pendingBytes.append(buffer, static_cast<size_t>(n));
      size_t used = 0;
      // Takes whole records and leaves an incomplete tail in pendingBytes for the next read. The
      // copy by memcpy is needed because a record may start at an address that does not suit the
      // struct.
      for (; pendingBytes.size() - used >= sizeof(Completed); used += sizeof(Completed)) {
        Completed done{};
        std::memcpy(&done, pendingBytes.data() + used, sizeof done);
        if (done.slot < kSlots) reported[done.slot] = std::max(reported[done.slot], done.gen);
        ++completed;
      }
      pendingBytes.erase(0, used);
      return true;
    };
    // One read can bring many records, so completed may go past killAfter. The loop also ends if
    // the child stops early, which the status check below then reports.
    while (completed < killAfter && readSome()) {}
    usleep(pauseUs);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    while (readSome()) {  // reports written before the kill are still in the pipe
    }
    close(fds[0]);
    // A writer that left by its own exit code hit a store error or ran out of work, so the round
    // would say nothing about kills.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself (status " << status << ") after " << completed << " writes";
    ASSERT_GE(completed, killAfter);

    LogCapture cap;
    auto store = SqlitePrefStore::Open(dataDir);
    ASSERT_TRUE(store->Persistent());
    EXPECT_TRUE(cap.Lines().empty()) << "a kill must not leave a file that needs repair";
    const auto all = store->All();
    for (int slot = 0; slot < kSlots; ++slot) {
      auto it = all.find(SlotKey(slot));
      // A missing slot is acceptable only if no write to it was ever reported. The first round may
      // be killed before all 40 slots have had a turn.
      if (it == all.end()) {
        EXPECT_EQ(reported[slot], 0u) << SlotKey(slot) << " lost a completed write";
        continue;
      }
      const auto* text = std::get_if<std::string>(&it->second);
      ASSERT_NE(text, nullptr) << SlotKey(slot);
      const auto gen = SlotGeneration(slot, *text);
      ASSERT_TRUE(gen.has_value()) << SlotKey(slot) << " holds a torn value of " << text->size() << " bytes";
      EXPECT_GE(*gen, reported[slot]) << SlotKey(slot) << " went back to an older value";
    }
    EXPECT_LE(all.size(), static_cast<size_t>(kSlots));
  }
}

TEST(PrefsDataDir, ResolvesOverrideThenXdgThenHome) {
  struct Case {
    const char* overrideDir;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // A null stands for an unset variable. The override wins and is taken as it is, even when
  // relative, while a relative XDG path is passed over in favour of HOME. A trailing slash must
  // not be doubled, and with nothing usable the result is empty.
  const Case cases[] = {
      {"/games/mine", "/xdg", "/home/p", "/games/mine"},
      {"relative/dir", nullptr, nullptr, "relative/dir"},
      {"", "/xdg", "/home/p", "/xdg/nailgame"},
      {"", "/xdg/", "/home/p", "/xdg/nailgame"},
      {"", "", "/home/p", "/home/p/.local/share/nailgame"},
      {"", nullptr, "/home/p", "/home/p/.local/share/nailgame"},
      {"", "not/absolute", "/home/p", "/home/p/.local/share/nailgame"},
      {"", nullptr, nullptr, ""},
      {"", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    // xdg and home can be null, and appending a null pointer to a std::string is undefined, hence
    // the "(unset)" text.
    SCOPED_TRACE(std::string("override '") + c.overrideDir + "' xdg '" + (c.xdg ? c.xdg : "(unset)") + "' home '" +
                 (c.home ? c.home : "(unset)") + "'");
    EXPECT_EQ(ResolveDataDir(c.overrideDir, c.xdg, c.home), c.expected);
  }
}

TEST(PrefsDataDir, TakesTheDataDirOptionOutOfTheArguments) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string dir;
    std::vector<std::string> rest;
  };
  // Both spellings are accepted at any position and the last one wins. A missing or empty value is
  // an error, and the remaining arguments are then not checked.
  const Case cases[] = {
      {{"prefs", "dump"}, true, "", {"prefs", "dump"}},
      {{"prefs", "--data-dir", "/d", "get", "k"}, true, "/d", {"prefs", "get", "k"}},
      {{"prefs", "dump", "--data-dir=/e"}, true, "/e", {"prefs", "dump"}},
      {{"--data-dir", "/a", "--data-dir", "/b"}, true, "/b", {}},
      {{"prefs", "dump", "--data-dir"}, false, "", {}},
      {{"prefs", "--data-dir="}, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The option is removed from the vector in place, so each case works on a copy.
    std::vector<std::string> args = c.args;
    std::string dir, error;
    ASSERT_EQ(TakeDataDirOption(args, &dir, &error), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(args, c.rest);
  }
}

TEST(PrefsDataDir, EnsureDirCreatesPrivateFoldersOrSaysWhyNot) {
  TempFolder tmp;
  const std::string nested = tmp.Sub("a/b/c");
  std::string error;
  ASSERT_TRUE(EnsureDir(nested, &error)) << error;
  EXPECT_TRUE(fs::is_directory(nested));
  // The mask keeps the permission bits of owner, group and others, so the comparison demands
  // exactly 0700 on the innermost folder.
  EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(EnsureDir(nested + "/", &error)) << "an existing folder is fine";

  WriteBytes(tmp.Sub("file"), "x");
  EXPECT_FALSE(EnsureDir(tmp.Sub("file/sub"), &error));
  // The message has to name the path that failed.
  EXPECT_NE(error.find("file"), std::string::npos) << error;
  EXPECT_FALSE(EnsureDir(tmp.Sub("file"), &error)) << "a regular file is not a folder";
}

}  // namespace
}  // namespace ng
