/*
 * Keeps local poses as the source of truth and derives world poses from them on demand. Setters
 * store a local value and mark the subtree dirty; world getters call Refresh, which first
 * refreshes the parents and then combines their cached pose with the local one. World setters
 * convert through the parent and end in the local setters. Reparenting rewrites the links,
 * restores the world pose if asked, and dirties the whole subtree.
 */
#include "core/Transform.h"

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Scene.h"

namespace ng {

// The early return rests on a rule: below a dirty transform everything is dirty. Refresh keeps it
// by cleaning the parent before the child.
void Transform::MarkDirty() {
  if (dirty_) return;  // a dirty transform's descendants are dirty already
  dirty_ = true;
  for (Transform* c : children_) c->MarkDirty();
}

// Walks the whole subtree without the early return, so it does not lean on that rule just after
// links have changed.
void Transform::ForceDirty() {
  dirty_ = true;
  for (Transform* c : children_) c->ForceDirty();
}

void Transform::Refresh() const {
  if (!dirty_) return;
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  if (parent_) {
    parent_->Refresh();
    world_ = parent_->world_ * local;
    // Rotation and scale are carried beside the matrix, not extracted from it. Under a rotated
    // child of an unevenly scaled parent the matrix can hold shear, which this per-axis scale does
    // not show.
    worldRotation_ = parent_->worldRotation_ * localRotation_;
    worldScale_ = Vector3::Scale(parent_->worldScale_, localScale_);
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  inverseValid_ = false;
  dirty_ = false;
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
  Refresh();
  if (!inverseValid_) {
    inverse_ = world_.inverse();
    inverseValid_ = true;
  }
  return inverse_;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
  Refresh();
  return world_;
}

Vector3 Transform::position() const {
  Refresh();
  return world_.GetPosition();
}

Quaternion Transform::rotation() const {
  Refresh();
  return worldRotation_;
}

Vector3 Transform::lossyScale() const {
  Refresh();
  return worldScale_;
}

void Transform::SetLocalRotation(Quaternion q) {
  // Normalised before the comparison, so that the unit form is what gets compared and stored.
  q = Quaternion::Normalize(q);
  if (SameBits(q, localRotation_)) return;
  localRotation_ = q;
  Moved();
}

void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  q = Quaternion::Normalize(q);
  if (SameBits(p, localPosition_) && SameBits(q, localRotation_)) return;
  localPosition_ = p;
  localRotation_ = q;
  Moved();
}

void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(Quaternion q) {
  // World rotation is parent * local, so the local one is the parent's inverse times the wanted
  // world rotation.
  SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  if (parent_) {
    p = parent_->InverseTransformPoint(p);
    q = Quaternion::Inverse(parent_->rotation()) * q;
  }
  SetLocalPositionAndRotation(p, q);
}

void Transform::Translate(Vector3 d, Space space) {
  // Only the rotation is applied to the offset; the object's scale does not stretch the distance
  // moved.
  if (space == Space::Self) d = rotation() * d;
  SetPosition(position() + d);
}

void Transform::Rotate(Vector3 e, Space space) {
  Quaternion q = Quaternion::Euler(e);
  // A turn multiplied on the right acts about the object's own axes, one on the left about the
  // world's.
  if (space == Space::Self) {
    SetLocalRotation(localRotation_ * q);
  } else {
    SetRotation(q * rotation());
  }
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 f = target - position();
  // Closer than about 1e-6 units there is no usable direction, and the rotation is left as it is.
  if (f.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(f, worldUp));
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

int Transform::GetSiblingIndex() const {
  auto indexIn = [this](const auto& list) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == this) return static_cast<int>(i);
    return -1;
  };
  return parent_ ? indexIn(parent_->children_) : indexIn(go_->scene()->Roots());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // roots keep creation order
  auto& list = parent_->children_;
  int cur = GetSiblingIndex();
  if (cur < 0) return;
  // The index is the final position, counted after the removal. Moving A to 2 in A, B, C leaves B,
  // C and then gives B, C, A. The clamp keeps the insertion within the shortened list.
  index = Mathf::Clamp(index, 0, static_cast<int>(list.size()) - 1);
  list.erase(list.begin() + cur);
  list.insert(list.begin() + index, this);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    // The first living child with the name is taken and there is no backtracking: if it lacks the
    // next part, a later sibling of the same name is not tried. An empty path yields this
    // transform itself.
    for (Transform* c : cur->children_)
      if (c->IsAlive() && c->go_->name() == part) {
        next = c;
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

// Leaves the transform in no list at all; SetParent must add it to a parent or to the roots
// afterwards.
void Transform::DetachFromParent() {
  if (parent_) {
    std::erase(parent_->children_, this);
    parent_ = nullptr;
  } else if (go_->scene()) {
    go_->scene()->RemoveRoot(*this);
  }
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  if (p && p->IsChildOf(this)) {
    Log::Error("SetParent: '" + go_->name() + "' cannot become a child of its own descendant");
    return;
  }
  Vector3 wp{};
  Quaternion wr{};
  Vector3 ws{};
  // The world pose must be read before the links change, since afterwards it would be worked out
  // from the new parent.
  if (worldPositionStays) {
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  DetachFromParent();
  if (p) {
    parent_ = p;
    p->children_.push_back(this);
  } else if (go_->scene()) {
    go_->scene()->AddRoot(*this);
  }
  if (worldPositionStays) {
    if (p) {
      localPosition_ = p->InverseTransformPoint(wp);
      localRotation_ = Quaternion::Normalize(Quaternion::Inverse(p->rotation()) * wr);
      Vector3 ps = p->lossyScale();
      // A parent axis scaled to zero cannot be divided out, so the local scale becomes 0 there.
      // The fields are written directly because the version and dirty marks follow once for all of
      // them.
      localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  ++version_;
  ForceDirty();
  if (go_->scene()) go_->scene()->RefreshTree(*go_);
}

}  // namespace ng
