// DynamicVariable: a named, typed game value with a built-in default that the publisher's
// configuration server may change at launch. An update is written to the preference store at
// once (key "DV_" + name) and read back by the restore at the start of every later launch, so
// the game plays with the last value it received, also offline. Readers read `value` (or
// convert the variable) every time: nothing is cached, an update applies from the next read.
//
//   DynamicVariable<double> speed("F_HAMMER_SPEED", 4.6);      // registers itself
//   DynamicVariable<double>::Update("F_HAMMER_SPEED", 5.2);    // sets and stores "5.2"
//   DynamicVariable<double>::RestoreAll();                     // at launch: stored texts back
//   float s = SaturateToFloat(speed, 4.6f);                    // reader-side conversion
//
// A variable may have a range of playable values (min and max, both allowed). Integers are
// judged as the readers see them, by their low 32 bits (2^32 + 10 is 10); doubles must also be
// finite. A value outside it, from the server or the store, is neither applied nor stored: the
// variable keeps its current value and a warning names it.
//
// Value types: bool, int64_t, double, std::string. Each has its own registry (name -> the
// variable, exact case-sensitive names, registration order), so one name may live in two of
// them. The first variable of a name wins; a later one warns, keeps its default and is never
// reached by Update or RestoreAll. A variable leaves its registry when destroyed.
//
// Stored texts: bool "True"/"False"; integers in decimal with a leading '-' for negatives;
// doubles in the general format with up to 15 significant digits and the device culture's
// decimal separator (NumberCulture), "NaN", "Infinity" and "-Infinity" for the non-finite;
// text as is. The standard parsers (ParseStored) read those forms back: surrounding white
// space ignored, booleans in any letter case, integers and doubles with a leading sign,
// doubles with an exponent but without group separators (so a text written under another
// culture, like "5,2" read with '.', is refused rather than misread as 52).
//
// A stored text that does not parse keeps the variable's current value, logs a warning naming
// the key, and the restore goes on with the next variable.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ng {

// The device culture's number text: only its decimal separator matters here. The platform
// sets it from the device's settings; "." until then.
class NumberCulture {
 public:
  static const std::string& DecimalSeparator();
  // Refused (false, separator unchanged) when empty, longer than 4 bytes, or holding an ASCII
  // digit, letter, sign or white space, since any of those would make number texts ambiguous.
  static bool SetDecimalSeparator(std::string_view separator);
};

// Reader-side conversions. Integer variables are read by their low 32 bits (2^32 + 10 is 10).
int32_t LowBits32(int64_t value);
// The nearest float, with values beyond the float range (infinities included) clamped to
// +-FLT_MAX, so the result is always finite; NaN answers `nanFallback` as passed (readers pass
// the variable's default).
float SaturateToFloat(double value, float nanFallback);

template <class T>
class DynamicVariable {
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int64_t> || std::is_same_v<T, double> ||
                    std::is_same_v<T, std::string>,
                "DynamicVariable holds bool, int64_t, double or std::string");

 public:
  // Turns one stored text into a T, or nothing when the text does not read as a T.
  using ParseMethod = std::function<std::optional<T>(const std::string&)>;

  static constexpr const char* SAVE_KEY_FORMAT = "DV_{0}";

  DynamicVariable(std::string name, T defaultValue);
  // With a range of playable values, for integers and doubles.
  DynamicVariable(std::string name, T defaultValue, T min, T max);
  ~DynamicVariable();
  // A variable is known by its address in the registry: it is neither copied nor moved.
  DynamicVariable(const DynamicVariable&) = delete;
  DynamicVariable& operator=(const DynamicVariable&) = delete;

  T value;  // the current value: the default, then a restored one, then an update's

  operator const T&() const { return value; }
  const std::string& name() const { return name_; }
  const T& defaultValue() const { return defaultValue_; }
  // Whether the registry holds this object (false for a duplicate name).
  bool registered() const;
  std::string ToString() const { return TextOf(value); }
  // Whether `v` is a value this variable takes (always, without a range).
  bool Accepts(const T& v) const;
  // "0.1 to 100", or empty without a range.
  std::string RangeText() const;
  bool ranged() const { return ranged_; }
  const T& minimum() const { return min_; }  // with a range only
  const T& maximum() const { return max_; }

  // Sets the registered variable of that name and stores its text under SaveKey(name) (not
  // flushed). Unknown name: nothing changes, warning "No dynamic variable named ...". A value
  // outside the variable's range: nothing changes, a warning names it. True when a variable
  // was updated.
  static bool Update(std::string_view name, T newValue);
  // Every registered variable of T, in registration order, with a stored entry takes
  // parser(stored text). A variable without an entry keeps its value; an unparsable text keeps
  // it too and warns with the key. Nothing else is logged.
  static void RestoreAll(const ParseMethod& parser);
  static void RestoreAll() { RestoreAll(ParseMethod(&ParseStored)); }

  // The registry of T in registration order, and a lookup in it.
  static const std::vector<DynamicVariable*>& dynamicVariables();
  static DynamicVariable* Find(std::string_view name);

  static std::string SaveKey(std::string_view name);             // "DV_" + name
  static std::string TextOf(const T& v);                         // the stored text form
  static std::optional<T> ParseStored(const std::string& text);  // the standard parser
  static const char* TypeName();                                 // "boolean", "integer", "double", "text"

 private:
  std::string name_;
  T defaultValue_;
  bool ranged_ = false;
  T min_{}, max_{};
};

// Per-type text forms and parsers (defined with the registries).
template <>
std::string DynamicVariable<bool>::TextOf(const bool& v);
template <>
std::string DynamicVariable<int64_t>::TextOf(const int64_t& v);
template <>
std::string DynamicVariable<double>::TextOf(const double& v);
template <>
std::string DynamicVariable<std::string>::TextOf(const std::string& v);
template <>
std::optional<bool> DynamicVariable<bool>::ParseStored(const std::string& text);
template <>
std::optional<int64_t> DynamicVariable<int64_t>::ParseStored(const std::string& text);
template <>
std::optional<double> DynamicVariable<double>::ParseStored(const std::string& text);
template <>
std::optional<std::string> DynamicVariable<std::string>::ParseStored(const std::string& text);
template <>
const char* DynamicVariable<bool>::TypeName();
template <>
const char* DynamicVariable<int64_t>::TypeName();
template <>
const char* DynamicVariable<double>::TypeName();
template <>
const char* DynamicVariable<std::string>::TypeName();

extern template class DynamicVariable<bool>;
extern template class DynamicVariable<int64_t>;
extern template class DynamicVariable<double>;
extern template class DynamicVariable<std::string>;

}  // namespace ng
