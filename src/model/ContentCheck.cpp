#include "model/ContentCheck.h"
#include "model/DifficultyCheck.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/Content.h"
#include "core/GameObject.h"
#include "core/Mesh.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Scene.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "hitting/MarkRing.h"
#include "hitting/NailLevel.h"
#include "hitting/NailScrew.h"
#include "hitting/Tool.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/Model.h"
#include "model/ModelFrame.h"
#include "model/ModelPart.h"
#include "model/ModelVisuals.h"
#include "rewards/OffersDisplay.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"
#include "screens/GalleryGroup.h"
#include "screens/ScreenGallery.h"

namespace ng {
namespace {

// Walks up the parent chain starting at `t` itself, so the root counts as inside itself. A null
// `t` gives false.
bool IsInside(const Transform* t, const GameObject* root) {
  for (; t; t = t->parent())
    if (t->gameObject() == root) return true;
  return false;
}

const char* TypeName(MarkType type) {
  switch (type) {
    case MarkType::NailLevel: return "NailLevel";
    case MarkType::NailScrew: return "NailScrew";
    default: return "None";
  }
}

// Where a mark sits: on a face of one of the model's visible mesh boxes, with its up (the
// direction the obstacle stands out) leaving that box.
bool LiesOnSurface(const std::vector<MeshRenderer*>& pieces, Vector3 p, Vector3 up) {
  // A mark may sit up to 0.03 off the box, while a point 0.05 behind it must be inside and one
  // 0.05 ahead outside. For an unscaled box with its top at y = 1 and up along y, a mark at 1.02
  // passes (0.97 inside, 1.07 outside); one at 0.9 fails, because 0.95 is still inside.
  constexpr float kOnFace = 0.03f, kProbe = 0.05f;
  for (MeshRenderer* r : pieces) {
    if (!r->mesh) continue;
    const Transform& t = r->transform();
    Bounds b = r->mesh->bounds();
    auto inside = [&](Vector3 w, float grow) {
      // The point is brought into the mesh's own space, so a turned piece is tested against its
      // own box and not a larger world-aligned one. `grow` is therefore in local units and scales
      // with the piece.
      Vector3 l = t.InverseTransformPoint(w);
      Vector3 lo = b.min(), hi = b.max();
      return l.x >= lo.x - grow && l.x <= hi.x + grow && l.y >= lo.y - grow && l.y <= hi.y + grow &&
             l.z >= lo.z - grow && l.z <= hi.z + grow;
    };
    if (inside(p, kOnFace) && inside(p - up * kProbe, 0) && !inside(p + up * kProbe, 0)) return true;
  }
  return false;
}

// ---- geometry ------------------------------------------------------------------------------
// What a good level looks like, measured on the live copy with every part at its resting place.
namespace geometry {

constexpr float kSurfaceTolerance = 0.02f;  // of the model's bounding-box diagonal
constexpr float kFacingCos = 0.94f;         // about 20 degrees between the mark's up and the face's
constexpr float kCoplanarCos = 0.9995f;     // triangles of one flat face (a box side, flush planks)
constexpr float kRingSlack = 0.1f;          // of the ring's radius: how far it may hang off its face
constexpr int kRingSamples = 24;

std::string Num(float v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << (std::fabs(v) < 0.005f ? 0.0f : v);
  return s.str();
}

std::string Vec(Vector3 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")"; }

// One triangle of a mesh piece, in world space.
struct Face {
  Vector3 a, b, c, n;
  int piece = 0;
};

// How far `q` (on the face's plane) lies outside the triangle, measured across its edges; zero or
// less inside.
float Outside(const Face& f, Vector3 q) {
  const Vector3 corner[3] = {f.a, f.b, f.c};
  float worst = -1e30f;
  for (int i = 0; i < 3; ++i) {
    const Vector3 p = corner[i], e = corner[(i + 1) % 3] - p, other = corner[(i + 2) % 3] - p;
    Vector3 inward = Vector3::Cross(f.n, e).normalized();
    if (Vector3::Dot(inward, other) < 0) inward = inward * -1.0f;
    worst = std::max(worst, -Vector3::Dot(inward, q - p));
  }
  return worst;
}

// A piece of the model's meshes and the parts it hangs under (all must be in place for it to be).
struct Piece {
  MeshRenderer* renderer = nullptr;
  std::vector<const ModelPart*> parts;
};

struct ModelShape {
  std::vector<Piece> pieces;
  std::vector<Face> faces;
  float size = 0;  // the diagonal of the box around every piece
};

ModelShape Measure(GameObject* live, const std::vector<MeshRenderer*>& renderers) {
  ModelShape shape;
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (MeshRenderer* r : renderers) {
    if (!r->mesh) continue;
    Piece piece;
    piece.renderer = r;
    for (const Transform* t = &r->transform(); t && t->gameObject() != live; t = t->parent())
      if (const ModelPart* part = t->gameObject()->GetComponent<ModelPart>()) piece.parts.push_back(part);
    const int index = static_cast<int>(shape.pieces.size());
    shape.pieces.push_back(piece);
    const Matrix4x4& m = r->transform().localToWorldMatrix();
    const Vector3 s = r->transform().lossyScale();
    const bool mirrored = s.x * s.y * s.z < 0;
    const std::vector<Vector3>& v = r->mesh->vertices();
    const std::vector<int>& tri = r->mesh->triangles();
    for (const Vector3& p : v) {
      Vector3 w = m.MultiplyPoint3x4(p);
      lo = Vector3::Min(lo, w);
      hi = Vector3::Max(hi, w);
    }
    for (size_t i = 0; i + 2 < tri.size(); i += 3) {
      Face f;
      f.a = m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i])]);
      f.b = m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i + 1])]);
      f.c = m.MultiplyPoint3x4(v[static_cast<size_t>(tri[i + 2])]);
      Vector3 n = Vector3::Cross(f.b - f.a, f.c - f.a);
      if (n.sqrMagnitude() <= 1e-12f) continue;
      f.n = n.normalized() * (mirrored ? -1.0f : 1.0f);
      f.piece = index;
      shape.faces.push_back(f);
    }
  }
  if (!shape.pieces.empty()) shape.size = (hi - lo).magnitude();
  return shape;
}

