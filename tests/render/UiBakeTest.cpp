// The baked UI atlas file (no GL): what the build writes reads back as the same atlas, sprites,
// glyphs and measures the start-up bake makes, and a file baked from another font, by another
// version of the code, or cut short is refused rather than drawn from.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/render/UiBake.h"
#include "support/TempFolder.h"

namespace ng {
namespace {

// Bakes the UI atlas once from a real font, serializes it to bytes, and checks what the reading
// side makes of them. One test sends the bytes through a file and compares the result with the
// bake still in memory. The other damages the bytes, the expected hash or the font file and
// expects a refusal, in most cases with its reason. Both tests share the bake, its font hash and
// its bytes, so they work on copies or views and leave those unchanged.
constexpr const char* kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

class UiBake : public ::testing::Test {
 protected:
  // The font is checked apart from the bake's own result, because its trouble is reported in a
  // separate string.
  static void SetUpTestSuite() {
    baked = std::make_unique<UiAtlasContents>();
    std::string fontError, error;
    ASSERT_TRUE(BakeUiAtlas(kFont, *baked, fontError, error)) << error;
    ASSERT_TRUE(baked->font.ready()) << fontError;
    ASSERT_TRUE(HashFontFile(kFont, fontHash));
    bytes = SerializeUiAtlas(*baked, fontHash);
  }
  static void TearDownTestSuite() { baked.reset(); }

  // A failed ASSERT here returns only from this helper, not from the test that called it.
  static void ExpectSame(const UiAtlasContents& a, const UiAtlasContents& b) {
    ASSERT_TRUE(a.image && b.image);
    EXPECT_EQ(a.image->width(), b.image->width());
    ASSERT_EQ(a.image->height(), b.image->height());
    EXPECT_EQ(0, std::memcmp(a.image->texels().data(), b.image->texels().data(), a.image->texels().size() * sizeof(UiTexel)));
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
    for (uint32_t cp : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{' '}, uint32_t{'W'}, uint32_t{0xE9}}) {
      const FontGlyph *x = a.font.Find(cp), *y = b.font.Find(cp);
      // Lacking a glyph counts as a match only if both fonts lack it; stopping on a mismatch keeps
      // the reads below from dereferencing null.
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
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before it is loaded.
  std::ofstream(file, std::ios::binary) << bytes;
  UiAtlasContents read;
  std::string why;
  ASSERT_TRUE(LoadUiAtlas(file, kFont, read, why)) << why;
  ExpectSame(*baked, read);
  // Two empty atlases would also compare equal, so this and the next check show there was
  // something to compare.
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
  // Index 12 is the version's first character, and flipping its lowest bit leaves the stored
  // length alone.
  otherCode[8 + 4] ^= 0x01;
  EXPECT_FALSE(ParseUiAtlas(otherCode, fontHash, out, why));
  EXPECT_NE(why.find("another version"), std::string::npos) << why;

  // The cuts run from an empty file, through one ending inside the magic, to one a single byte
  // short.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_FALSE(ParseUiAtlas(std::string_view(bytes).substr(0, cut), fontHash, out, why)) << cut;
  }
  // Extra bytes after a complete atlas are refused too.
  EXPECT_FALSE(ParseUiAtlas(bytes + "x", fontHash, out, why));

  // A font file whose bytes differ (one changed) does not match the bake.
  testing_support::TempFolder dir("ui-bake");
  std::ifstream in(kFont, std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Flipping a bit keeps the font's size the same, so only its content can give the change away.
  font[font.size() / 2] ^= 0x20;
  std::ofstream(dir.Sub("font.ttf"), std::ios::binary) << font;
  std::ofstream(dir.Sub("ui-atlas.bin"), std::ios::binary) << bytes;
  EXPECT_FALSE(LoadUiAtlas(dir.Sub("ui-atlas.bin"), dir.Sub("font.ttf"), out, why));
  EXPECT_FALSE(LoadUiAtlas(dir.Sub("missing.bin"), kFont, out, why));
  EXPECT_NE(why.find("no baked UI atlas"), std::string::npos) << why;
}

}  // namespace
}  // namespace ng
