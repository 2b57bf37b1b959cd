#include "platform/JsonLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/Log.h"
#include "platform/DataDir.h"

namespace ng {
namespace {

// Where the last whole line of the file ends (0: none), reading back from its end.
off_t EndOfLastLine(int fd, off_t size) {
  char buf[4096];
  for (off_t end = size; end > 0;) {
    const off_t from = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
    const ssize_t got = pread(fd, buf, static_cast<size_t>(end - from), from);
    if (got <= 0) return 0;
    for (ssize_t i = got - 1; i >= 0; --i)
      if (buf[i] == '\n') return from + i + 1;
    end = from;
  }
  return 0;
}

}  // namespace

JsonLinesFile::JsonLinesFile(std::string dataDir, const std::string& fileName, std::string who)
    : dataDir_(std::move(dataDir)), who_(std::move(who)) {
  path_ = (std::filesystem::path(dataDir_) / fileName).string();
}

// One write of the line with its newline. A write the disk cut short is taken back, and an
// unfinished line left at the end (a full disk, a crash mid-write) is dropped first, so the
// file only ever holds whole lines.
bool JsonLinesFile::Write(const std::string& line, std::string* problem) {
  // Not blocking: a FIFO put in the file's place must not stop the game.
  const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) {
    *problem = path_ + ": " + std::strerror(errno);
    return false;
  }
  auto fail = [&](const std::string& why) {
    *problem = path_ + ": " + why;
    close(fd);
    return false;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  off_t size = st.st_size;
  char last = '\n';
  if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n') {
    const off_t whole = EndOfLastLine(fd, size);
    if (ftruncate(fd, whole) != 0) return fail(std::strerror(errno));
    Log::Warning(who_ + ": dropped an unfinished line at the end of " + path_ + " (a write was cut short)");
    size = whole;
  }
  std::string out;
  out.reserve(line.size() + 1);
  out += line;
  out += '\n';
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
    // The cut line is taken back; should even that fail, the next write drops it.
    if (done > 0) static_cast<void>(ftruncate(fd, size) == 0);
    return fail(why);
  }
  if (close(fd) != 0) {
    *problem = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool JsonLinesFile::Append(const std::string& line) {
  std::string problem;
  const bool ok = EnsureDir(dataDir_, &problem) && Write(line, &problem);
  if (ok) {
    warned_ = false;
  } else if (!warned_) {
    warned_ = true;  // once per run of failures, not once per line
    Log::Warning(who_ + ": cannot record events (" + problem + "); lines are lost until it can be written");
  }
  return ok;
}

}  // namespace ng
