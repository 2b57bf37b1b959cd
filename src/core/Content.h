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

// Deepest nesting of arrays and objects any document of the game may have. Deeper text is
// refused before it is parsed, so no reader, copy or writer of it can run out of stack.
inline constexpr int kMaxJsonDepth = 64;

// Parses outside text (a file, the save, a reply). Every failure of the JSON library (bad
// syntax, a number too large for a double, nesting past kMaxJsonDepth) is one answer: false
// with `error` saying why ("not valid JSON (byte 12)", "number overflow ...").
bool ParseJsonText(std::string_view text, Json& out, std::string& error);

}  // namespace ng