// The radius of the ring a verdict leaves around an obstacle of this template (its ShadowBad,
// ShadowGood and ShadowPerfect pieces, at rest), in the template's own units.
float RingRadius(const Obstacle* tmpl) {
  if (!tmpl) return 0;
  GameObject* root = const_cast<Obstacle*>(tmpl)->gameObject();
  float radius = 0;
  std::vector<Transform*> rings;
  std::vector<Transform*> pending{&root->transform()};
  while (!pending.empty()) {
    Transform* t = pending.back();
    pending.pop_back();
    const std::string& name = t->gameObject()->name();
    if (name == "ShadowBad" || name == "ShadowGood" || name == "ShadowPerfect") rings.push_back(t);
    for (int i = 0; i < t->childCount(); ++i) pending.push_back(t->GetChild(i));
  }
  for (Transform* t : rings) {
    for (MeshRenderer* r : t->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
      if (!r->mesh) continue;
      const Bounds b = r->mesh->bounds();
      for (int k = 0; k < 8; ++k) {
        Vector3 corner{k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y, k & 4 ? b.max().z : b.min().z};
        Vector3 l = root->transform().InverseTransformPoint(r->transform().TransformPoint(corner));
        radius = std::max({radius, std::fabs(l.x), std::fabs(l.z)});
      }
    }
  }
  return radius;
}

// The least radius, in world units, of a ring that fits itself to its face (MarkRing): it grows
// where the face has room and shrinks where it has less, down to this. 0 when no ring of the
// template fits itself (its authored size is then what the content must leave room for).
float LeastFittedRadius(const Obstacle* tmpl) {
  if (!tmpl) return 0;
  float least = 0;
  for (MarkRing* r : const_cast<Obstacle*>(tmpl)->gameObject()->GetComponentsInChildren<MarkRing>(true))
    if (r->minRadius > 0) least = least > 0 ? std::min(least, r->minRadius) : r->minRadius;
  return least;
}

// A mark as the game lays it out, with what is in place when it comes.
struct PlacedMark {
  std::string where;  // "region LidNails: mark 2"
  Vector3 position, up;
  float ring = 0;             // the ring's radius in world units
  std::vector<char> present;  // per piece of the shape
};

// Finds the face the mark sits on among the pieces present: the nearest within the tolerance
// whose plane the mark faces and whose triangle holds the mark's foot. -1 when none.
int FaceUnder(const ModelShape& shape, const PlacedMark& m, const std::vector<char>& present, float tolerance) {
  int best = -1;
  float bestDistance = 1e30f;
  const float edge = 1e-3f * shape.size;
  for (size_t i = 0; i < shape.faces.size(); ++i) {
    const Face& f = shape.faces[i];
    if (!present[static_cast<size_t>(f.piece)] || Vector3::Dot(f.n, m.up) < kFacingCos) continue;
    const float d = Vector3::Dot(f.n, m.position - f.a);
    if (std::fabs(d) > tolerance || std::fabs(d) >= bestDistance) continue;
    if (Outside(f, m.position - f.n * d) > edge) continue;
    best = static_cast<int>(i);
    bestDistance = std::fabs(d);
  }
  return best;
}

// How far the mark's ring, laid on the plane of `under`, hangs off the flat face around it (the
// triangles of present pieces in that plane).
float RingOverhang(const ModelShape& shape, const PlacedMark& m, const std::vector<char>& present, const Face& under) {
  const Vector3 n = under.n;
  const Vector3 centre = m.position - n * Vector3::Dot(n, m.position - under.a);
  const float planeSlack = 1e-3f * shape.size + 1e-4f;
  std::vector<const Face*> flat;
  for (const Face& f : shape.faces)
    if (present[static_cast<size_t>(f.piece)] && Vector3::Dot(f.n, n) >= kCoplanarCos &&
        std::fabs(Vector3::Dot(n, f.a - centre)) <= planeSlack)
      flat.push_back(&f);
  Vector3 u = Vector3::Cross(n, std::fabs(n.y) < 0.9f ? Vector3::up() : Vector3::right()).normalized();
  Vector3 w = Vector3::Cross(n, u);
  float worst = 0;
  for (int k = 0; k < kRingSamples; ++k) {
    const float a = 6.2831853f * static_cast<float>(k) / kRingSamples;
    const Vector3 q = centre + (u * std::cos(a) + w * std::sin(a)) * m.ring;
    float nearest = 1e30f;
    for (const Face* f : flat) nearest = std::min(nearest, Outside(*f, q - f->n * Vector3::Dot(f->n, q - f->a)));
    worst = std::max(worst, nearest);
  }
  return worst;
}

std::string PieceName(const Piece& p, const GameObject* live) {
  std::string path;
  for (const Transform* t = &p.renderer->transform(); t && t->gameObject() != live; t = t->parent())
    path = t->gameObject()->name() + (path.empty() ? "" : "/" + path);
  return path;
}

void Check(GameObject* live, const ModelShape& shape, const std::vector<PlacedMark>& marks,
           const std::set<size_t>& offSurface, const std::string& file, std::vector<ContentProblem>& out) {
  auto problem = [&](const std::string& m) { out.push_back({file, m, ProblemKind::Geometry}); };
  const float tolerance = kSurfaceTolerance * shape.size;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (offSurface.count(i)) continue;  // already refused as unplayable
    const PlacedMark& m = marks[i];
    const int under = FaceUnder(shape, m, m.present, tolerance);
    if (under < 0) {
      // On a piece that comes later, or nowhere.
      std::vector<char> all(shape.pieces.size(), 1);
      const int later = FaceUnder(shape, m, all, tolerance);
      if (later >= 0)
        problem(m.where + " lies on " +
                PieceName(shape.pieces[static_cast<size_t>(shape.faces[static_cast<size_t>(later)].piece)], live) +
                ", which is not in place yet when the mark comes");
      else
        problem(m.where + " at " + Vec(m.position) +
                " is not on the model's surface: no face turned its way lies within " + Num(tolerance) +
                " (2 % of the model's size)");
      continue;
    }
    if (m.ring > 0) {
      const float over = RingOverhang(shape, m, m.present, shape.faces[static_cast<size_t>(under)]);
      if (over > kRingSlack * m.ring)
        problem(m.where + ": its ring (radius " + Num(m.ring) + ") hangs " + Num(over) + " off the face of " +
                PieceName(shape.pieces[static_cast<size_t>(shape.faces[static_cast<size_t>(under)].piece)], live));
    }
  }
  for (size_t i = 0; i < marks.size(); ++i)
    for (size_t j = i + 1; j < marks.size(); ++j) {
      const float d = Vector3::Distance(marks[i].position, marks[j].position);
      const float need = marks[i].ring + marks[j].ring;
      if (need > 0 && d < need - 1e-3f)
        problem(marks[i].where + ": its ring overlaps that of " + marks[j].where + " (" + Num(d) +
                " apart, rings need " + Num(need) + ")");
    }
  // Every piece, every part at its resting place, inside the box the camera frames.
  const Transform& root = live->transform();
  for (const Piece& p : shape.pieces) {
    const Bounds b = p.renderer->mesh->bounds();
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 8; ++k) {
      Vector3 corner{k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y, k & 4 ? b.max().z : b.min().z};
      Vector3 l = root.InverseTransformPoint(p.renderer->transform().TransformPoint(corner));
      lo = Vector3::Min(lo, l);
      hi = Vector3::Max(hi, l);
    }
    constexpr float kEps = 1e-3f;
    if (lo.x < kModelFrameMin.x - kEps || lo.y < kModelFrameMin.y - kEps || lo.z < kModelFrameMin.z - kEps ||
        hi.x > kModelFrameMax.x + kEps || hi.y > kModelFrameMax.y + kEps || hi.z > kModelFrameMax.z + kEps)
      problem("piece " + PieceName(p, live) + " spans " + Vec(lo) + " to " + Vec(hi) + ", outside the framed box " +
              Vec(kModelFrameMin) + " to " + Vec(kModelFrameMax));
  }
}

}  // namespace geometry

