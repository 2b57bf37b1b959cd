// Mesh: triangle meshes (positions, indices, texture coordinates, normals, optional colours,
// bounds) and the unit primitives every model is built from.
//
//   std::shared_ptr<Mesh> box = Mesh::Primitive("box");              // shared, built once
//   std::shared_ptr<Mesh> post = Mesh::Primitive("cylinder", {0.2f, 2, 0.2f}, 8);
//   auto m = std::make_shared<Mesh>("ripples");                       // a mesh of your own
//   m->SetVertices(verts); m->SetTriangles(tris); m->SetUVs(uvs);
//   m->RecalculateNormals(); m->RecalculateBounds();
//
// Winding: a triangle's front face is the side from which its corners run clockwise (the
// left-handed convention of Math.h). Its face normal is Cross(b - a, c - a), pointing out of the
// front. Every primitive winds its triangles so their fronts face outwards. The renderer culls
// back faces with clockwise fronts (in GL terms: glFrontFace(GL_CW), since the projection keeps
// the left-handed view space unmirrored).
//
// Primitives (every one centred on the origin and exactly filling the box of `size`, which is
// (1, 1, 1) unless given; the mesh is built at that size, so normals stay right for any size):
//   "box"       six faces
//   "cylinder"  axis along Y, `segments` sides (default 16), capped
//   "cone"      base at y = -0.5, apex at y = +0.5, `segments` sides (default 16), capped base
//   "sphere"    latitude/longitude sphere, `segments` around (default 12) and segments / 2 rings
//   "wedge"     a triangular prism along X: the right triangle with corners (y, z) = (-0.5, -0.5),
//               (-0.5, +0.5) and (+0.5, -0.5), so the slope faces up and towards +Z
//   "plane"     one quad in the XZ plane at y = 0, facing +Y (size.y is ignored)
// Flat shading comes from not sharing vertices between faces: a vertex is shared only inside one
// planar face (a box side, a cap, a quad of the sphere), so RecalculateNormals gives every face
// its own flat normal. Cached primitives are shared by everything that draws them: do not edit
// them, build your own with the Primitives functions instead.
//
// Every change bumps version(); the renderer uploads a mesh again when its version moved.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/Reflection.h"

namespace ng {

// An axis-aligned box: its centre and half its size.
struct Bounds {
  Vector3 center{};
  Vector3 extents{};
  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(Vector3 lo, Vector3 hi) {
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
  }
  static Bounds FromMinMax(Vector3 lo, Vector3 hi) {
    Bounds b;
    b.SetMinMax(lo, hi);
    return b;
  }
  void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
  // Edges included.
  bool Contains(Vector3 p) const;
  bool Intersects(const Bounds& o) const;
  constexpr bool operator==(const Bounds&) const = default;
};

class Mesh {
 public:
  explicit Mesh(std::string name = "") : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  const std::vector<Vector3>& normals() const { return normals_; }
  const std::vector<Color>& colors() const { return colors_; }  // empty: no vertex colours
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }

  // Setters copy into storage the mesh keeps, so rebuilding a mesh of the same size every frame
  // allocates nothing. Setting vertices drops uv, normals and colours of another length.
  void SetVertices(const std::vector<Vector3>& v);
  // Three indices per triangle, each below vertexCount(); anything else is refused (logged, the
  // triangles are left as they were, false returned).
  bool SetTriangles(const std::vector<int>& t);
  // One per vertex; a list of another length is refused like bad triangles.
  bool SetUVs(const std::vector<Vector2>& uv);
  bool SetNormals(const std::vector<Vector3>& n);
  bool SetColors(const std::vector<Color>& c);
  // Empties every list (keeping their storage) and the bounds.
  void Clear();

  // Each vertex gets the normalised average of the face normals of the triangles that use it
  // (degenerate triangles count for nothing; a vertex no triangle uses gets (0, 0, 0)).
  void RecalculateNormals();
  // The smallest box around every vertex (an empty mesh: zero bounds at the origin).
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }
  void SetBounds(const Bounds& b);

  // The face normal of triangle i (unit length; zero for a degenerate triangle).
  Vector3 FaceNormal(int triangle) const;

  // Bumped by every change; starts at 1.
  uint64_t version() const { return version_; }
  // A hint for the renderer: this mesh is rebuilt often (stream its buffers).
  bool dynamic = false;

  // The shared primitive of that shape (see the banner), built on first use and cached by
  // shape, size and segments; null (and an error logged) for an unknown shape. segments 0
  // takes the shape's default.
  static std::shared_ptr<Mesh> Primitive(std::string_view shape, Vector3 size = Vector3::one(), int segments = 0);
  static bool IsPrimitiveShape(std::string_view shape);
  // Drops the cache (meshes still held elsewhere live on).
  static void ClearPrimitiveCache();

 private:
  void Touch() { ++version_; }
  std::string name_;
  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
  std::vector<Vector2> uv_;
  std::vector<Vector3> normals_;
  std::vector<Color> colors_;
  Bounds bounds_{};
  uint64_t version_ = 1;
};

// Fresh (not shared) primitive meshes, with normals and bounds computed.
namespace Primitives {
std::shared_ptr<Mesh> Box(Vector3 size = Vector3::one());
std::shared_ptr<Mesh> Cylinder(int segments = 16, Vector3 size = Vector3::one());
std::shared_ptr<Mesh> Cone(int segments = 16, Vector3 size = Vector3::one());
std::shared_ptr<Mesh> Sphere(int segments = 12, Vector3 size = Vector3::one());
std::shared_ptr<Mesh> Wedge(Vector3 size = Vector3::one());
std::shared_ptr<Mesh> Plane(Vector3 size = Vector3::one());
}  // namespace Primitives

// A mesh field in JSON: a primitive name ("box") or {"primitive": "cylinder", "size": [x, y, z]
// or a number, "segments": 8}; null for none. Clones share the mesh.
// The most sides a primitive read from a file may have.
inline constexpr int kMaxSegments = 256;

template <>
struct FieldTraits<std::shared_ptr<Mesh>> : PlainCopy<std::shared_ptr<Mesh>> {
  static bool Read(const Json& j, std::shared_ptr<Mesh>& out, LoadContext& ctx);
};

}  // namespace ng
