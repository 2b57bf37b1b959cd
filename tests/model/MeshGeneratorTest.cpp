// The rippling surface and its noise: the noise's range, lattice value, continuity and period;
// the generator's grid sizes with their vertex, triangle and uv layout, the mesh handed to the
// renderer, the height fade across the grid, heights moving with time on a gap-free upward
// surface, a surface rebuilt only for the frames it is drawn (and then the one of that frame's
// time), clones keeping their settings with a mesh of their own, and no allocation per frame
// once the buffers exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/GameObject.h"
#include "core/Mesh.h"
#include "core/Noise.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Time.h"
#include "model/MeshGenerator.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {

// 1.75 * 1.5: the height of a noise value of 1 on the unfaded edge.
constexpr float kPeak = 2.625f;

float Fade(int z, int zSize) {
  return std::clamp(1.0f - 1.2f * static_cast<float>(z) / static_cast<float>(zSize), 0.0f, 1.0f);
}

struct MeshGeneratorTest : ::testing::Test {
  TestScene scene;
  MeshGenerator* Make(int xSize = 10, int zSize = 15, bool withRenderer = true) {
    GameObject* go = GameObject::Create("Ripples");
    if (withRenderer) {
      renderer = go->AddComponent<MeshRenderer>();
      renderers.emplace_back(renderer);
    }
    auto* g = go->AddComponent<MeshGenerator>();
    g->xSize = xSize;
    g->zSize = zSize;
    return g;
  }
  // What the renderer does before it draws a frame: each renderer's mesh built for drawing.
  void Draw() {
    for (auto& r : renderers)
      if (MeshRenderer* mr = r.get()) mr->WillRender();
  }
  // Frames with the surface on screen.
  void Drawn(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      scene.Step();
      Draw();
    }
  }
  MeshRenderer* renderer = nullptr;
  std::vector<Ref<MeshRenderer>> renderers;
};

// ---- noise ----------------------------------------------------------------------------------

TEST(PerlinNoiseTest, StaysInUnitRangeAndUsesMostOfIt) {
  float lo = 1, hi = 0;
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 400; ++j) {
      float x = -20.0f + static_cast<float>(i) * 0.1037f, y = -20.0f + static_cast<float>(j) * 0.0971f;
      float n = PerlinNoise(x, y);
      ASSERT_GE(n, 0.0f) << x << ", " << y;
      ASSERT_LE(n, 1.0f) << x << ", " << y;
      EXPECT_FLOAT_EQ(n, 0.5f + 0.5f * PerlinNoiseSigned(x, y));
      lo = std::min(lo, n);
      hi = std::max(hi, n);
    }
  // "About [0, 1]": a wide sweep reaches well towards both ends.
  EXPECT_LT(lo, 0.15f);
  EXPECT_GT(hi, 0.85f);
}

TEST(PerlinNoiseTest, WholePointsGiveTheMiddleAndOthersVary) {
  for (int x : {-300, -1, 0, 1, 2, 7, 255, 256, 1000})
    for (int y : {-3, 0, 1, 13})
      EXPECT_FLOAT_EQ(PerlinNoise(static_cast<float>(x), static_cast<float>(y)), 0.5f) << x << ", " << y;
  // Off the lattice the value moves, and not the same way everywhere.
  int away = 0;
  for (int i = 0; i < 50; ++i) {
    float n = PerlinNoise(static_cast<float>(i) * 0.37f + 0.5f, static_cast<float>(i) * 0.21f + 0.25f);
    if (std::fabs(n - 0.5f) > 0.05f) ++away;
  }
  EXPECT_GT(away, 20);
}

