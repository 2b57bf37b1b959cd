// Transform: a scene object's place in the hierarchy and its local and world pose.
//
// World poses are cached and recomputed on read after a change of the object or of any
// ancestor. Children keep their order (hierarchy order is depth first, parent first).
#pragma once
#include <cstring>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/Object.h"

namespace ng {

class GameObject;

enum class Space { Self, World };

class Transform final : public Object {
 public:
  explicit Transform(GameObject* owner) : go_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return go_; }
  Transform* parent() const { return parent_; }
  // Reparents (null: a root of the scene). With worldPositionStays the world pose is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();

  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_[static_cast<size_t>(i)]; }
  using ChildList = std::vector<Transform*>;
  const ChildList& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling() { SetSiblingIndex(childCount() - 1); }
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  bool IsChildOf(const Transform* ancestor) const;  // true for itself too
  // A descendant by a path of names ("Arm/Hand"); null when none.
  Transform* Find(std::string_view path) const;

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  // Inline: tweens and animators call these for hundreds of objects every frame. Writing the
  // value already there (bit for bit: a held pose, a tween at its end) leaves the cached world
  // poses of the subtree valid.
  void SetLocalPosition(Vector3 p) {
    if (SameBits(p, localPosition_)) return;
    localPosition_ = p;
    Moved();
  }
  void SetLocalRotation(Quaternion q);
  void SetLocalScale(Vector3 s) {
    if (SameBits(s, localScale_)) return;
    localScale_ = s;
    Moved();
  }
  // Counts the changes of the local pose (and of the parent): equal, nothing was written since.
  uint32_t localVersion() const { return version_; }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
  void SetLocalPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  Vector3 lossyScale() const;
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  const Matrix4x4& localToWorldMatrix() const;
  // Kept beside the world matrix until it changes: tweens of world positions ask for it every
  // frame (SetPosition under a parent).
  const Matrix4x4& worldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }

  void Translate(Vector3 d, Space space = Space::Self);
  void Rotate(Vector3 eulerDeg, Space space = Space::Self);
  void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up());

 private:
  friend class GameObject;
  friend class Scene;
  template <class T>
  static bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
  void Moved() {
    ++version_;
    if (!dirty_) MarkDirty();
  }
  void MarkDirty();
  void ForceDirty();
  void Refresh() const;
  void DetachFromParent();

  GameObject* go_;
  Transform* parent_ = nullptr;
  ChildList children_;
  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  uint32_t version_ = 0;
  mutable bool dirty_ = true;
  mutable bool inverseValid_ = false;  // inverse_ is world_'s
  mutable Matrix4x4 world_{};
  mutable Matrix4x4 inverse_{};
  mutable Quaternion worldRotation_{};
  mutable Vector3 worldScale_{1, 1, 1};
};

}  // namespace ng
