// UiBake: the UI atlas (every sprite and glyph as distance fields, with the font's measures)
// baked once into a file, so a launch reads it in a few milliseconds instead of rasterising it.
//
// The build bakes it (the ng-bake-ui-atlas tool, run by CMake) next to the game; the web build
// packs the same file. The file is keyed by the font file's bytes and by the baking code's
// version (a hash of its sources, NG_UI_BAKE_VERSION), so a changed font or changed baking code
// never draws from a stale file: the loader refuses it and the renderer bakes at start-up.
//
//   UiAtlasContents ui;
//   if (!LoadUiAtlas(bakedFile, fontFile, ui, why)) BakeUiAtlas(fontFile, ui, fontError, error);
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/render/Font.h"
#include "platform/render/Sprites.h"
#include "platform/render/UiAtlas.h"

namespace ng {

struct UiAtlasContents {
  std::unique_ptr<UiAtlasImage> image;  // only the rows in use
  UiSprites sprites;
  Font font;  // ready() when its glyphs are in the image
};

// The code's half of the key (the sources' hash given by the build, or "dev" without one).
std::string_view UiBakeVersion();
// The font's half of the key: a 64-bit hash of the file's bytes; false when it cannot be read.
bool HashFontFile(const std::string& fontFile, uint64_t& hash);

// Rasterises the sprites and, when `fontFile` loads, the font. False only when the sprites do
// not fit (no UI at all); a font that cannot be read leaves `font` not ready with `fontError`.
bool BakeUiAtlas(const std::string& fontFile, UiAtlasContents& out, std::string& fontError, std::string& error);
// The baked contents as the file's bytes, keyed by fontHash and UiBakeVersion().
std::string SerializeUiAtlas(const UiAtlasContents& contents, uint64_t fontHash);
// The key those bytes start with (a magic, UiBakeVersion() and fontHash); the body follows.
std::string UiAtlasKey(uint64_t fontHash);
// Reads a file SerializeUiAtlas wrote; false (and why) when missing, malformed, or keyed by
// another font or another version of the baking code. The body is not trusted for having the
// right key: every record is checked as it is read (flags, finite measures, every cell inside
// the image, each sprite this build draws), and a file refused anywhere leaves `out` untouched,
// so the caller bakes at start-up as for a stale file.
bool LoadUiAtlas(const std::string& bakedFile, const std::string& fontFile, UiAtlasContents& out, std::string& why);

// LoadUiAtlas's outcome kept for later: it needs no GL, so it can run on another thread while
// the window and its context open, and the renderer takes the contents from here.
struct UiAtlasRead {
  bool loaded = false;
  UiAtlasContents contents;
  std::string why;  // when not loaded
};
std::shared_ptr<UiAtlasRead> ReadUiAtlas(const std::string& bakedFile, const std::string& fontFile);
bool ParseUiAtlas(std::string_view bytes, uint64_t fontHash, UiAtlasContents& out, std::string& why);

}  // namespace ng
