#include "hitting/MarkRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/GameObject.h"
#include "core/Mesh.h"
#include "core/Rendering.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"

namespace ng {

namespace {

constexpr float kFacingCos = 0.9f;       // ~25 degrees: a face the obstacle stands on
constexpr float kSeatTolerance = 0.25f;  // how far the seat may lie off the face's plane
constexpr float kCoplanarCos = 0.999f;
constexpr int kDirections = 32;
constexpr float kStep = 0.01f;
constexpr float kStride = 0.08f;

struct Tri {
  Vector3 a, b, c, n;
  Vector3 inward[3];  // each edge's unit normal in the plane, pointing into the triangle
};

// Works out the edges' inward normals once: the room search below asks Inside thousands of times.
void PrepareEdges(Tri& t) {
  const Vector3 corner[3] = {t.a, t.b, t.c};
  for (int i = 0; i < 3; ++i) {
    const Vector3 p = corner[i], e = corner[(i + 1) % 3] - p, other = corner[(i + 2) % 3] - p;
    Vector3 inward = Vector3::Cross(t.n, e).normalized();
    if (Vector3::Dot(inward, other) < 0) inward = inward * -1.0f;
    t.inward[i] = inward;
  }
}

// Whether q (on the triangle's plane) lies inside it, with a hair of slack at the edges.
bool Inside(const Tri& t, Vector3 q) {
  return Vector3::Dot(t.inward[0], q - t.a) >= -1e-3f && Vector3::Dot(t.inward[1], q - t.b) >= -1e-3f &&
         Vector3::Dot(t.inward[2], q - t.c) >= -1e-3f;
}

// The model's triangles in the world, kept for the next verdict: every ring of a level measures
// the same pieces at rest, so they are transformed again only when a piece's mesh, place or
// mirroring changed (or the model is another one), into buffers kept from model to model.
struct WorldPiece {
  std::shared_ptr<const Mesh> mesh;  // held, so no other mesh can come to its address
  uint64_t version = 0;
  Matrix4x4 world{};
  float flip = 1;
};
struct WorldTriangles {
  Ref<Model> model;
  std::vector<WorldPiece> pieces;
  std::vector<Tri> tris;  // a, b, c and the unit normal (edges not yet worked out), piece by piece
};

float Mirroring(const MeshRenderer& r) {
  const Vector3 s = r.transform().lossyScale();
  return s.x * s.y * s.z < 0 ? -1.0f : 1.0f;
}

bool SamePiece(const WorldPiece& piece, const MeshRenderer& r) {
  const Matrix4x4& m = r.transform().localToWorldMatrix();
  return piece.mesh.get() == r.mesh.get() && piece.version == r.mesh->version() && piece.flip == Mirroring(r) &&
         std::memcmp(&piece.world, &m, sizeof m) == 0;
}

// The triangles of the pieces drawn (enabled, with a mesh), in their order.
const std::vector<Tri>& WorldTrianglesOf(Model& model, const std::vector<MeshRenderer*>& renderers) {
  static WorldTriangles cache;
  bool same = cache.model.get() == &model;
  size_t count = 0;
  for (const MeshRenderer* r : renderers) {
    if (!r->mesh || !r->enabled()) continue;
    same = same && count < cache.pieces.size() && SamePiece(cache.pieces[count], *r);
    ++count;
  }
  if (same && count == cache.pieces.size()) return cache.tris;
  cache.model = &model;
  cache.pieces.resize(count);
  cache.tris.clear();
  size_t piece = 0;
  for (const MeshRenderer* r : renderers) {
    if (!r->mesh || !r->enabled()) continue;
    const Matrix4x4& m = r->transform().localToWorldMatrix();
    const float flip = Mirroring(*r);
    WorldPiece& key = cache.pieces[piece++];
    key = {r->mesh, r->mesh->version(), m, flip};
    const std::vector<Vector3>& v = r->mesh->vertices();
    const std::vector<int>& tri = r->mesh->triangles();
    for (size_t i = 0; i + 2 < tri.size(); i += 3) {
      Tri t{m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i])]),
            m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i + 1])]),
            m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i + 2])]),
            {}};
      const Vector3 n = Vector3::Cross(t.b - t.a, t.c - t.a);
      if (n.sqrMagnitude() <= 1e-12f) continue;
      t.n = n.normalized() * flip;
      cache.tris.push_back(t);
    }
  }
  return cache.tris;
}

}  // namespace

void MarkRing::Describe(TypeBuilder<MarkRing>& t) {
  t.Field("fit", &MarkRing::fit)
      .Field("maxRadius", &MarkRing::maxRadius)
      .Field("minRadius", &MarkRing::minRadius)
      .Field("lift", &MarkRing::lift)
      .Op("Fit", &MarkRing::Fit);
}

