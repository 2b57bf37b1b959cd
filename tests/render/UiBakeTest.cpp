// The baked UI atlas file (no GL): what the build writes reads back as the same atlas, sprites,
// glyphs and measures the start-up bake makes, and a file baked from another font, by another
// version of the code, cut short, or edited anywhere in its records is refused rather than drawn
// from, leaving what it was read into as it was for the start-up bake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "platform/render/UiBake.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

// Bakes the atlas once for the suite, serialises it under the font's hash, and lets the tests work
// on that shared byte string or on altered copies of it. The round trip goes through a real file
// and is compared field by field, while the refusal tests change the bytes, the hash or the font
// file and check the answer and often its reason. Layout finds offsets in the format and Poke
// writes values there, so both must change in step with the serialiser.
constexpr const char* kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

// The statics are shared by the whole suite, so tests treat them as read-only and edit copies; a
// change left in the bytes would reach whichever test runs next.
class UiBake : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    baked = std::make_unique<UiAtlasContents>();
    std::string fontError, error;
    ASSERT_TRUE(BakeUiAtlas(kFont, *baked, fontError, error)) << error;
    ASSERT_TRUE(baked->font.ready()) << fontError;
    ASSERT_TRUE(HashFontFile(kFont, fontHash));
    bytes = SerializeUiAtlas(*baked, fontHash);
  }
  static void TearDownTestSuite() { baked.reset(); }

  // A failed ASSERT here returns from this helper alone, and the calling test carries on. The size
  // checks come before the loop so that indexing the second sprite list stays in range.
  static void ExpectSame(const UiAtlasContents& a, const UiAtlasContents& b) {
    ASSERT_TRUE(a.image && b.image);
    EXPECT_EQ(a.image->width(), b.image->width());
    ASSERT_EQ(a.image->height(), b.image->height());
    EXPECT_EQ(
        0, std::memcmp(a.image->texels().data(), b.image->texels().data(), a.image->texels().size() * sizeof(UiTexel)));
    ASSERT_EQ(a.sprites.all().size(), b.sprites.all().size());
    for (size_t i = 0; i < a.sprites.all().size(); ++i) {
      const UiSprite &x = a.sprites.all()[i], &y = b.sprites.all()[i];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.cell.x, y.cell.x);
      EXPECT_EQ(x.cell.y, y.cell.y);
      EXPECT_EQ(x.cell.width, y.cell.width);
      EXPECT_EQ(x.pad, y.pad);
      EXPECT_EQ(x.nineSlice, y.nineSlice);
      EXPECT_EQ(x.corner, y.corner);
    }
    EXPECT_EQ(a.sprites.solid().x, b.sprites.solid().x);
    EXPECT_EQ(b.font.ready(), a.font.ready());
    // Covers a capital, a descender, a space that has no ink, a wide letter and a Latin-1 letter
    // beyond ASCII (0xE9). A glyph absent from both fonts passes; one absent from a single side
    // fails.
    for (uint32_t cp : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{' '}, uint32_t{'W'}, uint32_t{0xE9}}) {
      const FontGlyph *x = a.font.Find(cp), *y = b.font.Find(cp);
      ASSERT_EQ(x == nullptr, y == nullptr) << cp;
      if (!x) continue;
      EXPECT_EQ(x->cell.x, y->cell.x);
      EXPECT_EQ(x->cell.height, y->cell.height);
      EXPECT_FLOAT_EQ(x->advance, y->advance);
      EXPECT_FLOAT_EQ(x->yoff, y->yoff);
    }
    EXPECT_FLOAT_EQ(a.font.Kerning('A', 'V'), b.font.Kerning('A', 'V'));
    EXPECT_FLOAT_EQ(a.font.Measure("Level 12 - Wavy", 40), b.font.Measure("Level 12 - Wavy", 40));
  }

  static inline std::unique_ptr<UiAtlasContents> baked;
  static inline uint64_t fontHash = 0;
  static inline std::string bytes;
};

