/*
 * Draws the UI's icons from arithmetic and stores them in the atlas as distance fields. Each shape
 * function takes a point in the sprite's box and returns a Sample built from the primitives at the
 * top, joined by Union and Cut. Bake walks kEntries in order, allocates a cell for each entry and
 * has Raster call its function at every texel centre. WriteBaked and ReadBaked carry the resulting
 * table, not the texels, to and from bytes, and must keep the same field order.
 */
#include "platform/render/Sprites.h"

#include <algorithm>
#include <cmath>

namespace ng {

namespace {

// ---- a little 2D distance-field kit (negative inside), in a sprite's box: [-1, 1], y up ------

struct V2 {
  float x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float Len(V2 a) { return std::sqrt(Dot(a, a)); }

constexpr float kPi = 3.14159265358979f;
constexpr float kFar = 1e6f;

V2 Rotate(V2 p, float degrees) {
  float r = degrees * kPi / 180.0f, c = std::cos(r), s = std::sin(r);
  return {c * p.x - s * p.y, s * p.x + c * p.y};
}
V2 Polar(float degrees, float radius) { return Rotate({radius, 0}, degrees); }

float Circle(V2 p, V2 c, float r) { return Len(p - c) - r; }

float Box(V2 p, V2 c, V2 half, float radius) {
  // half includes the rounding: distance is measured to a box smaller by radius, then radius is
  // taken off. With half 1, radius 0.2 and p at (1.5, 0), q.x is 0.7 and the result 0.5.
  V2 q{std::fabs(p.x - c.x) - (half.x - radius), std::fabs(p.y - c.y) - (half.y - radius)};
  V2 out{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
  return Len(out) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float Capsule(V2 p, V2 a, V2 b, float r) {
  V2 pa = p - a, ba = b - a;
  // The nearest point on the segment, clamped to its ends; a and b must differ, or this divides by
  // zero.
  float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0f, 1.0f);
  return Len(pa - ba * h) - r;
}

// Any simple polygon, exact.
float Polygon(V2 p, const V2* v, int n) {
  float d = Dot(p - v[0], p - v[0]);
  float s = 1;
  for (int i = 0, j = n - 1; i < n; j = i, ++i) {
    V2 e = v[j] - v[i], w = p - v[i];
    V2 b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0f, 1.0f);
    d = std::min(d, Dot(b, b));
    // An edge flips the sign when a horizontal ray from p crosses it, so an odd number of
    // crossings leaves s negative, inside. Testing both all-true and all-false covers rising and
    // falling edges, so either winding works.
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// A ring from angle a0 counter-clockwise to a1 (degrees), round ends.
float Arc(V2 p, V2 c, float radius, float a0, float a1, float halfThickness) {
  V2 q = p - c;
  float t = std::atan2(q.y, q.x) * 180.0f / kPi - a0;
  // fmod keeps the sign of its input, hence the second pass to land in 0 to 360. For the restart
  // ring, from 110 to 400, a point at 30 degrees gives -80, then 280, which is within the sweep of
  // 290.
  t = std::fmod(std::fmod(t, 360.0f) + 360.0f, 360.0f);
  if (t <= a1 - a0) return std::fabs(Len(q) - radius) - halfThickness;
  float e0 = Len(q - Polar(a0, radius)), e1 = Len(q - Polar(a1, radius));
  return std::min(e0, e1) - halfThickness;
}

float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }

// A five-pointed star pointing up, outer radius r, rounded by `round`.
float Star(V2 p, V2 c, float r, float innerRatio, float round) {
  V2 v[10];
  // Even points are tips and odd ones notches, starting at the top. The rounding is added outside,
  // so a tip reaches r + round from c.
  for (int i = 0; i < 10; ++i) v[i] = c + Polar(90.0f + 36.0f * static_cast<float>(i), i % 2 ? r * innerRatio : r);
  return Polygon(p, v, 10) - round;
}

// What one texel of a sprite holds: the shape, an optional darker and lighter detail inside
// it (distances), and an opacity.
struct Sample {
  float shape = kFar;
  float dark = kFar;
  float light = kFar;
  float opacity = 1;
};

// ---- the sprites ---------------------------------------------------------------------------

Sample Circle_(V2 p) { return {Circle(p, {}, 1)}; }

Sample Star_(V2 p) {
  float s = Star(p, {0, -0.09f}, 0.96f, 0.5f, 0.06f);
  // Negative wherever s is above -0.13: a point 0.05 inside gives -0.08 and is dark, one 0.3
  // inside gives 0.17 and is not.
  return {s, -s - 0.13f};  // a darker rim gives the star its bevel
}

Sample Lock_(V2 p) {
  float body = Box(p, {0, -0.33f}, {0.74f, 0.55f}, 0.18f);
  float shackle = Union(
      Arc(p, {0, 0.26f}, 0.44f, 0, 180, 0.14f),
      Union(Capsule(p, {-0.44f, 0.26f}, {-0.44f, -0.1f}, 0.14f), Capsule(p, {0.44f, 0.26f}, {0.44f, -0.1f}, 0.14f)));
  V2 slot[4] = {{-0.07f, -0.28f}, {-0.12f, -0.62f}, {0.12f, -0.62f}, {0.07f, -0.28f}};
  float keyhole = Union(Circle(p, {0, -0.26f}, 0.15f), Polygon(p, slot, 4) - 0.03f);
  float shape = Cut(Union(body, shackle), keyhole);
  return {shape, Cut(shackle, body)};  // the steel shackle a shade darker than the body
}

Sample Rays_(V2 p) {
  constexpr int kRays = 12;
  constexpr float kStep = 360.0f / kRays;
  float r = Len(p);
  float a = std::atan2(p.y, p.x) * 180.0f / kPi + 90.0f;
  float off = std::fabs(a - kStep * std::round(a / kStep));  // degrees from the nearest ray's axis
  float rel = (off - kStep * 0.3f) * kPi / 180.0f;           // a ray is 60% of its step wide
  // Distance to the ray's straight side, which runs through the centre. The half-width is 9
  // degrees, so 12 degrees off the axis is 3 past the edge, and at r = 0.5 that is about 0.026
  // outside.
  float wedge = r * std::sin(std::clamp(rel, -kPi / 2, kPi / 2));
  // Solid near the middle (the reward covers it), fading out towards the rim.
  float fade = 1.0f - std::clamp((r - 0.35f) / 0.65f, 0.0f, 1.0f);
  return {std::max(wedge, r - 1.0f), kFar, kFar, fade * fade * (3 - 2 * fade)};
}

Sample Triangle_(V2 p) {
  V2 v[3] = {{-0.74f, 0.8f}, {0.82f, 0}, {-0.74f, -0.8f}};
  return {Polygon(p, v, 3) - 0.12f};
}

Sample Restart_(V2 p) {
  constexpr float kR = 0.6f, kHalf = 0.15f, kEnd = 40.0f;
  // The end is written as 400 rather than 40 because Arc needs a1 above a0; the gap left runs from
  // 40 to 110 degrees.
  float ring = Arc(p, {}, kR, 110.0f, 360.0f + kEnd, kHalf);
  // The arrowhead at the ring's end, pointing on round (counter-clockwise).
  V2 at = Polar(kEnd, kR);
  V2 along = Polar(kEnd + 90.0f, 1), out = Polar(kEnd, 1);
  V2 head[3] = {at + out * 0.34f - along * 0.06f, at + along * 0.36f, at - out * 0.34f - along * 0.06f};
  return {Union(ring, Polygon(p, head, 3) - 0.04f)};
}

Sample Coin_(V2 p) {
  float disc = Circle(p, {}, 1);
  float rim = std::fabs(Len(p) - 0.76f) - 0.06f;
  return {disc, rim, Star(p, {0, -0.04f}, 0.44f, 0.5f, 0.03f)};
}

Sample Hammer_(V2 p) {
  p = Rotate(p, 42);  // leaning right, head up
  // Enlarging the point shrinks the drawing to about 98%. Distances then come out in the enlarged
  // units, so the return divides them by the same 1.02.
  p = p * 1.02f;
  float handle = Box(p, {0, -0.3f}, {0.14f, 0.8f}, 0.13f);
  float grip = Box(p, {0, -0.78f}, {0.19f, 0.36f}, 0.18f);
  float head = Box(p, {-0.1f, 0.62f}, {0.52f, 0.23f}, 0.1f);
  float face = Box(p, {0.44f, 0.62f}, {0.16f, 0.31f}, 0.08f);
  float shape = Union(Union(handle, grip), Union(head, face));
  return {shape / 1.02f, grip / 1.02f};  // a darker grip
}

Sample Screwdriver_(V2 p) {
  p = Rotate(p, 42);
  p = p * 1.02f;
  float handle = Box(p, {0, -0.62f}, {0.27f, 0.5f}, 0.25f);
  float collar = Box(p, {0, -0.08f}, {0.17f, 0.1f}, 0.05f);
  float shaft = Box(p, {0, 0.4f}, {0.085f, 0.45f}, 0.04f);
  V2 tip[4] = {{-0.085f, 0.8f}, {-0.15f, 0.98f}, {0.15f, 0.98f}, {0.085f, 0.8f}};
  float shape = Union(Union(handle, collar), Union(shaft, Polygon(p, tip, 4) - 0.03f));
  float grooves = kFar;
  for (float x : {-0.12f, 0.0f, 0.12f}) grooves = Union(grooves, Capsule(p, {x, -0.95f}, {x, -0.3f}, 0.035f));
  return {shape / 1.02f, Union(grooves, collar) / 1.02f};  // grooved handle, darker steel collar
}

Sample Gear_(V2 p) {
  constexpr int kTeeth = 8;
  constexpr float kStep = 360.0f / kTeeth;
  float a = std::atan2(p.y, p.x) * 180.0f / kPi;
  // A point at 50 degrees rounds to tooth 1 and is turned back by 45, to 5 degrees, so one box
  // serves all eight teeth.
  V2 q = Rotate(p, -kStep * std::round(a / kStep));  // into the nearest tooth's frame (along +x)
  float tooth = Box(q, {0.8f, 0}, {0.17f, 0.15f}, 0.05f);
  float body = Union(Circle(p, {}, 0.68f), tooth);
  return {Cut(body, Circle(p, {}, 0.27f))};
}

float Speaker(V2 p) {
  float box = Box(p, {-0.56f, 0}, {0.17f, 0.25f}, 0.06f);
  V2 cone[4] = {{-0.46f, 0.25f}, {-0.02f, 0.6f}, {-0.02f, -0.6f}, {-0.46f, -0.25f}};
  return Union(box, Polygon(p, cone, 4) - 0.05f);
}

Sample SoundOn_(V2 p) {
  float waves = Union(Arc(p, {-0.04f, 0}, 0.36f, -45, 45, 0.075f), Arc(p, {-0.04f, 0}, 0.68f, -48, 48, 0.075f));
  return {Union(Speaker(p), waves)};
}

Sample SoundOff_(V2 p) {
  V2 c{0.5f, 0};
  float cross = Union(Capsule(p, c + V2{-0.25f, -0.25f}, c + V2{0.25f, 0.25f}, 0.1f),
                      Capsule(p, c + V2{-0.25f, 0.25f}, c + V2{0.25f, -0.25f}, 0.1f));
  return {Union(Speaker(p), cross)};
}

float Phone(V2 p) {
  float body = Box(p, {0, 0}, {0.34f, 0.62f}, 0.12f);
  float screen = Box(p, {0, 0.04f}, {0.23f, 0.44f}, 0.04f);
  return Cut(body, screen);
}

Sample VibrationOn_(V2 p) {
  float lines = kFar;
  for (float s : {-1.0f, 1.0f}) {
    lines = Union(lines, Capsule(p, {s * 0.55f, -0.3f}, {s * 0.55f, 0.3f}, 0.065f));
    lines = Union(lines, Capsule(p, {s * 0.78f, -0.17f}, {s * 0.78f, 0.17f}, 0.065f));
  }
  return {Union(Phone(p), lines)};
}

Sample VibrationOff_(V2 p) {
  // Subtracting 0.1 from this distance below widens the slash by that much on each side for the
  // cut. The slash itself is joined after the cut, or it would be removed too.
  float slash = Capsule(p, {-0.66f, -0.66f}, {0.66f, 0.66f}, 0.09f);
  float lines = kFar;
  for (float s : {-1.0f, 1.0f}) lines = Union(lines, Capsule(p, {s * 0.6f, -0.25f}, {s * 0.6f, 0.25f}, 0.065f));
  // A gap around the slash keeps it readable over the phone.
  return {Union(Cut(Union(Phone(p), lines), slash - 0.1f), slash)};
}

Sample Check_(V2 p) {
  V2 a{-0.62f, 0.02f}, b{-0.2f, -0.42f}, c{0.64f, 0.5f};
  return {Union(Capsule(p, a, b, 0.16f), Capsule(p, b, c, 0.16f))};
}

Sample Close_(V2 p) {
  return {
      Union(Capsule(p, {-0.56f, -0.56f}, {0.56f, 0.56f}, 0.16f), Capsule(p, {-0.56f, 0.56f}, {0.56f, -0.56f}, 0.16f))};
}

// The nine-slice panel: a box of 2 * kCorner + 2 texels with corners of radius kCorner.
constexpr int kCorner = 40;
// Two texels remain between the corners for the stretch. Half the box is 41 texels, so the corner
// radius in box units is 40 / 41.
constexpr int kRoundedBox = 2 * kCorner + 2;
Sample Rounded_(V2 p) { return {Box(p, {}, {1, 1}, static_cast<float>(kCorner) / (kRoundedBox * 0.5f))}; }

using ShapeFn = Sample (*)(V2);
struct Entry {
  std::string_view name;
  ShapeFn fn;
};
// This order is the order of Names, of the atlas and of the baked table, whose names are compared
// with Names one by one on loading.
constexpr Entry kEntries[] = {
    {"rounded", Rounded_},
    {"circle", Circle_},
    {"star", Star_},
    {"lock", Lock_},
    {"rays", Rays_},
    {"triangle", Triangle_},
    {"restart", Restart_},
    {"coin", Coin_},
    {"hammer", Hammer_},
    {"screwdriver", Screwdriver_},
    {"gear", Gear_},
    {"sound_on", SoundOn_},
    {"sound_off", SoundOff_},
    {"vibration_on", VibrationOn_},
    {"vibration_off", VibrationOff_},
    {"check", Check_},
    {"close", Close_},
};

constexpr int kIconBox = 128;

// Samples the shape at every texel centre of the cell; distances go from box units to texels.
void Raster(UiAtlasImage& atlas, const UiAtlasRect& cell, int pad, int box, ShapeFn fn) {
  const float half = static_cast<float>(box) * 0.5f;
  for (int y = 0; y < cell.height; ++y)
    for (int x = 0; x < cell.width; ++x) {
      // With box 128 and pad 8, column 8 maps to -0.992 and column 0 to -1.117, in the padding. y
      // is negated because rows run down while shapes have y up.
      V2 p{(static_cast<float>(x - pad) + 0.5f - half) / half, -(static_cast<float>(y - pad) + 0.5f - half) / half};
      Sample s = fn(p);
      UiTexel t;
      t.a = EncodeDistance(s.shape * half);
      t.r = EncodeDistance(s.dark * half);
      t.g = EncodeDistance(s.light * half);
      t.b = static_cast<uint8_t>(std::lround(std::clamp(s.opacity, 0.0f, 1.0f) * 255.0f));
      atlas.Put(cell.x + x, cell.y + y, t);
    }
}

}  // namespace

const std::vector<std::string_view>& UiSprites::Names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const Entry& e : kEntries) v.push_back(e.name);
    return v;
  }();
  return names;
}

