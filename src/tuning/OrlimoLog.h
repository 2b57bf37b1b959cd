// OrlimoLog: the publisher SDK's log. Every line is "[Orlimo] " + message on the engine's log;
// Debug lines appear only while `debugEnabled` is set (the launch sequence sets it from the
// SDK's settings). Messages with numbered placeholders are formatted first, and a message that
// cannot be formatted never breaks the caller: it logs why and writes the bare tag instead.
//   OrlimoLog::WarningFormat("No dynamic variable named {0}.", name);
//   OrlimoLog::ErrorFormat("Error code is {0} with message {1}.", code, text);
//   OrlimoLog::debugEnabled = settings.IsDebugEnabled();
//
// Placeholders: {N} is argument N; {N,W} pads it to W characters (right-aligned, or
// left-aligned for a negative W); a ":format" part after N or W is accepted and ignored, since
// every value has one text form; "{{" and "}}" write single braces. Argument texts: text as is,
// bool as "True"/"False", integers in decimal, floating point in the general format with up to
// 15 significant digits and a '.' separator, enums as their number, and any value with a
// ToString() member through that.
#pragma once
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Log.h"

namespace ng {

namespace orlimo_detail {

std::string GeneralNumberText(double value);  // 15 significant digits, '.' separator
std::string IntegerText(long long value);
std::string UnsignedText(unsigned long long value);

template <class T>
concept HasToString = requires(const T& v) {
  { v.ToString() } -> std::convertible_to<std::string>;
};

template <class T>
std::string ArgText(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return v ? "True" : "False";
  } else if constexpr (std::is_same_v<U, char>) {
    return std::string(1, v);
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_enum_v<U>) {
    return ArgText(static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return IntegerText(static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<U>) {
    return UnsignedText(static_cast<unsigned long long>(v));
  } else if constexpr (std::is_floating_point_v<U>) {
    return GeneralNumberText(static_cast<double>(v));
  } else if constexpr (HasToString<U>) {
    return std::string(v.ToString());
  } else {
    static_assert(sizeof(U) == 0, "OrlimoLog: this argument type has no text form");
    return {};
  }
}

}  // namespace orlimo_detail

class OrlimoLog {
 public:
  static constexpr const char* LOG_FORMAT = "[Orlimo] {0}";

  // Whether Debug lines are written. Set by the launch sequence from the SDK's settings.
  static inline bool debugEnabled = false;

  static void Debug(std::string_view message);    // information level, only when debugEnabled
  static void Warning(std::string_view message);  // always
  static void Error(std::string_view message);    // always

  // The message with {0}, {1}, ... replaced by the texts of args. On a placeholder without an
  // argument or a malformed placeholder: writes the warning "[Orlimo] Could not format log
  // message: <why>" and answers the empty text.
  static std::string GetFormattedMessage(std::string_view message, std::span<const std::string> args);
  template <class... Args>
  requires(!(sizeof...(Args) == 1 &&
             (std::is_convertible_v<const Args&, std::span<const std::string>> && ...))) static std::string
      GetFormattedMessage(std::string_view message, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> texts{orlimo_detail::ArgText(args)...};
    return GetFormattedMessage(message, std::span<const std::string>(texts.data(), texts.size()));
  }

  // Format first, then Debug/Warning/Error of the result: a formatting failure is reported
  // even while debug lines are off.
  template <class... Args>
  static void DebugFormat(std::string_view message, const Args&... args) {
    Debug(GetFormattedMessage(message, args...));
  }
  template <class... Args>
  static void WarningFormat(std::string_view message, const Args&... args) {
    Warning(GetFormattedMessage(message, args...));
  }
  template <class... Args>
  static void ErrorFormat(std::string_view message, const Args&... args) {
    Error(GetFormattedMessage(message, args...));
  }

  // The formatter without the failure warning: the text, or nothing with `why` set. Exposed
  // for callers that build texts from constant formats (the dynamic variables' store keys).
  static std::optional<std::string> TryFormat(std::string_view message, std::span<const std::string> args,
                                              std::string* why = nullptr);

 private:
  static void Write(LogLevel level, std::string_view message);
};

}  // namespace ng
