/*
 * Makes sure of the folder, then opens, appends and closes the file for each line, turning any
 * failure into a false result and at most one warning per run of failures.
 */
#include "platform/JsonLines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/Log.h"
#include "platform/DataDir.h"

namespace ng {

JsonLinesFile::JsonLinesFile(std::string dataDir, const std::string& fileName, std::string who)
    : dataDir_(std::move(dataDir)), who_(std::move(who)) {
  path_ = (std::filesystem::path(dataDir_) / fileName).string();
}

bool JsonLinesFile::Append(const std::string& line) {
  std::string problem;
  bool ok = EnsureDir(dataDir_, &problem);
  if (ok) {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << line << '\n';
    // Flushed before the check, as a buffered line could otherwise fail only on closing, after
    // success was reported.
    out.flush();
    ok = static_cast<bool>(out);
    if (!ok) problem = path_ + ": " + std::strerror(errno);
  }
  if (ok) {
    // A success arms the warning again for the next failure.
    warned_ = false;
  } else if (!warned_) {
    warned_ = true;  // once per run of failures, not once per line
    Log::Warning(who_ + ": cannot record events (" + problem + "); lines are lost until it can be written");
  }
  return ok;
}

}  // namespace ng
