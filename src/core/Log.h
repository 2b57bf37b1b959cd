// Log: the engine's log with information, warning and error levels.
//
// Every line goes to the installed sinks (standard error by default). Tests install a
// LogCapture to read lines back; the desktop program can add a file sink.
//   Log::Info("Game Loaded");
//   LogCapture cap;  ...  EXPECT_TRUE(cap.Contains("Game Saved"));
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ng {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  // Sinks are kept in the order added; the returned id removes one.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Standard error output is on by default; the autoplay mode keeps stdout clean anyway.
  static void SetStderrEnabled(bool enabled);
  static bool StderrEnabled();
  // Only lines at or above this level reach the sinks (tests capture everything regardless).
  static void SetMinimumLevel(LogLevel level);

  static const char* LevelName(LogLevel level);
};

// Collects every log line while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  bool Contains(std::string_view text) const;                  // some line contains it
  bool HasLine(LogLevel level, std::string_view exact) const;  // a line equal to it
  int Count(std::string_view exact) const;                     // lines equal to it
  void Clear() { lines_.clear(); }

 private:
  int id_;
  std::vector<LogLine> lines_;
};

}  // namespace ng
