// Meshes: every primitive is a closed (or, for the plane, single) surface wound outwards with
// flat normals and exact bounds; recalculated normals, the setters' checks, versions, the shared
// primitive cache, and that rebuilding a mesh of the same size allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Mesh.h"
#include "support/AllocCounter.h"
#include "support/MathExpect.h"

using namespace ng;
using ng::testing_support::ExpectNear;

namespace {

// Signed volume by the divergence theorem: positive only when the faces wind outwards.
float SignedVolume(const Mesh& m) {
  double v = 0;
  const auto& p = m.vertices();
  const auto& t = m.triangles();
  for (size_t i = 0; i < t.size(); i += 3) {
    Vector3 a = p[static_cast<size_t>(t[i])], b = p[static_cast<size_t>(t[i + 1])],
            c = p[static_cast<size_t>(t[i + 2])];
    v += Vector3::Dot(a, Vector3::Cross(b, c));
  }
  return static_cast<float>(v / 6.0);
}

// The sum of area-weighted normals; zero for a closed surface.
Vector3 NormalSum(const Mesh& m) {
  Vector3 s{};
  const auto& p = m.vertices();
  const auto& t = m.triangles();
  for (size_t i = 0; i < t.size(); i += 3) {
    Vector3 a = p[static_cast<size_t>(t[i])], b = p[static_cast<size_t>(t[i + 1])],
            c = p[static_cast<size_t>(t[i + 2])];
    s += Vector3::Cross(b - a, c - a);
  }
  return s;
}

struct PrimitiveCase {
  const char* shape;
  Vector3 size;
  int segments;
  float volume;  // of the unit-cell polyhedron at this size; < 0: not a closed solid
};

// The box around the unit circle's n-gon (a corner at angle 0), as the primitives lay it out.
Bounds PolygonBox(int n, Vector3 size) {
  float lo[2] = {1, 1}, hi[2] = {-1, -1};
  for (int i = 0; i < n; ++i) {
    float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
    lo[0] = std::min(lo[0], std::cos(a)), hi[0] = std::max(hi[0], std::cos(a));
    lo[1] = std::min(lo[1], std::sin(a)), hi[1] = std::max(hi[1], std::sin(a));
  }
  return Bounds::FromMinMax(Vector3::Scale({lo[0] * 0.5f, -0.5f, lo[1] * 0.5f}, size),
                            Vector3::Scale({hi[0] * 0.5f, 0.5f, hi[1] * 0.5f}, size));
}

float PolygonArea(int n, float r) {
  return 0.5f * static_cast<float>(n) * r * r * std::sin(2.0f * Mathf::PI / static_cast<float>(n));
}

}  // namespace