TEST(PerlinNoiseTest, ContinuousAcrossCellEdgesAndRepeatsEvery256) {
  // A bounded slope, including right at whole coordinates where the cells meet.
  Random::InitState(7);
  const float h = 1e-3f;
  for (int i = 0; i < 2000; ++i) {
    float x = Random::Range(-50.0f, 50.0f), y = Random::Range(-50.0f, 50.0f);
    if (i % 4 == 0) x = std::round(x);  // on a vertical cell edge
    if (i % 4 == 1) y = std::round(y);  // on a horizontal one
    float n = PerlinNoise(x, y);
    EXPECT_LT(std::fabs(PerlinNoise(x + h, y) - n), 4.0f * h) << x << ", " << y;
    EXPECT_LT(std::fabs(PerlinNoise(x - h, y) - n), 4.0f * h) << x << ", " << y;
    EXPECT_LT(std::fabs(PerlinNoise(x, y + h) - n), 4.0f * h) << x << ", " << y;
    EXPECT_LT(std::fabs(PerlinNoise(x, y - h) - n), 4.0f * h) << x << ", " << y;
  }
  for (auto [x, y] : std::vector<std::pair<float, float>>{{0.3f, 0.7f}, {-4.25f, 9.5f}, {100.125f, -0.375f}}) {
    EXPECT_NEAR(PerlinNoise(x + 256.0f, y), PerlinNoise(x, y), 1e-4f);
    EXPECT_NEAR(PerlinNoise(x, y - 256.0f), PerlinNoise(x, y), 1e-4f);
  }
}

// ---- generator ------------------------------------------------------------------------------

TEST(MeshGeneratorUVTest, ScaledUVDividesEachAxis) {
  struct Case {
    float x, y, xs, ys;
    Vector2 want;
  } cases[] = {
      {3, 4, 1, 1, {3, 4}},
      {3, 4, 0.5f, 0.25f, {6, 16}},
      {10, 15, 0.1f, 1.0f / 15.0f, {100, 225}},
      {-2, 0, 2, 3, {-1, 0}},
  };
  for (const Case& c : cases) {
    Vector2 uv = MeshGenerator::ScaledUV(c.x, c.y, c.xs, c.ys);
    EXPECT_NEAR(uv.x, c.want.x, 1e-4f) << c.x << ", " << c.y;
    EXPECT_NEAR(uv.y, c.want.y, 1e-4f) << c.x << ", " << c.y;
  }
}

TEST_F(MeshGeneratorTest, GridSizesLayOutCellsAndFeedTheRenderersMesh) {
  struct Size {
    int x, z;
  } sizes[] = {{10, 15}, {1, 1}, {4, 2}, {2, 7}};
  for (const Size& sz : sizes) {
    SCOPED_TRACE(std::to_string(sz.x) + "x" + std::to_string(sz.z));
    MeshGenerator* g = Make(sz.x, sz.z);
    Drawn();
    const size_t n = static_cast<size_t>(sz.x * sz.z * 6);
    ASSERT_EQ(g->vertices.size(), n);
    ASSERT_EQ(g->triangles.size(), n);
    ASSERT_EQ(g->uvs.size(), n);
    ASSERT_TRUE(g->mesh);
    EXPECT_EQ(renderer->mesh, g->mesh);
    EXPECT_EQ(g->mesh->vertexCount(), static_cast<int>(n));
    EXPECT_EQ(g->mesh->triangleCount(), sz.x * sz.z * 2);
    EXPECT_EQ(g->mesh->uv().size(), n);
    EXPECT_EQ(g->mesh->normals().size(), n);
    EXPECT_EQ(g->mesh->triangles(), g->triangles);

    for (int z = 0; z < sz.z; ++z)
      for (int x = 0; x < sz.x; ++x) {
        const int a = 6 * (z * sz.x + x);
        const Vector3 want[6] = {g->NoisedVector(x, z),     g->NoisedVector(x + 1, z), g->NoisedVector(x, z + 1),
                                 g->NoisedVector(x + 1, z), g->NoisedVector(x, z + 1), g->NoisedVector(x + 1, z + 1)};
        const int tris[6] = {a, a + 2, a + 1, a + 3, a + 4, a + 5};
        for (int k = 0; k < 6; ++k) {
          const size_t i = static_cast<size_t>(a + k);
          EXPECT_EQ(g->vertices[i], want[k]) << "cell " << x << ", " << z << " corner " << k;
          EXPECT_EQ(g->mesh->vertices()[i], want[k]);
          EXPECT_EQ(g->triangles[i], tris[k]);
          EXPECT_NEAR(g->uvs[i].x, want[k].x * static_cast<float>(sz.x), 1e-4f);
          EXPECT_NEAR(g->uvs[i].y, want[k].z * static_cast<float>(sz.z), 1e-4f);
          EXPECT_EQ(g->mesh->uv()[i], g->uvs[i]);
        }
      }
    Destroy(g->gameObject());
  }
}

