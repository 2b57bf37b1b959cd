/*
 * Keeps one set of GL buffers per mesh, keyed by the mesh's address, and refills them when the
 * mesh's version changes. Find hands out the entry without touching GL, so it can run while a
 * frame is being prepared; Upload later interleaves the vertex data in scratch vectors and sends
 * it through Fill. The entry's version and buffer sizes carry the state from one upload to the
 * next. Sweep and Clear delete GL objects, so they need the context current and end the pointers
 * Find returned.
 */
#include "platform/render/MeshCache.h"

#include <cstring>

#include "core/Mesh.h"
#include "platform/render/SceneShaders.h"

namespace ng {

namespace {
constexpr int kFloatsPerVertex = 10;  // position 3, normal 3, colour 4
// Ten floats of 4 bytes make 40 bytes a vertex, with normals at byte 12 and colours at byte 24.
constexpr GLsizei kStride = kFloatsPerVertex * sizeof(float);

// Compares control blocks rather than addresses, which still works once the old mesh has expired
// and its address is in use again.
bool SameOwner(const std::weak_ptr<Mesh>& a, const std::shared_ptr<Mesh>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

void FreeGl(GpuMesh& g) {
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.vbo) glDeleteBuffers(1, &g.vbo);
  if (g.ibo) glDeleteBuffers(1, &g.ibo);
  g.vao = g.vbo = g.ibo = 0;
  g.vboBytes = g.iboBytes = 0;
}

// Writes `bytes` into the bound buffer, in place when it fits (a rebuilt mesh of the same size
// every frame then never reallocates GPU memory).
void Fill(GLenum target, size_t& current, const void* data, size_t bytes, GLenum usage) {
  // A smaller upload leaves old bytes at the end of the buffer; they are not drawn, because
  // indexCount follows the new mesh.
  if (bytes <= current && bytes > 0) {
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
  } else {
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    current = bytes;
  }
}
}  // namespace

MeshCache::~MeshCache() { Clear(); }

GpuMesh* MeshCache::Find(const std::shared_ptr<Mesh>& mesh) {
  if (!mesh) return nullptr;
  auto it = entries_.find(mesh.get());
  if (it == entries_.end()) {
    GpuMesh g;
    g.source = mesh;
    g.identity = nextIdentity_++;
    // An unordered_map keeps its elements in place when it grows, so this pointer outlives later
    // inserts and ends only when the entry is erased.
    return &entries_.emplace(mesh.get(), std::move(g)).first->second;
  }
  GpuMesh& g = it->second;
  if (!SameOwner(g.source, mesh)) {
    // A new mesh where a dead one lived: keep the GL objects, upload it afresh.
    g.source = mesh;
    g.version = 0;
    g.identity = nextIdentity_++;
  }
  return &g;
}

bool MeshCache::Upload(GpuMesh& g, const Mesh& mesh) {
  // The vertex array is checked too, so an entry without GL objects is built whatever its version
  // says.
  if (g.version == mesh.version() && g.vao) return false;
  const auto& v = mesh.vertices();
  const auto& tris = mesh.triangles();
  const auto& normals = mesh.normals();
  const auto& colors = mesh.colors();
  const size_t n = v.size();

  // Smooth normals for a mesh that has none, so it is still lit.
  const float* nrm = nullptr;
  // Normals count only when there is exactly one per vertex; the pointer then reads the Vector3
  // array as packed floats.
  if (n > 0 && normals.size() == n) {
    nrm = &normals[0].x;
  } else {
    normalScratch_.assign(n * 3, 0.0f);
    // An incomplete triple at the end is ignored: 8 indices give two triangles.
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      auto ia = static_cast<size_t>(tris[t]), ib = static_cast<size_t>(tris[t + 1]),
           ic = static_cast<size_t>(tris[t + 2]);
      Vector3 f = Vector3::Cross(v[ib] - v[ia], v[ic] - v[ia]);  // area-weighted
      for (size_t i : {ia, ib, ic}) {
        normalScratch_[i * 3] += f.x;
        normalScratch_[i * 3 + 1] += f.y;
        normalScratch_[i * 3 + 2] += f.z;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      Vector3 f = Vector3{normalScratch_[i * 3], normalScratch_[i * 3 + 1], normalScratch_[i * 3 + 2]}.normalized();
      normalScratch_[i * 3] = f.x;
      normalScratch_[i * 3 + 1] = f.y;
      normalScratch_[i * 3 + 2] = f.z;
    }
    nrm = normalScratch_.data();
  }

  vertexScratch_.resize(n * kFloatsPerVertex);
  float* out = vertexScratch_.data();
  const bool hasColors = colors.size() == n;
  for (size_t i = 0; i < n; ++i, out += kFloatsPerVertex) {
    out[0] = v[i].x;
    out[1] = v[i].y;
    out[2] = v[i].z;
    std::memcpy(out + 3, nrm + i * 3, 3 * sizeof(float));
    if (hasColors) {
      out[6] = colors[i].r;
      out[7] = colors[i].g;
      out[8] = colors[i].b;
      out[9] = colors[i].a;
    } else {
      out[6] = out[7] = out[8] = out[9] = 1.0f;
    }
  }
  indexScratch_.resize(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) indexScratch_[i] = static_cast<uint32_t>(tris[i]);

  const GLenum usage = mesh.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // Must follow glBindVertexArray, or the index buffer would be recorded in whichever vertex
    // array was bound before.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);  // recorded in the vertex array
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(6 * sizeof(float)));
    EnableInstanceAttributes();
  } else {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  }
  Fill(GL_ARRAY_BUFFER, g.vboBytes, vertexScratch_.data(), vertexScratch_.size() * sizeof(float), usage);
  Fill(GL_ELEMENT_ARRAY_BUFFER, g.iboBytes, indexScratch_.data(), indexScratch_.size() * sizeof(uint32_t), usage);
  // Unbound so that a later index buffer binding cannot change this mesh's vertex array.
  glBindVertexArray(0);

  g.indexCount = static_cast<int>(tris.size());
  g.vertexCount = static_cast<int>(n);
  g.version = mesh.version();
  return true;
}

void MeshCache::Sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Expiry is the only test, so a living mesh keeps its buffers however long it goes undrawn.
    if (it->second.source.expired()) {
      FreeGl(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void MeshCache::Clear() {
  for (auto& [mesh, g] : entries_) FreeGl(g);
  entries_.clear();
}

}  // namespace ng