TEST_F(UiBake, TheFileReadsBackAsTheSameAtlasGlyphsAndMeasures) {
  testing_support::TempFolder dir("ui-bake");
  const std::string file = dir.Sub("ui-atlas.bin");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load below opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  UiAtlasContents read;
  std::string why;
  ASSERT_TRUE(LoadUiAtlas(file, kFont, read, why)) << why;
  ExpectSame(*baked, read);
  // Two empty atlases would also compare equal, so these last checks make sure there was something
  // to compare.
  EXPECT_GT(read.sprites.all().size(), 5u);
  EXPECT_GT(read.font.Measure("Hello", 40), 0.0f);
}

TEST_F(UiBake, AFileOfAnotherFontOrCodeOrCutShortIsRefused) {
  UiAtlasContents out;
  std::string why;
  EXPECT_FALSE(ParseUiAtlas(bytes, fontHash + 1, out, why));
  EXPECT_NE(why.find("another font"), std::string::npos) << why;

  // The version string follows the magic and its length; change one character of it.
  std::string otherCode = bytes;
  // Offset 12 is the first character, after 8 bytes of magic and 4 of length. The length stays
  // intact, so the string still reads whole and differs in content alone.
  otherCode[8 + 4] ^= 0x01;
  EXPECT_FALSE(ParseUiAtlas(otherCode, fontHash, out, why));
  EXPECT_NE(why.find("another version"), std::string::npos) << why;

  // The cuts fall at nothing at all, inside the magic, further in, halfway, and one byte short of
  // the end.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(ParseUiAtlas(std::string_view(bytes).substr(0, cut), fontHash, out, why)) << cut;
  }
  // A surplus byte is refused too: the records must end exactly where the file does.
  EXPECT_FALSE(ParseUiAtlas(bytes + "x", fontHash, out, why));

  // A font file whose bytes differ (one changed) does not match the bake.
  testing_support::TempFolder dir("ui-bake");
  std::ifstream in(kFont, std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Flipping one bit keeps the font's length, so a comparison of sizes could not tell the two
  // files apart.
  font[font.size() / 2] ^= 0x20;
  std::ofstream(dir.Sub("font.ttf"), std::ios::binary) << font;
  std::ofstream(dir.Sub("ui-atlas.bin"), std::ios::binary) << bytes;
  EXPECT_FALSE(LoadUiAtlas(dir.Sub("ui-atlas.bin"), dir.Sub("font.ttf"), out, why));
  EXPECT_FALSE(LoadUiAtlas(dir.Sub("missing.bin"), kFont, out, why));
  EXPECT_NE(why.find("no baked UI atlas"), std::string::npos) << why;
}

// Where the records are in the file: after the key, the image's size and its coded bytes.
struct Layout {
  size_t image, sprites, font;
  // Walks the records from the first, each a 4-byte name length, the name, then 25 bytes: cell 16,
  // padding 4, nine-slice flag 1, corner 4. The loop has no end test, so the name must be in the
  // file.
  size_t Sprite(const std::string& bytes, const std::string& name) const {
    size_t at = sprites + 16 + 4;  // the solid block, the count
    for (;;) {
      uint32_t len = 0;
      std::memcpy(&len, bytes.data() + at, 4);
      if (bytes.compare(at + 4, len, name) == 0) return at + 4 + len;  // its cell
      at += 4 + len + 16 + 4 + 1 + 4;
    }
  }
  // A glyph takes 30 bytes: two flags, a 16-byte cell and three floats. Past the font's one-byte
  // baked flag, 'A' (65) starts at font + 1 + 1950.
  size_t Glyph(uint32_t cp) const { return font + 1 + cp * (2 + 16 + 12); }
  // Glyph(256) is one past the last of the 256 glyph records; four more bytes lie before the first
  // kerning value.
  size_t Kerning() const { return Glyph(256) + 4; }
};

// Copies bytes because the fields follow one another unaligned. Callers name T outright, since its
// size decides how many bytes are overwritten.
template <class T>
void Poke(std::string& bytes, size_t at, T v) {
  std::memcpy(bytes.data() + at, &v, sizeof v);
}