TEST_F(MeshGeneratorTest, NoCellsAndNoRendererAreHarmless) {
  MeshGenerator* empty = Make(0, 5);
  MeshGenerator* bare = Make(3, 3, /*withRenderer=*/false);
  scene.Step(2);
  EXPECT_TRUE(empty->vertices.empty());
  ASSERT_TRUE(empty->mesh);
  EXPECT_EQ(empty->mesh->vertexCount(), 0);
  ASSERT_TRUE(bare->mesh);
  EXPECT_EQ(bare->mesh->vertexCount(), 54);
  EXPECT_EQ(bare->mesh->triangleCount(), 18);
  // Before Start there is no mesh to load into.
  MeshGenerator* fresh = Make(2, 2);
  fresh->CreateShape();
  fresh->UpdateShape();
  EXPECT_FALSE(fresh->mesh);
  EXPECT_EQ(fresh->vertices.size(), 24u);
}

TEST_F(MeshGeneratorTest, AtTimeZeroTheSamplingFactorIsOneHalf) {
  ASSERT_EQ(Time::time(), 0.0f);
  MeshGenerator* g = Make();
  struct Case {
    int x, z;
  } cases[] = {{2, 0}, {3, 1}, {0, 0}, {7, 5}, {10, 12}, {4, 13}};
  for (const Case& c : cases) {
    Vector3 v = g->NoisedVector(c.x, c.z);
    EXPECT_EQ(v.x, static_cast<float>(c.x));
    EXPECT_EQ(v.z, static_cast<float>(c.z));
    EXPECT_NEAR(v.y, kPeak * Fade(c.z, 15) * PerlinNoise(0.5f * c.x, 0.5f * c.z), 1e-5f) << c.x << ", " << c.z;
  }
  // (2, 0) samples the noise at the whole point (1, 0): the middle value on the unfaded edge.
  EXPECT_NEAR(g->NoisedVector(2, 0).y, kPeak * PerlinNoise(1, 0), 1e-6f);
  EXPECT_NEAR(g->NoisedVector(2, 0).y, kPeak * 0.5f, 1e-6f);
}

TEST_F(MeshGeneratorTest, HeightsFadeAcrossTheGridAndTheFarRowsLieFlat) {
  MeshGenerator* g = Make();
  for (int frame = 0; frame < 4; ++frame) {
    scene.Advance(7.0f);  // a different pattern each time round
    Draw();
    const float s = Time::time() * 0.04f + 0.5f;
    float edgeLo = 10, edgeHi = -10;
    for (const Vector3& v : g->vertices) {
      const int z = static_cast<int>(v.z);
      const float fade = Fade(z, 15);
      EXPECT_NEAR(v.y, kPeak * fade * PerlinNoise(s * v.x, s * v.z), 1e-4f) << v.x << ", " << v.z;
      EXPECT_GE(v.y, 0.0f);
      EXPECT_LE(v.y, kPeak * fade + 1e-5f);
      // z >= 15 / 1.2 = 12.5: rows 13, 14 and 15 are exactly flat.
      if (z >= 13) {
        EXPECT_EQ(v.y, 0.0f) << v.x << ", " << v.z;
      }
      if (z == 0) {
        edgeLo = std::min(edgeLo, v.y);
        edgeHi = std::max(edgeHi, v.y);
      }
    }
    // The unfaded edge really ripples.
    EXPECT_GT(edgeHi - edgeLo, 0.3f);
  }
}

