/*
 * Lends out copies of the template by moving references between two lists, idle_ and out_. Take
 * pops an idle object and gives it the template's local pose; both Spawn overloads then activate
 * it, or clone the template when none was idle, and record it in out_. Return makes the opposite
 * move. Objects destroyed elsewhere leave dead references behind, which Forget prunes before Take,
 * Prewarm and ReturnAll rely on the lists.
 */
#include "core/Pool.h"

#include <algorithm>

#include "core/Log.h"
#include "core/Prefab.h"

namespace ng {

void ObjectPool::Describe(TypeBuilder<ObjectPool>& t) {
  t.Field("prefab", &ObjectPool::prefab).Field("prewarm", &ObjectPool::prewarm).Op("ReturnAll", &ObjectPool::ReturnAll);
}

void ObjectPool::Awake() {
  if (prewarm > 0) Prewarm(prewarm);
}

void ObjectPool::Forget() {
  auto dead = [](const Ref<GameObject>& r) { return !r; };
  idle_.erase(std::remove_if(idle_.begin(), idle_.end(), dead), idle_.end());
  out_.erase(std::remove_if(out_.begin(), out_.end(), dead), out_.end());
}

GameObject* ObjectPool::Make() {
  GameObject* go = Instantiate(prefab.get(), &transform());
  if (go) go->SetActive(false);
  return go;
}

void ObjectPool::Prewarm(int count) {
  if (!prefab) {
    Log::Error("ObjectPool on '" + gameObject()->name() + "' has no template to prewarm");
    return;
  }
  // Dead references must not count towards the target: with 5 wanted and 3 entries of which 1 is
  // dead, 2 remain and 3 are made.
  Forget();
  while (static_cast<int>(idle_.size()) < count) {
    GameObject* go = Make();
    if (!go) return;
    idle_.emplace_back(go);
  }
}

// Null means either a logged error or just an empty idle_, so both Spawn overloads test the
// template and the parent again before cloning.
GameObject* ObjectPool::Take(Transform* parent) {
  Forget();
  if (!prefab) {
    Log::Error("ObjectPool on '" + gameObject()->name() + "' has no template to spawn");
    return nullptr;
  }
  if (parent && !parent->IsAlive()) {
    Log::Error("ObjectPool on '" + gameObject()->name() + "': the parent to spawn under is destroyed");
    return nullptr;
  }
  if (idle_.empty()) return nullptr;
  GameObject* go = idle_.back().get();
  idle_.pop_back();
  Transform& t = go->transform();
  const Transform& tpl = prefab->transform();
  // Parent and pose are set before Spawn activates the object, so its OnEnable sees the final
  // place.
  t.SetParent(parent, false);
  t.SetLocalPositionAndRotation(tpl.localPosition(), tpl.localRotation());
  t.SetLocalScale(tpl.localScale());
  return go;
}

GameObject* ObjectPool::Spawn(Transform* parent) {
  GameObject* go = Take(parent);
  if (go) {
    go->SetActive(true);
  } else if (prefab && (!parent || parent->IsAlive())) {
    go = Instantiate(prefab.get(), parent);
  }
  if (go) out_.emplace_back(go);
  return go;
}

GameObject* ObjectPool::Spawn(Transform* parent, Vector3 position, Quaternion rotation) {
  GameObject* go = Take(parent);
  if (go) {
    // Replaces the local pose from Take; as a world pose it has to follow the reparenting.
    go->transform().SetPositionAndRotation(position, rotation);
    go->SetActive(true);
  } else if (prefab && (!parent || parent->IsAlive())) {
    go = Instantiate(prefab.get(), parent, position, rotation);
  }
  if (go) out_.emplace_back(go);
  return go;
}

bool ObjectPool::Return(GameObject* go) {
  if (!ng::IsAlive(go)) {
    Log::Warning("ObjectPool on '" + gameObject()->name() + "': cannot take back a null or destroyed object");
    return false;
  }
  auto it = std::find_if(out_.begin(), out_.end(), [&](const Ref<GameObject>& r) { return r.get() == go; });
  if (it == out_.end()) {
    bool idle = std::any_of(idle_.begin(), idle_.end(), [&](const Ref<GameObject>& r) { return r.get() == go; });
    Log::Warning("ObjectPool on '" + gameObject()->name() + "': '" + go->name() +
                 (idle ? "' was already returned" : "' did not come from this pool"));
    return false;
  }
  // Erased before the hooks run, because an OnDisable that uses this pool could change out_ and
  // invalidate the iterator.
  out_.erase(it);
  // Deactivated where it is first, so its OnDisable still sees its own place.
  go->SetActive(false);
  go->transform().SetParent(&transform(), false);
  idle_.emplace_back(go);
  return true;
}

void ObjectPool::ReturnAll() {
  Forget();
  while (!out_.empty()) Return(out_.back().get());
}

// Counts live references, as a const method cannot prune: dead entries stay until the next Forget.
int ObjectPool::idleCount() const {
  return static_cast<int>(std::count_if(idle_.begin(), idle_.end(), [](const Ref<GameObject>& r) { return bool(r); }));
}

int ObjectPool::activeCount() const {
  return static_cast<int>(std::count_if(out_.begin(), out_.end(), [](const Ref<GameObject>& r) { return bool(r); }));
}

bool ObjectPool::Owns(const GameObject* go) const {
  // Without the null test, a null argument would match a dead reference.
  auto same = [&](const Ref<GameObject>& r) { return go && r.get() == go; };
  return std::any_of(idle_.begin(), idle_.end(), same) || std::any_of(out_.begin(), out_.end(), same);
}

}  // namespace ng
