// nailgame-icons: draws the web app's icons and favicon at build time from the game's own art:
// the hammer (grip, handle, steel head), a nail standing in a plank and a coin, in the colours
// of the game's materials, on the page's sky colour.
//
//   nailgame-icons <output folder> <materials.json>
//
// Writes icon-192.png, icon-512.png (rounded square, transparent corners), icon-maskable-512.png
// (full bleed, the art inside the maskable safe circle), apple-touch-icon.png (180 px, opaque)
// and favicon.ico (one 32 px PNG inside). Every shape is a signed distance function, so each
// size is drawn sharp with one coverage sample per pixel from the distance (no scaling down).
// The web build compiles it with emscripten and runs it under node (its emulator).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

struct V2 {
  float x, y;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Len(V2 a) { return std::sqrt(Dot(a, a)); }

Rgba Hex(const std::string& text) {
  Rgba c;
  unsigned v = 0;
  if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%06x", &v) == 1) {
    c.r = ((v >> 16) & 255) / 255.0f;
    c.g = ((v >> 8) & 255) / 255.0f;
    c.b = (v & 255) / 255.0f;
  }
  return c;
}

Rgba Shade(Rgba c, float k) { return {std::min(c.r * k, 1.0f), std::min(c.g * k, 1.0f), std::min(c.b * k, 1.0f), c.a}; }

// Distances in icon units (the icon is 1 x 1, y down); negative inside.
float Circle(V2 p, V2 c, float r) { return Len(p - c) - r; }
float Box(V2 p, V2 c, V2 half, float round = 0) {
  V2 d = {std::fabs(p.x - c.x) - half.x + round, std::fabs(p.y - c.y) - half.y + round};
  V2 out = {std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
  return Len(out) + std::min(std::max(d.x, d.y), 0.0f) - round;
}
float Capsule(V2 p, V2 a, V2 b, float r) {
  V2 pa = p - a, ba = b - a;
  float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0f, 1.0f);
  return Len(pa - ba * h) - r;
}

using Field = std::function<float(V2)>;

struct Layer {
  Field field;
  Rgba color;
  bool outlined = true;
};

// The hammer's frame: its head at `at`, the handle along +x turned by `turn` radians, the
// striking face along +y.
struct Frame {
  V2 at;
  float turn;
  V2 Local(V2 p) const {
    V2 d = p - at;
    float c = std::cos(turn), s = std::sin(turn);
    return {c * d.x + s * d.y, -s * d.x + c * d.y};
  }
};

struct Palette {
  Rgba sky, skyLow, wood, woodDark, grip, steel, steelDark, nail, plank, coin, coinDark, spark, ink;
};

Palette LoadPalette(const std::string& materialsFile) {
  nlohmann::json m;
  std::ifstream in(materialsFile);
  if (in) m = nlohmann::json::parse(in, nullptr, false);
  auto color = [&](const char* name, const char* fallback) {
    if (m.is_object() && m.contains(name) && m[name].is_object() && m[name].contains("color") &&
        m[name]["color"].is_string())
      return Hex(m[name]["color"].get<std::string>());
    return Hex(fallback);
  };
  Palette p;
  p.sky = Hex("#7FC8F8");  // the page's own colour (its theme and background)
  p.skyLow = Hex("#5AAEE8");
  p.wood = color("Wood", "#D9A066");
  p.woodDark = color("WoodDark", "#A8693A");
  p.grip = color("HandleRed", "#E5484D");
  p.steel = color("Steel", "#B8C2CC");
  p.steelDark = color("SteelDark", "#7D8893");
  p.nail = color("NailHead", "#9AA5B1");
  p.plank = color("Plank", "#E3B37A");
  p.coin = color("Brass", "#E8B84A");
  p.coinDark = Shade(p.coin, 0.78f);
  p.spark = color("Spark", "#FFE08A");
  p.ink = Hex("#2B3A4A");
  return p;
}

