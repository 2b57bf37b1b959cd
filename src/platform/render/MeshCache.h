// MeshCache: the GPU copy of every Mesh the renderer draws: one vertex array, vertex buffer and
// index buffer per mesh, uploaded on first use and again whenever the mesh's version moved (the
// noise surface changes every frame). Needs a current GLES 3.0 context.
//
//   GpuMesh* g = cache.Find(renderer->mesh);   // no GL work: just the entry (made on first sight)
//   if (cache.Upload(*g, *renderer->mesh)) ++uploads;   // GL work only when the version moved
//   glBindVertexArray(g->vao); ...
//   cache.Sweep();                              // now and then: frees what belonged to dead meshes
//
// Entries hold a weak_ptr to their mesh, so the cache never keeps a mesh alive; a mesh made at
// the address of a dead one is told apart by ownership and uploaded afresh.
//
// Vertex layout (attribute locations shared with the scene shaders): 0 position, 1 normal,
// 2 colour (white where the mesh has no colours). Meshes without normals get smooth ones here.
// Locations 3..8 are enabled as per-instance arrays (SceneShaders.h); every draw points them
// into the frame's instance buffer first.
#pragma once
#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ng {

class Mesh;

struct GpuMesh {
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  int indexCount = 0;
  int vertexCount = 0;
  uint64_t version = 0;  // the Mesh version uploaded; 0: never
  size_t vboBytes = 0;   // current buffer sizes, to update in place when they fit
  size_t iboBytes = 0;
  std::weak_ptr<Mesh> source;
  // Which mesh this entry holds: a new number whenever it starts holding another one (a mesh
  // made where a dead one lived), never reused, so (identity, version) names a mesh's contents.
  uint64_t identity = 0;
  int batchGroup = -1;  // scratch of the batcher while it groups a list; -1 between lists
};

class MeshCache {
 public:
  MeshCache() = default;
  ~MeshCache();
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;

  // The entry of `mesh`, made (without GL work) on first sight; null for a null mesh.
  GpuMesh* Find(const std::shared_ptr<Mesh>& mesh);
  // Uploads `mesh` into `g` when its version differs from what `g` holds; true when it did.
  bool Upload(GpuMesh& g, const Mesh& mesh);
  // Frees the GL objects of entries whose mesh is gone.
  void Sweep();
  // Frees everything (before the context goes).
  void Clear();

  int size() const { return static_cast<int>(entries_.size()); }

 private:
  std::unordered_map<const Mesh*, GpuMesh> entries_;
  uint64_t nextIdentity_ = 1;
  std::vector<float> vertexScratch_;
  std::vector<uint32_t> indexScratch_;
  std::vector<float> normalScratch_;
};

}  // namespace ng
