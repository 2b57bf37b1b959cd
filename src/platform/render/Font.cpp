/*
 * Turns a TrueType file into signed-distance glyphs in a shared atlas plus a kerning table, then
 * measures text with them. Load parses the file and fixes the scale, and Bake needs that result;
 * ReadBaked instead restores the glyph and kerning tables from bytes and drops the parsed font.
 * Within a bake, each outline is flattened to segments, which give the distances for the whole
 * cell and then, row by row, which texels lie inside. Measure and the kerning lookup work in baked
 * texels until the final scaling.
 */
#include "platform/render/Font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ng {

struct Font::Info {
  // stb_truetype keeps a pointer into the file's bytes, so data_ must stay unchanged for as long
  // as this is in use. Moving a Font is fine, because a moved vector keeps its heap buffer.
  stbtt_fontinfo font{};
  float scale = 1;  // font units to baked texels
};

// Defaulted here and not in the header, because unique_ptr needs the complete Info to destroy it.
Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

bool Font::Load(const std::string& file, std::string& error) {
  // The old state goes before anything can fail, so a failed Load leaves ready() false and Bake
  // with nothing to work on.
  baked_ = false;
  info_.reset();
  data_.clear();
  if (file.empty()) {
    error = "font: no font file given";
    return false;
  }
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) {
    error = "font: cannot open " + file;
    return false;
  }
  unsigned char buf[16384];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data_.insert(data_.end(), buf, buf + n);
  std::fclose(f);
  auto info = std::make_unique<Info>();
  // Index 0 takes the first font of a collection. Empty data skips the call, which would read the
  // header bytes.
  int offset = data_.empty() ? -1 : stbtt_GetFontOffsetForIndex(data_.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&info->font, data_.data(), offset)) {
    error = "font: " + file + " is not a TrueType font";
    data_.clear();
    return false;
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!stbtt_GetCodepointBox(&info->font, 'H', &x0, &y0, &x1, &y1) || y1 <= 0) {
    error = "font: " + file + " has no capital H to size its glyphs by";
    data_.clear();
    return false;
  }
  // y1 is the top of the H above the baseline in font units. If it is 700, the scale is 44 / 700,
  // about 0.063, and an advance of 600 units becomes about 37.7 texels.
  info->scale = kBakedCapHeight / static_cast<float>(y1);
  info_ = std::move(info);
  return true;
}

namespace {

struct Segment {
  float ax, ay, bx, by;
};

float SegmentDistance(float px, float py, const Segment& s) {
  const float ex = s.bx - s.ax, ey = s.by - s.ay;
  const float wx = px - s.ax, wy = py - s.ay;
  const float len2 = ex * ex + ey * ey;
  // t is the nearest point along the segment, held to its ends: from (0,0) to (10,0), the point
  // (12,0) gives t = 1.2, cut to 1, and distance 2. A zero-length segment is measured as a point.
  float t = len2 > 0 ? (wx * ex + wy * ey) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const float dx = wx - ex * t, dy = wy - ey * t;
  return std::sqrt(dx * dx + dy * dy);
}

// Glyph distance fields, made from the outline: curves flattened to short segments, exact
// distances written only near each segment (further out the field is clamped anyway), inside
// or outside from the non-zero winding along each row. Much quicker than a brute-force search
// over every texel and every curve, which start-up cannot afford for 190 glyphs.
class GlyphBaker {
 public:
  GlyphBaker(const stbtt_fontinfo* font, float scale) : font_(font), scale_(scale) {}