// The art, in a square of side 1 around (0.5, 0.5), scaled by `scale` about the centre.
std::vector<Layer> Art(const Palette& c, float scale) {
  auto at = [scale](Field f) {
    return Field([f, scale](V2 p) { return f(V2{0.5f, 0.5f} + (p - V2{0.5f, 0.5f}) * (1.0f / scale)) * scale; });
  };
  std::vector<Layer> art;
  auto add = [&](Field f, Rgba col, bool outlined = true) { art.push_back({at(std::move(f)), col, outlined}); };
  // The plank and the nail driven into it.
  add([](V2 p) { return Box(p, {0.5f, 0.80f}, {0.36f, 0.075f}, 0.03f); }, c.plank);
  add([](V2 p) { return Box(p, {0.5f, 0.855f}, {0.34f, 0.012f}, 0.01f); }, c.woodDark, false);
  add([](V2 p) { return Box(p, {0.60f, 0.64f}, {0.024f, 0.10f}); }, c.steel);
  add([](V2 p) { return Box(p, {0.60f, 0.535f}, {0.085f, 0.02f}, 0.01f); }, c.nail);
  // A coin on the plank.
  add([](V2 p) { return Circle(p, {0.27f, 0.62f}, 0.10f); }, c.coin);
  add([](V2 p) { return std::fabs(Circle(p, {0.27f, 0.62f}, 0.068f)) - 0.011f; }, c.coinDark, false);
  add([](V2 p) { return Box(p, {0.27f, 0.62f}, {0.013f, 0.038f}, 0.006f); }, c.coinDark, false);
  // Sparks where the face meets the nail.
  for (int i = 0; i < 3; ++i) {
    float a = 2.55f + 0.5f * static_cast<float>(i);
    V2 dir = {std::cos(a), std::sin(a)};
    V2 from = V2{0.60f, 0.53f} + dir * 0.12f, to = V2{0.60f, 0.53f} + dir * 0.19f;
    add([from, to](V2 p) { return Capsule(p, from, to, 0.014f); }, c.spark, false);
  }
  // The hammer, caught at the moment of the hit: head over the nail, handle up to the right.
  Frame h{{0.50f, 0.375f}, -0.62f};
  add(
      [h](V2 p) {
        V2 q = h.Local(p);
        return Capsule(q, {0.05f, 0}, {0.43f, 0}, 0.036f);
      },
      c.wood);
  add(
      [h](V2 p) {
        V2 q = h.Local(p);
        return Capsule(q, {0.27f, 0}, {0.45f, 0}, 0.05f);
      },
      c.grip);
  add(
      [h](V2 p) {
        V2 q = h.Local(p);
        return Box(q, {0, -0.01f}, {0.072f, 0.13f}, 0.02f);
      },
      c.steel);
  add(
      [h](V2 p) {
        V2 q = h.Local(p);
        return Box(q, {0, 0.135f}, {0.085f, 0.03f}, 0.012f);
      },
      c.steelDark);
  add(
      [h](V2 p) {
        V2 q = h.Local(p);
        return Box(q, {0, -0.155f}, {0.05f, 0.035f}, 0.012f);
      },
      c.steelDark);
  add(
      [h](V2 p) {
        V2 q = h.Local(p);
        return Box(q, {-0.035f, -0.01f}, {0.012f, 0.10f}, 0.01f);
      },
      Shade(c.steel, 1.15f), false);
  return art;
}

void Over(Rgba& dst, Rgba src, float cover) {
  float a = src.a * cover;
  float outA = a + dst.a * (1 - a);
  if (outA <= 0) return;
  dst.r = (src.r * a + dst.r * dst.a * (1 - a)) / outA;
  dst.g = (src.g * a + dst.g * dst.a * (1 - a)) / outA;
  dst.b = (src.b * a + dst.b * dst.a * (1 - a)) / outA;
  dst.a = outA;
}

enum class Shape { Rounded, FullBleed };