TEST_F(UiBake, ARecordEditedAnywhereIsRefusedAndLeavesTheContentsForTheBake) {
  Layout l;
  l.image = UiAtlasKey(fontHash).size();
  uint32_t coded = 0;
  std::memcpy(&coded, bytes.data() + l.image + 8, 4);
  l.sprites = l.image + 12 + coded;
  // Relies on "close" being the last sprite written: the font starts right after that record's 25
  // bytes. A sprite added behind it would shift the font offsets used below.
  l.font = l.Sprite(bytes, "close") + 16 + 4 + 1 + 4;
  const size_t rounded = l.Sprite(bytes, "rounded"), star = l.Sprite(bytes, "star");
  const size_t glyphA = l.Glyph('A');
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
  };
  // Sprite offsets count from the cell: x at 0, y at 4, width at 8, padding at 16, nine-slice flag
  // at 20, corner at 21. The name ends just before the cell, so star - 2 turns "star" into "stxr".
  // NaN needs its own case because ordered comparisons with it are false, and a too-low or
  // too-high test would let it pass.
  const Case cases[] = {
      {"a glyph flag that is no bool", [&](std::string& b) { b[glyphA] = 2; }},
      {"a glyph's visible flag", [&](std::string& b) { b[glyphA + 1] = static_cast<char>(0xFF); }},
      {"the font's baked flag", [&](std::string& b) { b[l.font] = 7; }},
      {"a nine-slice flag", [&](std::string& b) { b[rounded + 16 + 4] = 3; }},
      {"a cell whose right edge overflows", [&](std::string& b) { Poke<int32_t>(b, star, INT32_MAX); }},
      {"a negative cell width", [&](std::string& b) { Poke<int32_t>(b, star + 8, -5); }},
      {"a cell below the image", [&](std::string& b) { Poke<int32_t>(b, star + 4, baked->image->height()); }},
      {"a glyph cell past the image", [&](std::string& b) { Poke<int32_t>(b, glyphA, INT32_MAX - 3); }},
      {"a padding as wide as the cell", [&](std::string& b) { Poke<int32_t>(b, star + 16, 1 << 30); }},
      {"a nine-slice without corners", [&](std::string& b) { Poke<int32_t>(b, rounded + 16 + 4 + 1, 0); }},
      {"corners wider than the cell", [&](std::string& b) { Poke<int32_t>(b, rounded + 16 + 4 + 1, 1 << 30); }},
      {"an icon with corners", [&](std::string& b) { Poke<int32_t>(b, star + 16 + 4 + 1, 3); }},
      {"a sprite this build does not draw", [&](std::string& b) { b[star - 2] = 'x'; }},
      {"an empty solid block", [&](std::string& b) { Poke<int32_t>(b, l.sprites + 8, 0); }},
      {"a NaN advance", [&](std::string& b) { Poke<float>(b, glyphA + 2 + 16 + 8, nan); }},
      {"a huge offset", [&](std::string& b) { Poke<float>(b, glyphA + 2 + 16, 1e30f); }},
      {"an infinite kerning", [&](std::string& b) { Poke<float>(b, l.Kerning(), inf); }},
      {"an image far larger than its bytes", [&](std::string& b) { Poke<int32_t>(b, l.image + 4, 8192); }},
  };
  UiAtlasContents out;
  std::string why;
  ASSERT_TRUE(ParseUiAtlas(bytes, fontHash, out, why)) << why;
  // Kept to compare addresses: if a refused parse replaced the image, the pointer in the contents
  // would differ.
  const UiAtlasImage* image = out.image.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case, so that a refusal cannot come from an earlier edit.
    std::string edited = bytes;
    c.edit(edited);
    ASSERT_NE(edited, bytes);
    EXPECT_FALSE(ParseUiAtlas(edited, fontHash, out, why));
    // This reason shows that the key was accepted and the records themselves were turned down.
    EXPECT_EQ(why, "malformed");
    EXPECT_EQ(out.image.get(), image);
    EXPECT_EQ(out.sprites.all().size(), baked->sprites.all().size());
  }
  // What the renderer then does, as for a stale file: it bakes into the same contents.
  std::string fontError, error;
  // The contents already hold a parsed atlas here, so the bake has to replace the sprites and
  // glyphs rather than add to them.
  ASSERT_TRUE(BakeUiAtlas(kFont, out, fontError, error)) << error;
  ExpectSame(*baked, out);
}

}  // namespace
}  // namespace ng