  // False when the atlas is full; a glyph without an outline is left invisible.
  bool Bake(int glyph, UiAtlasImage& atlas, FontGlyph& g) {
    stbtt_vertex* verts = nullptr;
    const int n = stbtt_GetGlyphShape(font_, glyph, &verts);
    if (n <= 0) return true;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(font_, glyph, scale_, scale_, &x0, &y0, &x1, &y1);
    // The margin is 6 + 1 = 7 texels on each side, so a 30 by 44 box takes a 44 by 58 cell and the
    // field can fade out fully within it.
    const int pad = static_cast<int>(Font::kGlyphSpread) + 1;
    const int w = x1 - x0 + 2 * pad, h = y1 - y0 + 2 * pad;
    Flatten(verts, n, static_cast<float>(x0 - pad), static_cast<float>(y0 - pad));
    // Freed before the allocation, so the early return for a full atlas leaks nothing.
    stbtt_FreeShape(font_, verts);
    if (!atlas.Allocate(w, h, g.cell)) return false;
    Distances(w, h);
    for (int y = 0; y < h; ++y) {
      Winding(y, w);
      for (int x = 0; x < w; ++x) {
        const float d = dist_[static_cast<size_t>(y * w + x)];
        atlas.Put(g.cell.x + x, g.cell.y + y,
                  {0, 0, 255, EncodeDistance(inside_[static_cast<size_t>(x)] ? -d : d, Font::kGlyphSpread)});
      }
    }
    g.xoff = static_cast<float>(x0 - pad);
    g.yoff = static_cast<float>(y0 - pad);
    g.visible = true;
    return true;
  }

 private:
  // Font units (y up) to the cell's texels (y down, origin at the cell's top-left).
  void Flatten(const stbtt_vertex* v, int n, float originX, float originY) {
    segments_.clear();
    auto px = [&](float x) { return x * scale_ - originX; };
    // Font y points up and texel y down, hence the sign. The top of a 44-texel capital is at -44
    // and the cell's origin at -51, so it lands 7 texels down, just inside the margin.
    auto py = [&](float y) { return -y * scale_ - originY; };
    float cx = 0, cy = 0, startX = 0, startY = 0;
    // Contours must be closed: a gap would leave a row with an unpaired crossing, and the winding
    // would stay non-zero to the right of it.
    auto close = [&] {
      if (cx != startX || cy != startY) segments_.push_back({cx, cy, startX, startY});
    };
    for (int i = 0; i < n; ++i) {
      const float x = px(v[i].x), y = py(v[i].y);
      switch (v[i].type) {
        case STBTT_vmove:
          if (i > 0) close();
          cx = startX = x;
          cy = startY = y;
          break;
        case STBTT_vline:
          segments_.push_back({cx, cy, x, y});
          cx = x, cy = y;
          break;
        case STBTT_vcurve:
        case STBTT_vcubic: {
          const float c1x = px(v[i].cx), c1y = py(v[i].cy);
          const bool cubic = v[i].type == STBTT_vcubic;
          const float c2x = cubic ? px(v[i].cx1) : 0, c2y = cubic ? py(v[i].cy1) : 0;
          const float length = std::hypot(c1x - cx, c1y - cy) + std::hypot(x - c1x, y - c1y);
          // About one step per 1.5 texels of estimated length, so 12 texels give 8 steps; from 36
          // on the count stays at 24.
          const int steps = std::clamp(static_cast<int>(length / 1.5f), 2, 24);
          float lx = cx, ly = cy;
          for (int k = 1; k <= steps; ++k) {
            // The last step has t = 1 and u = 0, so the curve ends exactly on its end point and
            // the next segment joins without a gap.
            const float t = static_cast<float>(k) / static_cast<float>(steps), u = 1 - t;
            float nx, ny;
            if (cubic) {
              nx = u * u * u * cx + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * x;
              ny = u * u * u * cy + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * y;
            } else {
              nx = u * u * cx + 2 * u * t * c1x + t * t * x;
              ny = u * u * cy + 2 * u * t * c1y + t * t * y;
            }
            segments_.push_back({lx, ly, nx, ny});
            lx = nx, ly = ny;
          }
          cx = x, cy = y;
          break;
        }
        default: break;
      }
    }
    close();
  }

