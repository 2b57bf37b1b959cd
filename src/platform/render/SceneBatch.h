// SceneBatch: turns the renderers and particles a pass draws into instanced draws: one batch per
// mesh, each a run of InstanceData (model matrix, colour, emission, flags) in one array that the
// renderer uploads once a frame. Nothing here calls GL, so the whole prepare phase is plain CPU
// work that allocates nothing once its vectors have grown.
//
//   SceneBatcher b;
//   b.Clear();                                                  // once a frame
//   BatchRange opaque = b.AddGrouped(list, n, lightMask, cache); // any order: grouped by mesh
//   BatchRange glass = b.AddInOrder(tlist, tn, lightMask, cache); // order kept (far to near)
//   BatchRange sparks = b.AddParticles(ps, cameraToWorld, quad, lightMask, cache);
//   for (int i = opaque.first; i < opaque.end; ++i) draw(b.batches()[i]);
//
// Grouping keeps the order in which meshes were first seen (and the renderers' order inside a
// group), so a frame draws the same way every time.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math.h"
#include "platform/render/SceneShaders.h"

namespace ng {

class Mesh;
class MeshCache;
class MeshRenderer;
class ParticleSystem;
struct GpuMesh;
struct Material;

struct DrawBatch {
  GpuMesh* gpu = nullptr;
  const Mesh* mesh = nullptr;  // alive for the frame: a renderer or system holds it
  int firstInstance = 0;
  int instanceCount = 0;
};

struct BatchRange {
  int first = 0;
  int end = 0;
  bool empty() const { return first == end; }
};

class SceneBatcher {
 public:
  void Clear();

  // Renderers in any order, grouped by mesh. `lightMask`: the layers the main light lights.
  // `receiveShadows` false treats every renderer as a non-receiver (no shadow map this pass).
  BatchRange AddGrouped(MeshRenderer* const* renderers, int count, uint32_t lightMask, bool receiveShadows,
                        MeshCache& cache);
  // Renderers drawn in the order given; neighbours sharing a mesh share a batch.
  BatchRange AddInOrder(MeshRenderer* const* renderers, int count, uint32_t lightMask, bool receiveShadows,
                        MeshCache& cache);
  // The live particles of `ps`: its mesh (turned by each particle's rotation), or else `quad`
  // facing the camera whose camera-to-world matrix is given. Sized by each particle's size,
  // coloured by its colour times the material's. Particles receive no shadows.
  BatchRange AddParticles(const ParticleSystem& ps, const Matrix4x4& cameraToWorld, const std::shared_ptr<Mesh>& quad,
                          uint32_t lightMask, MeshCache& cache);

  const std::vector<InstanceData>& instances() const { return instances_; }
  const std::vector<DrawBatch>& batches() const { return batches_; }
  int instanceCount() const { return static_cast<int>(instances_.size()); }

  // Room for this many instances and batches, so the first frames do not grow the vectors.
  void Reserve(int instances, int batches);

 private:
  struct Item {
    GpuMesh* gpu;
    const Mesh* mesh;
    MeshRenderer* renderer;
    int group;  // the order its mesh was first seen in
    int order;  // its place in the list
  };
  void Append(const Item& item, uint32_t lightMask, bool receiveShadows, int rangeFirst);
  std::vector<Item> items_;
  std::vector<InstanceData> instances_;
  std::vector<DrawBatch> batches_;
  std::vector<GpuMesh*> groupOwners_;  // the mesh of each group, to reset their marks
};

// The instance values of a renderer: its transform, EffectiveColor, its material's emission and
// the flags. Exposed for the screen-space pass.
void FillInstance(InstanceData& out, const Matrix4x4& model, const Color& color, const Color& emission, int flags);

}  // namespace ng
