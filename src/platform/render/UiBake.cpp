#include "platform/render/UiBake.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#ifndef NG_UI_BAKE_VERSION
// Builds that supply no version all share this key, so they accept each other's files.
#define NG_UI_BAKE_VERSION "dev"
#endif

namespace ng {
namespace {

// Eight characters with no terminator, so the length is taken with sizeof.
constexpr char kMagic[8] = {'N', 'G', 'U', 'I', 'A', 'T', 'L', '2'};
// The full-size canvas the shelves pack into; only the rows in use are kept.
constexpr int kAtlasWidth = 2048, kAtlasMaxHeight = 2048;

bool ReadFile(const std::string& file, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  // fread returns 0 at the end and on an error alike; ferror tells them apart.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

constexpr int kChannels = 4;
uint8_t Channel(const UiTexel& t, int c) { return c == 0 ? t.r : c == 1 ? t.g : c == 2 ? t.b : t.a; }

// Walks the image one whole channel at a time. A row of 5, 5, 5, 7 becomes the differences 5, 0,
// 0, 2, written as the pairs (1,5) (2,0) (1,2). Runs may carry on across rows and channels, and
// differences wrap modulo 256: 5 followed by 3 gives 254.
std::vector<uint8_t> EncodeTexels(const UiAtlasImage& image) {
  const auto& texels = image.texels();
  const size_t w = static_cast<size_t>(image.width()), h = static_cast<size_t>(image.height());
  std::vector<uint8_t> out;
  uint8_t runByte = 0;
  size_t runLength = 0;
  auto endRun = [&] {
    if (runLength == 0) return;
    out.push_back(static_cast<uint8_t>(runLength));
    out.push_back(runByte);
    runLength = 0;
  };
  for (int c = 0; c < kChannels; ++c)
    for (size_t y = 0; y < h; ++y) {
      uint8_t left = 0;
      for (size_t x = 0; x < w; ++x) {
        const uint8_t v = Channel(texels[y * w + x], c);
        const uint8_t d = static_cast<uint8_t>(v - left);
        left = v;
        // A count has to fit in one byte, so 255 equal bytes close a run.
        if (runLength > 0 && (d != runByte || runLength == 255)) endRun();
        runByte = d;
        ++runLength;
      }
    }
  endRun();
  return out;
}

bool DecodeTexels(std::string_view in, int width, int height, std::vector<UiTexel>& texels) {
  // Three straight passes (runs into planes, rows summed from the left, planes interleaved)
  // rather than one with a division per byte: this runs on every launch.
  const size_t w = static_cast<size_t>(width), count = w * static_cast<size_t>(height);
  const size_t total = count * kChannels;
  std::vector<uint8_t> planes(total);
  uint8_t* at = planes.data();
  const uint8_t* const end = at + total;
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  size_t i = 0;
  for (; at < end; i += 2) {
    if (i + 1 >= in.size()) return false;
    const size_t n = bytes[i];
    // A zero count or a run past the end is refused before memset writes, so the loop ends with
    // exactly the expected number of bytes.
    if (n == 0 || n > static_cast<size_t>(end - at)) return false;
    std::memset(at, bytes[i + 1], n);
    at += n;
  }
  if (i != in.size()) return false;
  // `left` restarts at zero for each row, as in EncodeTexels. The byte sum wraps, so 5 + 254 comes
  // back to 3.
  for (uint8_t* row = planes.data(); row < end; row += w) {
    uint8_t left = 0;
    for (size_t x = 0; x < w; ++x) row[x] = left = static_cast<uint8_t>(left + row[x]);
  }
  texels.resize(count);
  const uint8_t *r = planes.data(), *g = r + count, *b = g + count, *a = b + count;
  for (size_t t = 0; t < count; ++t) texels[t] = {r[t], g[t], b[t], a[t]};
  return true;
}

}  // namespace

std::string_view UiBakeVersion() { return NG_UI_BAKE_VERSION; }

bool HashFontFile(const std::string& fontFile, uint64_t& hash) {
  std::string bytes;
  if (fontFile.empty() || !ReadFile(fontFile, bytes)) return false;
  hash = Fnv1a(bytes);
  return true;
}

bool BakeUiAtlas(const std::string& fontFile, UiAtlasContents& out, std::string& fontError, std::string& error) {
  UiAtlasImage canvas(kAtlasWidth, kAtlasMaxHeight);
  // Sprites go in first, so the font gets the room that remains.
  if (!out.sprites.Bake(canvas, error)) return false;
  if (out.font.Load(fontFile, fontError)) out.font.Bake(canvas, fontError);
  // Rows in use, rounded up to 4 so the upload's rows stay aligned.
  const int height = std::max(4, (canvas.usedHeight() + 3) / 4 * 4);
  // 701 used rows are kept as 704. The copy cannot run past the canvas, whose 2048 rows are
  // already a multiple of 4.
  std::vector<UiTexel> texels(canvas.texels().begin(),
                              canvas.texels().begin() + static_cast<std::ptrdiff_t>(height) * kAtlasWidth);
  out.image = std::make_unique<UiAtlasImage>(kAtlasWidth, height, std::move(texels));
  return true;
}

std::string UiAtlasKey(uint64_t fontHash) {
  std::string out(kMagic, sizeof kMagic);
  const std::string_view version = UiBakeVersion();
  bake::Put(out, static_cast<uint32_t>(version.size()));
  out += version;
  bake::Put(out, fontHash);
  return out;
}

std::string SerializeUiAtlas(const UiAtlasContents& c, uint64_t fontHash) {
  std::string out = UiAtlasKey(fontHash);
  bake::Put(out, static_cast<int32_t>(c.image->width()));
  bake::Put(out, static_cast<int32_t>(c.image->height()));
  // The web build downloads this file, so the size matters: each channel is stored as a plane,
  // every row as differences from the texel to its left (distance fields are smooth, so these
  // are small and repeat), and the bytes as runs (a count, then the byte).
  const std::vector<uint8_t> coded = EncodeTexels(*c.image);
  bake::Put(out, static_cast<uint32_t>(coded.size()));
  out.append(reinterpret_cast<const char*>(coded.data()), coded.size());
  c.sprites.WriteBaked(out);
  c.font.WriteBaked(out);
  return out;
}

namespace {
// The records as the renderer will use them, against the image they point into: every sprite
// this build draws, in its order, each cell inside the image with room for its padding (and a
// nine-slice's corners), the solid block and every glyph cell inside it too. The font's own
// reader has refused flags that are not 0 or 1 and measures that are not small finite numbers.
bool RecordsFit(const UiSprites& sprites, const Font& font, int width, int height) {
  const UiAtlasRect& solid = sprites.solid();
  if (!bake::Inside(solid, width, height) || solid.width < 1 || solid.height < 1) return false;
  const std::vector<std::string_view>& names = UiSprites::Names();
  if (sprites.all().size() != names.size()) return false;
  for (size_t i = 0; i < names.size(); ++i) {
    const UiSprite& s = sprites.all()[i];
    if (s.name != names[i] || !bake::Inside(s.cell, width, height) || s.pad < 0) return false;
    // Room for the box between the paddings (the renderer divides by its width), and for a
    // nine-slice's corners; anything else has no corner.
    const int64_t edge = static_cast<int64_t>(s.pad) + (s.nineSlice ? s.corner : 0);
    if (2 * edge >= s.cell.width || 2 * edge >= s.cell.height) return false;
    if (s.nineSlice ? s.corner < 1 : s.corner != 0) return false;
  }
  for (uint32_t cp = 0; cp < 256; ++cp)
    if (const FontGlyph* g = font.Find(cp); g && !bake::Inside(g->cell, width, height)) return false;
  return true;
}
}  // namespace

bool ParseUiAtlas(std::string_view in, uint64_t fontHash, UiAtlasContents& out, std::string& why) {
  if (in.size() < sizeof kMagic || in.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
    why = "not a baked UI atlas";
    return false;
  }
  in.remove_prefix(sizeof kMagic);
  uint32_t versionSize = 0;
  if (!bake::Get(in, versionSize) || versionSize > in.size()) {
    why = "truncated";
    return false;
  }
  if (in.substr(0, versionSize) != UiBakeVersion()) {
    why = "baked by another version of the code";
    return false;
  }
  in.remove_prefix(versionSize);
  uint64_t bakedFont = 0;
  int32_t w = 0, h = 0;
  if (!bake::Get(in, bakedFont) || !bake::Get(in, w) || !bake::Get(in, h)) {
    why = "truncated";
    return false;
  }
  if (bakedFont != fontHash) {
    why = "baked from another font file";
    return false;
  }
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    why = "malformed";
    return false;
  }
  uint32_t codedSize = 0;
  if (!bake::Get(in, codedSize) || codedSize > in.size()) {
    why = "truncated";
    return false;
  }
  // Each run of two bytes gives at most 255: too few bytes for the image are refused before
  // the image is made.
  if (uint64_t{codedSize} / 2 * 255 < uint64_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h) * kChannels) {
    why = "malformed";
    return false;
  }
  std::vector<UiTexel> texels;
  if (!DecodeTexels(in.substr(0, codedSize), w, h, texels)) {
    why = "malformed";
    return false;
  }
  in.remove_prefix(codedSize);
  // Read aside: a file refused halfway leaves `out` as it was, for the bake that follows.
  UiAtlasContents read;
  if (!read.sprites.ReadBaked(in) || !read.font.ReadBaked(in) || !in.empty() ||
      !RecordsFit(read.sprites, read.font, w, h)) {
    why = "malformed";
    return false;
  }
  read.image = std::make_unique<UiAtlasImage>(w, h, std::move(texels));
  out = std::move(read);
  return true;
}

bool LoadUiAtlas(const std::string& bakedFile, const std::string& fontFile, UiAtlasContents& out, std::string& why) {
  std::string bytes;
  if (bakedFile.empty() || !ReadFile(bakedFile, bytes)) {
    why = "no baked UI atlas at '" + bakedFile + "'";
    return false;
  }
  uint64_t fontHash = 0;
  if (!HashFontFile(fontFile, fontHash)) {
    why = "cannot read the font " + fontFile;
    return false;
  }
  if (!ParseUiAtlas(bytes, fontHash, out, why)) {
    why = bakedFile + ": " + why;
    return false;
  }
  return true;
}

std::shared_ptr<UiAtlasRead> ReadUiAtlas(const std::string& bakedFile, const std::string& fontFile) {
  auto read = std::make_shared<UiAtlasRead>();
  // A failed read is still returned, with `loaded` false and the reason in `why`.
  read->loaded = LoadUiAtlas(bakedFile, fontFile, read->contents, read->why);
  return read;
}

}  // namespace ng