float MarkRing::AuthoredRadius() const {
  Transform* f = fit.get();
  if (!f) return 0;
  float r = 0;
  std::vector<MeshRenderer*> meshes;
  f->gameObject()->GetComponentsInChildren(meshes, true);
  for (MeshRenderer* m : meshes) {
    if (!m->mesh) continue;
    const Bounds& b = m->mesh->bounds();
    const Vector3 s = m->transform().localScale();
    r = std::max({r, std::fabs(b.max().x * s.x), std::fabs(b.min().x * s.x), std::fabs(b.max().z * s.z),
                  std::fabs(b.min().z * s.z)});
  }
  return r;
}

void MarkRing::Fit() {
  Transform* f = fit.get();
  foundFace_ = false;
  const float authored = AuthoredRadius();
  fitted_ = authored;
  if (!f || authored <= 0) return;
  // The obstacle's root: the ring's piece hangs right under it.
  Transform* parent = transform().parent();
  Transform& root = parent ? *parent : transform();
  Model* model = root.gameObject()->GetComponentInParent<Model>();
  const Vector3 seat = root.position();
  const Vector3 up = root.up();

  // The face under the seat: the nearest plane of a triangle that faces the obstacle's way and
  // holds the seat's foot.
  std::vector<Tri> tris;
  std::vector<const Tri*> flat;
  std::vector<MeshRenderer*> renderers;
  if (model && model->graphicsComponentsHolder) {
    model->graphicsComponentsHolder->gameObject()->GetComponentsInChildren(renderers);
    for (const Tri& world : WorldTrianglesOf(*model, renderers)) {
      if (Vector3::Dot(world.n, up) < kFacingCos) continue;
      Tri t = world;
      PrepareEdges(t);
      tris.push_back(t);
    }
  }
  const Tri* under = nullptr;
  float best = kSeatTolerance;
  for (const Tri& t : tris) {
    const float d = Vector3::Dot(t.n, seat - t.a);
    if (std::fabs(d) > best || !Inside(t, seat - t.n * d)) continue;
    best = std::fabs(d);
    under = &t;
  }

  Vector3 normal = up;
  Vector3 centre = seat;
  float radius = authored;
  if (under) {
    foundFace_ = true;
    normal = under->n;
    centre = seat - normal * Vector3::Dot(normal, seat - under->a);
    for (const Tri& t : tris)
      if (Vector3::Dot(t.n, normal) >= kCoplanarCos && std::fabs(Vector3::Dot(normal, t.a - centre)) <= 2e-3f)
        flat.push_back(&t);
    // Room on the face: how far the ring may reach in every direction before it leaves the face.
    const Vector3 u =
        Vector3::Cross(normal, std::fabs(normal.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
    const Vector3 w = Vector3::Cross(normal, u);
    float room = maxRadius;
    auto onFace = [&](Vector3 q) {
      return std::any_of(flat.begin(), flat.end(), [&](const Tri* t) { return Inside(*t, q); });
    };
    for (int k = 0; k < kDirections && room > 0; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kDirections;
      const Vector3 dir = u * std::cos(a) + w * std::sin(a);
      // Out in coarse strides to the first one off the face, then in fine steps over that stride
      // (a face narrower than a stride across the way would be passed over; faces are wider).
      float r = kStride;
      while (r <= room && onFace(centre + dir * r)) r += kStride;
      if (r > room) continue;
      for (float fine = r - kStride + kStep; fine <= r; fine += kStep) {
        if (!onFace(centre + dir * fine)) {
          room = std::min(room, fine - kStep);
          break;
        }
      }
    }
    // Room between marks: half the way to the nearest other one, so two rings never meet.
    if (model && model->marksManager) {
      for (const Ref<MarkRegion>& region : model->marksManager->regions) {
        const MarkRegion* g = region.get();
        if (!g) continue;
        const Vector3 origin = g->transform().position();
        for (const Vector3& p : g->points) {
          Vector3 d = origin + p - centre;
          d = d - normal * Vector3::Dot(normal, d);
          const float apart = d.magnitude();
          if (apart > 1e-3f) room = std::min(room, 0.5f * apart);
        }
      }
    }
    radius = std::clamp(room, std::min(minRadius, authored), maxRadius);
  }
  fitted_ = radius;
  const float s = radius / authored;
  f->SetLocalScale({s, 1, s});
  // Flat on the face, just above it. Expressed in the obstacle's frame: the piece sits at its
  // origin unturned, and its own scale is the verdict's pulse, which must not move the ring.
  const Vector3 localNormal = root.InverseTransformDirection(normal).normalized();
  f->SetLocalRotation(Quaternion::FromToRotation(Vector3::up(), localNormal));
  f->SetLocalPosition(root.InverseTransformPoint(centre + normal * lift));
}

}  // namespace ng
