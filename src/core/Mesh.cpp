/*
 * Holds triangle mesh data and builds the unit primitives. Per-vertex lists and triangles are
 * checked against the current vertex count, so vertices go in first; normals and bounds follow
 * only when asked for. The primitive functions gather unit-size faces in a Builder, whose Finish
 * scales them and runs that sequence on a new Mesh. Mesh::Primitive puts a process-wide cache in
 * front of these functions, and the JSON reader resolves names through it, so equal requests share
 * one mesh. Refused input leaves both the mesh and its version alone.
 */
#include "core/Mesh.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "core/ProcessState.h"

namespace ng {

// ---- Bounds ------------------------------------------------------------------------------
bool Bounds::Contains(Vector3 p) const {
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  // Boxes overlap when their ranges overlap on all three axes. Touching counts: x ranges [0, 1]
  // and [1, 2] meet at 1.
  Vector3 a = min(), b = max(), c = o.min(), d = o.max();
  return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
}

// ---- Mesh --------------------------------------------------------------------------------
void Mesh::SetVertices(const std::vector<Vector3>& v) {
  vertices_ = v;
  size_t n = vertices_.size();
  // Lists whose length still fits are kept as they are, so after moving vertices the normals and
  // bounds describe the old shape until they are recalculated.
  if (uv_.size() != n) uv_.clear();
  if (normals_.size() != n) normals_.clear();
  if (colors_.size() != n) colors_.clear();
  // The cast relies on SetTriangles having refused negative indices. Going from 8 vertices to 4
  // with an index 5 in use drops every triangle, while growing the mesh keeps them all.
  for (int i : triangles_)
    if (static_cast<size_t>(i) >= n) {
      // The old triangles point past the new vertices; they cannot be drawn any more.
      triangles_.clear();
      // Clearing invalidated the iterators of this loop, so it must end here.
      break;
    }
  Touch();
}

bool Mesh::SetTriangles(const std::vector<int>& t) {
  if (t.size() % 3 != 0) {
    Log::Error("Mesh '" + name_ + "': " + std::to_string(t.size()) + " triangle indices is not a multiple of 3");
    return false;
  }
  // Every index is checked before anything is stored, so a bad one late in the list cannot leave
  // half a change. An empty list passes and removes all triangles.
  for (int i : t)
    if (i < 0 || i >= vertexCount()) {
      Log::Error("Mesh '" + name_ + "': triangle index " + std::to_string(i) + " is outside the " +
                 std::to_string(vertexCount()) + " vertices");
      return false;
    }
  triangles_ = t;
  Touch();
  return true;
}

namespace {
// Shared check and copy for the per-vertex lists. An empty source fits any vertex count, which is
// how a mesh drops its uvs, normals or colours. The caller bumps the version, and only on success.
template <class V>
bool SetPerVertex(std::vector<V>& dst, const std::vector<V>& src, int vertexCount, const std::string& mesh,
                  const char* what) {
  if (!src.empty() && static_cast<int>(src.size()) != vertexCount) {
    Log::Error("Mesh '" + mesh + "': " + std::to_string(src.size()) + " " + what + " for " +
               std::to_string(vertexCount) + " vertices");
    return false;
  }
  dst = src;
  return true;
}
}  // namespace

bool Mesh::SetUVs(const std::vector<Vector2>& uv) {
  if (!SetPerVertex(uv_, uv, vertexCount(), name_, "uvs")) return false;
  Touch();
  return true;
}

bool Mesh::SetNormals(const std::vector<Vector3>& n) {
  if (!SetPerVertex(normals_, n, vertexCount(), name_, "normals")) return false;
  Touch();
  return true;
}

bool Mesh::SetColors(const std::vector<Color>& c) {
  if (!SetPerVertex(colors_, c, vertexCount(), name_, "colours")) return false;
  Touch();
  return true;
}

void Mesh::Clear() {
  vertices_.clear();
  triangles_.clear();
  uv_.clear();
  normals_.clear();
  colors_.clear();
  bounds_ = {};
  Touch();
}

// The triangle number is not checked: it must lie in 0 to triangleCount() - 1. The vertex lookups
// hold because the setters keep stored indices within the vertex list.
Vector3 Mesh::FaceNormal(int triangle) const {
  size_t i = static_cast<size_t>(triangle) * 3;
  const Vector3& a = vertices_[static_cast<size_t>(triangles_[i])];
  const Vector3& b = vertices_[static_cast<size_t>(triangles_[i + 1])];
  const Vector3& c = vertices_[static_cast<size_t>(triangles_[i + 2])];
  Vector3 n = Vector3::Cross(b - a, c - a);
  // The length of the cross product is twice the triangle's area.
  float m = n.magnitude();
  // Relative to the triangle's size, so small models keep their normals.
  float scale = (b - a).sqrMagnitude() + (c - a).sqrMagnitude();
  // The second test amounts to m > 1e-6 * scale, which rejects slivers at any size. Legs of 0.001
  // at a right angle give m = 1e-6 against a limit of 2e-12 and pass. The first test keeps the
  // division away from zero.
  return (m > 1e-12f && m * m > 1e-12f * scale * scale) ? n / m : Vector3{};
}

void Mesh::RecalculateNormals() {
  // Zeroes old values as well as resizing, because the loop below adds to what is there.
  normals_.assign(vertices_.size(), Vector3{});
  int tris = triangleCount();
  for (int t = 0; t < tris; ++t) {
    Vector3 n = FaceNormal(t);
    size_t i = static_cast<size_t>(t) * 3;
    // Unit normals are summed, so a large triangle weighs no more than a small one.
    for (size_t k = 0; k < 3; ++k) normals_[static_cast<size_t>(triangles_[i + k])] += n;
  }
  for (Vector3& n : normals_) {
    float m = n.magnitude();
    // Face normals that cancel each other out end up as zero too, just like an unused vertex.
    n = m > 1e-6f ? n / m : Vector3{};
  }
  Touch();
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
  } else {
    // Starting from a real vertex rather than zero keeps the origin out of the box when the mesh
    // lies away from it.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& v : vertices_) {
      lo = Vector3::Min(lo, v);
      hi = Vector3::Max(hi, v);
    }
    bounds_.SetMinMax(lo, hi);
  }
  Touch();
}