// Checks the regions of a live copy; the copy is needed because marks are laid out in world space.
void CheckRegions(GameObject* live, const std::string& file, std::vector<ContentProblem>& out,
                  std::set<MarkType>& types, bool withGeometry) {
  auto problem = [&](const std::string& m) { out.push_back({file, m}); };
  Model* m = live->GetComponent<Model>();
  std::vector<MarkRegion*> regions = m->marksManager->gameObject()->GetComponentsInChildren<MarkRegion>();
  if (regions.empty()) problem("model has no mark region");
  std::vector<MeshRenderer*> pieces =
      m->graphicsComponentsHolder->gameObject()->GetComponentsInChildren<MeshRenderer>();
  std::set<const ModelPart*> needed;
  // For the geometric checks: every mark in the order of play, with the pieces in place by then.
  geometry::ModelShape shape;
  std::vector<geometry::PlacedMark> placed;
  std::set<size_t> offSurface;
  std::set<const ModelPart*> inPlace;
  float rings[2] = {0, 0};
  if (withGeometry) {
    shape = geometry::Measure(live, pieces);
    const float scale = m->obstaclesHolder ? m->obstaclesHolder->lossyScale().x : 1.0f;
    for (size_t t = 0; t < 2; ++t)
      if (t < m->obstacleTemplates.size()) {
        const Obstacle* tmpl = m->obstacleTemplates[t].get();
        rings[t] = geometry::RingRadius(tmpl) * std::fabs(scale);
        // A ring that sizes itself to its face needs room for its least size only.
        if (const float least = geometry::LeastFittedRadius(tmpl); least > 0) rings[t] = std::min(rings[t], least);
      }
  }
  for (MarkRegion* region : regions) {
    const std::string where = "region " + region->gameObject()->name() + ": ";
    bool usable = true;
    if (region->RegionType != MarkType::NailLevel && region->RegionType != MarkType::NailScrew) {
      problem(where + "type " + TypeName(region->RegionType) + " is neither NailLevel nor NailScrew");
      usable = false;
    } else {
      types.insert(region->RegionType);
    }
    if (region->MarksNumber < 1) {
      problem(where + "has no marks");
      usable = false;
    }
    if (region->precision < 1) {
      problem(where + "has fewer than one curve sample");
      usable = false;
    } else if (region->MarksNumber > region->precision) {
      problem(where + std::to_string(region->MarksNumber) + " marks but only " + std::to_string(region->precision) +
              " curve samples");
      usable = false;
    }
    // A region inside a part would hand out marks where the part is while it flies in.
    for (const Transform* t = &region->transform(); t; t = t->parent()) {
      if (t->gameObject()->GetComponent<ModelPart>()) {
        problem(where + "lies inside the part " + t->gameObject()->name());
        break;
      }
    }
    if (region->neededPart) {
      if (IsInside(&region->neededPart->transform(), live))
        needed.insert(region->neededPart.get());
      else
        problem(where + "needs a part outside the model");
    }
    if (!usable) continue;
    if (region->neededPart) inPlace.insert(region->neededPart.get());
    region->CalculatePoints();
    if (region->points.size() != static_cast<size_t>(region->MarksNumber)) {
      problem(where + "lays out " + std::to_string(region->points.size()) + " of its " +
              std::to_string(region->MarksNumber) + " marks");
      continue;
    }
    for (int i = 0; i < static_cast<int>(region->points.size()); ++i) {
      MarkDetails mark = region->GetTargetPosition(i);
      const bool onSurface = LiesOnSurface(pieces, mark.Position, mark.Rotation * Vector3::up());
      if (!onSurface) {
        std::ostringstream s;
        s << where << "mark " << i << " at " << mark.Position.x << ", " << mark.Position.y << ", " << mark.Position.z
          << " is not on a face of the model";
        problem(s.str());
      }
      if (!withGeometry) continue;
      geometry::PlacedMark p;
      p.where = "region " + region->gameObject()->name() + ": mark " + std::to_string(i);
      p.position = mark.Position;
      p.up = (mark.Rotation * Vector3::up()).normalized();
      p.ring = rings[region->RegionType == MarkType::NailScrew ? 1 : 0];
      p.present.resize(shape.pieces.size());
      for (size_t k = 0; k < shape.pieces.size(); ++k)
        p.present[k] = std::all_of(shape.pieces[k].parts.begin(), shape.pieces[k].parts.end(),
                                   [&](const ModelPart* part) { return inPlace.count(part) > 0; });
      if (!onSurface) offSurface.insert(placed.size());
      placed.push_back(std::move(p));
    }
  }
  if (withGeometry) geometry::Check(live, shape, placed, offSurface, file, out);
  // A part that no region asks for is hidden at the level start and never comes back.
  for (ModelPart* part : live->GetComponentsInChildren<ModelPart>())
    if (!needed.count(part)) problem("part " + part->gameObject()->name() + " is never put in place");
  // Templates for every mark type used, of the class that type needs.
  for (MarkType type : types) {
    size_t index = static_cast<size_t>(type);
    Obstacle* tmpl = index < m->obstacleTemplates.size() ? m->obstacleTemplates[index].get() : nullptr;
    if (!tmpl) {
      problem(std::string("no obstacle template for ") + TypeName(type));
      continue;
    }
    bool screw = dynamic_cast<NailScrew*>(tmpl) != nullptr;
    if (!dynamic_cast<NailLevel*>(tmpl) || screw != (type == MarkType::NailScrew))
      problem(std::string("the obstacle template for ") + TypeName(type) + " is of the wrong kind");
  }
}