std::vector<uint8_t> Draw(int size, Shape shape, const Palette& c) {
  const bool full = shape == Shape::FullBleed;
  // The maskable icon keeps its art inside the centre circle of 80% that every mask shows.
  std::vector<Layer> art = Art(c, full ? 0.78f : 0.9f);
  const float px = 1.0f / static_cast<float>(size);
  const float outline = std::max(0.012f, 1.2f * px);
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      V2 p = {(static_cast<float>(x) + 0.5f) * px, (static_cast<float>(y) + 0.5f) * px};
      auto cover = [px](float d) { return std::clamp(0.5f - d / px, 0.0f, 1.0f); };
      Rgba bg = {c.sky.r + (c.skyLow.r - c.sky.r) * p.y, c.sky.g + (c.skyLow.g - c.sky.g) * p.y,
                 c.sky.b + (c.skyLow.b - c.sky.b) * p.y, 1};
      Rgba pixel{0, 0, 0, 0};
      Over(pixel, bg, full ? 1.0f : cover(Box(p, {0.5f, 0.5f}, {0.5f - px, 0.5f - px}, 0.2f)));
      for (const Layer& l : art) {
        float d = l.field(p);
        if (l.outlined) Over(pixel, c.ink, cover(d - outline) * pixel.a);
        Over(pixel, l.color, cover(d) * pixel.a);
      }
      uint8_t* o = &out[(static_cast<size_t>(y) * size + x) * 4];
      o[0] = static_cast<uint8_t>(std::lround(std::clamp(pixel.r, 0.0f, 1.0f) * 255));
      o[1] = static_cast<uint8_t>(std::lround(std::clamp(pixel.g, 0.0f, 1.0f) * 255));
      o[2] = static_cast<uint8_t>(std::lround(std::clamp(pixel.b, 0.0f, 1.0f) * 255));
      o[3] = static_cast<uint8_t>(std::lround(std::clamp(pixel.a, 0.0f, 1.0f) * 255));
    }
  }
  return out;
}

std::vector<uint8_t> Png(int size, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> png;
  stbi_write_png_to_func(
      [](void* context, void* data, int n) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
      },
      &png, size, size, 4, rgba.data(), size * 4);
  return png;
}

// An .ico holding one PNG image (every browser reads PNG entries).
std::vector<uint8_t> Ico(int size, const std::vector<uint8_t>& png) {
  std::vector<uint8_t> ico;
  auto u16 = [&](uint32_t v) {
    ico.push_back(v & 255);
    ico.push_back((v >> 8) & 255);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u16(0);
  u16(1);
  u16(1);                                     // reserved, type icon, one image
  ico.push_back(static_cast<uint8_t>(size));  // width, height (0 would mean 256)
  ico.push_back(static_cast<uint8_t>(size));
  ico.push_back(0);
  ico.push_back(0);  // no palette, reserved
  u16(1);
  u16(32);  // planes, bits per pixel
  u32(static_cast<uint32_t>(png.size()));
  u32(6 + 16);  // the image right after this one entry
  ico.insert(ico.end(), png.begin(), png.end());
  return ico;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "nailgame-icons: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nailgame-icons <output folder> <materials.json>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Palette palette = LoadPalette(argv[2]);
  struct Out {
    const char* name;
    int size;
    Shape shape;
  };
  const Out outs[] = {{"icon-192.png", 192, Shape::Rounded},
                      {"icon-512.png", 512, Shape::Rounded},
                      {"icon-maskable-512.png", 512, Shape::FullBleed},
                      {"apple-touch-icon.png", 180, Shape::FullBleed}};  // iOS rounds it itself
  bool ok = true;
  for (const Out& o : outs) ok = WriteFile(dir + "/" + o.name, Png(o.size, Draw(o.size, o.shape, palette))) && ok;
  ok = WriteFile(dir + "/favicon.ico", Ico(32, Png(32, Draw(32, Shape::Rounded, palette)))) && ok;
  return ok ? 0 : 1;
}
