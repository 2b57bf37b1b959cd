#include "tuning/JSONUtils.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "tuning/Constants.h"
#include "tuning/DynamicVariable.h"
#include "tuning/OrlimoLog.h"

namespace ng {
namespace {

// A failure of the reading, with where it happened.
struct ReadFailure : std::runtime_error {
  // The place is a byte offset for broken text, or a path such as /res/s_id for a value of the
  // wrong type.
  ReadFailure(const std::string& what, std::string where) : std::runtime_error(what), at(std::move(where)) {}
  std::string at;
};

enum class Kind { Null, Boolean, Integer, Double, String, Array, Object };

// The JSON library's own names of the types, as the messages have always used them.
const char* TypeName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Integer:
    case Kind::Double: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "unknown";
}

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0;
  std::string text;
};

// The parser's events kept only as far as applying needs them: the top level's type, and the
// members of its (last) "res" with their values; anything nested deeper is only counted.
// A name seen again keeps its first place and takes the new value, as a JSON object would;
// the index makes that one lookup per member instead of a walk along the members so far.
// Every number is sorted by its raw text: a "." makes it a double, anything else an integer
// (0 when its text is no 64-bit integer).
class ReplySax {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit ReplySax(const std::function<bool()>* spent) : spent_(spent) {}

  struct Member {
    const std::string* name;  // the index's key: node keys never move
    Value value;
  };
  Kind rootKind = Kind::Null;
  bool hasRes = false;
  Kind resKind = Kind::Null;
  std::vector<Member> members;
  std::string error;
  size_t errorByte = 0;
  bool cut = false;

  bool null() { return Put(Value{}); }
  bool boolean(bool v) {
    Value x;
    x.kind = Kind::Boolean;
    x.boolean = v;
    return Put(std::move(x));
  }
  bool number_integer(number_integer_t v) { return Put(Integer(v)); }
  bool number_unsigned(number_unsigned_t v) {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) return Put(Integer(0));
    return Put(Integer(static_cast<int64_t>(v)));
  }
  bool number_float(number_float_t v, const string_t& raw) {
    if (raw.find('.') != string_t::npos) {
      Value x;
      x.kind = Kind::Double;
      x.number = v;
      return Put(std::move(x));
    }
    int64_t whole = 0;
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), whole);
    if (ec != std::errc() || end != raw.data() + raw.size()) whole = 0;
    return Put(Integer(whole));
  }
  bool string(string_t& v) {
    Value x;
    x.kind = Kind::String;
    if (InRes()) x.text = std::move(v);  // a text anywhere else is never read
    return Put(std::move(x));
  }
  bool binary(binary_t&) { return Put(Value{}); }
  bool start_object(std::size_t) { return Open(Kind::Object); }
  bool start_array(std::size_t) { return Open(Kind::Array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(string_t& k) {
    if (!Tick()) return false;
    if (depth_ == 1) {
      topKey_ = std::move(k);
    } else if (InRes()) {
      resKey_ = std::move(k);
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    error = ex.what();
    errorByte = position;
    return false;
  }

 private:
  static Value Integer(int64_t v) {
    Value x;
    x.kind = Kind::Integer;
    x.integer = v;
    return x;
  }
  // Inside the "res" object, where its members' values are.
  bool InRes() const { return depth_ == 2 && resOpen_; }
  // The time check is made every few thousand events: the clock is cheap, but not free.
  bool Tick() {
    if (spent_ && ++events_ % 4096 == 0 && (*spent_)()) {
      cut = true;
      return false;
    }
    return true;
  }
  bool Put(Value v) {
    if (!Tick()) return false;
    if (depth_ == 0) {
      rootKind = v.kind;
    } else if (depth_ == 1 && rootKind == Kind::Object && topKey_ == Constants::RESULT_FIELD) {
      // A later "res" replaces the earlier one whole.
      hasRes = true;
      resKind = v.kind;
      members.clear();
      index_.clear();
    } else if (InRes()) {
      auto [at, added] = index_.try_emplace(resKey_, members.size());
      if (added) {
        members.push_back(Member{&at->first, std::move(v)});
      } else {
        members[at->second].value = std::move(v);
      }
    }
    return true;
  }
  bool Open(Kind kind) {
    const bool res = depth_ == 1 && rootKind == Kind::Object && topKey_ == Constants::RESULT_FIELD;
    Value v;
    v.kind = kind;
    if (!Put(std::move(v))) return false;
    if (res && kind == Kind::Object) resOpen_ = true;
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    if (depth_ == 1) resOpen_ = false;
    return Tick();
  }

  const std::function<bool()>* spent_;
  uint64_t events_ = 0;
  size_t depth_ = 0;  // containers open
  bool resOpen_ = false;
  std::string topKey_, resKey_;
  std::unordered_map<std::string, size_t> index_;
};

// Changes only the bytes a to z, whatever the locale, so level_2 becomes LEVEL_2 and multi-byte
// UTF-8 characters stay intact.
std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string JSONUtils::ExtractIDAndUpdateDynamicVariables(const std::string& json) {
  return *ExtractIDAndUpdateDynamicVariables(json, nullptr);
}

std::optional<std::string> JSONUtils::ExtractIDAndUpdateDynamicVariables(const std::string& json,
                                                                         const std::function<bool()>& spent) {
  std::string id = "000";
  try {
    ReplySax sax(spent ? &spent : nullptr);
    if (!nlohmann::json::sax_parse(json, &sax)) {
      if (sax.cut) return std::nullopt;
      throw ReadFailure(sax.error, "byte " + std::to_string(sax.errorByte));
    }
    if (sax.rootKind != Kind::Object)
      throw ReadFailure(std::string("the answer is a JSON ") + TypeName(sax.rootKind) + ", not an object", "/");
    if (!sax.hasRes) {
      OrlimoLog::ErrorFormat("Result field \"res\" could not be found in the JSON string. JSON string given : {0}",
                             json);
      return std::string("000");
    }
    if (sax.resKind != Kind::Object)
      throw ReadFailure(std::string("\"res\" is a JSON ") + TypeName(sax.resKind) + ", not an object", "/res");
    for (ReplySax::Member& m : sax.members) {
      const std::string& name = *m.name;
      Value& value = m.value;
      if (name == Constants::S_ID) {
        if (value.kind != Kind::String)
          throw ReadFailure(std::string("\"s_id\" is a JSON ") + TypeName(value.kind) + ", not a string", "/res/s_id");
        id = value.text;
        continue;
      }
      switch (value.kind) {
        case Kind::String: DynamicVariable<std::string>::Update(UpperCase(name), std::move(value.text)); break;
        case Kind::Boolean: DynamicVariable<bool>::Update(UpperCase(name), value.boolean); break;
        case Kind::Integer: DynamicVariable<int64_t>::Update(UpperCase(name), value.integer); break;
        case Kind::Double: DynamicVariable<double>::Update(UpperCase(name), value.number); break;
        case Kind::Null: throw ReadFailure("the value of \"" + name + "\" is null", "/res/" + name);
        case Kind::Array:
        case Kind::Object:
          OrlimoLog::WarningFormat(
              "Cannot recognize standard type {0} : please get in touch with your publishing manager.",
              TypeName(value.kind));
          break;
      }
    }
  } catch (const ReadFailure& f) {
    OrlimoLog::ErrorFormat("There was an error trying to parse json \"{0}\". Error was {1} ({2})", json, f.what(),
                           f.at);
  }
  return id;
}

}  // namespace ng
