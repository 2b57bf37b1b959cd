#include "platform/render/UiBake.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#ifndef NG_UI_BAKE_VERSION
#define NG_UI_BAKE_VERSION "dev"
#endif

namespace ng {
namespace {

constexpr char kMagic[8] = {'N', 'G', 'U', 'I', 'A', 'T', 'L', '1'};
// The full-size canvas the shelves pack into; only the rows in use are kept.
constexpr int kAtlasWidth = 2048, kAtlasMaxHeight = 2048;

bool ReadFile(const std::string& file, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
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
  if (!out.sprites.Bake(canvas, error)) return false;
  if (out.font.Load(fontFile, fontError)) out.font.Bake(canvas, fontError);
  // Rows in use, rounded up to 4 so the upload's rows stay aligned.
  const int height = std::max(4, (canvas.usedHeight() + 3) / 4 * 4);
  std::vector<UiTexel> texels(canvas.texels().begin(),
                              canvas.texels().begin() + static_cast<std::ptrdiff_t>(height) * kAtlasWidth);
  out.image = std::make_unique<UiAtlasImage>(kAtlasWidth, height, std::move(texels));
  return true;
}

std::string SerializeUiAtlas(const UiAtlasContents& c, uint64_t fontHash) {
  std::string out(kMagic, sizeof kMagic);
  const std::string_view version = UiBakeVersion();
  bake::Put(out, static_cast<uint32_t>(version.size()));
  out += version;
  bake::Put(out, fontHash);
  bake::Put(out, static_cast<int32_t>(c.image->width()));
  bake::Put(out, static_cast<int32_t>(c.image->height()));
  // Runs of equal texels (most of the atlas is empty space or solid inside): a run's length,
  // then its texel. The web build downloads this file, so the size matters.
  const auto& texels = c.image->texels();
  for (size_t i = 0; i < texels.size();) {
    const UiTexel t = texels[i];
    size_t n = 1;
    while (i + n < texels.size() && n < 0xFFFF && std::memcmp(&texels[i + n], &t, sizeof t) == 0) ++n;
    bake::Put(out, static_cast<uint16_t>(n));
    bake::Put(out, t);
    i += n;
  }
  c.sprites.WriteBaked(out);
  c.font.WriteBaked(out);
  return out;
}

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
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<UiTexel> texels(count);
  for (size_t filled = 0; filled < count;) {
    uint16_t n = 0;
    UiTexel t;
    if (!bake::Get(in, n) || !bake::Get(in, t)) {
      why = "truncated";
      return false;
    }
    if (n == 0 || n > count - filled) {
      why = "malformed";
      return false;
    }
    std::fill_n(texels.begin() + static_cast<std::ptrdiff_t>(filled), n, t);
    filled += n;
  }
  if (!out.sprites.ReadBaked(in) || !out.font.ReadBaked(in) || !in.empty()) {
    why = "malformed";
    return false;
  }
  out.image = std::make_unique<UiAtlasImage>(w, h, std::move(texels));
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

}  // namespace ng
