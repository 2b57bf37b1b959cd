#include "core/Log.h"

#include <cstdio>
#include <mutex>

namespace ng {
namespace {
struct SinkEntry {
  int id;
  Log::Sink sink;
};
struct LogState {
  std::vector<SinkEntry> sinks;
  int nextId = 1;
  bool stderrOn = true;
  LogLevel minimum = LogLevel::Info;
  // The game runs on one thread at a time, but the launch logs from several at once: the
  // loader thread (store, services, content, scene), the window's thread beside it, the
  // atlas and GL driver warm-up threads, and the web build's fetch worker.
  std::mutex mutex;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
  auto& s = State();
  std::vector<SinkEntry> sinks;
  {
    std::lock_guard lock(s.mutex);
    // The switch and the minimum level gate only this printed line; the sinks below get lines of
    // any level.
    if (s.stderrOn && level >= s.minimum) {
      std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
    }
    // Copied so that the sinks run unlocked: one that logs or removes itself would otherwise wait
    // on this non-recursive mutex.
    sinks = s.sinks;
  }
  for (auto& e : sinks) e.sink(level, text);
}

int Log::AddSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks.push_back({id, std::move(sink)});
  return id;
}

void Log::RemoveSink(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const SinkEntry& e) { return e.id == id; });
}

void Log::SetStderrEnabled(bool enabled) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrOn = enabled;
}

bool Log::StderrEnabled() { return State().stderrOn; }

void Log::SetMinimumLevel(LogLevel level) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.minimum = level;
}

LogCapture::LogCapture() {
  // The lambda holds this object's address, which is why the destructor must take the sink out
  // again.
  id_ = Log::AddSink([this](LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); });
}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(std::string_view text) const {
  for (auto& l : lines_)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::HasLine(LogLevel level, std::string_view exact) const {
  for (auto& l : lines_)
    if (l.level == level && l.text == exact) return true;
  return false;
}

int LogCapture::Count(std::string_view exact) const {
  int n = 0;
  for (auto& l : lines_)
    if (l.text == exact) ++n;
  return n;
}

}  // namespace ng
