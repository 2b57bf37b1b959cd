// UiAtlas: the one RGBA image the UI draws every sprite and glyph from, built on the CPU at
// start-up and uploaded once. Everything in it is a signed distance field, so a shape stays
// crisp when it is drawn far larger than it was baked and smooth when it is drawn smaller.
//
//   UiAtlasImage atlas(2048, 1024);
//   UiAtlasRect r;
//   if (atlas.Allocate(144, 144, r)) atlas.Put(r.x + 3, r.y + 5, {EncodeDistance(-2.5f), 0, 0, 255});
//
// Channels (each an 8-bit distance: 128 on the edge, higher inside, 0/255 at kSdfSpread texels,
// fewer for glyphs; the shader measures the field's slope on screen, so the spread may differ):
//   A  the shape itself (its coverage),
//   R  a darker detail inside it (a coin's rim, a lock's keyhole rim),
//   G  a lighter detail (a highlight),
//   B  plain opacity, not a distance (the sunburst fades outwards); 255 almost everywhere.
// Rows are stored from the top (y = 0 is the first row uploaded), texel coordinates count from
// the top-left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ng {

// How many texels of distance each side of an edge the 8-bit channels can tell apart.
inline constexpr float kSdfSpread = 8.0f;

// A signed distance in texels (negative inside, the usual convention) as an 8-bit channel that
// reaches 0 and 255 at `spread` texels out and in.
uint8_t EncodeDistance(float signedDistance, float spread = kSdfSpread);

struct UiAtlasRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct UiTexel {
  uint8_t r = 0, g = 0, b = 255, a = 0;
};

class UiAtlasImage {
 public:
  UiAtlasImage(int width, int height);
  // An image read back from a bake: every row is in use.
  UiAtlasImage(int width, int height, std::vector<UiTexel> texels);
  ~UiAtlasImage();
  UiAtlasImage(const UiAtlasImage&) = delete;
  UiAtlasImage& operator=(const UiAtlasImage&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<UiTexel>& texels() const { return texels_; }

  // A free width x height rect with a 2-texel gutter so filtering never reads a neighbour; false
  // when the image is full. stb_rect_pack's skyline packer, one rect at a time: each goes as low
  // as it fits (bottom-left), so short glyphs fill the room beside tall sprites.
  bool Allocate(int width, int height, UiAtlasRect& out);
  void Put(int x, int y, UiTexel t) {
    texels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = t;
  }
  UiTexel At(int x, int y) const {
    return texels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  }
  // The rows used so far (the rest of the image is empty).
  int usedHeight() const { return usedHeight_; }

 private:
  struct Packer;  // stb_rect_pack's state (it points into itself: kept in one place)
  int width_, height_;
  std::vector<UiTexel> texels_;
  std::unique_ptr<Packer> packer_;  // none for an image read back (it is full)
  int usedHeight_ = 0;
};

// Plain values to and from a baked file's bytes (UiBake), in this machine's byte order: the file
// is made by the same build that reads it.
namespace bake {
template <class T>
void Put(std::string& out, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
bool Get(std::string_view& in, T& v) {
  static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>, "flags go through GetFlag");
  if (in.size() < sizeof v) return false;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return true;
}
// Nothing read from a file is trusted: a flag is one byte that must be 0 or 1 (copying any other
// byte into a bool makes a value no bool may hold), a measure a finite float within +-limit.
inline void PutFlag(std::string& out, bool v) { Put(out, static_cast<uint8_t>(v ? 1 : 0)); }
inline bool GetFlag(std::string_view& in, bool& v) {
  uint8_t b = 0;
  if (!Get(in, b) || b > 1) return false;
  v = b == 1;
  return true;
}
inline bool GetMeasure(std::string_view& in, float& v, float limit) {
  return Get(in, v) && v >= -limit && v <= limit;  // false for NaN too
}
// A rect wholly inside a width x height image (sizes may be 0), so the sums the renderer makes
// of its coordinates stay small.
inline bool Inside(const UiAtlasRect& r, int width, int height) {
  return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && static_cast<int64_t>(r.x) + r.width <= width &&
         static_cast<int64_t>(r.y) + r.height <= height;
}
}  // namespace bake

}  // namespace ng