// The .json files of one content folder, sorted; a folder that can't be listed is a problem.
std::vector<std::string> JsonFiles(const std::string& folder, std::vector<ContentProblem>& out) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code form reports a missing or unreadable folder through `ec` instead of throwing,
  // so it can be listed as a problem.
  std::filesystem::directory_iterator it(Content::PathOf(folder), ec);
  if (ec) {
    out.push_back({folder, "cannot be listed: " + ec.message()});
    return files;
  }
  for (const auto& e : it)
    if (e.path().extension() == ".json") files.push_back(folder + "/" + e.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of the reported problems the same from
  // run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> LevelFiles(std::vector<ContentProblem>& out) {
  std::vector<std::string> files = JsonFiles("levels", out);
  // A folder that can't be listed also comes back empty, so it produces two entries: the listing
  // error and this one.
  if (files.empty()) out.push_back({"levels", "holds no level"});
  return files;
}

// Every animator under `root` plays a controller that loads: a broken one leaves its object
// inert, and a tool that never comes back up ends no level.
void CheckAnimators(const GameObject& root, const std::string& file, std::vector<ContentProblem>& out) {
  for (Animator* a : const_cast<GameObject&>(root).GetComponentsInChildren<Animator>(true)) {
    if (a->controller().empty()) continue;
    if (!AnimatorController::Load(a->controller()))
      out.push_back(
          {file, "the animator of " + a->gameObject()->name() + " plays " + a->controller() + ", which does not load"});
  }
}

// ---- the controllers the game waits on ------------------------------------------------------
// A controller is played on a bare object (the objects its curves move, and a probe that hears
// the events the game listens for) the way the game drives it, on a 1/60 s clock.

class AnimationEventProbe : public Component {
  NG_COMPONENT(AnimationEventProbe, Component)
 public:
  static void Describe(TypeBuilder<AnimationEventProbe>& t) {
    t.Op("ToolIsDown", &AnimationEventProbe::Down)
        .Op("ToolIsUp", &AnimationEventProbe::Up)
        .Op("ToolIsIdle", &AnimationEventProbe::Idle)
        .Op("OnOfferPrepare", &AnimationEventProbe::OfferPrepared);
  }
  void Down() { ++down; }
  void Up() { ++up; }
  void Idle() { ++idle; }
  void OfferPrepared() { ++offers; }
  int down = 0, up = 0, idle = 0, offers = 0;
};

constexpr float kFrame = 1.0f / 60;
// Game seconds a waited-for motion may take; every authored one takes a small part of this.
constexpr float kPatience = 10;

class Playthrough {
 public:
  Playthrough(const std::string& file, const AnimatorController& ctrl) : ctrl_(ctrl) {
    go_ = GameObject::Create("ContentCheckPlaythrough");
    for (const std::string& path : ctrl.bindingPaths) Child(path);
    probe = go_->AddComponent<AnimationEventProbe>();
    animator = go_->AddComponent<Animator>();
    animator->SetController(file);
  }
  ~Playthrough() { Destroy(go_); }
  Playthrough(const Playthrough&) = delete;
  Playthrough& operator=(const Playthrough&) = delete;

  // The object at a path under the played one, made when missing.
  GameObject* Child(const std::string& path) {
    Transform* at = &go_->transform();
    size_t from = 0;
    while (from < path.size()) {
      size_t slash = path.find('/', from);
      std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      from = slash == std::string::npos ? path.size() : slash + 1;
      Transform* next = nullptr;
      for (int i = 0; i < at->childCount() && !next; ++i)
        if (at->GetChild(i)->gameObject()->name() == name) next = at->GetChild(i);
      if (!next) next = &GameObject::Create(name, at)->transform();
      at = next;
    }
    return at->gameObject();
  }
  template <class Pred>
  bool Until(Pred done, float seconds = kPatience) {
    if (done()) return true;
    for (float t = 0; t < seconds; t += kFrame) {
      animator->Update(kFrame);
      if (done()) return true;
    }
    return false;
  }
  void Run(float seconds) {
    Until([] { return false; }, seconds);
  }
  // "Strike" at speed 0: what the first layer plays now.
  std::string Playing() const {
    const std::string& name = animator->GetCurrentStateName(0);
    std::string s = "\"" + name + "\"";
    int index = ctrl_.FindState(0, name);
    if (index >= 0) {
      const AnimatorState& st = ctrl_.layers[0].states[static_cast<size_t>(index)];
      if (st.speed <= 0) s += " at speed " + geometry::Num(st.speed);
    }
    return s;
  }

  AnimationEventProbe* probe = nullptr;
  Animator* animator = nullptr;

 private:
  const AnimatorController& ctrl_;
  GameObject* go_ = nullptr;
};

// What the game sets on a controller of one role, in the order it sets it.
struct Drive {
  const char* param;
  AnimatorParamType type;
  bool value = true;       // bools
  const char* shows = "";  // a key of the role's shown objects that must be active after it
};

struct Role {
  const char* name;
  std::vector<Drive> drives;
  const char* playedState = "";  // a state of the first layer the game plays by name
};

const std::vector<Role>& Roles() {
  using T = AnimatorParamType;
  static const std::vector<Role> roles = {
      {"tool",
       {{"Press", T::Bool},
        {"press_speed", T::Float},
        {"Show", T::Trigger},
        {"Away", T::Trigger},
        {"Mistake", T::Trigger}}},
      {"offers", {{"ShowFirstOffer", T::Trigger}, {"ShowNextOffer", T::Trigger}}},
      {"winnings",
       {{"Reset", T::Trigger},
        {"ShowOffers", T::Trigger, true, "offers"},
        {"ShowMultiplier", T::Trigger, true, "multiplier"},
        {"ShowNoThanks", T::Trigger, true, "noThanks"}}},
      {"stars", {{"Show", T::Trigger, true, "banner"}}},
      {"star", {}},
      {"gallery", {{"Visible", T::Bool, true}, {"Visible", T::Bool, false}}},
      {"model", {{"Present", T::Trigger}}},
      {"money", {{"NoMoney", T::Trigger}}},
      {"pack", {{"UnlockBundle", T::Trigger}}},
      {"nail",
       {{"ShowShadowGood", T::Trigger},
        {"ShowShadowPerfect", T::Trigger},
        {"ShowShadowBad", T::Trigger},
        {"Shatter", T::Trigger}},
       "shattered_nail"},
  };
  return roles;
}

