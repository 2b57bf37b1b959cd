#include "core/Content.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/ProcessState.h"

namespace ng {
namespace {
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
  try {
    out = Json::parse(text);
  } catch (const Json::parse_error& e) {
    error = std::string(relative) + ": not valid JSON (byte " + std::to_string(e.byte) + ")";
    return false;
  }
  return true;
}

}  // namespace ng