TEST(Mesh, PrimitivesWindOutwardsWithFlatNormalsAndExactBounds) {
  const PrimitiveCase cases[] = {
      {"box", {1, 1, 1}, 0, 1.0f},
      {"box", {2, 0.5f, 3}, 0, 3.0f},
      {"cylinder", {1, 1, 1}, 16, PolygonArea(16, 0.5f)},
      {"cylinder", {0.2f, 2, 0.2f}, 6, PolygonArea(6, 0.5f) * 0.2f * 2 * 0.2f},
      {"cone", {1, 1, 1}, 16, PolygonArea(16, 0.5f) / 3.0f},
      {"cone", {2, 1, 0.5f}, 5, PolygonArea(5, 0.5f) * 2 * 0.5f / 3.0f},
      {"sphere", {1, 1, 1}, 12, 0},  // checked against the ball below
      {"sphere", {1, 3, 1}, 8, 0},
      {"wedge", {1, 1, 1}, 0, 0.5f},
      {"wedge", {3, 1, 2}, 0, 3.0f},
      {"plane", {1, 1, 1}, 0, -1},
      {"plane", {4, 1, 2}, 0, -1},
  };
  for (const auto& c : cases) {
    std::string what = std::string(c.shape) + " " + std::to_string(c.size.x) + "x" + std::to_string(c.size.y) + "x" +
                       std::to_string(c.size.z);
    auto m = Mesh::Primitive(c.shape, c.size, c.segments);
    ASSERT_TRUE(m) << what;
    ASSERT_GT(m->triangleCount(), 0) << what;
    ASSERT_EQ(m->triangles().size() % 3, 0u) << what;
    ASSERT_EQ(m->uv().size(), m->vertices().size()) << what;
    ASSERT_EQ(m->normals().size(), m->vertices().size()) << what;

    // Bounds: the requested box (a plane is flat); round shapes are n-gons inscribed in it,
    // so with a multiple of 4 segments they touch every side.
    std::string shape = c.shape;
    Bounds expect = Bounds{{}, c.size * 0.5f};
    if (shape == "plane") expect.extents.y = 0;
    if ((shape == "cylinder" || shape == "cone") && c.segments % 4 != 0) expect = PolygonBox(c.segments, c.size);
    ExpectNear(m->bounds().center, expect.center, 1e-5f, what + " centre");
    ExpectNear(m->bounds().size(), expect.size(), 1e-5f, what + " size");

    // The mean of the corners lies inside a convex solid; every front faces away from it.
    Vector3 inside{};
    for (const Vector3& v : m->vertices()) inside += v;
    inside = inside / static_cast<float>(m->vertexCount());
    for (int t = 0; t < m->triangleCount(); ++t) {
      Vector3 n = m->FaceNormal(t);
      ASSERT_NEAR(n.magnitude(), 1.0f, 1e-4f) << what << " triangle " << t << " is degenerate";
      const auto& idx = m->triangles();
      Vector3 centroid{};
      for (int k = 0; k < 3; ++k) centroid += m->vertices()[static_cast<size_t>(idx[static_cast<size_t>(t * 3 + k)])];
      centroid = centroid / 3.0f;
      if (shape == "plane") {
        ExpectNear(n, Vector3::up(), 1e-6f, what + " faces up");
      } else {
        EXPECT_GT(Vector3::Dot(n, centroid - inside), 1e-4f) << what << " triangle " << t << " faces inwards";
      }
      // Flat: each corner's normal is its face's normal.
      for (int k = 0; k < 3; ++k)
        ExpectNear(m->normals()[static_cast<size_t>(idx[static_cast<size_t>(t * 3 + k)])], n, 1e-4f,
                   what + " corner normal");
    }

    if (c.volume >= 0) {
      ExpectNear(NormalSum(*m), {}, 1e-4f, what + " is closed");
      if (c.volume > 0) {
        EXPECT_NEAR(SignedVolume(*m), c.volume, 1e-4f) << what;
      }
    }
    if (shape == "sphere") {
      float ball = 4.0f / 3.0f * Mathf::PI * 0.125f * c.size.x * c.size.y * c.size.z;
      EXPECT_GT(SignedVolume(*m), 0.75f * ball) << what;
      EXPECT_LT(SignedVolume(*m), ball) << what;
    }
  }
}

TEST(Mesh, PrimitiveCacheSharesByShapeSizeAndSegments) {
  auto a = Mesh::Primitive("cylinder");
  EXPECT_EQ(a, Mesh::Primitive("cylinder"));
  EXPECT_EQ(a, Mesh::Primitive("cylinder", Vector3::one(), 16));  // 16 is the default
  EXPECT_NE(a, Mesh::Primitive("cylinder", Vector3::one(), 8));
  EXPECT_NE(a, Mesh::Primitive("cylinder", {1, 2, 1}));
  EXPECT_EQ(Mesh::Primitive("box", Vector3::one(), 7), Mesh::Primitive("box"));  // boxes have no segments
  EXPECT_EQ(Mesh::Primitive("cylinder", Vector3::one(), 6)->triangleCount(), 6 * 2 + 6 + 6);

  LogCapture log;
  EXPECT_EQ(Mesh::Primitive("torus"), nullptr);
  EXPECT_TRUE(log.Contains("unknown shape \"torus\""));

  Mesh::ClearPrimitiveCache();
  EXPECT_NE(a, Mesh::Primitive("cylinder"));  // a fresh one; the old one lives on where held
  EXPECT_EQ(a->triangleCount(), Mesh::Primitive("cylinder")->triangleCount());
}

