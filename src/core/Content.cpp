/*
 * Finds files under one shared root folder and turns their contents, or text from elsewhere, into
 * strings and JSON. ReadJson runs the whole path: ReadText opens what PathOf resolves, then
 * ParseJsonText measures the nesting before it hands the text to the parser. A failure found on
 * the way comes back as false with a message. The root is looked up at each read, so SetRoot
 * affects later reads only.
 */
#include "core/Content.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/ProcessState.h"

namespace ng {
namespace {
// A function-local static is built on first use, so the root is ready even if another static's
// initialiser asks for it.
std::string& RootRef() {
  static std::string root = "content";
  return root;
}
}  // namespace

const std::string& Content::Root() { return RootRef(); }
void Content::SetRoot(std::string dir) { RootRef() = std::move(dir); }

std::string Content::PathOf(std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') return std::string(relative);
  return RootRef() + "/" + std::string(relative);
}

bool Content::ReadText(std::string_view relative, std::string& out, std::string& error) {
  // Binary mode keeps line endings as stored, so the byte offset in a parse error matches the
  // file.
  std::ifstream in(PathOf(relative), std::ios::binary);
  if (!in) {
    error = std::string(relative) + ": cannot be read";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool Content::ReadJson(std::string_view relative, Json& out, std::string& error) {
  std::string text;
  if (!ReadText(relative, text, error)) return false;
  std::string why;
  if (!ParseJsonText(text, out, why)) {
    error = std::string(relative) + ": " + why;
    return false;
  }
  return true;
}

namespace {
// The deepest nesting of the text's arrays and objects, strings skipped; stops counting once
// past `limit`. Malformed text is the parser's business.
int NestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Steps over the escaped character, so an escaped quote doesn't end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The inner assignment runs only on a new maximum: with a limit of 64, the 65th open bracket
      // returns 65 and ends the scan.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}
}  // namespace

bool ParseJsonText(std::string_view text, Json& out, std::string& error) {
  if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
    error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  try {
    out = Json::parse(text);
  } catch (const Json::parse_error& e) {
    error = "not valid JSON (byte " + std::to_string(e.byte) + ")";
    return false;
  } catch (const Json::exception& e) {
    // out_of_range for a number no double holds (1e400), and whatever else the library raises.
    error = std::string("not readable JSON (") + e.what() + ")";
    return false;
  }
  return true;
}

}  // namespace ng
