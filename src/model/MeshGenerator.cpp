#include "model/MeshGenerator.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Noise.h"
#include "core/Rendering.h"
#include "core/Time.h"

namespace ng {

namespace {

constexpr float kTimeRate = 0.04f;   // how fast the sampling grows finer, per second
constexpr float kBaseScale = 0.5f;   // the sampling factor at time 0
constexpr float kFadeRate = 1.2f;    // the fade reaches 0 at z = zSize / kFadeRate
constexpr float kHeight = 1.75f;
constexpr float kNoiseGain = 1.5f;

float SamplingScale() { return Time::time() * kTimeRate + kBaseScale; }

Vector3 Lifted(int x, int z, int zSize, float s) {
  float fade = zSize > 0 ? Mathf::Clamp(1.0f - kFadeRate * static_cast<float>(z) / static_cast<float>(zSize), 0.0f, 1.0f)
                         : 0.0f;
  float n = PerlinNoise(s * static_cast<float>(x), s * static_cast<float>(z));
  return {static_cast<float>(x), (fade * kHeight) * (n * kNoiseGain), static_cast<float>(z)};
}

}  // namespace

void MeshGenerator::Describe(TypeBuilder<MeshGenerator>& t) {
  // Bounded: the grid is rebuilt every frame, and a size from a file must not ask for gigabytes.
  t.Field("xSize", &MeshGenerator::xSize, 0, 512)
      .Field("zSize", &MeshGenerator::zSize, 0, 512)
      .Field("showNormals", &MeshGenerator::showNormals)
      .Field("showTangents", &MeshGenerator::showTangents)
      .Field("displayLengthScale", &MeshGenerator::displayLengthScale)
      .Field("normalColor", &MeshGenerator::normalColor)
      .Field("tangentColor", &MeshGenerator::tangentColor)
      .Op("CreateShape", &MeshGenerator::CreateShape)
      .Op("UpdateShape", &MeshGenerator::UpdateShape);
}

void MeshGenerator::Start() {
  // Always a fresh mesh: a clone must not draw into the original's.
  mesh = std::make_shared<Mesh>("MeshGenerator");
  mesh->dynamic = true;
  if (auto* r = GetComponent<MeshRenderer>()) r->SetMesh(mesh);
}

void MeshGenerator::Update() {
  CreateShape();
  UpdateShape();
}

Vector3 MeshGenerator::NoisedVector(int x, int z) const { return Lifted(x, z, zSize, SamplingScale()); }

Vector2 MeshGenerator::ScaledUV(float x, float y, float xScale, float yScale) { return {x / xScale, y / yScale}; }

void MeshGenerator::CreateShape() {
  const int nx = std::max(xSize, 0), nz = std::max(zSize, 0);
  const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(nz) * 6;
  // resize keeps the storage of a grid that did not grow.
  vertices.resize(count);
  triangles.resize(count);
  uvs.resize(count);
  if (count == 0) return;

  const int stride = nx + 1;
  const size_t gridPoints = static_cast<size_t>(stride) * static_cast<size_t>(nz + 1);
  points_.resize(gridPoints);
  pointUVs_.resize(gridPoints);
  const float s = SamplingScale();
  const float uScale = 1.0f / static_cast<float>(nx), vScale = 1.0f / static_cast<float>(nz);
  for (int z = 0; z <= nz; ++z)
    for (int x = 0; x <= nx; ++x) {
      const size_t i = static_cast<size_t>(z * stride + x);
      points_[i] = Lifted(x, z, nz, s);
      pointUVs_[i] = ScaledUV(points_[i].x, points_[i].z, uScale, vScale);
    }

  for (int z = 0; z < nz; ++z) {
    for (int x = 0; x < nx; ++x) {
      // The cell's corners in the grid: (x, z), (x+1, z), (x, z+1), (x+1, z+1).
      const size_t c00 = static_cast<size_t>(z * stride + x), c10 = c00 + 1;
      const size_t c01 = c00 + static_cast<size_t>(stride), c11 = c01 + 1;
      const size_t corner[6] = {c00, c10, c01, c10, c01, c11};
      const int a = 6 * (z * nx + x);
      Vector3* v = &vertices[static_cast<size_t>(a)];
      Vector2* uv = &uvs[static_cast<size_t>(a)];
      int32_t* t = &triangles[static_cast<size_t>(a)];
      for (int k = 0; k < 6; ++k) {
        v[k] = points_[corner[k]];
        uv[k] = pointUVs_[corner[k]];
      }
      t[0] = a;
      t[1] = a + 2;
      t[2] = a + 1;
      t[3] = a + 3;
      t[4] = a + 4;
      t[5] = a + 5;
    }
  }
}

void MeshGenerator::UpdateShape() {
  if (!mesh) return;
  mesh->Clear();
  mesh->SetVertices(vertices);
  mesh->SetTriangles(triangles);
  mesh->SetUVs(uvs);
  mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  // Nothing to reorder for drawing: the vertices are already in the order the triangles use.
}

}  // namespace ng
