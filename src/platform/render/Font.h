// Font: a TrueType font baked once into the UI atlas as signed-distance glyphs (stb_truetype),
// and the measures the UI renderer lays text out with. No GL here: the atlas is uploaded by
// the UiRenderer.
//
//   Font font;
//   if (!font.Load("/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf", error)) ...;
//   font.Bake(atlas, error);                      // ASCII and Latin-1 into the atlas
//   float w = font.Measure("Level 3", 40);         // canvas units for a 40-unit line box
//   for (size_t i = 0; i < s.size();) { uint32_t c = Font::NextCodepoint(s, i); ... font.Find(c) ... }
//
// Sizes. A Text's fontSize is the height of its line box; capitals fill kCapFraction of it.
// Glyphs are baked so capitals are kBakedCapHeight texels tall; Scale(fontSize) turns baked
// texels into canvas units. A codepoint the font lacks (or outside Latin-1) has no glyph and
// draws nothing.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/UiAtlas.h"

namespace ng {

struct FontGlyph {
  bool present = false;      // the font has it and it is baked
  bool visible = false;      // it has ink (a space has none)
  UiAtlasRect cell;          // texels in the atlas, padding included
  float xoff = 0, yoff = 0;  // the cell's top-left from the pen on the baseline, baked texels, y down
  float advance = 0;         // baked texels
};

class Font {
 public:
  static constexpr float kCapFraction = 0.7f;
  static constexpr float kBakedCapHeight = 44;
  // Texels of distance field around each glyph (smaller than the sprites': text is never drawn
  // small enough to need more, and it keeps the atlas small).
  static constexpr float kGlyphSpread = 6;

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  // Moves keep the glyph data where it was (a baked atlas read on another thread moves in).
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;

  // Reads and parses the file; false with the reason (missing, unreadable, not a font).
  bool Load(const std::string& file, std::string& error);
  // Bakes ASCII 32..126 and Latin-1 160..255; false when the atlas is full.
  bool Bake(UiAtlasImage& atlas, std::string& error);
  bool ready() const { return baked_; }

  // Null for a codepoint with no glyph.
  const FontGlyph* Find(uint32_t codepoint) const {
    if (codepoint >= glyphs_.size() || !glyphs_[codepoint].present) return nullptr;
    return &glyphs_[codepoint];
  }
  // Extra advance between a pair, baked texels (ASCII pairs; 0 otherwise).
  float Kerning(uint32_t a, uint32_t b) const {
    if (a < kKernFirst || b < kKernFirst || a > kKernLast || b > kKernLast) return 0;
    return kerning_[(a - kKernFirst) * kKernCount + (b - kKernFirst)];
  }
  // Canvas units per baked texel for a line box fontSize tall.
  static float Scale(float fontSize) { return kCapFraction * fontSize / kBakedCapHeight; }
  // The width of one line in canvas units (advances and kerning; missing glyphs add nothing).
  float Measure(std::string_view line, float fontSize) const;

  // The codepoint at s[i] (UTF-8; a byte that does not start a valid sequence is taken as
  // Latin-1), advancing i past it.
  static uint32_t NextCodepoint(std::string_view s, size_t& i);

  // The baked glyphs and kerning as bytes (UiBake's file), and back: a font read this way is
  // ready without its file being parsed. Read is false on a short or malformed record.
  void WriteBaked(std::string& out) const;
  bool ReadBaked(std::string_view& in);

 private:
  static constexpr uint32_t kKernFirst = 32, kKernLast = 126, kKernCount = kKernLast - kKernFirst + 1;
  struct Info;
  std::unique_ptr<Info> info_;
  std::vector<unsigned char> data_;
  std::array<FontGlyph, 256> glyphs_{};
  std::vector<float> kerning_;
  bool baked_ = false;
};

}  // namespace ng
