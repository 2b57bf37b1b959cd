// JSONUtils: reads a configuration server's answer and applies its values to the tunable
// variables.
//
//   std::string segment = JSONUtils::ExtractIDAndUpdateDynamicVariables(body);
//   std::optional<std::string> s = JSONUtils::ExtractIDAndUpdateDynamicVariables(body, spent);
//
// The answer is a JSON object whose member "res" is an object: "s_id" (a JSON string) is the
// segment id, every other member a variable (name upper-cased, ASCII letters only). The
// value's raw JSON text picks the registry: a string -> text, true/false -> boolean, a number
// written with a "." -> double, any other number -> 64-bit integer (its digits read as one;
// 1e3, or digits beyond the 64-bit range, give 0). Arrays and objects are skipped with a
// warning. Members are applied in document order; a name given twice (exactly the same text)
// is applied once, at its first place, with its last value, and a repeated "res" replaces the
// earlier one whole. On a failure (not JSON, a top level or "res" that is not an object, an
// "s_id" that is not a string, a null value) the error is logged, the updates made so far
// stay, and the segment id found so far ("000" if none) is answered.
//
// The text is read first, in one pass whose time grows with its length alone (however many
// members, however nested), and applied only once it has been read whole: a syntax error
// anywhere applies nothing. With `spent`, asked now and then during the reading: once it
// answers true the reading stops, nothing is applied, nothing is logged and the answer is
// empty (the launch counts that as a network error).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace ng {

class JSONUtils {
 public:
  static std::string ExtractIDAndUpdateDynamicVariables(const std::string& json);
  static std::optional<std::string> ExtractIDAndUpdateDynamicVariables(const std::string& json,
                                                                       const std::function<bool()>& spent);
};

}  // namespace ng
