// MeshGenerator: a rippling surface, a grid of xSize by zSize unit cells whose heights follow
// time-varying Perlin noise, rebuilt for every frame it is drawn into a mesh of its own.
//
//   GameObject* go = GameObject::Create("Ripples");
//   go->AddComponent<MeshRenderer>();
//   go->AddComponent<MeshGenerator>();   // Start makes the mesh and gives it to the renderer
//
// The grid lies in the object's local space: cell (x, z) spans x..x+1 and z..z+1, y is up. The
// height at grid point (x, z) at time T (Time::time(), scaled seconds) is
//   1.75 * fade(z) * 1.5 * PerlinNoise(s * x, s * z),  s = 0.04 * T + 0.5,
//   fade(z) = clamp(1 - 1.2 * z / zSize, 0, 1),
// so the z = 0 edge ripples at full height and rows from z = zSize / 1.2 on lie flat. Time
// scales the sampling rather than shifting it: the pattern grows finer, it does not scroll.
//
// Every cell owns six vertices (two triangles, nothing shared), so each triangle gets a flat
// normal; both triangles face up (+Y). Start builds the surface once; after that it is rebuilt
// (CreateShape, the arrays, then UpdateShape, the mesh) when its renderer is about to be drawn
// (MeshBuilder, core/Rendering.h) and the time moved since the last build, so whenever it is
// drawn it is the surface of that frame's time, and a surface nobody draws (a gallery tile's
// copy while a level is played, any surface in a headless run) costs nothing per frame. The
// arrays and the mesh keep their storage, so once built a rebuild allocates nothing as long as
// the grid size stays the same; the mesh's triangles and uvs are then left as they were, and the
// renderer refills its buffers in place. Without a MeshRenderer on the object the mesh is built
// once, never drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Mesh.h"
#include "core/Rendering.h"

namespace ng {

class MeshGenerator : public Component, public MeshBuilder {
  NG_COMPONENT(MeshGenerator, Component)
 public:
  // Fixed in the game; described anyway so a clone keeps a size set in code. 0 or less: no
  // cells.
  int32_t xSize = 10;
  int32_t zSize = 15;
  std::shared_ptr<Mesh> mesh;      // made in Start; not authored
  std::vector<Vector3> vertices;   // 6 per cell, cell (x, z) from 6 * (z * xSize + x)
  std::vector<Vector2> uvs;        // one per vertex: (v.x * xSize, v.z * zSize)
  std::vector<int32_t> triangles;  // 6 per cell
  // Kept for authored content that sets them; the game has no editor drawing to use them.
  bool showNormals = true;
  bool showTangents = true;
  float displayLengthScale = 1.0f;
  Color normalColor{1, 0, 0, 1};
  Color tangentColor{0, 0, 1, 1};

  static void Describe(TypeBuilder<MeshGenerator>& t);

  // Rebuilds vertices, triangles and uvs for the current time. Cell (x, z) with base a holds
  // the points (x, z), (x+1, z), (x, z+1), (x+1, z), (x, z+1), (x+1, z+1) and the triangles
  // a, a+2, a+1 and a+3, a+4, a+5.
  void CreateShape();
  // Loads the arrays into the mesh (clear, vertices, triangles, uvs, normals, bounds). Does
  // nothing before Start made the mesh.
  void UpdateShape();
  // Grid point (x, z) lifted to its height at the current time.
  Vector3 NoisedVector(int x, int z) const;
  // (x / xScale, y / yScale).
  static Vector2 ScaledUV(float x, float y, float xScale, float yScale);

  // The surface for the current time, unless it already is (CreateShape and UpdateShape when
  // the time or the grid's size moved since the last build).
  void BuildMeshForDrawing() override;

 protected:
  void Start() override;

 private:
  // The mesh's vertex normals into normals_, and the box around its vertices.
  void FlatNormals(Bounds& bounds);
  // Every grid point once per frame, so the cells copy rather than sample again.
  std::vector<Vector3> points_;
  // The triangles and uvs of a builtX_ by builtZ_ grid.
  int builtX_ = -1, builtZ_ = -1;
  std::vector<int32_t> layoutTriangles_;
  std::vector<Vector2> layoutUVs_;
  std::vector<Vector3> normals_;
  std::vector<uint8_t> normalUses_;  // triangles using each vertex, counted up to 2
  // What the mesh was last built for.
  double builtTime_ = -1;
  int builtForX_ = -1, builtForZ_ = -1;
};

}  // namespace ng