using Shown = std::vector<std::pair<std::string, std::string>>;  // key, path under the animator

// The tool's press cycle, as the Arena and the Tool drive it.
void PlayTool(const std::string& file, const AnimatorController& ctrl,
              const std::function<void(const std::string&)>& problem) {
  if (ctrl.layers.empty() || ctrl.FindState(0, "Idle") < 0) {
    problem("has no state \"Idle\" on its first layer, where the tool rests and takes a press");
    return;
  }
  Playthrough run(file, ctrl);
  Animator& a = *run.animator;
  AnimationEventProbe& probe = *run.probe;
  // As Tool::UserStartPress takes a press, at the speed a freshly shown tool strikes.
  auto takesPress = [&] { return a.IsInState(0, "Idle") || a.GetNormalizedTime(0) > 0.6f; };
  const float speed = std::max(GameManager::HammerSpeed() - 0.4f, Tool::kMinPressSpeed);
  auto press = [&](const std::string& when) {
    if (!run.Until(takesPress)) {
      problem(when + ", the tool never takes a press (now in " + run.Playing() + ")");
      return false;
    }
    a.SetBool("Press", true);
    a.SetFloat("press_speed", speed);
    const int before = probe.down;
    if (!run.Until([&] { return probe.down >= before + 2; })) {
      problem(when + ", while \"Press\" holds the tool " +
              (probe.down > before ? std::string("strikes once and stops") : std::string("never calls ToolIsDown")) +
              " (now in " + run.Playing() + ")");
      return false;
    }
    return true;
  };
  auto release = [&](const std::string& when, bool mistake) {
    const int up = probe.up, idle = probe.idle;
    if (mistake) a.SetTrigger("Mistake");
    a.SetBool("Press", false);
    if (!run.Until([&] { return probe.up > up; })) {
      problem(when + ", the tool never comes back up: no ToolIsUp (now in " + run.Playing() + ")");
      return false;
    }
    if (!run.Until([&] { return a.IsInState(0, "Idle") && probe.idle > idle; })) {
      problem(when + ", the tool never settles in \"Idle\" calling ToolIsIdle (now in " + run.Playing() + ")");
      return false;
    }
    return true;
  };
  a.SetTrigger("Show");
  if (!press("shown") || !release("after a press", false)) return;
  if (!press("at the next nail") || !release("after a \"Mistake\"", true)) return;
  // Sent away at the level's end, shown again at the next start.
  a.SetTrigger("Away");
  run.Run(1);
  a.SetTrigger("Show");
  if (!press("sent away and shown again")) return;
  release("sent away and shown again, after a press", false);
}

// Each drive of the role moves the machine (some layer changes state or starts again), and
// shows what the game leaves this animation to show.
void PlayDrives(const std::string& file, const AnimatorController& ctrl, const Role& role, const Shown& shown,
                const std::function<void(const std::string&)>& problem) {
  Playthrough run(file, ctrl);
  Animator& a = *run.animator;
  run.Run(0.5f);
  for (const Drive& d : role.drives) {
    if (d.type == AnimatorParamType::Float) continue;
    std::vector<std::pair<std::string, float>> was;
    for (int l = 0; l < a.layerCount(); ++l) was.emplace_back(a.GetCurrentStateName(l), a.GetNormalizedTime(l));
    if (d.type == AnimatorParamType::Trigger)
      a.SetTrigger(d.param);
    else
      a.SetBool(d.param, d.value);
    const std::string what = d.type == AnimatorParamType::Bool
                                 ? "\"" + std::string(d.param) + "\" set " + (d.value ? "true" : "false")
                                 : "\"" + std::string(d.param) + "\"";
    const bool moved = run.Until(
        [&] {
          for (int l = 0; l < a.layerCount(); ++l)
            if (a.GetCurrentStateName(l) != was[static_cast<size_t>(l)].first ||
                a.GetNormalizedTime(l) < was[static_cast<size_t>(l)].second)
              return true;
          return false;
        },
        2);
    if (!moved) {
      problem(what + " moves nothing: no transition takes it");
      continue;
    }
    run.Run(1);
    for (const auto& [key, path] : shown)
      if (key == d.shows && !run.Child(path)->activeSelf())
        problem("after " + what + " " + path + " stays hidden; the game leaves showing it to this animation");
  }
  for (const auto& [key, path] : shown)
    if (key == std::string("shown") && !run.Child(path)->activeSelf())
      problem("playing, it leaves " + path + " hidden; the game leaves showing it to this animation");
}

// The offer card calls OnOfferPrepare as each next offer slides in.
void PlayOffers(const std::string& file, const AnimatorController& ctrl,
                const std::function<void(const std::string&)>& problem) {
  Playthrough run(file, ctrl);
  run.animator->SetTrigger("ShowFirstOffer");
  run.Run(1);
  for (int k = 1; k <= 2; ++k) {
    run.animator->SetTrigger("ShowNextOffer");
    if (!run.Until([&] { return run.probe->offers >= k; })) {
      problem("\"ShowNextOffer\" never calls OnOfferPrepare, which puts up the next offer (now in " + run.Playing() +
              ")");
      return;
    }
  }
}

bool CheckRole(const std::string& file, const std::string& roleName, const Shown& shown,
               std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  auto problem = [&](const std::string& m) { out.push_back({file, "as the " + roleName + " controller: " + m}); };
  const Role* role = nullptr;
  for (const Role& r : Roles())
    if (roleName == r.name) role = &r;
  if (!role) {
    out.push_back({file, "no controller role \"" + roleName + "\""});
    return false;
  }
  std::shared_ptr<const AnimatorController> ctrl = AnimatorController::Load(file);
  if (!ctrl) {
    out.push_back({file, "does not load"});
    return false;
  }
  for (const Drive& d : role->drives) {
    int p = ctrl->FindParameter(d.param);
    if (p < 0 || ctrl->parameters[static_cast<size_t>(p)].type != d.type)
      problem("has no " + std::string(AnimatorParamTypeName(d.type)) + " parameter \"" + d.param +
              "\", which the game sets");
  }
  if (*role->playedState && (ctrl->layers.empty() || ctrl->FindState(0, role->playedState) < 0))
    problem("has no state \"" + std::string(role->playedState) + "\" on its first layer, which the game plays");
  if (out.size() != before) return false;
  std::function<void(const std::string&)> report = problem;
  if (roleName == "tool")
    PlayTool(file, *ctrl, report);
  else if (roleName == "offers")
    PlayOffers(file, *ctrl, report);
  else
    PlayDrives(file, *ctrl, *role, shown, report);
  return out.size() == before;
}