void Mesh::SetBounds(const Bounds& b) {
  bounds_ = b;
  Touch();
}

// ---- primitive builders ------------------------------------------------------------------
namespace {

// Collects faces in unit space, then scales to the requested size.
class Builder {
 public:
  // A planar quad centred at c spanning c +- u +- v; its front faces Cross(u, v).
  void Quad(Vector3 c, Vector3 u, Vector3 v) {
    int base = static_cast<int>(verts.size());
    // The corner order sets the front: the first two edges are 2u and 2u + 2v, whose cross product
    // is 4 * Cross(u, v). Swapping u and v turns the quad round.
    verts.push_back(c - u - v);
    verts.push_back(c + u - v);
    verts.push_back(c + u + v);
    verts.push_back(c - u + v);
    uvs.push_back({0, 0});
    uvs.push_back({1, 0});
    uvs.push_back({1, 1});
    uvs.push_back({0, 1});
    QuadIndices(base);
  }
  // Four corners already in clockwise order seen from the front.
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector2 ua, Vector2 ub, Vector2 uc, Vector2 ud) {
    int base = static_cast<int>(verts.size());
    verts.insert(verts.end(), {a, b, c, d});
    uvs.insert(uvs.end(), {ua, ub, uc, ud});
    QuadIndices(base);
  }
  // A triangle whose corners run clockwise seen from the front.
  void Tri(Vector3 a, Vector3 b, Vector3 c, Vector2 ua, Vector2 ub, Vector2 uc) {
    int base = static_cast<int>(verts.size());
    verts.insert(verts.end(), {a, b, c});
    uvs.insert(uvs.end(), {ua, ub, uc});
    tris.insert(tris.end(), {base, base + 1, base + 2});
  }
  // Adds a loose vertex and returns its index, for faces that share corners, such as the fan in
  // Cap.
  int Vertex(Vector3 p, Vector2 uv) {
    verts.push_back(p);
    uvs.push_back(uv);
    return static_cast<int>(verts.size()) - 1;
  }

  std::shared_ptr<Mesh> Finish(const char* name, Vector3 size) {
    // Scaling comes before the normals are computed: under an uneven size, normals taken from the
    // unit shape would tilt off their faces.
    for (Vector3& v : verts) v = Vector3::Scale(v, size);
    auto m = std::make_shared<Mesh>(name);
    m->SetVertices(verts);
    m->SetTriangles(tris);
    m->SetUVs(uvs);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
  }

  // verts and uvs must grow together, one uv per vertex, or SetUVs refuses the list.
  std::vector<Vector3> verts;
  std::vector<Vector2> uvs;
  std::vector<int> tris;

