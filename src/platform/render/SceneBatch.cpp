/*
 * Turns lists of renderers and particles into instance data plus batches, where a batch is one
 * mesh and an unbroken run of instances that a single draw call can cover. Each Add call appends
 * to the same two arrays and returns the half-open range of batches it made, so ranges stay valid
 * until Clear. Grouping puts equal meshes together for fewer draws; the in-order variant keeps the
 * given sequence and joins only neighbours. No GL call is made here.
 */
#include "platform/render/SceneBatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Particles.h"
#include "core/Rendering.h"
#include "platform/render/MeshCache.h"

namespace ng {

void FillInstance(InstanceData& out, const Matrix4x4& model, const Color& color, const Color& emission, int flags) {
  std::memcpy(out.model, &model.m[0][0], sizeof out.model);
  out.color[0] = color.r;
  out.color[1] = color.g;
  out.color[2] = color.b;
  out.color[3] = color.a;
  out.emission[0] = emission.r;
  // The flags travel in the fourth emission slot as a float, which holds small whole numbers
  // exactly.
  out.emission[1] = emission.g;
  out.emission[2] = emission.b;
  out.emission[3] = static_cast<float>(flags);
}

namespace {
int RendererFlags(const MeshRenderer& r, const Material& m, uint32_t lightMask, bool receiveShadows) {
  int flags = 0;
  if (m.unlit) flags |= kInstanceUnlit;
  if (receiveShadows && r.receiveShadows) flags |= kInstanceReceivesShadow;
  if (!Layers::Contains(lightMask, r.gameObject()->layer())) flags |= kInstanceUnlitByLight;
  return flags;
}
}  // namespace

void SceneBatcher::Clear() {
  instances_.clear();
  batches_.clear();
}

void SceneBatcher::Reserve(int instances, int batches) {
  instances_.reserve(static_cast<size_t>(instances));
  batches_.reserve(static_cast<size_t>(batches));
  // Scratch for AddGrouped: at most one item per renderer and one group owner per distinct mesh.
  items_.reserve(static_cast<size_t>(instances));
  groupOwners_.reserve(static_cast<size_t>(batches));
}

void SceneBatcher::Append(const Item& item, uint32_t lightMask, bool receiveShadows, int rangeFirst) {
  // Merges only with the last batch of the same range.
  if (static_cast<int>(batches_.size()) <= rangeFirst || batches_.back().gpu != item.gpu ||
      batches_.back().firstInstance + batches_.back().instanceCount != static_cast<int>(instances_.size())) {
    // Added in the order A, A, B, A, the meshes make three batches of 2, 1 and 1. The start index
    // must also continue the last batch's run, since a draw cannot skip instances.
    batches_.push_back({item.gpu, item.mesh, static_cast<int>(instances_.size()), 0});
  }
  const MeshRenderer& r = *item.renderer;
  const Material& m = r.DrawMaterial();
  instances_.emplace_back();
  FillInstance(instances_.back(), r.transform().localToWorldMatrix(), r.EffectiveColor(), m.emission,
               RendererFlags(r, m, lightMask, receiveShadows));
  ++batches_.back().instanceCount;
}

BatchRange SceneBatcher::AddGrouped(MeshRenderer* const* renderers, int count, uint32_t lightMask, bool receiveShadows,
                                    MeshCache& cache) {
  BatchRange range{static_cast<int>(batches_.size()), 0};
  items_.clear();
  groupOwners_.clear();
  for (int i = 0; i < count; ++i) {
    MeshRenderer* r = renderers[i];
    GpuMesh* g = cache.Find(r->mesh);
    if (!g) continue;
    // The mesh itself carries its group number during the call, which saves a lookup table; -1
    // means not numbered yet. Meshes A, B, A get the groups 0, 1, 0 and sort to A, A, B: two
    // batches.
    if (g->batchGroup < 0) {
      g->batchGroup = static_cast<int>(groupOwners_.size());
      groupOwners_.push_back(g);
    }
    items_.push_back({g, r->mesh.get(), r, g->batchGroup, i});
  }
  // std::sort needs no scratch memory (std::stable_sort would); `order` makes it stable.
  std::sort(items_.begin(), items_.end(),
            [](const Item& a, const Item& b) { return a.group != b.group ? a.group < b.group : a.order < b.order; });
  for (const Item& it : items_) Append(it, lightMask, receiveShadows, range.first);
  // Back to -1 for the next call, which would otherwise take the old number for one of its own
  // groups.
  for (GpuMesh* g : groupOwners_) g->batchGroup = -1;
  range.end = static_cast<int>(batches_.size());
  return range;
}

BatchRange SceneBatcher::AddInOrder(MeshRenderer* const* renderers, int count, uint32_t lightMask, bool receiveShadows,
                                    MeshCache& cache) {
  BatchRange range{static_cast<int>(batches_.size()), 0};
  for (int i = 0; i < count; ++i) {
    MeshRenderer* r = renderers[i];
    GpuMesh* g = cache.Find(r->mesh);
    if (!g) continue;
    Append({g, r->mesh.get(), r, 0, i}, lightMask, receiveShadows, range.first);
  }
  range.end = static_cast<int>(batches_.size());
  return range;
}

BatchRange SceneBatcher::AddParticles(const ParticleSystem& ps, const Matrix4x4& cameraToWorld,
                                      const std::shared_ptr<Mesh>& quad, uint32_t lightMask, MeshCache& cache) {
  BatchRange range{static_cast<int>(batches_.size()), static_cast<int>(batches_.size())};
  const std::vector<Particle>& live = ps.particles();
  if (live.empty()) return range;
  const bool billboard = !ps.mesh;
  const std::shared_ptr<Mesh>& mesh = billboard ? quad : ps.mesh;
  GpuMesh* g = cache.Find(mesh);
  if (!g) return range;
  const Material& m = ps.material ? *ps.material : *Materials::Default();
  // A billboard without a material is drawn unlit; a mesh particle without one takes the default
  // material's setting.
  int flags = (m.unlit || (billboard && !ps.material)) ? kInstanceUnlit : 0;
  if (!Layers::Contains(lightMask, ps.gameObject()->layer())) flags |= kInstanceUnlitByLight;

  const bool local = ps.simulationSpace == SimulationSpace::Local;
  // Particles simulated in local space turn with their system, so their velocity and rotation need
  // its rotation to reach world space.
  const Quaternion frame = local ? ps.transform().rotation() : Quaternion::identity();
  const Vector3 right{cameraToWorld.m[0][0], cameraToWorld.m[0][1], cameraToWorld.m[0][2]};
  const Vector3 up{cameraToWorld.m[1][0], cameraToWorld.m[1][1], cameraToWorld.m[1][2]};
  const Vector3 forward{cameraToWorld.m[2][0], cameraToWorld.m[2][1], cameraToWorld.m[2][2]};

  batches_.push_back({g, mesh.get(), static_cast<int>(instances_.size()), 0});
  // This reference holds because nothing is added to batches_ inside the loop.
  DrawBatch& batch = batches_.back();
  const bool shrinks = ps.endSize != 1;
  for (const Particle& p : live) {
    float size = p.size;
    // Runs from full size at birth to endSize at death: with endSize 0.5 and half the life left,
    // the factor is 0.5 + 0.5 * 0.5 = 0.75.
    if (shrinks && p.startLifetime > 0)
      size *= ps.endSize + (1 - ps.endSize) * Mathf::Clamp01(p.remainingLifetime / p.startLifetime);
    if (size <= 0) continue;
    const Vector3 pos = ps.WorldPosition(p);
    Matrix4x4 model;
    if (billboard) {
      // Facing the camera, spun about the view axis by the particle's z angle; a stretched one
      // lies along its motion on screen instead, drawn longer the faster it goes.
      float a = p.rotation.z * Mathf::Deg2Rad, length = size;
      if (ps.stretch > 0) {
        const Vector3 v = local ? frame * p.velocity : p.velocity;
        const float vx = Vector3::Dot(v, right), vy = Vector3::Dot(v, up);
        // Below a screen speed of 0.0001 the direction is mostly noise, so the particle keeps its
        // own spin and length.
        if (vx * vx + vy * vy > 1e-8f) {
          a = std::atan2(vy, vx);
          // Size 0.2 with stretch 0.1 at a screen speed of 5 gives a length of 0.2 + 0.5 = 0.7;
          // the width stays 0.2.
          length += ps.stretch * std::sqrt(vx * vx + vy * vy);
        }
      }
      const float c = std::cos(a), s = std::sin(a);
      const Vector3 x = (right * c + up * s) * length, y = (up * c - right * s) * size, z = forward * size;
      model.m[0][0] = x.x, model.m[0][1] = x.y, model.m[0][2] = x.z;
      model.m[1][0] = y.x, model.m[1][1] = y.y, model.m[1][2] = y.z;
      model.m[2][0] = z.x, model.m[2][1] = z.y, model.m[2][2] = z.z;
      model.m[3][0] = pos.x, model.m[3][1] = pos.y, model.m[3][2] = pos.z;
    } else {
      model = Matrix4x4::TRS(pos, frame * Quaternion::Euler(p.rotation), Vector3::one() * size);
    }
    instances_.emplace_back();
    FillInstance(instances_.back(), model, p.color * m.color, m.emission, flags);
    ++batch.instanceCount;
  }
  // If every particle had shrunk to nothing, the empty batch is taken out again and the returned
  // range is empty.
  if (batch.instanceCount == 0) batches_.pop_back();
  range.end = static_cast<int>(batches_.size());
  return range;
}

}  // namespace ng