// The path of `target` under `from` ("Offers", "Card/Title"); empty when it is not below it.
std::string PathUnder(const Transform* from, const Transform* target) {
  std::string path;
  for (const Transform* t = target; t; t = t->parent()) {
    if (t == from) return path;
    path = t->gameObject()->name() + (path.empty() ? "" : "/" + path);
  }
  return "";
}

// ---- the game scene ------------------------------------------------------------------------

// The references the game follows from the scene, by component type: unset, the level, the end
// screen or the gallery stops (or never shows what the player must press).
struct RequiredRefs {
  const char* type;
  std::vector<const char*> fields;
};

const std::vector<RequiredRefs>& SceneRefs() {
  static const std::vector<RequiredRefs> refs = {
      {"GameManager", {"levels"}},
      {"GameFrame", {"menuAudioSource"}},
      {"PoolsHelper", {"coins"}},
      {"ObjectPool", {"prefab"}},
      {"Arena",
       {"toolHolder", "tools", "levelProgress", "modelHolder", "tutorialCanvas", "confetti", "moneyHolder",
        "moneyAnimator", "fallSimulatorParticleSystem"}},
      {"FingerInput", {"onFingerDown", "onFingerUp"}},
      {"CameraHandler", {"cameraPivot", "camShake", "shadowsLightHolder", "presentationLightDirection"}},
      {"ParticleFallSimulation", {"m_System", "m_Base"}},
      {"ScreenGame", {"moneyLabel", "coinBump", "galleryButton", "shopButton", "galleryTutorialBubble"}},
      {"LevelProgress", {"previousLevel", "nextLevel", "slider", "hider"}},
      {"NailFeedbackDisplay", {"holder", "rotationPivot", "label"}},
      {"ScreenEnd", {"starsDiplay", "winningsHolder"}},
      {"StarsDisplay", {"stars", "bannerGraphic", "label", "anim"}},
      {"StarReward", {"efectsHolder", "imageFull", "anim"}},
      {"WinningsHolder",
       {"anim", "offersPanel", "offersPreviewExtras", "multiplierPanel", "MultiplyerLabel", "noThanksPanel",
        "restartPanel"}},
      {"OffersDisplay",
       {"tutorialBubble", "animator", "previewModelHolder", "offersNumberIndex", "boughtAtValue", "rejectButton",
        "bestOfferButton", "acceptButton", "particles", "offerBackground", "offerStatus", "offerMoney",
        "soldBackground", "profitHolder", "profitLabel", "profitMoney"}},
      {"ScreenGallery",
       {"holder", "buyNewKitTutorial", "scrollContiner", "galleryGroupTemplate", "anim", "overlay",
        "horizontalScroll"}},
      {"OptionsPanel",
       {"panel", "soundIcon", "vibrationIcon", "soundLabel", "vibrationLabel", "soundToggle", "vibrationToggle"}},
      {"MoneyBalance", {"label"}},
      {"ScrollViewPaged", {"content"}},
      {"Button", {"onClick"}},
  };
  return refs;
}

// The singletons the game reaches from anywhere: a scene without one of them stops at start.
constexpr const char* kSceneSingletons[] = {
    "GameManager", "Arena",         "CameraHandler",   "ScreenGame",       "NailFeedbackDisplay",
    "ScreenEnd",   "ScreenGallery", "AdsManager",      "AdNetworkHandler", "ParticleFallSimulation",
    "PoolsHelper", "GameFrame",     "OrlimoSDKManager"};

// A string member, or "" when it is missing or not a string (the loader names that fault).
std::string TextOf(const Json& o, const char* member) {
  return o.contains(member) && o[member].is_string() ? o[member].get<std::string>() : std::string();
}

bool IsSet(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_array()) return !v.empty() && std::all_of(v.begin(), v.end(), [](const Json& e) { return IsSet(e); });
  if (v.is_object())
    return (v.contains("ref") && !v["ref"].is_null()) || (v.contains("prefab") && v["prefab"].is_string());
  return true;
}

// Every reference field the game follows is set and every singleton is there. (That each set
// reference resolves, to an object with the component or the operation it names, is the
// loader's.)
void CheckSceneFields(const Json& scene, const std::string& file, std::vector<ContentProblem>& out) {
  std::set<std::string> types;
  struct Pending {
    const Json* object;
    std::string path;
  };
  std::vector<Pending> pending;
  if (scene.contains("objects") && scene["objects"].is_array())
    for (const Json& o : scene["objects"]) pending.push_back({&o, TextOf(o, "name")});
  while (!pending.empty()) {
    Pending p = pending.back();
    pending.pop_back();
    const Json& o = *p.object;
    if (!o.is_object()) continue;
    if (o.contains("components") && o["components"].is_array())
      for (const Json& c : o["components"]) {
        if (!c.is_object()) continue;
        const std::string type = TextOf(c, "type");
        types.insert(type);
        for (const RequiredRefs& r : SceneRefs()) {
          if (type != r.type) continue;
          for (const char* field : r.fields)
            if (!c.contains(field) || !IsSet(c[field]))
              out.push_back({file, p.path + ": " + type + "." + field + " is unset, and the game follows it"});
        }
      }
    if (o.contains("children") && o["children"].is_array())
      for (const Json& ch : o["children"])
        if (ch.is_object()) pending.push_back({&ch, p.path + "/" + TextOf(ch, "name")});
  }
  for (const char* s : kSceneSingletons)
    if (!types.count(s)) out.push_back({file, std::string("has no ") + s + ", which the game reaches from anywhere"});
}

struct RoleJob {
  std::string controller, role;
  Shown shown;
  bool operator<(const RoleJob& o) const {
    return std::tie(controller, role, shown) < std::tie(o.controller, o.role, o.shown);
  }
};

