// Pool: ObjectPool, a component that lends out copies of a template and takes them back, so
// effects that come and go (the reward coins) are not created and destroyed each time.
//
//   auto* pool = holder->AddComponent<ObjectPool>();
//   pool->prefab = Assets::LoadPrefab("prefabs/coin.json").root;  pool->Prewarm(30);
//   GameObject* coin = pool->Spawn(coinsHolder);    // active, under coinsHolder
//   ...
//   pool->Return(coin);                              // inactive again, under the pool's object
//
// JSON: {"type": "ObjectPool", "prefab": {"prefab": "prefabs/coin.json"}, "prewarm": 30}
//
// Idle objects are inactive children of the pool's object. Spawn reuses the most recently
// returned idle object, or instantiates a new copy when none is idle; either way the object
// comes out active under `parent` (the scene root when null) at the template's local pose (or
// the given world pose), so its OnEnable runs, and a new copy's Awake before it. Its components
// keep whatever state they had when returned; reset what matters after Spawn. Return
// deactivates the object (its OnDisable runs) and puts it back under the pool's object.
//
// The pool never loses an object: it knows every object it made, whether lent out or idle.
// Returning an object it did not make, or one already returned, logs a warning and leaves the
// object alone. An object destroyed while lent out is simply forgotten. Destroying the pool
// destroys its idle objects with it; lent-out objects stay where they are.
// Prewarm makes idle copies at once (each runs Awake, OnEnable and OnDisable once), at Awake
// for the authored `prewarm` count.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Object.h"

namespace ng {

class ObjectPool final : public Component {
  NG_COMPONENT(ObjectPool, Component)
 public:
  Ref<GameObject> prefab;  // the template each copy is made from
  int prewarm = 0;         // idle copies made at Awake

  static void Describe(TypeBuilder<ObjectPool>& t);

  // An object from the pool, active under parent; null (error logged) without a template.
  GameObject* Spawn(Transform* parent = nullptr);
  GameObject* Spawn(Transform* parent, Vector3 position, Quaternion rotation);
  template <class T>
  T* Spawn(Transform* parent = nullptr) {
    GameObject* go = Spawn(parent);
    return go ? go->GetComponent<T>() : nullptr;
  }
  // Takes an object back; false (warning logged) when it is not one of this pool's lent-out
  // objects.
  bool Return(GameObject* go);
  // Takes back every lent-out object.
  void ReturnAll();
  // Makes idle copies until at least `count` are idle.
  void Prewarm(int count);

  int idleCount() const;
  int activeCount() const;                // lent out and not destroyed
  bool Owns(const GameObject* go) const;  // made by this pool (idle or lent out)

 protected:
  void Awake() override;

 private:
  GameObject* Take(Transform* parent);
  GameObject* Make();
  void Forget();  // drops objects destroyed by others
  std::vector<Ref<GameObject>> idle_;
  std::vector<Ref<GameObject>> out_;
};

}  // namespace ng