TEST(Mesh, RecalculateNormalsAveragesTheFacesUsingEachVertex) {
  // A roof: two faces meeting at the ridge at right angles, sharing the ridge vertices, plus a
  // degenerate sliver on the ridge and a vertex nothing uses.
  Mesh m("roof");
  m.SetVertices({{-1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {-1, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0.5f}, {5, 5, 5}});
  ASSERT_TRUE(m.SetTriangles({0, 2, 1, 0, 3, 2,  // left slope
                              4, 2, 5, 4, 1, 2,  // right slope
                              1, 6, 2}));        // zero area, on the ridge line
  m.RecalculateNormals();
  const float h = std::sqrt(0.5f);
  Vector3 left = m.FaceNormal(0), right = m.FaceNormal(2);
  ExpectNear(left, {-h, h, 0}, 1e-5f, "left face");
  ExpectNear(right, {h, h, 0}, 1e-5f, "right face");
  EXPECT_EQ(m.FaceNormal(4), Vector3{});
  ExpectNear(m.normals()[0], left, 1e-5f, "left eave");
  ExpectNear(m.normals()[4], right, 1e-5f, "right eave");
  // The ridge vertices belong to both slopes: straight up, however many triangles each side has.
  ExpectNear(m.normals()[1], {0, 1, 0}, 1e-5f, "ridge start");
  ExpectNear(m.normals()[2], {0, 1, 0}, 1e-5f, "ridge end");
  EXPECT_EQ(m.normals()[6], Vector3{});  // only the sliver uses it
  EXPECT_EQ(m.normals()[7], Vector3{});  // unused
}

TEST(Mesh, SettersCheckTheirInputAndEveryChangeBumpsTheVersion) {
  Mesh m("m");
  LogCapture log;
  uint64_t v = m.version();
  m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  EXPECT_GT(m.version(), v);

  EXPECT_TRUE(m.SetTriangles({0, 1, 2}));
  v = m.version();
  EXPECT_FALSE(m.SetTriangles({0, 1}));     // not whole triangles
  EXPECT_FALSE(m.SetTriangles({0, 1, 3}));  // past the vertices
  EXPECT_FALSE(m.SetTriangles({0, -1, 2}));
  EXPECT_EQ(m.triangles(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(m.version(), v);
  EXPECT_EQ(log.Lines().size(), 3u);

  EXPECT_FALSE(m.SetUVs({{0, 0}}));  // one per vertex or none
  EXPECT_TRUE(m.SetUVs({{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_TRUE(m.SetColors({Color::red(), Color::green(), Color::blue()}));
  m.RecalculateNormals();
  EXPECT_GT(m.version(), v);

  // Other vertex counts drop what no longer fits; the same count keeps it.
  m.SetVertices({{0, 0, 0}, {0, 2, 0}, {2, 0, 0}});
  EXPECT_EQ(m.uv().size(), 3u);
  EXPECT_EQ(m.triangleCount(), 1);
  m.SetVertices({{0, 0, 0}, {0, 1, 0}});
  EXPECT_TRUE(m.uv().empty());
  EXPECT_TRUE(m.normals().empty());
  EXPECT_TRUE(m.colors().empty());
  EXPECT_EQ(m.triangleCount(), 0);

  m.SetVertices({{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}});
  m.RecalculateBounds();
  EXPECT_EQ(m.bounds().min(), (Vector3{-1, -5, -7}));
  EXPECT_EQ(m.bounds().max(), (Vector3{4, 2, 6}));
  EXPECT_TRUE(m.bounds().Contains({0, 0, 0}));
  EXPECT_FALSE(m.bounds().Contains({0, 3, 0}));

  v = m.version();
  m.Clear();
  EXPECT_GT(m.version(), v);
  EXPECT_EQ(m.vertexCount(), 0);
  EXPECT_EQ(m.bounds(), Bounds{});
}

TEST(Mesh, RebuildingAMeshOfTheSameSizeAllocatesNothing) {
  // The rippling surface's per-frame path: clear, set everything, recalculate.
  std::vector<Vector3> verts;
  std::vector<int> tris;
  std::vector<Vector2> uvs;
  for (int i = 0; i < 300; ++i) {
    float x = static_cast<float>(i % 10), z = static_cast<float>(i / 10);
    verts.insert(verts.end(), {{x, 0, z}, {x + 1, 0, z}, {x, 0, z + 1}});
    tris.insert(tris.end(), {i * 3, i * 3 + 2, i * 3 + 1});
    uvs.insert(uvs.end(), {{x, z}, {x + 1, z}, {x, z + 1}});
  }
  Mesh m("surface");
  auto rebuild = [&](float lift) {
    for (auto& v : verts) v.y = lift * v.x;
    m.Clear();
    m.SetVertices(verts);
    m.SetTriangles(tris);
    m.SetUVs(uvs);
    m.RecalculateNormals();
    m.RecalculateBounds();
  };
  rebuild(0);
  uint64_t before = testing_support::AllocationCount();
  for (int frame = 1; frame <= 10; ++frame) rebuild(static_cast<float>(frame) * 0.1f);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  EXPECT_NEAR(m.bounds().max().y, 10.0f, 1e-4f);
  ExpectNear(m.FaceNormal(0), m.normals()[0], 1e-6f, "flat corner");
  EXPECT_GT(m.normals()[0].y, 0.0f);  // (x,z)-(x,z+1)-(x+1,z) faces up
}