// The animators the game drives from the scene's components, each with its role and what it
// must show, from the loaded (never woken) copy of the scene.
void CollectSceneJobs(Scene& loaded, std::set<RoleJob>& jobs, const std::string& file,
                      std::vector<ContentProblem>& out) {
  auto add = [&](const Animator* a, const char* role, Shown shown = {}) {
    if (!a) return;  // an unset reference is the fields' check
    if (a->controller().empty())
      out.push_back({file, "the animator of " + a->gameObject()->name() +
                               " plays no controller; the game drives it as the " + role + " animation"});
    else
      jobs.insert({a->controller(), role, std::move(shown)});
  };
  auto under = [](const Animator* a, const Transform* t) {
    return a && t ? PathUnder(&a->transform(), t) : std::string();
  };
  for (Arena* arena : loaded.FindAll<Arena>(true)) add(arena->moneyAnimator.get(), "money");
  for (OffersDisplay* o : loaded.FindAll<OffersDisplay>(true)) add(o->animator.get(), "offers");
  for (WinningsHolder* w : loaded.FindAll<WinningsHolder>(true)) {
    const Animator* a = w->anim.get();
    Shown shown;
    const std::pair<const char*, const Transform*> panels[] = {
        {"offers", w->offersPanel ? &w->offersPanel->transform() : nullptr},
        {"multiplier", w->multiplierPanel ? &w->multiplierPanel->transform() : nullptr},
        {"noThanks", w->noThanksPanel ? &w->noThanksPanel->transform() : nullptr}};
    for (const auto& [key, t] : panels)
      if (std::string path = under(a, t); !path.empty()) shown.emplace_back(key, path);
    add(a, "winnings", shown);
  }
  for (StarsDisplay* s : loaded.FindAll<StarsDisplay>(true)) {
    Shown shown;
    if (std::string path = s->bannerGraphic ? under(s->anim.get(), &s->bannerGraphic->transform()) : ""; !path.empty())
      shown.emplace_back("banner", path);
    add(s->anim.get(), "stars", shown);
  }
  for (StarReward* s : loaded.FindAll<StarReward>(true)) {
    Shown shown;
    if (std::string path = s->imageFull ? under(s->anim.get(), &s->imageFull->transform()) : ""; !path.empty())
      shown.emplace_back("shown", path);
    add(s->anim.get(), "star", shown);
  }
  for (ScreenGallery* g : loaded.FindAll<ScreenGallery>(true)) {
    add(g->anim.get(), "gallery");
    if (auto* cost = dynamic_cast<GalleryGroupCost*>(g->galleryGroupTemplate.get()))
      add(cost->bundleAnimator.get(), "pack");
  }
}
}  // namespace

// The array member `member` of the first component of type `type` in a scene file's objects.
const Json* FindAuthoredList(const Json& scene, const char* type, const char* member) {
  // An explicit stack replaces recursion. The newest entry is popped first, so later siblings are
  // searched before earlier ones, which matters if several objects carry the component. The result
  // points into `scene` and is valid only while that document lives unchanged.
  std::vector<const Json*> pending;
  if (scene.contains("objects") && scene["objects"].is_array())
    for (const Json& o : scene["objects"]) pending.push_back(&o);
  while (!pending.empty()) {
    const Json& o = *pending.back();
    pending.pop_back();
    if (!o.is_object()) continue;
    if (o.contains("components") && o["components"].is_array())
      for (const Json& c : o["components"])
        if (c.is_object() && c.value("type", "") == type && c.contains(member) && c[member].is_array())
          return &c[member];
    if (o.contains("children") && o["children"].is_array())
      for (const Json& ch : o["children"]) pending.push_back(&ch);
  }
  return nullptr;
}

bool Counts(const ContentProblem& p, const ContentCheckOptions& options) {
  return p.kind == ProblemKind::Unplayable || options.geometry == GeometryCheck::Require;
}

bool CheckLevel(const GameObject& levelTemplate, const std::string& file, std::vector<ContentProblem>& out,
                std::set<MarkType>* usedTypes, const ContentCheckOptions& options) {
  const size_t before = out.size();
  auto problem = [&](const std::string& m) { out.push_back({file, m}); };
  const GameObject* root = &levelTemplate;
  auto* model = root->GetComponent<Model>();
  auto* cost = root->GetComponent<ModelLevelCost>();
  if (!model) problem("the root has no Model");
  if (!cost) problem("the root has no ModelLevelCost");
  if (!model || !cost) return false;
  if (model->Group == ModelGroup::Coming_Soon) problem("model group Coming_Soon is not a playable group");
  if (cost->Cost < 0) problem("negative cost " + std::to_string(cost->Cost));

  // Every reference the level flow follows is set and stays inside the model.
  struct RefCheck {
    const char* name;
    const Transform* t;
  };
  const RefCheck refs[] = {
      {"marksManager", model->marksManager ? &model->marksManager->transform() : nullptr},
      {"obstaclesHolder", model->obstaclesHolder.get()},
      {"presentationPivot", model->presentationPivot.get()},
      {"graphicsComponentsHolder", model->graphicsComponentsHolder.get()},
  };
  for (const RefCheck& r : refs)
    if (!r.t || !IsInside(r.t, root)) problem(std::string(r.name) + " is unset or outside the model");
  if (!model->modelAnimator || model->modelAnimator->gameObject() != root) {
    problem("modelAnimator is unset or not on the model's root");
  } else {
    auto ctrl = AnimatorController::Load(model->modelAnimator->controller());
    if (!ctrl || ctrl->FindParameter("Present") < 0)
      problem("the model's animator controller has no Present parameter");
  }
  if (!model->galleryPivot) problem("galleryPivot is unset");
  if (model->modelVisuals && !IsInside(&model->modelVisuals->transform(), root))
    problem("modelVisuals is outside the model");
  if (out.size() != before || !model->marksManager || !model->graphicsComponentsHolder) return false;

  CheckAnimators(*root, file, out);
  GameObject* live = Instantiate(root);
  if (!live) {
    problem("cannot be instantiated");
    return false;
  }
  std::set<MarkType> types;
  CheckRegions(live, file, out, types, options.geometry != GeometryCheck::Skip);
  Destroy(live);
  if (usedTypes) usedTypes->insert(types.begin(), types.end());
  return std::none_of(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                      [&](const ContentProblem& p) { return Counts(p, options); });
}