 private:
  // Splits the quad along the diagonal b to b + 2, both halves keeping the corner order and so the
  // same front. Base 4 gives 4, 5, 6 and 4, 6, 7.
  void QuadIndices(int b) { tris.insert(tris.end(), {b, b + 1, b + 2, b, b + 2, b + 3}); }
};

// Half-axes of the unit cube. Each serves both as the offset to a face centre and as half of a
// face's edge.
constexpr Vector3 X{0.5f, 0, 0}, Y{0, 0.5f, 0}, Z{0, 0, 0.5f};

Vector3 Ring(float angle, float radius, float y) { return {radius * std::cos(angle), y, radius * std::sin(angle)}; }

// A flat cap at height y: a fan around its centre, facing up or down.
void Cap(Builder& b, int segments, float y, bool up) {
  // The cap has its own centre and rim vertices, so its normals do not blend with those of the
  // sides.
  int centre = b.Vertex({0, y, 0}, {0.5f, 0.5f});
  int first = static_cast<int>(b.verts.size());
  for (int i = 0; i < segments; ++i) {
    float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
    Vector3 p = Ring(a, 0.5f, y);
    // Projects the disc straight onto the texture: the rim point at angle 0, x = 0.5 and z = 0,
    // gets uv (1, 0.5).
    b.Vertex(p, {p.x + 0.5f, p.z + 0.5f});
  }
  for (int i = 0; i < segments; ++i) {
    // The modulo closes the fan: with 16 segments the last triangle joins rim vertex 15 back to
    // rim vertex 0.
    int p = first + i, q = first + (i + 1) % segments;
    // Angles grow from +X towards +Z, which runs clockwise seen from below.
    if (up) {
      b.tris.insert(b.tris.end(), {centre, q, p});
    } else {
      b.tris.insert(b.tris.end(), {centre, p, q});
    }
  }
}

float SegmentAngle(int i, int segments) {
  return 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(segments);
}

}  // namespace