  void Distances(int w, int h) {
    // One texel beyond the spread, here 7. Texels that no segment's widened box reaches keep this
    // value.
    const float far = Font::kGlyphSpread + 1;
    dist_.assign(static_cast<size_t>(w * h), far);
    for (const Segment& s : segments_) {
      const int xa = std::max(0, static_cast<int>(std::floor(std::min(s.ax, s.bx) - far)));
      const int xb = std::min(w - 1, static_cast<int>(std::ceil(std::max(s.ax, s.bx) + far)));
      const int ya = std::max(0, static_cast<int>(std::floor(std::min(s.ay, s.by) - far)));
      const int yb = std::min(h - 1, static_cast<int>(std::ceil(std::max(s.ay, s.by) + far)));
      for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x) {
          float& d = dist_[static_cast<size_t>(y * w + x)];
          d = std::min(d, SegmentDistance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, s));
        }
    }
  }

  // inside_[x] for the texel centres of row y.
  void Winding(int y, int w) {
    const float yc = static_cast<float>(y) + 0.5f;
    crossings_.clear();
    for (const Segment& s : segments_) {
      if ((s.ay <= yc) == (s.by <= yc)) continue;  // does not cross this row (half-open, so a vertex counts once)
      // Horizontal segments were skipped above, so the divisor is not zero. From (2,1) to (4,5) at
      // yc = 2.5, t is 0.375 and the crossing lies at x = 2.75, counted +1 because y grows.
      const float t = (yc - s.ay) / (s.by - s.ay);
      crossings_.push_back({s.ax + (s.bx - s.ax) * t, s.by > s.ay ? 1 : -1});
    }
    std::sort(crossings_.begin(), crossings_.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    inside_.assign(static_cast<size_t>(w), false);
    // With the crossings sorted, one sweep is enough. Across an O the winding can run 1, 0, 1, 0,
    // which leaves the hole outside; two overlapping contours of the same direction reach 2 and
    // still count as inside.
    int winding = 0;
    size_t k = 0;
    for (int x = 0; x < w; ++x) {
      const float xc = static_cast<float>(x) + 0.5f;
      while (k < crossings_.size() && crossings_[k].x < xc) winding += crossings_[k++].dir;
      inside_[static_cast<size_t>(x)] = winding != 0;
    }
  }

  struct Crossing {
    float x;
    int dir;
  };
  const stbtt_fontinfo* font_;
  float scale_;
  std::vector<Segment> segments_;
  std::vector<float> dist_;
  std::vector<Crossing> crossings_;
  std::vector<bool> inside_;
};

}  // namespace

bool Font::Bake(UiAtlasImage& atlas, std::string& error) {
  if (!info_) {
    error = "font: nothing loaded";
    return false;
  }
  const stbtt_fontinfo* font = &info_->font;
  const float scale = info_->scale;
  glyphs_ = {};
  GlyphBaker baker(font, scale);
  auto bake = [&](uint32_t cp) {
    int glyph = stbtt_FindGlyphIndex(font, static_cast<int>(cp));
    // Glyph 0 means that the font lacks the codepoint. That is no failure: the entry stays absent
    // and the bake goes on; false is kept for a full atlas.
    if (glyph == 0) return true;
    FontGlyph& g = glyphs_[cp];
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(font, glyph, &advance, &lsb);
    g.advance = static_cast<float>(advance) * scale;
    g.present = true;
    return baker.Bake(glyph, atlas, g);
  };
  // 127 to 159 are control codes and are left without glyphs.
  for (uint32_t cp = 32; cp <= 255; ++cp)
    if ((cp <= 126 || cp >= 160) && !bake(cp)) {
      error = "font: the UI atlas is full";
      return false;
    }
  // One row per first character, 95 by 95 entries: the pair A, V (65, 86) is at 33 * 95 + 54 =
  // 3189. Font::Kerning uses the same formula.
  kerning_.assign(kKernCount * kKernCount, 0.0f);
  for (uint32_t a = kKernFirst; a <= kKernLast; ++a) {
    int ga = stbtt_FindGlyphIndex(font, static_cast<int>(a));
    if (!ga) continue;
    for (uint32_t b = kKernFirst; b <= kKernLast; ++b)
      if (int gb = stbtt_FindGlyphIndex(font, static_cast<int>(b)))
        kerning_[(a - kKernFirst) * kKernCount + (b - kKernFirst)] =
            static_cast<float>(stbtt_GetGlyphKernAdvance(font, ga, gb)) * scale;
  }
  baked_ = true;
  return true;
}