bool CheckToolTemplates(const std::string& sceneFile, const std::set<MarkType>& used,
                        std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  Json scene;
  std::string error;
  if (!Content::ReadJson(sceneFile, scene, error)) {
    out.push_back({sceneFile, error});
    return false;
  }
  // The Arena's "tools" list, as authored: the scene itself is not built to check it.
  const Json* tools = FindAuthoredList(scene, "Arena", "tools");
  if (!tools) {
    out.push_back({sceneFile, "no Arena with a tools list"});
    return false;
  }
  for (MarkType type : used) {
    size_t index = static_cast<size_t>(type);
    const Json* entry = index < tools->size() ? &(*tools)[index] : nullptr;
    if (!entry || !entry->is_object() || !entry->contains("prefab") || !(*entry)["prefab"].is_string()) {
      out.push_back({sceneFile, std::string("no tool template for ") + TypeName(type)});
      continue;
    }
    std::string path = (*entry)["prefab"].get<std::string>();
    LoadResult r = Assets::LoadPrefab(path);
    if (!r) {
      out.push_back({sceneFile, r.error});
      continue;
    }
    CheckAnimators(*r.root, path, out);
    const Tool* tool = r.root->GetComponent<Tool>();
    if (!tool || tool->ToolType != type) {
      out.push_back({sceneFile, "the tool template for " + std::string(TypeName(type)) + " (" + path +
                                    ") is not a tool of that type"});
      continue;
    }
    // Its animation's events reach the Tool only from the Tool's own object.
    if (!tool->toolAnimator || tool->toolAnimator->gameObject() != r.root) {
      out.push_back({path, "toolAnimator is unset or not on the tool's root, where its events reach the Tool"});
      continue;
    }
    CheckRole(tool->toolAnimator->controller(), "tool", {}, out);
  }
  return out.size() == before;
}

bool CheckFirstLevelIsFree(const std::string& sceneFile, std::vector<ContentProblem>& out) {
  Json scene;
  std::string error;
  if (!Content::ReadJson(sceneFile, scene, error)) {
    out.push_back({sceneFile, error});
    return false;
  }
  const Json* levels = FindAuthoredList(scene, "GameManager", "levels");
  if (!levels || levels->empty()) {
    out.push_back({sceneFile, "no GameManager with a levels list"});
    return false;
  }
  // Every level of the list must load, or the game meets a hole when it gets there.
  for (size_t i = 1; i < levels->size(); ++i) {
    // The loop starts at 1 because entry 0 is loaded separately below, where its price is needed
    // as well.
    const Json& entry = (*levels)[i];
    if (!entry.is_object() || !entry.contains("prefab") || !entry["prefab"].is_string()) {
      out.push_back({sceneFile, "level " + std::to_string(i) + " of the GameManager's list is not a level file"});
      continue;
    }
    LoadResult level = Assets::LoadPrefab(entry["prefab"].get<std::string>());
    if (!level) out.push_back({sceneFile, "level " + std::to_string(i) + ": " + level.error});
  }
  const Json& first = levels->front();
  if (!first.is_object() || !first.contains("prefab") || !first["prefab"].is_string()) {
    out.push_back({sceneFile, "the first level is not a level file"});
    return false;
  }
  const std::string path = first["prefab"].get<std::string>();
  LoadResult r = Assets::LoadPrefab(path);
  if (!r) {
    out.push_back({sceneFile, r.error});
    return false;
  }
  // A player with no money and no level of their own is sent to level 0: it must be free.
  const auto* cost = r.root->GetComponent<ModelLevelCost>();
  // A root without ModelLevelCost passes here; CheckLevel is what reports a missing cost
  // component.
  if (cost && cost->Cost != 0) {
    out.push_back({sceneFile, "the first level (" + path + ") costs " + std::to_string(cost->Cost) +
                                  "; it must cost 0 so a player without money can always play"});
    return false;
  }
  return true;
}

bool CheckControllerRole(const std::string& controllerFile, const std::string& role, std::vector<ContentProblem>& out,
                         const std::vector<std::pair<std::string, std::string>>& shown) {
  return CheckRole(controllerFile, role, shown, out);
}

bool CheckScene(const std::string& sceneFile, std::vector<ContentProblem>& out) {
  const size_t before = out.size();
  Json doc;
  std::string error;
  if (!Content::ReadJson(sceneFile, doc, error)) {
    out.push_back({sceneFile, error});
    return false;
  }
  CheckSceneFields(doc, sceneFile, out);
  // Built as the game builds it, into a scene that never wakes: no hook runs, no singleton
  // registers, but every reference is resolved and every reader's bound applies.
  std::set<RoleJob> jobs;
  {
    Scene* active = Scene::Active();
    Scene loaded(false);
    Scene::SetActive(&loaded);
    LoadResult r = LoadScene(sceneFile);
    if (r) {
      for (GameObject* root : r.roots) CheckAnimators(*root, sceneFile, out);
      CollectSceneJobs(loaded, jobs, sceneFile, out);
    } else {
      out.push_back({sceneFile, r.error});
    }
    loaded.Clear();
    Scene::SetActive(active);
  }
  for (const RoleJob& job : jobs) CheckRole(job.controller, job.role, job.shown, out);
  return out.size() == before;
}

bool CheckContent(const std::string& contentRoot, std::vector<ContentProblem>& out,
                  const ContentCheckOptions& options) {
  const size_t before = out.size();
  Content::SetRoot(contentRoot);
  std::string error;
  if (!Materials::LoadFile("materials.json", error)) out.push_back({"materials.json", error});
  std::set<MarkType> used;
  // The controllers the levels share (the model's, the nail's and the screw's), played once each.
  std::set<RoleJob> jobs;
  for (const std::string& file : LevelFiles(out)) {
    LoadResult r = Assets::LoadPrefab(file);
    if (!r) {
      out.push_back({file, r.error});
      continue;
    }
    if (!CheckLevel(*r.root, file, out, &used, options)) continue;
    const Model* model = r.root->GetComponent<Model>();
    jobs.insert({model->modelAnimator->controller(), "model", {}});
    for (const Ref<Obstacle>& o : model->obstacleTemplates)
      if (auto* nail = dynamic_cast<const NailLevel*>(o.get()); nail && nail->animator)
        jobs.insert({nail->animator->controller(), "nail", {}});
  }
  for (const RoleJob& job : jobs) CheckRole(job.controller, job.role, job.shown, out);
  // Every state machine, used or not yet: the reader's bounds (clip lengths, state speeds) hold.
  for (const std::string& file : JsonFiles("animators", out)) {
    Json doc;
    std::string problem;
    if (!Content::ReadJson(file, doc, problem) || !AnimatorController::FromJson(doc, file, problem))
      out.push_back({file, problem});
  }
  CheckToolTemplates("scenes/game.json", used, out);
  CheckFirstLevelIsFree("scenes/game.json", out);
  CheckScene("scenes/game.json", out);
  CheckDifficulty("scenes/game.json", "difficulty.json", out);
  return std::none_of(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                      [&](const ContentProblem& p) { return Counts(p, options); });
}

}  // namespace ng
