/*
 * Turns a server's answer into updates of typed variables plus one id string. The text goes
 * through a SAX handler because the parser hands over a number's raw text there, which a finished
 * document no longer holds. The resulting tree is then walked once, and a member's JSON type
 * selects the DynamicVariable registry that receives it. Parsing ends before the first update, so
 * text that is not JSON changes no variable, whereas a failure met during the walk leaves the
 * earlier members applied.
 */
#include "tuning/JSONUtils.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "core/Reflection.h"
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

// The JSON parser's events turned into a document, with every number sorted by its raw text:
// a "." makes it a double, anything else an integer (0 when its text is no 64-bit integer).
class SortingSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;
  std::string error;
  size_t errorByte = 0;

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool v) { return Put(Json(v)); }
  bool number_integer(number_integer_t v) { return Put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) {
    // Non-negative integers arrive here: 9223372036854775807 is kept, while 9223372036854775808
    // becomes 0 instead of wrapping to a negative number.
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max())) return Put(Json(int64_t{0}));
    return Put(Json(static_cast<int64_t>(v)));
  }
  // Besides fractions and exponents, the parser sends integers too big for 64 bits here. 2.0 stays
  // a double; for 1e3, from_chars reads 1 and stops at the 'e', so the end check turns the result
  // into 0.
  bool number_float(number_float_t v, const string_t& raw) {
    if (raw.find('.') != string_t::npos) return Put(Json(v));
    int64_t whole = 0;
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), whole);
    if (ec != std::errc() || end != raw.data() + raw.size()) whole = 0;
    return Put(Json(whole));
  }
  bool string(string_t& v) { return Put(Json(v)); }
  bool binary(binary_t&) { return Put(Json()); }
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool key(string_t& k) {
    key_ = k;
    return true;
  }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_array() { return Close(); }
  // Returning false stops the parser and makes sax_parse return false, so the message and position
  // are kept for the caller to raise.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    error = ex.what();
    errorByte = position;
    return false;
  }

 private:
  // Stores v in the innermost open container, or as the root when none is open, and returns its
  // address inside the tree. A repeated key overwrites the earlier value.
  Json* Place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    Json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  bool Put(Json v) {
    Place(std::move(v));
    return true;
  }
  bool Open(Json container) {
    // Place has to run before the push, while the parent is on top and key_ still holds this
    // container's own key; the keys inside it overwrite key_.
    stack_.push_back(Place(std::move(container)));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  // The containers still open, outermost first, as pointers into root. They stay valid because
  // only the innermost one grows, and that can move only its children, which are already closed.
  std::vector<Json*> stack_;
  std::string key_;
};

// Changes only the bytes a to z, whatever the locale, so level_2 becomes LEVEL_2 and multi-byte
// UTF-8 characters stay intact.
std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const char* JsonTypeName(const Json& v) {
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return v.type_name();
}

}  // namespace

std::string JSONUtils::ExtractIDAndUpdateDynamicVariables(const std::string& json) {
  std::string id = "000";
  try {
    SortingSax sax;
    if (!Json::sax_parse(json, &sax)) throw ReadFailure(sax.error, "byte " + std::to_string(sax.errorByte));
    const Json& doc = sax.root;
    if (!doc.is_object()) throw ReadFailure(std::string("the answer is a JSON ") + doc.type_name() + ", not an object", "/");
    auto res = doc.find(Constants::RESULT_FIELD);
    if (res == doc.end()) {
      OrlimoLog::ErrorFormat("Result field \"res\" could not be found in the JSON string. JSON string given : {0}", json);
      return "000";
    }
    if (!res->is_object())
      throw ReadFailure(std::string("\"res\" is a JSON ") + res->type_name() + ", not an object", "/res");
    for (auto it = res->begin(); it != res->end(); ++it) {
      const std::string& name = it.key();
      const Json& value = it.value();
      // Tested before the type branches, so the id is not also stored as a text variable.
      if (name == Constants::S_ID) {
        if (!value.is_string())
          throw ReadFailure(std::string("\"s_id\" is a JSON ") + value.type_name() + ", not a string", "/res/s_id");
        id = value.get<std::string>();
      } else if (value.is_string()) {
        DynamicVariable<std::string>::Update(UpperCase(name), value.get<std::string>());
      } else if (value.is_boolean()) {
        DynamicVariable<bool>::Update(UpperCase(name), value.get<bool>());
      } else if (value.is_number_integer()) {
        DynamicVariable<int64_t>::Update(UpperCase(name), value.get<int64_t>());
      } else if (value.is_number_float()) {
        DynamicVariable<double>::Update(UpperCase(name), value.get<double>());
      } else if (value.is_null()) {
        // Ends the walk: with "a":1, "b":null, "c":2 in that order, A is updated and c is not
        // reached.
        throw ReadFailure("the value of \"" + name + "\" is null", "/res/" + name);
      } else {
        OrlimoLog::WarningFormat("Cannot recognize standard type {0} : please get in touch with your publishing manager.",
                                 JsonTypeName(value));
      }
    }
  } catch (const ReadFailure& f) {
    OrlimoLog::ErrorFormat("There was an error trying to parse json \"{0}\". Error was {1} ({2})", json, f.what(), f.at);
  }
  return id;
}

}  // namespace ng