namespace Primitives {

std::shared_ptr<Mesh> Box(Vector3 size) {
  Builder b;
  // Each call gives the face centre, then two half-edges whose cross product points the same way.
  // The six quads make 24 vertices and 12 triangles.
  b.Quad(X, Y, Z);   // +X
  b.Quad(-X, Z, Y);  // -X
  b.Quad(Y, Z, X);   // +Y
  b.Quad(-Y, X, Z);  // -Y
  b.Quad(Z, X, Y);   // +Z
  b.Quad(-Z, Y, X);  // -Z
  return b.Finish("box", size);
}

std::shared_ptr<Mesh> Cylinder(int segments, Vector3 size) {
  segments = std::max(segments, 3);
  Builder b;
  for (int i = 0; i < segments; ++i) {
    float a0 = SegmentAngle(i, segments), a1 = SegmentAngle(i + 1, segments);
    float u0 = static_cast<float>(i) / static_cast<float>(segments);
    float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
    // Each side owns its four corners, so at the seam u can end at 1 while the first side starts
    // at 0. With 16 segments the sides and caps come to 98 vertices.
    b.Quad(Ring(a0, 0.5f, -0.5f), Ring(a0, 0.5f, 0.5f), Ring(a1, 0.5f, 0.5f), Ring(a1, 0.5f, -0.5f), {u0, 0}, {u0, 1},
           {u1, 1}, {u1, 0});
  }
  Cap(b, segments, 0.5f, true);
  Cap(b, segments, -0.5f, false);
  return b.Finish("cylinder", size);
}

std::shared_ptr<Mesh> Cone(int segments, Vector3 size) {
  segments = std::max(segments, 3);
  Builder b;
  Vector3 apex{0, 0.5f, 0};
  for (int i = 0; i < segments; ++i) {
    float a0 = SegmentAngle(i, segments), a1 = SegmentAngle(i + 1, segments);
    float u0 = static_cast<float>(i) / static_cast<float>(segments);
    float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
    // The apex is repeated for each side to keep the sides flat, with its u midway along the side:
    // 0.03125 for the first of 16.
    b.Tri(Ring(a0, 0.5f, -0.5f), apex, Ring(a1, 0.5f, -0.5f), {u0, 0}, {(u0 + u1) * 0.5f, 1}, {u1, 0});
  }
  Cap(b, segments, -0.5f, false);
  return b.Finish("cone", size);
}

std::shared_ptr<Mesh> Sphere(int segments, Vector3 size) {
  segments = std::max(segments, 3);
  // Latitude covers half a turn, so half as many rings give bands about as tall as they are wide:
  // 12 segments make 6 rings of 30 degrees. At least two are needed, one for each pole.
  int rings = std::max(segments / 2, 2);
  Builder b;
  auto point = [&](int i, int j) {
    float lat = -0.5f * Mathf::PI + Mathf::PI * static_cast<float>(j) / static_cast<float>(rings);
    // The cosine of a rounded quarter turn is not exactly zero, so the general formula would give
    // each segment a slightly different pole.
    if (j == 0 || j == rings) return Vector3{0, j == 0 ? -0.5f : 0.5f, 0};  // exact poles
    return Ring(SegmentAngle(i, segments), 0.5f * std::cos(lat), 0.5f * std::sin(lat));
  };
  for (int j = 0; j < rings; ++j) {
    float v0 = static_cast<float>(j) / static_cast<float>(rings);
    float v1 = static_cast<float>(j + 1) / static_cast<float>(rings);
    for (int i = 0; i < segments; ++i) {
      float u0 = static_cast<float>(i) / static_cast<float>(segments);
      float u1 = static_cast<float>(i + 1) / static_cast<float>(segments);
      Vector3 a = point(i, j), d = point(i, j + 1), c = point(i + 1, j + 1), bb = point(i + 1, j);
      // Each band quad is an isosceles trapezoid, so planar: one flat face. At the poles it
      // narrows to a triangle.
      if (j == 0) {
        // At the bottom a and bb are the same point, and at the top d and c are. One triangle
        // covers the face, where a quad would add one of no area.
        b.Tri(a, d, c, {(u0 + u1) * 0.5f, v0}, {u0, v1}, {u1, v1});
      } else if (j == rings - 1) {
        b.Tri(a, c, bb, {u0, v0}, {(u0 + u1) * 0.5f, v1}, {u1, v0});
      } else {
        b.Quad(a, d, c, bb, {u0, v0}, {u0, v1}, {u1, v1}, {u1, v0});
      }
    }
  }
  return b.Finish("sphere", size);
}

std::shared_ptr<Mesh> Wedge(Vector3 size) {
  Builder b;
  b.Quad(-Y, X, Z);  // bottom
  b.Quad(-Z, Y, X);  // back
  // The slope, from the bottom front edge up to the top back edge; faces (0, 1, 1).
  b.Quad(Vector3{}, X, Vector3{0, 0.5f, -0.5f});
  // The side profile at x = 0; adding or subtracting X moves it to either end. The two ends list
  // their corners in opposite orders so that both face outwards.
  Vector3 lowBack{0, -0.5f, -0.5f}, lowFront{0, -0.5f, 0.5f}, highBack{0, 0.5f, -0.5f};
  b.Tri(lowBack + X, highBack + X, lowFront + X, {0, 0}, {0, 1}, {1, 0});  // +X side
  b.Tri(lowBack - X, lowFront - X, highBack - X, {1, 0}, {0, 0}, {1, 1});  // -X side
  return b.Finish("wedge", size);
}

std::shared_ptr<Mesh> Plane(Vector3 size) {
  Builder b;
  b.Quad(Vector3{}, Z, X);
  // The vertices all have y = 0, so the height given here has no effect on the shape.
  return b.Finish("plane", {size.x, 1, size.z});
}

}  // namespace Primitives

// ---- the shared cache --------------------------------------------------------------------
namespace {

struct Shape {
  const char* name;
  int defaultSegments;  // 0: not segmented
};
// A new shape needs an entry here and a branch in Mesh::Primitive, whose final else builds a plane
// for any name not matched before it.
constexpr Shape kShapes[] = {{"box", 0}, {"cylinder", 16}, {"cone", 16}, {"sphere", 12}, {"wedge", 0}, {"plane", 0}};

// Matches the exact name, case included. The result points into the constant table and stays
// valid.
const Shape* FindShape(std::string_view name) {
  for (const Shape& s : kShapes)
    if (name == s.name) return &s;
  return nullptr;
}

std::map<std::string, std::shared_ptr<Mesh>, std::less<>>& Cache() {
  // Created on first use and never freed, so the map can be reached during static initialisation
  // and up to process exit.
  static auto* c = new std::map<std::string, std::shared_ptr<Mesh>, std::less<>>();
  return *c;
}

ResetHook g_resetMeshes([] { Mesh::ClearPrimitiveCache(); });

std::string Key(std::string_view shape, Vector3 size, int segments) {
  char buf[96];
  // A cylinder of size (0.2, 2, 0.2) with 8 segments gets the key "cylinder/0.2/2/0.2/8". %g keeps
  // six significant digits, so sizes that differ only beyond those share an entry.
  std::snprintf(buf, sizeof buf, "/%g/%g/%g/%d", static_cast<double>(size.x), static_cast<double>(size.y),
                static_cast<double>(size.z), segments);
  return std::string(shape) + buf;
}

}  // namespace

