/*
 * Expands numbered placeholders in log messages and sends the result, tagged, to the engine's log.
 * The Format templates turn their arguments into texts first, so the one left-to-right scan in
 * TryFormat deals with strings alone. GetFormattedMessage adds a warning when that scan fails,
 * while Write reuses the same scan to put the tag in front of each line. The debug switch is the
 * only state shared between calls.
 */
#include "tuning/OrlimoLog.h"

#include <clocale>
#include <cmath>
#include <cstdio>

#include "core/ProcessState.h"

namespace ng {
namespace {

ResetHook g_resetOrlimoLog([] { OrlimoLog::debugEnabled = false; });

// Bounds that keep a hostile message from asking for huge allocations.
constexpr size_t kMaxIndexDigits = 6;
// Checked after parsing, since six digits alone would still allow a width of 999999.
constexpr long kMaxAlignment = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipSpaces(std::string_view s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// Reads up to kMaxIndexDigits decimal digits at i; false when there are none or too many.
bool ReadNumber(std::string_view s, size_t& i, long& out) {
  // The cap counts digits, leading zeros included, so "0000001" is refused; it also keeps the sum
  // at 999999 or less, which cannot overflow a long. On failure i stays where the scan stopped, so
  // callers must give up rather than go on from it.
  size_t start = i;
  out = 0;
  while (i < s.size() && IsDigit(s[i])) {
    if (i - start >= kMaxIndexDigits) return false;
    out = out * 10 + (s[i] - '0');
    ++i;
  }
  return i > start;
}

}  // namespace

namespace orlimo_detail {

std::string GeneralNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  // With %.15G, 0.1 + 0.2 reads "0.3" and 1e15 turns to exponent form, "1E+15".
  int n = std::snprintf(buf, sizeof buf, "%.15G", value);
  if (n <= 0) return "0";
  std::string out(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
  // The C library writes its own locale's decimal point; this text always uses '.'.
  const char* point = std::localeconv()->decimal_point;
  if (point && point[0] && !(point[0] == '.' && point[1] == '\0')) {
    std::string_view p(point);
    size_t at = out.find(p);
    if (at != std::string::npos) out.replace(at, p.size(), ".");
  }
  return out;
}

std::string IntegerText(long long value) { return std::to_string(value); }
std::string UnsignedText(unsigned long long value) { return std::to_string(value); }

}  // namespace orlimo_detail

std::optional<std::string> OrlimoLog::TryFormat(std::string_view message, std::span<const std::string> args,
                                                std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::string out;
  out.reserve(message.size() + 16);
  size_t i = 0;
  while (i < message.size()) {
    char c = message[i];
    if (c == '}') {
      if (i + 1 < message.size() && message[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      return fail("unmatched '}' at position " + std::to_string(i));
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < message.size() && message[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    const size_t open = i;
    // Reports the opening brace, since i has moved on by the time a fault is found.
    auto malformed = [&] { return fail("malformed placeholder at position " + std::to_string(open)); };
    ++i;
    long index = 0;
    if (!ReadNumber(message, i, index)) return malformed();
    SkipSpaces(message, i);
    long width = 0;
    bool leftAlign = false;
    if (i < message.size() && message[i] == ',') {
      ++i;
      SkipSpaces(message, i);
      if (i < message.size() && message[i] == '-') {
        leftAlign = true;
        ++i;
      }
      if (!ReadNumber(message, i, width)) return malformed();
      if (width > kMaxAlignment)
        return fail("alignment wider than " + std::to_string(kMaxAlignment) + " at position " + std::to_string(open));
      SkipSpaces(message, i);
    }
    if (i < message.size() && message[i] == ':') {
      // Every value has one text form, so a format part is read past and not applied.
      while (i < message.size() && message[i] != '}' && message[i] != '{') ++i;
    }
    // Also catches a message that ends inside a placeholder and a '{' within the format part,
    // where the skip above stops.
    if (i >= message.size() || message[i] != '}') return malformed();
    ++i;
    if (static_cast<size_t>(index) >= args.size())
      return fail("placeholder {" + std::to_string(index) + "} has no argument (" + std::to_string(args.size()) +
                  " given)");
    const std::string& text = args[static_cast<size_t>(index)];
    // Width counts bytes and never truncates: "{0,5}" with "abc" gives two spaces and then the
    // text, while "{0,2}" gives "abc" unchanged.
    size_t pad = static_cast<size_t>(width) > text.size() ? static_cast<size_t>(width) - text.size() : 0;
    if (!leftAlign) out.append(pad, ' ');
    // Argument text is appended without being scanned, so braces inside it stay literal.
    out += text;
    if (leftAlign) out.append(pad, ' ');
  }
  return out;
}

std::string OrlimoLog::GetFormattedMessage(std::string_view message, std::span<const std::string> args) {
  std::string why;
  if (auto text = TryFormat(message, args, &why)) return std::move(*text);
  // Warning goes through Write, which calls TryFormat directly, so reporting a failure cannot lead
  // back here.
  Warning("Could not format log message: " + why);
  return {};
}

void OrlimoLog::Write(LogLevel level, std::string_view message) {
  const std::string arg(message);
  // The message is passed as an argument and not as the format, so its own braces cannot make the
  // line fail.
  auto line = TryFormat(LOG_FORMAT, std::span<const std::string>(&arg, 1));
  Log::Write(level, line ? *line : arg);
}

void OrlimoLog::Debug(std::string_view message) {
  if (debugEnabled) Write(LogLevel::Info, message);
}
void OrlimoLog::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void OrlimoLog::Error(std::string_view message) { Write(LogLevel::Error, message); }

}  // namespace ng