bool UiSprites::Bake(UiAtlasImage& atlas, std::string& error) {
  sprites_.clear();
  const int pad = static_cast<int>(kSdfSpread);
  if (!atlas.Allocate(4, 4, solid_)) {
    error = "sprites: the UI atlas is full";
    return false;
  }
  // No detail in R and G, full opacity and full coverage. A block of 4 x 4 lets a filtered read at
  // its centre touch only full texels.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) atlas.Put(solid_.x + x, solid_.y + y, {0, 0, 255, 255});
  for (const Entry& e : kEntries) {
    const bool nine = e.fn == Rounded_;
    const int box = nine ? kRoundedBox : kIconBox;
    UiSprite s;
    s.name = std::string(e.name);
    s.pad = pad;
    s.nineSlice = nine;
    s.corner = nine ? kCorner : 0;
    // An icon's cell is 128 + 16 = 144 texels a side, the rounded box's 98. On failure the sprites
    // placed so far stay in the list.
    if (!atlas.Allocate(box + 2 * pad, box + 2 * pad, s.cell)) {
      error = "sprites: the UI atlas is full";
      return false;
    }
    Raster(atlas, s.cell, pad, box, e.fn);
    sprites_.push_back(std::move(s));
  }
  return true;
}

void UiSprites::WriteBaked(std::string& out) const {
  bake::Put(out, solid_);
  bake::Put(out, static_cast<uint32_t>(sprites_.size()));
  for (const UiSprite& s : sprites_) {
    bake::Put(out, static_cast<uint32_t>(s.name.size()));
    out += s.name;
    bake::Put(out, s.cell);
    bake::Put(out, s.pad);
    bake::PutFlag(out, s.nineSlice);
    bake::Put(out, s.corner);
  }
}

bool UiSprites::ReadBaked(std::string_view& in) {
  sprites_.clear();
  uint32_t count = 0;
  if (!bake::Get(in, solid_) || !bake::Get(in, count) || count > Names().size()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    UiSprite s;
    uint32_t len = 0;
    // remove_prefix past the end is undefined, so the length is first checked against what
    // remains. A false return can leave the list part filled, for the caller to discard.
    if (!bake::Get(in, len) || len > in.size()) return false;
    s.name.assign(in.substr(0, len));
    in.remove_prefix(len);
    if (!bake::Get(in, s.cell) || !bake::Get(in, s.pad) || !bake::GetFlag(in, s.nineSlice) || !bake::Get(in, s.corner))
      return false;
    sprites_.push_back(std::move(s));
  }
  return true;
}

}  // namespace ng
