/*
 * Keeps the registered variables of each value type in a process-wide list and moves their values
 * between memory, text and the preference store. A constructor adds its object to the list of its
 * type, and Update and RestoreAll reach only objects found there. Update judges a new value first,
 * then applies it and writes its text; RestoreAll takes the opposite path, from stored text
 * through a parser and the same judgement into the value. Text forms and parsers share one decimal
 * separator, so the separator has to be set before doubles are restored or written.
 */
#include "tuning/DynamicVariable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "tuning/OrlimoLog.h"

namespace ng {
namespace {

// Registries are never destroyed: variables owned by other class-wide state may outlive any
// static destructor order at exit.
template <class T>
std::vector<DynamicVariable<T>*>& Registry() {
  // Each T gets its own static list, created on first use, so a variable built during static
  // initialization already finds one.
  static auto* registry = new std::vector<DynamicVariable<T>*>();
  return *registry;
}

std::string& SeparatorStorage() {
  static auto* separator = new std::string(".");
  return *separator;
}

// Only the lists are emptied; the variables belong to others. One that outlives the reset keeps
// its value but is no longer registered, and its destructor then finds nothing to remove.
ResetHook g_resetRegistries([] {
  Registry<bool>().clear();
  Registry<int64_t>().clear();
  Registry<double>().clear();
  Registry<std::string>().clear();
  SeparatorStorage() = ".";
});

// These tests are plain ASCII comparisons, so the C locale cannot change which texts parse.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Answers 0 both at a non-digit and at the end of the text, so callers need no bounds check of
// their own.
size_t CountDigits(std::string_view s, size_t i) {
  size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i - start;
}

std::optional<int64_t> ParseInt64Text(std::string_view text) {
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand; without this test the
    // rest, "-5", would then parse.
    if (!t.empty() && t.front() == '-') return std::nullopt;  // "+-5"
  }
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  // Both checks are needed: the error code catches overflow, such as 9223372036854775808, and the
  // end pointer catches trailing characters, such as "12a".
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseDoubleText(std::string_view text) {
  std::string_view t = Trim(text);
  if (EqualsIgnoreCase(t, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (EqualsIgnoreCase(t, "Infinity") || EqualsIgnoreCase(t, "+Infinity"))
    return std::numeric_limits<double>::infinity();
  if (EqualsIgnoreCase(t, "-Infinity")) return -std::numeric_limits<double>::infinity();

  // [sign] digits [separator digits] [e|E [sign] digits], at least one mantissa digit.
  const std::string& sep = NumberCulture::DecimalSeparator();
  // The text is rebuilt with '.' while being checked: with ',' as separator, "-5,2e3" becomes
  // "-5.2e3". Since i never passes the end of t, the substr calls cannot throw.
  std::string canonical;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) canonical += t[i++];
  size_t whole = CountDigits(t, i);
  canonical.append(t.substr(i, whole));
  i += whole;
  size_t fraction = 0;
  if (t.substr(i).substr(0, sep.size()) == sep) {
    i += sep.size();
    fraction = CountDigits(t, i);
    canonical += '.';
    canonical.append(t.substr(i, fraction));
    i += fraction;
  }
  // One side of the separator may be empty, so "5." and ".5" pass, while "." or a lone sign does
  // not.
  if (whole + fraction == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    canonical += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) canonical += t[i++];
    size_t exponent = CountDigits(t, i);
    if (exponent == 0) return std::nullopt;
    canonical.append(t.substr(i, exponent));
    i += exponent;
  }
  // Anything left over refuses the whole text: "5,2" read with '.' stops at the comma with i = 1
  // of 3.
  if (i != t.size()) return std::nullopt;

  // strtod reads the C library's locale decimal point: hand it that one.
  const char* point = std::localeconv()->decimal_point;
  // Without this swap, strtod under a locale with a decimal comma would stop at the '.' and the
  // end check below would refuse a valid number.
  if (point && point[0] && !(point[0] == '.' && point[1] == '\0')) {
    size_t at = canonical.find('.');
    if (at != std::string::npos) canonical.replace(at, 1, point);
  }
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(canonical.c_str(), &end);
  if (end != canonical.c_str() + canonical.size()) return std::nullopt;
  // Overflow answers +-infinity and underflow the nearest tiny value: the readers saturate.
  return v;
}

std::optional<bool> ParseBoolText(std::string_view text) {
  std::string_view t = Trim(text);
  if (EqualsIgnoreCase(t, "True")) return true;
  if (EqualsIgnoreCase(t, "False")) return false;
  return std::nullopt;
}

// The stored text under key, or nothing without an entry. An integer entry (not written by
// this module, but possible in an old or hand-edited store) reads as its decimal text.
std::optional<std::string> StoredText(const std::string& key) {
  PrefStore& store = Prefs::Get();
  if (!store.HasKey(key)) return std::nullopt;
  // Two reads with different defaults tell an integer entry from a text one: a stored 7 answers 7
  // both times, while answers of 0 and 1 are just the defaults coming back.
  int64_t a = store.GetInt(key, 0);
  if (a == store.GetInt(key, 1)) return std::to_string(a);
  return store.GetString(key);
}

// The pointer argument is only a tag that selects the overload by type; it is never read, so
// callers pass null.
const char* ArticleTypeName(bool*) { return "a boolean"; }
const char* ArticleTypeName(int64_t*) { return "a 64-bit integer"; }
const char* ArticleTypeName(double*) { return "a number"; }
const char* ArticleTypeName(std::string*) { return "a text"; }

}  // namespace

const std::string& NumberCulture::DecimalSeparator() { return SeparatorStorage(); }

bool NumberCulture::SetDecimalSeparator(std::string_view separator) {
  // The limit counts bytes, not characters, which leaves room for one UTF-8 character of any
  // length.
  if (separator.empty() || separator.size() > 4) return false;
  for (char c : separator)
    if (IsDigit(c) || IsAsciiLetter(c) || IsSpace(c) || c == '+' || c == '-') return false;
  SeparatorStorage() = std::string(separator);
  return true;
}

int32_t LowBits32(int64_t value) {
  // Two's complement on every target: the conversion keeps the low 32 bits.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// NaN must be tested first because it fails every comparison below. The bounds come before the
// cast because converting a double outside the float range is undefined.
float SaturateToFloat(double value, float nanFallback) {
  if (std::isnan(value)) return nanFallback;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value >= kMax) return std::numeric_limits<float>::max();
  if (value <= -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// The order of the members matters: value copies the default before defaultValue_ moves it away.
// The name has been moved too, so the body uses name_.
template <class T>
DynamicVariable<T>::DynamicVariable(std::string name, T defaultValue)
    : value(defaultValue), name_(std::move(name)), defaultValue_(std::move(defaultValue)) {
  if (Find(name_)) {
    OrlimoLog::WarningFormat(
        "A dynamic variable with name {0} already exists. Please carefully remove any duplicate before going live.",
        name_);
    return;
  }
  Registry<T>().push_back(this);
}

// The delegated constructor has already registered the object when the range is set, and the
// default is not judged against it.
template <class T>
DynamicVariable<T>::DynamicVariable(std::string name, T defaultValue, T min, T max)
    : DynamicVariable(std::move(name), std::move(defaultValue)) {
  ranged_ = true;
  min_ = min;
  max_ = max;
}

template <class T>
bool DynamicVariable<T>::Accepts(const T& v) const {
  if constexpr (std::is_same_v<T, int64_t>) {
    if (!ranged_) return true;
    // With a range of 1 to 15, 2^32 + 20 reads as 20 and is refused. The value itself is not cut:
    // an accepted one is kept and stored with all 64 bits.
    const int64_t read = LowBits32(v);  // what the readers will see
    return read >= min_ && read <= max_;
  } else if constexpr (std::is_same_v<T, double>) {
    // Applies without a range as well, so NaN and the infinities parse as doubles but are never
    // taken by Update or RestoreAll.
    if (!std::isfinite(v)) return false;
    return !ranged_ || (v >= min_ && v <= max_);
  } else {
    (void)v;
    return true;
  }
}

template <class T>
std::string DynamicVariable<T>::RangeText() const {
  if (!ranged_) return {};
  return TextOf(min_) + " to " + TextOf(max_);
}

namespace {
// Must run while the variable still holds its old value, since the message ends with it. An empty
// range text can only mean a non-finite double, the one refusal possible without a range.
template <class T>
void WarnRefused(const DynamicVariable<T>& v, const std::string& text, const char* from) {
  std::string range = v.RangeText();
  OrlimoLog::WarningFormat("Refused {0} = {1} {2}: {3}; keeping {4}.", v.name(), text, from,
                           range.empty() ? std::string("not a finite number") : "outside its playable range " + range,
                           v.ToString());
}
}  // namespace

// For a duplicate name this removes nothing. When the registered holder of a name goes, an
// existing duplicate does not take its place, but a variable constructed later can.
template <class T>
DynamicVariable<T>::~DynamicVariable() {
  auto& registry = Registry<T>();
  registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

template <class T>
bool DynamicVariable<T>::registered() const {
  const auto& registry = Registry<T>();
  return std::find(registry.begin(), registry.end(), this) != registry.end();
}

template <class T>
const std::vector<DynamicVariable<T>*>& DynamicVariable<T>::dynamicVariables() {
  return Registry<T>();
}

template <class T>
DynamicVariable<T>* DynamicVariable<T>::Find(std::string_view name) {
  for (DynamicVariable* v : Registry<T>())
    if (v->name_ == name) return v;
  return nullptr;
}

template <class T>
std::string DynamicVariable<T>::SaveKey(std::string_view name) {
  const std::string arg(name);
  auto key = OrlimoLog::TryFormat(SAVE_KEY_FORMAT, std::span<const std::string>(&arg, 1));
  // Both branches give the same key, so a failed format does not move a variable to another entry.
  return key ? *key : "DV_" + arg;
}

template <class T>
bool DynamicVariable<T>::Update(std::string_view name, T newValue) {
  DynamicVariable* v = Find(name);
  if (!v) {
    OrlimoLog::WarningFormat(
        "No dynamic variable named {0}. Please click the \"Setup\" button in settings to update your dynamic "
        "variables.",
        name);
    return false;
  }
  if (!v->Accepts(newValue)) {
    WarnRefused(*v, TextOf(newValue), "from the server");
    return false;
  }
  v->value = std::move(newValue);
  // ToString reads the value just assigned, so this has to follow the assignment.
  Prefs::Get().SetString(SaveKey(v->name_), v->ToString());
  return true;
}

template <class T>
void DynamicVariable<T>::RestoreAll(const ParseMethod& parser) {
  auto& registry = Registry<T>();
  const size_t count = registry.size();  // a parser that registers more does not extend the walk
  // Walking by index survives a parser that registers variables and makes the vector reallocate;
  // the second bound covers one that destroys some.
  for (size_t i = 0; i < count && i < registry.size(); ++i) {
    DynamicVariable* v = registry[i];
    const std::string key = SaveKey(v->name_);
    std::optional<std::string> stored = StoredText(key);
    if (!stored) continue;
    // An empty parser counts as unreadable text: each stored entry then warns and its variable
    // keeps its value.
    std::optional<T> parsed = parser ? parser(*stored) : std::nullopt;
    if (!parsed) {
      OrlimoLog::WarningFormat("Could not read the stored text \"{1}\" of {0} as {2}; keeping the current value {3}.",
                               key, *stored, ArticleTypeName(static_cast<T*>(nullptr)), v->ToString());
      continue;
    }
    // A refused text is not erased here, so it can warn again at the next restore until an update
    // replaces it.
    if (!v->Accepts(*parsed)) {
      WarnRefused(*v, *stored, "in the store");
      continue;
    }
    v->value = std::move(*parsed);
  }
}

template <>
std::string DynamicVariable<bool>::TextOf(const bool& v) {
  return v ? "True" : "False";
}
template <>
std::string DynamicVariable<int64_t>::TextOf(const int64_t& v) {
  return std::to_string(v);
}
template <>
std::string DynamicVariable<double>::TextOf(const double& v) {
  // The general format always writes '.', which is swapped for the current separator: 5.2 becomes
  // "5,2" under ','. Texts without a point, like "Infinity", pass unchanged.
  std::string text = orlimo_detail::GeneralNumberText(v);
  const std::string& sep = NumberCulture::DecimalSeparator();
  if (sep != ".") {
    size_t at = text.find('.');
    if (at != std::string::npos) text.replace(at, 1, sep);
  }
  return text;
}
template <>
std::string DynamicVariable<std::string>::TextOf(const std::string& v) {
  return v;
}

template <>
std::optional<bool> DynamicVariable<bool>::ParseStored(const std::string& text) {
  return ParseBoolText(text);
}
template <>
std::optional<int64_t> DynamicVariable<int64_t>::ParseStored(const std::string& text) {
  return ParseInt64Text(text);
}
template <>
std::optional<double> DynamicVariable<double>::ParseStored(const std::string& text) {
  return ParseDoubleText(text);
}
template <>
std::optional<std::string> DynamicVariable<std::string>::ParseStored(const std::string& text) {
  // Any text is valid, the empty one included, so a text variable never fails to parse.
  return text;
}

template <>
const char* DynamicVariable<bool>::TypeName() {
  return "boolean";
}
template <>
const char* DynamicVariable<int64_t>::TypeName() {
  return "integer";
}
template <>
const char* DynamicVariable<double>::TypeName() {
  return "double";
}
template <>
const char* DynamicVariable<std::string>::TypeName() {
  return "text";
}

// The template bodies are visible only here, and the header declares these four as extern; another
// value type needs an instantiation here besides its header entries.
template class DynamicVariable<bool>;
template class DynamicVariable<int64_t>;
template class DynamicVariable<double>;
template class DynamicVariable<std::string>;

}  // namespace ng