TEST_F(MeshGeneratorTest, HeightsMoveWithTimeOverAGapFreeUpwardSurface) {
  MeshGenerator* g = Make();
  Drawn();
  const std::vector<Vector3> before = g->vertices;
  const uint64_t version = g->mesh->version();
  scene.Advance(2.0f);
  Draw();
  ASSERT_EQ(g->vertices.size(), before.size());
  EXPECT_GT(g->mesh->version(), version);
  int moved = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(g->vertices[i].x, before[i].x);
    EXPECT_EQ(g->vertices[i].z, before[i].z);
    if (std::fabs(g->vertices[i].y - before[i].y) > 1e-3f) ++moved;
  }
  // Everything off the flat rows and off the sampling origin moves.
  EXPECT_GT(moved, static_cast<int>(before.size()) / 2);

  // Every copy of a grid point has the same position: no gaps between cells.
  std::map<std::pair<int, int>, Vector3> seen;
  for (const Vector3& v : g->vertices) {
    auto key = std::make_pair(static_cast<int>(v.x), static_cast<int>(v.z));
    auto [it, added] = seen.emplace(key, v);
    if (!added) {
      EXPECT_EQ(it->second, v) << key.first << ", " << key.second;
    }
  }
  EXPECT_EQ(seen.size(), 11u * 16u);

  // Flat normals, one per triangle, facing up; the bounds hug the surface.
  const Mesh& m = *g->mesh;
  float lo = 10, hi = -10;
  for (int t = 0; t < m.triangleCount(); ++t) {
    Vector3 face = m.FaceNormal(t);
    EXPECT_GT(face.y, 0.0f) << "triangle " << t;
    for (int k = 0; k < 3; ++k) {
      Vector3 n = m.normals()[static_cast<size_t>(m.triangles()[static_cast<size_t>(t * 3 + k)])];
      EXPECT_NEAR(n.x, face.x, 1e-5f);
      EXPECT_NEAR(n.y, face.y, 1e-5f);
      EXPECT_NEAR(n.z, face.z, 1e-5f);
    }
  }
  for (const Vector3& v : m.vertices()) {
    lo = std::min(lo, v.y);
    hi = std::max(hi, v.y);
  }
  EXPECT_NEAR(m.bounds().min().x, 0.0f, 1e-5f);
  EXPECT_NEAR(m.bounds().max().x, 10.0f, 1e-5f);
  EXPECT_NEAR(m.bounds().min().z, 0.0f, 1e-5f);
  EXPECT_NEAR(m.bounds().max().z, 15.0f, 1e-5f);
  EXPECT_NEAR(m.bounds().min().y, lo, 1e-5f);
  EXPECT_NEAR(m.bounds().max().y, hi, 1e-5f);
}

// Frames after the first only write the heights: a grid that changes size must get its whole
// layout again, and triangles rewired from outside get the normals and box the mesh would.
TEST_F(MeshGeneratorTest, AResizedOrRewiredGridGetsItsLayoutAndNormalsAgain) {
  MeshGenerator* g = Make(4, 2);
  Drawn(2);
  g->xSize = 3;
  g->zSize = 5;
  Drawn();
  ASSERT_EQ(g->mesh->vertexCount(), 90);
  for (int z = 0; z < 5; ++z)
    for (int x = 0; x < 3; ++x) {
      const int a = 6 * (z * 3 + x);
      const Vector3 want[6] = {g->NoisedVector(x, z),     g->NoisedVector(x + 1, z), g->NoisedVector(x, z + 1),
                               g->NoisedVector(x + 1, z), g->NoisedVector(x, z + 1), g->NoisedVector(x + 1, z + 1)};
      const int tris[6] = {a, a + 2, a + 1, a + 3, a + 4, a + 5};
      for (int k = 0; k < 6; ++k) {
        const size_t i = static_cast<size_t>(a + k);
        EXPECT_EQ(g->mesh->vertices()[i], want[k]) << "cell " << x << ", " << z << " corner " << k;
        EXPECT_EQ(g->mesh->triangles()[i], tris[k]);
        EXPECT_NEAR(g->mesh->uv()[i].x, want[k].x * 3.0f, 1e-4f);
        EXPECT_NEAR(g->mesh->uv()[i].y, want[k].z * 5.0f, 1e-4f);
      }
    }

  // The second triangle of every cell takes the first one's corners: shared vertices, whose
  // normals are the average of two faces.
  for (size_t a = 0; a < g->triangles.size(); a += 6) {
    g->triangles[a + 3] = static_cast<int32_t>(a + 2);
    g->triangles[a + 4] = static_cast<int32_t>(a + 1);
  }
  g->vertices[0].y += 3.0f;  // a vertex out of the surface, for the box
  g->UpdateShape();
  Mesh want = *g->mesh;
  want.RecalculateNormals();
  want.RecalculateBounds();
  ASSERT_EQ(g->mesh->triangles(), g->triangles);
  ASSERT_EQ(g->mesh->normals().size(), want.normals().size());
  for (size_t i = 0; i < want.normals().size(); ++i) {
    EXPECT_NEAR(g->mesh->normals()[i].x, want.normals()[i].x, 1e-5f) << i;
    EXPECT_NEAR(g->mesh->normals()[i].y, want.normals()[i].y, 1e-5f) << i;
    EXPECT_NEAR(g->mesh->normals()[i].z, want.normals()[i].z, 1e-5f) << i;
  }
  EXPECT_EQ(g->mesh->bounds(), want.bounds());

  // The next frame writes the grid's own layout back.
  Drawn();
  const int tris[6] = {0, 2, 1, 3, 4, 5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g->mesh->triangles()[static_cast<size_t>(k)], tris[k]);
}

