// DataDir: the per-user folder that holds the player's data (preferences, saves).
//
// "--data-dir DIR" wins; else $XDG_DATA_HOME/nailgame; else $HOME/.local/share/nailgame.
// Nothing is created until EnsureDir is called.
//   std::string dir;  std::string problem;
//   if (!TakeDataDirOption(args, &dir, &problem)) { ...usage... }
//   auto store = SqlitePrefStore::Open(ResolveDataDir(dir));
#pragma once
#include <string>
#include <vector>

namespace ng {

// The data folder for this user; overrideDir wins when not empty. Empty when there is neither an
// override nor a home folder to put it in.
std::string ResolveDataDir(const std::string& overrideDir = {});

// The same rule with the environment passed in (null or empty means unset). A relative
// XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
std::string ResolveDataDir(const std::string& overrideDir, const char* xdgDataHome, const char* home);

// Removes "--data-dir DIR" or "--data-dir=DIR" from args and stores DIR in *dir (left alone when
// the option is absent; the last one wins). False, with *error set, when DIR is missing.
bool TakeDataDirOption(std::vector<std::string>& args, std::string* dir, std::string* error);

// Creates dir and any missing parents (mode 0700: the player's data is private). True when dir
// is a folder afterwards; else false with the reason in *error.
bool EnsureDir(const std::string& dir, std::string* error = nullptr);

}  // namespace ng