bool Mesh::IsPrimitiveShape(std::string_view shape) { return FindShape(shape) != nullptr; }

std::shared_ptr<Mesh> Mesh::Primitive(std::string_view shape, Vector3 size, int segments) {
  const Shape* s = FindShape(shape);
  if (!s) {
    Log::Error("Mesh::Primitive: unknown shape \"" + std::string(shape) + "\"");
    return nullptr;
  }
  // Segments are normalised before the key is built, so requests for the same mesh meet in one
  // entry: a box asked for with 8 uses 0, and a cylinder with 0 or less uses 16.
  if (s->defaultSegments == 0)
    segments = 0;
  else if (segments <= 0)
    segments = s->defaultSegments;
  // The height of a plane changes nothing, so it is fixed here to keep it from splitting the
  // cache.
  if (std::string_view(s->name) == "plane") size.y = 1;
  std::string key = Key(shape, size, segments);
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<Mesh> m;
  std::string_view n = s->name;
  if (n == "box")
    m = Primitives::Box(size);
  else if (n == "cylinder")
    m = Primitives::Cylinder(segments, size);
  else if (n == "cone")
    m = Primitives::Cone(segments, size);
  else if (n == "sphere")
    m = Primitives::Sphere(segments, size);
  else if (n == "wedge")
    m = Primitives::Wedge(size);
  else
    m = Primitives::Plane(size);
  // The cache holds its own reference, so a primitive lives until the cache is cleared even when
  // nothing else uses it.
  cache.emplace(std::move(key), m);
  return m;
}

// The next request for a shape builds a new mesh, distinct from any copy still held from before.
void Mesh::ClearPrimitiveCache() { Cache().clear(); }

// ---- JSON ----------------------------------------------------------------------------------
bool FieldTraits<std::shared_ptr<Mesh>>::Read(const Json& j, std::shared_ptr<Mesh>& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  // Everything is read into locals first, and out is written only once the whole value has passed,
  // so a failed read leaves the old mesh in place.
  std::string shape;
  Vector3 size = Vector3::one();
  int segments = 0;
  if (j.is_string()) {
    shape = j.get<std::string>();
  } else if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      LoadPath p(ctx, key);
      if (key == "primitive") {
        if (!FieldTraits<std::string>::Read(value, shape, ctx)) return false;
      } else if (key == "size") {
        // A single number is the same size on all axes: 2 means (2, 2, 2).
        if (value.is_number()) {
          float s = 1;
          if (!FieldTraits<float>::Read(value, s, ctx)) return false;
          size = {s, s, s};
        } else if (!FieldTraits<Vector3>::Read(value, size, ctx)) {
          return false;
        }
      } else if (key == "segments") {
        // 0 takes the shape's default, and the builders raise 1 or 2 to 3. The upper limit is
        // applied only here, not to calls made from code.
        if (!FieldTraits<int>::Read(value, segments, ctx)) return false;
        // Past this a primitive is no longer a simple shape, only a large allocation.
        if (segments < 0 || segments > kMaxSegments)
          return ctx.Fail("segments out of range (0 to " + std::to_string(kMaxSegments) + ")");
      } else {
        return ctx.Fail("unknown member \"" + key + "\" (expected primitive, size, segments)");
      }
    }
    // Checked after the loop because members may come in any order. An empty name counts as a
    // missing one.
    if (shape.empty()) return ctx.Fail("expected a \"primitive\" name");
  } else {
    return ctx.Fail("expected a primitive name or {\"primitive\": name, \"size\": ..., \"segments\": n}");
  }
  // Tested before the call so that a bad name fails the load through ctx; Mesh::Primitive would
  // only log it and return null.
  if (!Mesh::IsPrimitiveShape(shape))
    return ctx.Fail("unknown primitive \"" + shape + "\" (box, cylinder, cone, sphere, wedge, plane)");
  out = Mesh::Primitive(shape, size, segments);
  return true;
}

}  // namespace ng
