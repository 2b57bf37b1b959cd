#include "model/MeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GameObject.h"
#include "core/Noise.h"
#include "core/Rendering.h"
#include "core/Time.h"

namespace ng {

namespace {

constexpr float kTimeRate = 0.04f;  // how fast the sampling grows finer, per second
constexpr float kBaseScale = 0.5f;  // the sampling factor at time 0
constexpr float kFadeRate = 1.2f;   // the fade reaches 0 at z = zSize / kFadeRate
constexpr float kHeight = 1.75f;
constexpr float kNoiseGain = 1.5f;

float SamplingScale() { return Time::time() * kTimeRate + kBaseScale; }

float Fade(int z, int zSize) {
  return zSize > 0 ? Mathf::Clamp(1.0f - kFadeRate * static_cast<float>(z) / static_cast<float>(zSize), 0.0f, 1.0f)
                   : 0.0f;
}

// The noise is never negative, so a flat row is exactly 0 without sampling it.
float Height(int x, int z, float fade, float s) {
  if (fade <= 0.0f) return 0.0f;
  float n = PerlinNoise(s * static_cast<float>(x), s * static_cast<float>(z));
  return (fade * kHeight) * (n * kNoiseGain);
}

// Bit for bit: a copy is skipped only where it would change nothing.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

Vector3 Lifted(int x, int z, int zSize, float s) {
  return {static_cast<float>(x), Height(x, z, Fade(z, zSize), s), static_cast<float>(z)};
}

}  // namespace

void MeshGenerator::Describe(TypeBuilder<MeshGenerator>& t) {
  // Bounded: the grid is rebuilt every frame it is drawn, and a size from a file must not ask for gigabytes.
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
  if (auto* r = GetComponent<MeshRenderer>()) {
    r->SetMesh(mesh);
    r->SetMeshBuilder(this, this);
  }
  // A surface from the first frame, for whatever reads the mesh before it is drawn.
  BuildMeshForDrawing();
}

void MeshGenerator::BuildMeshForDrawing() {
  // The surface is a function of the time and the grid's size alone: the same frame drawn
  // twice (two cameras, a window exposed) is built once.
  const double now = Time::timeAsDouble();
  if (mesh && now == builtTime_ && xSize == builtForX_ && zSize == builtForZ_) return;
  CreateShape();
  UpdateShape();
  builtTime_ = now;
  builtForX_ = xSize;
  builtForZ_ = zSize;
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
  const float s = SamplingScale();
  for (int z = 0; z <= nz; ++z) {
    const float fade = Fade(z, nz);
    Vector3* row = &points_[static_cast<size_t>(z * stride)];
    for (int x = 0; x <= nx; ++x) row[x] = {static_cast<float>(x), Height(x, z, fade, s), static_cast<float>(z)};
  }

  // Only the heights move with time: the triangles and uvs are worked out when the grid's size
  // changes, and copied back only when something else changed them.
  if (builtX_ != nx || builtZ_ != nz) {
    layoutTriangles_.resize(count);
    layoutUVs_.resize(count);
    const float uScale = 1.0f / static_cast<float>(nx), vScale = 1.0f / static_cast<float>(nz);
    for (int z = 0; z < nz; ++z)
      for (int x = 0; x < nx; ++x) {
        const int a = 6 * (z * nx + x);
        int32_t* t = &layoutTriangles_[static_cast<size_t>(a)];
        t[0] = a;
        t[1] = a + 2;
        t[2] = a + 1;
        t[3] = a + 3;
        t[4] = a + 4;
        t[5] = a + 5;
        // The cell's corners: (x, z), (x+1, z), (x, z+1), (x+1, z), (x, z+1), (x+1, z+1).
        const float cx[6] = {0, 1, 0, 1, 0, 1}, cz[6] = {0, 0, 1, 0, 1, 1};
        for (int k = 0; k < 6; ++k)
          layoutUVs_[static_cast<size_t>(a + k)] =
              ScaledUV(static_cast<float>(x) + cx[k], static_cast<float>(z) + cz[k], uScale, vScale);
      }
    builtX_ = nx;
    builtZ_ = nz;
  }
  if (!SameBits(triangles, layoutTriangles_)) triangles = layoutTriangles_;
  if (!SameBits(uvs, layoutUVs_)) uvs = layoutUVs_;

  for (int z = 0; z < nz; ++z) {
    const Vector3* p0 = &points_[static_cast<size_t>(z * stride)];
    const Vector3* p1 = p0 + stride;
    Vector3* v = &vertices[static_cast<size_t>(6 * z * nx)];
    for (int x = 0; x < nx; ++x, v += 6) {
      v[0] = p0[x];
      v[1] = p0[x + 1];
      v[2] = p1[x];
      v[3] = p0[x + 1];
      v[4] = p1[x];
      v[5] = p1[x + 1];
    }
  }
}

void MeshGenerator::UpdateShape() {
  if (!mesh) return;
  // In place: a mesh of the same size keeps its lists, and what did not change (the triangles
  // and uvs of a grid that kept its size) is not set again.
  if (static_cast<size_t>(mesh->vertexCount()) != vertices.size()) mesh->Clear();
  mesh->SetVertices(vertices);
  if (!SameBits(mesh->triangles(), triangles) && !mesh->SetTriangles(triangles)) mesh->SetTriangles({});
  if (!SameBits(mesh->uv(), uvs)) mesh->SetUVs(uvs);
  Bounds bounds;
  FlatNormals(bounds);
  mesh->SetNormals(normals_);
  mesh->SetBounds(bounds);
  // Nothing to reorder for drawing: the vertices are already in the order the triangles use.
}

void MeshGenerator::FlatNormals(Bounds& bounds) {
  // What Mesh::RecalculateNormals and RecalculateBounds give, in one pass and without
  // normalising again the vertices only one triangle uses (all of them, in the grid this
  // builds): their face normal already has unit length.
  const std::vector<Vector3>& v = mesh->vertices();
  const std::vector<int>& tris = mesh->triangles();
  const size_t corners = tris.size() - tris.size() % 3;
  // In plain floats: copies of whole vectors here cost the compiler stalled loads.
  auto faceNormal = [&](size_t t) {
    const Vector3& a = v[static_cast<size_t>(tris[t])];
    const Vector3& b = v[static_cast<size_t>(tris[t + 1])];
    const Vector3& c = v[static_cast<size_t>(tris[t + 2])];
    const float bx = b.x - a.x, by = b.y - a.y, bz = b.z - a.z;
    const float cx = c.x - a.x, cy = c.y - a.y, cz = c.z - a.z;
    const float nx = by * cz - bz * cy, ny = bz * cx - bx * cz, nz = bx * cy - by * cx;
    // Degenerate, also relative to the triangle's size: no normal (as Mesh::FaceNormal).
    const float m2 = nx * nx + ny * ny + nz * nz;
    const float scale = (bx * bx + by * by + bz * bz) + (cx * cx + cy * cy + cz * cz);
    const float m = std::sqrt(m2);
    if (!(m > 1e-12f && m2 > 1e-12f * scale * scale)) return Vector3{};
    const float k = 1.0f / m;
    return Vector3{nx * k, ny * k, nz * k};
  };
  // The grid's own triangles use every vertex once, in runs of three: each takes its face's.
  bool ownLayout = corners == v.size();
  for (size_t t = 0; t < corners && ownLayout; t += 6) {
    const int a = static_cast<int>(t);
    ownLayout = tris[t] == a && tris[t + 1] == a + 2 && tris[t + 2] == a + 1 && tris[t + 3] == a + 3 &&
                tris[t + 4] == a + 4 && tris[t + 5] == a + 5;
  }
  normals_.resize(v.size());
  if (ownLayout) {
    for (size_t t = 0; t < corners; t += 3) normals_[t] = normals_[t + 1] = normals_[t + 2] = faceNormal(t);
  } else {
    std::fill(normals_.begin(), normals_.end(), Vector3{});
    normalUses_.assign(v.size(), 0);
    for (size_t t = 0; t < corners; t += 3) {
      const Vector3 n = faceNormal(t);
      for (size_t k = t; k < t + 3; ++k) {
        const size_t i = static_cast<size_t>(tris[k]);
        normals_[i] += n;
        if (normalUses_[i] < 2) ++normalUses_[i];
      }
    }
    for (size_t i = 0; i < normals_.size(); ++i) {
      if (normalUses_[i] < 2) continue;
      const float m = normals_[i].magnitude();
      normals_[i] = m > 1e-6f ? normals_[i] / m : Vector3{};
    }
  }
  bounds = {};
  if (v.empty()) return;
  Vector3 lo = v[0], hi = v[0];
  for (const Vector3& p : v) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  bounds.SetMinMax(lo, hi);
}

}  // namespace ng
