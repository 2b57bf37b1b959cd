#include "hitting/MarkRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GameObject.h"
#include "core/Mesh.h"
#include "core/Rendering.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"

namespace ng {

namespace {

constexpr float kFacingCos = 0.9f;      // ~25 degrees: a face the obstacle stands on
constexpr float kSeatTolerance = 0.25f; // how far the seat may lie off the face's plane
constexpr float kCoplanarCos = 0.999f;
constexpr int kDirections = 32;
constexpr float kStep = 0.01f;

struct Tri {
  Vector3 a, b, c, n;
};

// Whether q (on the triangle's plane) lies inside it, with a hair of slack at the edges.
bool Inside(const Tri& t, Vector3 q) {
  const Vector3 corner[3] = {t.a, t.b, t.c};
  for (int i = 0; i < 3; ++i) {
    const Vector3 p = corner[i], e = corner[(i + 1) % 3] - p, other = corner[(i + 2) % 3] - p;
    Vector3 inward = Vector3::Cross(t.n, e).normalized();
    if (Vector3::Dot(inward, other) < 0) inward = inward * -1.0f;
    if (Vector3::Dot(inward, q - p) < -1e-3f) return false;
  }
  return true;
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
  static std::vector<MeshRenderer*> meshes;
  meshes.clear();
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
  // Shared by every ring and kept between fits, so a level played again measures without the heap.
  static std::vector<Tri> tris;
  static std::vector<const Tri*> flat;
  static std::vector<MeshRenderer*> renderers;
  tris.clear();
  flat.clear();
  renderers.clear();
  if (model && model->graphicsComponentsHolder) {
    model->graphicsComponentsHolder->gameObject()->GetComponentsInChildren(renderers);
    for (MeshRenderer* r : renderers) {
      if (!r->mesh || !r->enabled()) continue;
      const Matrix4x4& m = r->transform().localToWorldMatrix();
      const Vector3 s = r->transform().lossyScale();
      const float flip = s.x * s.y * s.z < 0 ? -1.0f : 1.0f;
      const std::vector<Vector3>& v = r->mesh->vertices();
      const std::vector<int>& tri = r->mesh->triangles();
      for (size_t i = 0; i + 2 < tri.size(); i += 3) {
        Tri t{m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i])]), m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i + 1])]),
              m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i + 2])]), {}};
        const Vector3 n = Vector3::Cross(t.b - t.a, t.c - t.a);
        if (n.sqrMagnitude() <= 1e-12f) continue;
        t.n = n.normalized() * flip;
        if (Vector3::Dot(t.n, up) >= kFacingCos) tris.push_back(t);
      }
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
    const Vector3 u = Vector3::Cross(normal, std::fabs(normal.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
    const Vector3 w = Vector3::Cross(normal, u);
    float room = maxRadius;
    for (int k = 0; k < kDirections && room > 0; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kDirections;
      const Vector3 dir = u * std::cos(a) + w * std::sin(a);
      for (float r = kStep; r <= room; r += kStep) {
        const Vector3 q = centre + dir * r;
        if (std::none_of(flat.begin(), flat.end(), [&](const Tri* t) { return Inside(*t, q); })) {
          room = r - kStep;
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
