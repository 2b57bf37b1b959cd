#include "model/CameraFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/Easing.h"
#include "core/GameObject.h"
#include "core/Mesh.h"
#include "core/Rendering.h"
#include "core/Time.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "hitting/Tool.h"
#include "model/Model.h"
#include "model/ModelPart.h"

namespace ng {

void CameraFit::Describe(TypeBuilder<CameraFit>& t) {
  t.Field("camera", &CameraFit::camera)
      .Field("playArea", &CameraFit::playArea)
      .Field("presentArea", &CameraFit::presentArea)
      .Field("bannerArea", &CameraFit::bannerArea)
      .Field("margin", &CameraFit::margin)
      .Field("topShare", &CameraFit::topShare);
}

namespace {

constexpr float kRad = 3.14159265f / 180.0f;

void Corners(const Bounds& b, Vector3 out[8]) {
  const Vector3 lo = b.min(), hi = b.max();
  for (int i = 0; i < 8; ++i) out[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

void Grow(Bounds& b, bool& any, Vector3 p) {
  if (!any) {
    b = Bounds::FromMinMax(p, p);
    any = true;
  } else {
    b.Encapsulate(p);
  }
}

// The nearest a camera may stand along one screen axis: for every pair of points, the one at
// the low edge and the one at the high edge must both fit. `s` and `z` are the points' place
// across that axis and their depth; `lo`/`hi` the area's edges times the field's half tangent.
// The span is positive and rounding is monotonic, so the least quotient is the least numerator
// divided once: the same float as dividing every pair's.
// A pair's numerator is, but for a few roundings, the low-edge term of b plus the high-edge
// term of a; only pairs whose two terms are both near their least can hold the least numerator,
// so the walk meets those alone, in the same order (the same pair wins).
float NearestDepth(const std::vector<Vector3>& p, int axis, float lo, float hi) {
  float least = 1e30f;
  bool any = false;
  const float span = hi - lo;
  constexpr size_t kKept = 64;
  const size_t n = p.size();
  float lowTerm[kKept], highTerm[kKept];
  bool pruned = false;
  float lowMax = 0, highMax = 0;
  if (n <= kKept) {
    float lowLeast = 1e30f, highLeast = 1e30f, reach = 0;
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
      const float s = axis == 0 ? p[i].x : p[i].y;
      lowTerm[i] = s - lo * p[i].z;
      highTerm[i] = hi * p[i].z - s;
      lowLeast = std::min(lowLeast, lowTerm[i]);
      highLeast = std::min(highLeast, highTerm[i]);
      reach = std::max(reach, std::fabs(s) + std::fabs(lo * p[i].z) + std::fabs(hi * p[i].z));
      finite = finite && std::isfinite(lowTerm[i]) && std::isfinite(highTerm[i]) && std::isfinite(reach);
    }
    if (finite && n > 0) {
      const float slack = 1e-4f * reach + 1e-30f;  // far beyond the roundings of either sum
      lowMax = lowLeast + 2 * slack;
      highMax = highLeast + 2 * slack;
      pruned = true;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (pruned && highTerm[i] > highMax) continue;
    const Vector3& a = p[i];
    const float sa = axis == 0 ? a.x : a.y, ha = hi * a.z;
    for (size_t j = 0; j < n; ++j) {
      if (pruned && lowTerm[j] > lowMax) continue;
      const Vector3& b = p[j];
      const float sb = axis == 0 ? b.x : b.y;
      const float v = sb - sa - lo * b.z + ha;
      if (!any || v < least) {  // a NaN never wins, as it never won std::min
        if (v == v) {
          least = v;
          any = true;
        }
      }
    }
  }
  return any ? std::min(1e30f, least / span) : 1e30f;
}

// The range of camera places across one axis at depth cz that keeps every point inside.
void AcrossRange(const std::vector<Vector3>& p, int axis, float lo, float hi, float cz, float& from, float& to) {
  from = -1e30f;
  to = 1e30f;
  for (const Vector3& a : p) {
    const float s = axis == 0 ? a.x : a.y, d = a.z - cz;
    from = std::max(from, s - hi * d);
    to = std::min(to, s - lo * d);
  }
}

// Across one axis, the camera place in [from, to] at depth cz that leaves `share` of the spare
// room on the high side (the top, or the right): found by halving, since the screen's margins
// move with the camera at a different pace for every depth.
float Share(const std::vector<Vector3>& p, int axis, float lo, float hi, float cz, float from, float to, float share) {
  // Each point's place across and depth from the camera, worked out once for every halving.
  constexpr size_t kKept = 64;
  float across[kKept], depth[kKept];
  const size_t n = std::min(p.size(), kKept);
  for (size_t i = 0; i < n; ++i) {
    across[i] = axis == 0 ? p[i].x : p[i].y;
    depth[i] = p[i].z - cz;
  }
  // Each point's screen place is a line in the camera place c. The highest and the lowest of
  // them are all the halving needs, and a line lower at both ends of the bracket than the one
  // highest at either end (by far more than rounding) is lower at every c between: it can never
  // be the highest, so the halving leaves it out (and the same for the lowest). What is left
  // gives the same floats, found in the same order.
  uint8_t mostOf[kKept], leastOf[kKept];
  size_t nMost = 0, nLeast = 0;
  bool pruned = false;
  if (n == p.size() && n > 0 && to - from > 1e-6f * (1 + std::fabs(from))) {
    float vf[kKept], vt[kKept];
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
      vf[i] = (across[i] - from) / depth[i];
      vt[i] = (across[i] - to) / depth[i];
      finite = finite && std::isfinite(vf[i]) && std::isfinite(vt[i]);
    }
    if (finite) {
      size_t hiF = 0, hiT = 0, loF = 0, loT = 0;
      for (size_t i = 1; i < n; ++i) {
        if (vf[i] > vf[hiF]) hiF = i;
        if (vt[i] > vt[hiT]) hiT = i;
        if (vf[i] < vf[loF]) loF = i;
        if (vt[i] < vt[loT]) loT = i;
      }
      // j above i at both ends, by a margin far beyond the few roundings of each value.
      auto above = [&](size_t j, size_t i) {
        const float k =
            1e-5f * std::max(std::fabs(vf[i]) + std::fabs(vf[j]), std::fabs(vt[i]) + std::fabs(vt[j])) + 1e-30f;
        return j != i && vf[j] - vf[i] > k && vt[j] - vt[i] > k;
      };
      for (size_t i = 0; i < n; ++i) {
        if (!above(hiF, i) && !above(hiT, i)) mostOf[nMost++] = static_cast<uint8_t>(i);
        if (!above(i, loF) && !above(i, loT)) leastOf[nLeast++] = static_cast<uint8_t>(i);
      }
      pruned = true;
    }
  }
  auto g = [&](float c) {
    float most = -1e30f, least = 1e30f;
    if (pruned) {
      for (size_t k = 0; k < nMost; ++k) most = std::max(most, (across[mostOf[k]] - c) / depth[mostOf[k]]);
      for (size_t k = 0; k < nLeast; ++k) least = std::min(least, (across[leastOf[k]] - c) / depth[leastOf[k]]);
      const float high = hi - most, low = least - lo;
      return high - share * (high + low);
    }
    for (size_t i = 0; i < n; ++i) {
      const float v = (across[i] - c) / depth[i];
      most = std::max(most, v);
      least = std::min(least, v);
    }
    for (size_t i = n; i < p.size(); ++i) {
      const float v = ((axis == 0 ? p[i].x : p[i].y) - c) / (p[i].z - cz);
      most = std::max(most, v);
      least = std::min(least, v);
    }
    const float high = hi - most, low = least - lo;
    return high - share * (high + low);
  };
  for (int i = 0; i < 40 && to - from > 1e-6f * (1 + std::fabs(from)); ++i) {
    const float mid = (from + to) * 0.5f;
    (g(mid) < 0 ? from : to) = mid;
  }
  return (from + to) * 0.5f;
}

}  // namespace

bool CameraFit::Solve(const Vector3* points, int count, Quaternion rotation, float fieldOfView, float aspect, Area area,
                      float share, float nearest, Vector3& position) {
  if (count <= 0) return false;
  const float tanV = std::tan(std::clamp(fieldOfView, 1.0f, 179.0f) * 0.5f * kRad);
  const float tanH = tanV * std::max(aspect, 0.01f);
  const Vector3 right = rotation * Vector3{1, 0, 0}, up = rotation * Vector3{0, 1, 0},
                forward = rotation * Vector3{0, 0, 1};
  // The points in the view's axes (across, up, depth); the camera is found in the same axes.
  thread_local std::vector<Vector3> p;
  p.clear();
  float front = 1e30f;
  for (int i = 0; i < count; ++i) {
    const Vector3& w = points[i];
    p.push_back({Vector3::Dot(w, right), Vector3::Dot(w, up), Vector3::Dot(w, forward)});
    front = std::min(front, p.back().z);
  }
  const float xLo = area.xMin * tanH, xHi = area.xMax * tanH, yLo = area.yMin * tanV, yHi = area.yMax * tanV;
  if (xHi - xLo <= 1e-6f || yHi - yLo <= 1e-6f) return false;
  const float cz = std::min({NearestDepth(p, 0, xLo, xHi), NearestDepth(p, 1, yLo, yHi), front - nearest});
  float x0, x1, y0, y1;
  AcrossRange(p, 0, xLo, xHi, cz, x0, x1);
  AcrossRange(p, 1, yLo, yHi, cz, y0, y1);
  // Centred across; on the vertical, `share` of the spare height above.
  const float cx = Share(p, 0, xLo, xHi, cz, x0, x1, 0.5f);
  const float cy = Share(p, 1, yLo, yHi, cz, y0, y1, std::clamp(share, 0.0f, 1.0f));
  position = right * cx + up * cy + forward * cz;
  return true;
}

Bounds CameraFit::RestBounds(const Model& model) {
  Bounds out{};
  bool any = false;
  const Transform* root = &model.transform();
  // The model's own pieces; its obstacles come and go at the marks.
  const Transform* pieces = model.graphicsComponentsHolder ? model.graphicsComponentsHolder.get() : root;
  thread_local std::vector<MeshRenderer*> renderers;
  renderers.clear();
  pieces->gameObject()->GetComponentsInChildren(renderers, true);
  for (MeshRenderer* r : renderers) {
    if (!r->mesh) continue;
    // The piece's place in the model's frame with every part at rest and full size.
    Matrix4x4 m = Matrix4x4::Identity();
    for (const Transform* t = &r->transform(); t && t != root; t = t->parent()) {
      const ModelPart* part = t->gameObject()->GetComponent<ModelPart>();
      m = (part ? Matrix4x4::TRS(part->placePosition, t->localRotation(), Vector3::one())
                : Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale())) *
          m;
    }
    Vector3 c[8];
    Corners(r->mesh->bounds(), c);
    for (const Vector3& v : c) Grow(out, any, m.MultiplyPoint3x4(v));
  }
  return out;
}

Bounds CameraFit::SwingBounds(const Tool& tool) {
  Bounds out{};
  bool any = false;
  const Transform* root = &tool.transform();
  std::shared_ptr<const AnimatorController> owned;
  const AnimatorController* ctrl = nullptr;
  if (const Animator* a = tool.toolAnimator.get()) {
    ctrl = a->controllerAsset();
    if (!ctrl && !a->controller().empty()) ctrl = (owned = AnimatorController::Load(a->controller())).get();
  }
  thread_local std::vector<MeshRenderer*> renderers;
  renderers.clear();
  const_cast<Tool&>(tool).gameObject()->GetComponentsInChildren(renderers, true);
  // One pose: the authored one with the clip's curves at `seconds` laid over it.
  auto pose = [&](const AnimationClip* clip, float seconds) {
    for (MeshRenderer* r : renderers) {
      if (!r->mesh) continue;
      Matrix4x4 m = Matrix4x4::Identity();
      for (const Transform* t = &r->transform(); t && t != root; t = t->parent()) {
        Vector3 pos = t->localPosition(), scale = t->localScale();
        Quaternion rot = t->localRotation();
        if (clip)
          for (const ClipCurve& c : clip->curves) {
            if (root->Find(c.path) != t) continue;
            switch (c.property) {
              case ClipProperty::Position: pos = c.SampleVector(seconds); break;
              case ClipProperty::Scale: scale = c.SampleVector(seconds); break;
              case ClipProperty::Rotation:
              case ClipProperty::Quaternion: rot = c.SampleRotation(seconds); break;
              case ClipProperty::Active: break;
            }
          }
        m = Matrix4x4::TRS(pos, rot, scale) * m;
      }
      Vector3 c[8];
      Corners(r->mesh->bounds(), c);
      for (const Vector3& v : c) Grow(out, any, m.MultiplyPoint3x4(v));
    }
  };
  pose(nullptr, 0);
  if (ctrl)
    for (const AnimatorLayer& layer : ctrl->layers)
      for (const AnimatorState& s : layer.states) {
        // Coming into view and leaving it are not the work.
        if (s.name == "Show" || s.name == "Away") continue;
        const AnimationClip* clip = ctrl->ClipOf(s);
        if (!clip) continue;
        constexpr int kSamples = 24;
        for (int i = 0; i <= kSamples; ++i) pose(clip, clip->length * static_cast<float>(i) / kSamples);
      }
  return out;
}

void CameraFit::Present(float seconds) {
  blendFrom_ = blend_;
  presentTarget_ = true;
  blendTime_ = 0;
  blendDuration_ = std::max(seconds, 0.0f);
}

void CameraFit::Play(float seconds) {
  blendFrom_ = blend_;
  presentTarget_ = false;
  blendTime_ = 0;
  blendDuration_ = std::max(seconds, 0.0f);
}

CameraFit::Area CameraFit::FreeArea(bool presentation) const {
  Area a;
  const Camera* cam = camera.get();
  const Vector2 screen = cam ? cam->screenSize() : Vector2{};
  if (screen.x <= 0 || screen.y <= 0) return a;
  // Pointer pixels (top-left origin, y down) to NDC.
  float top = 0, bottom = screen.y, left = 0, rightEdge = screen.x;
  if (const RectTransform* r = (presentation ? presentArea : playArea).get()) {
    const RectF rect = r->ScreenRect();
    top = std::max(top, rect.yMin());
    bottom = std::min(bottom, rect.yMax());
    left = std::max(left, rect.xMin());
    rightEdge = std::min(rightEdge, rect.xMax());
  }
  if (const RectTransform* b = bannerArea.get()) bottom = std::min(bottom, b->ScreenRect().yMin());
  const float inset = margin * std::max(bottom - top, 0.0f);
  top += inset;
  bottom -= inset;
  left += inset;
  rightEdge -= inset;
  if (bottom - top < 1 || rightEdge - left < 1) return Area{};
  a.xMin = left / screen.x * 2 - 1;
  a.xMax = rightEdge / screen.x * 2 - 1;
  a.yMin = 1 - bottom / screen.y * 2;
  a.yMax = 1 - top / screen.y * 2;
  return a;
}

void CameraFit::Measure(Model& model) {
  measured_ = &model;
  rest_ = RestBounds(model);
  // The presentation turns the mesh holder about its own up axis.
  axis_ = {};
  if (const Transform* g = model.graphicsComponentsHolder.get(); g && g != &model.transform())
    axis_ = model.transform().InverseTransformPoint(g->position());
  Vector3 c[8];
  Corners(rest_, c);
  restRadius_ = 0;
  for (const Vector3& v : c) restRadius_ = std::max(restRadius_, std::hypot(v.x - axis_.x, v.z - axis_.z));
}

bool CameraFit::Subject(bool presentation, std::vector<Vector3>& out) {
  out.clear();
  Arena* arena = Arena::Instance();
  Model* model = arena ? arena->CurrentModel.get() : nullptr;
  // A model moved into the offer's preview is no longer in this view.
  if (!model || !arena->modelHolder || model->transform().parent() != arena->modelHolder.get()) return false;
  if (measured_.get() != model) Measure(*model);
  const Transform& mt = model->transform();
  if (!presentation) {
    Vector3 c[8];
    Corners(rest_, c);
    for (const Vector3& v : c) out.push_back(mt.TransformPoint(v));
    // Both tools' swing at the holder (one box for both, so a change of tool never jumps).
    if (Transform* holder = arena->toolHolder.get()) {
      for (size_t i = 0; i < 2; ++i) {
        Tool* tpl = i < arena->tools.size() ? arena->tools[i].get() : nullptr;
        if (tpl && swingOf_[i].get() != tpl) {
          swingOf_[i] = tpl;
          hasSwing_ = false;
        }
      }
      if (!hasSwing_) {
        bool any = false;
        for (const Ref<Tool>& t : swingOf_)
          if (t) {
            const Bounds b = SwingBounds(*t);
            Grow(swing_, any, b.min());
            Grow(swing_, any, b.max());
          }
        hasSwing_ = any;
      }
      if (hasSwing_) {
        // The tool's root follows the obstacle's height above the holder.
        Vector3 lift{};
        if (Tool* tool = arena->CurrentTool.get(); tool && tool->transform().parent() == holder)
          lift = tool->transform().localPosition();
        Bounds b = swing_;
        b.center = b.center + lift;
        Corners(b, c);
        for (const Vector3& v : c) out.push_back(holder->TransformPoint(v));
      }
    }
    return true;
  }
  // The presentation turns the model round once and hops it (10 % taller at most): frame the
  // cylinder that sweeps, so the view holds still while it turns.
  constexpr int kAround = 16;
  const float lo = rest_.min().y, hi = rest_.min().y + (rest_.max().y - rest_.min().y) * 1.1f;
  for (int i = 0; i < kAround; ++i) {
    const float a = static_cast<float>(i) * (360.0f / kAround) * kRad;
    const Vector3 ring{axis_.x + std::cos(a) * restRadius_, 0, axis_.z + std::sin(a) * restRadius_};
    out.push_back(mt.TransformPoint({ring.x, lo, ring.z}));
    out.push_back(mt.TransformPoint({ring.x, hi, ring.z}));
  }
  return true;
}

bool CameraFit::SolveOnce(SolveMemo& memo, const std::vector<Vector3>& points, Quaternion rotation, float fieldOfView,
                          float aspect, Area area, float topShare, float nearest, Vector3& position) {
  const float key[SolveMemo::kKey] = {rotation.x, rotation.y, rotation.z, rotation.w, fieldOfView, aspect,
                                      area.xMin,  area.xMax,  area.yMin,  area.yMax,  topShare,    nearest};
  const bool same =
      memo.valid && std::memcmp(key, memo.key, sizeof key) == 0 && memo.points.size() == points.size() &&
      (points.empty() || std::memcmp(points.data(), memo.points.data(), points.size() * sizeof(Vector3)) == 0);
  if (!same) {
    memo.found = Solve(points.data(), static_cast<int>(points.size()), rotation, fieldOfView, aspect, area, topShare,
                       nearest, memo.position);
    std::memcpy(memo.key, key, sizeof key);
    memo.points.assign(points.begin(), points.end());
    memo.valid = true;
  }
  if (memo.found) position = memo.position;
  return memo.found;
}

void CameraFit::LateUpdate() {
  // The blend runs on frame time, with the pivot's tweens.
  if (blendTime_ < blendDuration_) blendTime_ = std::min(blendDuration_, blendTime_ + Time::deltaTime());
  const float target = presentTarget_ ? 1.0f : 0.0f;
  const float k = blendDuration_ > 0 ? blendTime_ / blendDuration_ : 1.0f;
  blend_ = blendFrom_ + (target - blendFrom_) * EaseFunction(Ease::InOutQuint)(k);

  Camera* cam = camera.get();
  Transform* parent = transform().parent();
  if (!cam || !parent) return;
  const Vector2 screen = cam->screenSize();
  if (screen.x <= 0 || screen.y <= 0) return;
  const Quaternion rot = cam->transform().rotation();
  const float aspect = screen.x / screen.y;
  constexpr float kNearest = 1.0f;
  Vector3 play{}, present{};
  bool hasPlay = false, hasPresent = false;
  if (blend_ < 1 && Subject(false, points_))
    hasPlay = SolveOnce(playMemo_, points_, rot, cam->fieldOfView, aspect, FreeArea(false), topShare, kNearest, play);
  if (blend_ > 0 && Subject(true, presentPoints_))
    hasPresent = SolveOnce(presentMemo_, presentPoints_, rot, cam->fieldOfView, aspect, FreeArea(true), topShare,
                           kNearest, present);
  Vector3 world;
  if (hasPlay && hasPresent)
    world = Vector3::LerpUnclamped(play, present, blend_);
  else if (hasPlay)
    world = play;
  else if (hasPresent)
    world = present;
  else
    return;
  // The camera rests at the arm's place; its own local position is the shake's.
  const Vector3 local = parent->InverseTransformPoint(world);
  if (local != transform().localPosition()) transform().SetLocalPosition(local);
}

}  // namespace ng
