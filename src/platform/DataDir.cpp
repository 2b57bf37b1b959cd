/*
 * Chooses the per-user data folder and, separately, creates it. The one-argument ResolveDataDir
 * gathers the environment and the password entry, then hands them to the three-argument form,
 * which decides from its arguments alone.
 */
#include "platform/DataDir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ng {
namespace {

constexpr const char* kAppFolder = "nailgame";

bool Set(const char* s) { return s != nullptr && *s != '\0'; }

// HOME can be unset under some launchers; the password database still knows the folder.
std::string HomeFromPasswd() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return Set(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string ResolveDataDir(const std::string& overrideDir, const char* xdgDataHome, const char* home) {
  namespace fs = std::filesystem;
  if (!overrideDir.empty()) return overrideDir;
  if (Set(xdgDataHome) && fs::path(xdgDataHome).is_absolute()) return (fs::path(xdgDataHome) / kAppFolder).string();
  if (Set(home)) return (fs::path(home) / ".local" / "share" / kAppFolder).string();
  return {};
}

std::string ResolveDataDir(const std::string& overrideDir) {
  if (!overrideDir.empty()) return overrideDir;
  const char* home = std::getenv("HOME");
  // Declared outside the branch because `home` may point into it until the call below returns.
  std::string passwdHome;
  if (!Set(home)) {
    passwdHome = HomeFromPasswd();
    home = passwdHome.c_str();
  }
  return ResolveDataDir({}, std::getenv("XDG_DATA_HOME"), home);
}

bool TakeDataDirOption(std::vector<std::string>& args, std::string* dir, std::string* error) {
  static const std::string kName = "--data-dir";
  // i does not advance after an erase, since the next argument has moved into its place. Options
  // removed before an error stay removed.
  for (size_t i = 0; i < args.size();) {
    if (args[i] == kName) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        if (error) *error = kName + " needs a folder";
        return false;
      }
      *dir = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else if (args[i].rfind(kName + "=", 0) == 0) {
      std::string value = args[i].substr(kName.size() + 1);
      if (value.empty()) {
        if (error) *error = kName + " needs a folder";
        return false;
      }
      *dir = value;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return true;
}

bool EnsureDir(const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  if (dir.empty()) {
    if (error) *error = "no folder given";
    return false;
  }
  // mkdir one level at a time rather than fs::create_directories, which cannot set the mode.
  fs::path sofar;
  for (const fs::path& part : fs::path(dir)) {
    sofar /= part;
    // These parts extend the path but name nothing to create: "/a/b/" makes "/a", then "/a/b".
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (mkdir(sofar.c_str(), 0700) == 0) continue;
    // Saved at once, because the stat below may overwrite errno.
    int e = errno;
    struct stat st {};
    // stat follows links, so a link to a folder is accepted. Existing folders keep their mode, and
    // a plain file in the way is reported as ENOTDIR.
    if (e == EEXIST && stat(sofar.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      e = ENOTDIR;
    }
    if (error) *error = sofar.string() + ": " + std::strerror(e);
    return false;
  }
  return true;
}

}  // namespace ng