// The fields carry no names and the glyphs no count, so ReadBaked must read them in exactly this
// order.
void Font::WriteBaked(std::string& out) const {
  bake::PutFlag(out, baked_);
  for (const FontGlyph& g : glyphs_) {
    bake::PutFlag(out, g.present);
    bake::PutFlag(out, g.visible);
    bake::Put(out, g.cell);
    bake::Put(out, g.xoff);
    bake::Put(out, g.yoff);
    bake::Put(out, g.advance);
  }
  bake::Put(out, static_cast<uint32_t>(kerning_.size()));
  for (float k : kerning_) bake::Put(out, k);
}

bool Font::ReadBaked(std::string_view& in) {
  baked_ = false;
  info_.reset();
  data_.clear();
  // Far beyond any glyph of a 44-texel cap height; the cells are checked against the atlas by
  // the file's reader (UiBake), which knows its size.
  constexpr float kLimit = 4096;
  bool baked = false;
  uint32_t kerns = 0;
  if (!bake::GetFlag(in, baked)) return false;
  for (FontGlyph& g : glyphs_) {
    if (!bake::GetFlag(in, g.present) || !bake::GetFlag(in, g.visible) || !bake::Get(in, g.cell) ||
        !bake::GetMeasure(in, g.xoff, kLimit) || !bake::GetMeasure(in, g.yoff, kLimit) ||
        !bake::GetMeasure(in, g.advance, kLimit))
      return false;
  }
  // Checked before the table is sized, so a damaged count cannot ask for a huge allocation. Any
  // other size would also break the indexing in Kerning.
  if (!bake::Get(in, kerns) || (kerns != 0 && kerns != kKernCount * kKernCount)) return false;
  kerning_.assign(kerns, 0.0f);
  for (float& k : kerning_)
    if (!bake::GetMeasure(in, k, kLimit)) return false;
  // Without a kerning table the font does not count as ready, since looking up a pair would index
  // an empty vector.
  baked_ = baked && kerns != 0;
  return true;
}

float Font::Measure(std::string_view line, float fontSize) const {
  float width = 0;
  // 0 lies outside the kerning range, so the first glyph gets no kerning. A missing glyph leaves
  // prev alone, and its neighbours are kerned as if they touched.
  uint32_t prev = 0;
  for (size_t i = 0; i < line.size();) {
    uint32_t cp = NextCodepoint(line, i);
    const FontGlyph* g = Find(cp);
    if (!g) continue;
    width += Kerning(prev, cp) + g->advance;
    prev = cp;
  }
  // At font size 40 the scale is 0.7 * 40 / 44, about 0.636, so 100 baked texels measure about
  // 63.6 units.
  return width * Scale(fontSize);
}

uint32_t Font::NextCodepoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The caller must ensure i < s.size(), as this byte is read unchecked.
  const unsigned char c = byte(i);
  // Lead bytes of 2, 3 and 4 byte sequences (0xC0/0xC1 would be overlong, past 0xF4 beyond Unicode).
  const size_t extra = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
  if (extra > 0 && i + extra < s.size()) {
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. For C3
    // A9, 0xC3 gives 3, and 3 << 6 with 0x29 makes 0xE9.
    uint32_t cp = c & (0x3Fu >> extra);
    bool valid = true;
    for (size_t k = 1; k <= extra && valid; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    if (valid) {
      i += extra + 1;
      return cp;
    }
  }
  // A broken or cut-off sequence uses up one byte only, so loops over the text still advance and
  // the following bytes are tried afresh.
  ++i;
  return c;
}

}  // namespace ng
