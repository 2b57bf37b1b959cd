// Content: where authored data lives (the content/ folder) and reading files from it.
// Paths given to the engine are relative to the content root ("prefabs/nail.json").
#pragma once
#include <string>
#include <string_view>

#include "core/Reflection.h"

namespace ng {

class Content {
 public:
  static const std::string& Root();
  static void SetRoot(std::string dir);
  // Root + "/" + relative; absolute paths pass through.
  static std::string PathOf(std::string_view relative);
  // Whole file as text; false with `error` set ("<path>: cannot be read").
  static bool ReadText(std::string_view relative, std::string& out, std::string& error);
  // Parsed JSON; false with `error` naming the file and, for syntax errors, the byte offset.
  static bool ReadJson(std::string_view relative, Json& out, std::string& error);
};

}  // namespace ng