// Off screen (a gallery tile's copy while a level is played, any headless run) the surface costs
// nothing; the frame it is drawn again it is the surface of that frame's time, built once
// however many times that frame is drawn.
TEST_F(MeshGeneratorTest, ASurfaceIsRebuiltOnlyForTheFramesItIsDrawn) {
  MeshGenerator* g = Make(4, 3);
  scene.Step();  // Start builds the first surface, for whatever reads it before a draw
  ASSERT_EQ(g->mesh->vertexCount(), 72);
  const uint64_t started = g->mesh->version();
  const std::vector<Vector3> first = g->mesh->vertices();
  scene.Step(20);
  EXPECT_EQ(g->mesh->version(), started);
  EXPECT_EQ(g->mesh->vertices(), first);

  Draw();
  const uint64_t drawn = g->mesh->version();
  EXPECT_GT(drawn, started);
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 4; ++x) {
      const size_t a = static_cast<size_t>(6 * (z * 4 + x));
      EXPECT_EQ(g->mesh->vertices()[a], g->NoisedVector(x, z)) << x << ", " << z;
      EXPECT_EQ(g->mesh->vertices()[a + 5], g->NoisedVector(x + 1, z + 1)) << x << ", " << z;
    }
  Draw();  // the same frame again (a second camera, an exposed window)
  EXPECT_EQ(g->mesh->version(), drawn);

  // A disabled generator leaves its surface as it was, drawn or not.
  g->SetEnabled(false);
  Drawn(3);
  EXPECT_EQ(g->mesh->version(), drawn);
  g->SetEnabled(true);
  Drawn();
  EXPECT_GT(g->mesh->version(), drawn);
}

TEST_F(MeshGeneratorTest, ACloneKeepsItsSettingsAndDrawsItsOwnMesh) {
  MeshGenerator* g = Make(3, 4);
  g->displayLengthScale = 2.5f;
  g->showTangents = false;
  g->normalColor = Color(0, 1, 0, 1);
  Drawn();
  MeshGenerator* c = Instantiate(g);
  renderers.emplace_back(c->GetComponent<MeshRenderer>());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->xSize, 3);
  EXPECT_EQ(c->zSize, 4);
  EXPECT_EQ(c->displayLengthScale, 2.5f);
  EXPECT_FALSE(c->showTangents);
  EXPECT_TRUE(c->showNormals);
  EXPECT_EQ(c->normalColor, Color(0, 1, 0, 1));
  EXPECT_EQ(c->tangentColor, Color(0, 0, 1, 1));
  Drawn();
  ASSERT_TRUE(c->mesh);
  EXPECT_NE(c->mesh, g->mesh);
  EXPECT_EQ(c->GetComponent<MeshRenderer>()->mesh, c->mesh);
  EXPECT_EQ(g->GetComponent<MeshRenderer>()->mesh, g->mesh);
  EXPECT_EQ(c->mesh->vertexCount(), 72);
  // Both sit at the same time, so they draw the same surface.
  EXPECT_EQ(c->mesh->vertices(), g->mesh->vertices());
}

TEST_F(MeshGeneratorTest, NoAllocationPerFrameOnceBuilt) {
  MeshGenerator* g = Make();
  Drawn(3);
  const uint64_t version = g->mesh->version();
  const uint64_t before = ng::testing_support::AllocationCount();
  Drawn(30);
  EXPECT_EQ(ng::testing_support::AllocationCount() - before, 0u);
  EXPECT_GT(g->mesh->version(), version);  // it really rebuilt
  // A smaller grid fits the storage it already has.
  g->xSize = 6;
  g->zSize = 9;
  Drawn();
  const uint64_t smaller = ng::testing_support::AllocationCount();
  Drawn(5);
  EXPECT_EQ(ng::testing_support::AllocationCount() - smaller, 0u);
  EXPECT_EQ(g->mesh->vertexCount(), 6 * 9 * 6);
}

}  // namespace
