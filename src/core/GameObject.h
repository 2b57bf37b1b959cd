// GameObject: a scene object with a Transform, a name, a layer, an active flag and components.
//
//   GameObject* go = GameObject::Create("Hammer", holder);
//   auto* s = go->AddComponent<Spinner>();
//   Destroy(go);   // every Ref to it and its children tests false at once
#pragma once
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Component.h"
#include "core/Object.h"
#include "core/Transform.h"

namespace ng {

class Scene;

// A final component type that describes itself (NG_COMPONENT) is that type exactly when its
// reflection says so: one pointer comparison instead of a dynamic_cast, which walks the class
// tree and compares type names as text (layout, the UI and the renderer ask for RectTransform,
// Canvas, CanvasGroup and MeshRenderer on every node). Other types: dynamic_cast.
template <class T>
inline constexpr bool kExactComponentType = std::is_final_v<std::remove_const_t<T>>&& requires {
  { std::remove_const_t<T>::NgSelf() } -> std::same_as<std::remove_const_t<T>*>;
};
template <class T, class C>
T* ComponentCast(C* c) {
  if constexpr (kExactComponentType<T>)
    return &c->Type() == &std::remove_const_t<T>::StaticType() ? static_cast<T*>(c) : nullptr;
  else
    return dynamic_cast<T*>(c);
}

class GameObject final : public Object {
 public:
  // Created in the parent's scene, or in the active scene when there is no parent.
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
  ~GameObject() override;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene* scene() const { return scene_; }
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool on);

  // Adds a component of a registered type; Awake and OnEnable run at once when active.
  Component* AddComponent(const TypeInfo& type);
  template <class T>
  T* AddComponent() {
    static_assert(std::is_same_v<decltype(T::NgSelf()), T*>, "a component type declares NG_COMPONENT(Type, Base)");
    auto c = std::make_unique<T>();
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }

  // Its components in the order they were added.
  using ComponentList = std::vector<std::unique_ptr<Component>>;
  const ComponentList& components() const { return components_; }

  // The first live component of type T (or derived) on this object.
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (c->IsAlive())
        if (T* t = ComponentCast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (c->IsAlive())
        if (T* t = ComponentCast<T>(c.get())) out.push_back(t);
  }
  // Searches this object and its descendants, depth first, parent before children, skipping
  // inactive objects (and their subtrees) unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) {
    T* found = nullptr;
    Walk(includeInactive, [&](GameObject& g) {
      found = g.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) {
    Walk(includeInactive, [&](GameObject& g) {
      g.GetComponents<T>(out);
      return true;
    });
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
    std::vector<T*> out;
    GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  // This object and its ancestors, nearest first.
  template <class T>
  T* GetComponentInParent() {
    for (Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }

  // Visits the hierarchy in order; fn returns false to stop. True when not stopped.
  template <class Fn>
  bool Walk(bool includeInactive, Fn&& fn) {
    if (!IsAlive() || (!includeInactive && !active_)) return true;
    if (!fn(*this)) return false;
    for (size_t i = 0; i < transform_.children_.size(); ++i)
      if (!transform_.children_[i]->gameObject()->Walk(includeInactive, fn)) return false;
    return true;
  }

 private:
  friend class Scene;
  GameObject(Scene* scene, std::string name);
  void Attach(std::unique_ptr<Component> c);

  Scene* scene_;
  std::string name_;
  int layer_ = 0;
  bool active_ = true;
  Transform transform_{this};
  ComponentList components_;
};

template <class T>
T* Component::GetComponent() const {
  return go_ ? go_->GetComponent<T>() : nullptr;
}

namespace detail {
template <class T>
T* PickOnObject(GameObject* go) {
  if constexpr (std::is_same_v<T, GameObject>) {
    return go;
  } else if constexpr (std::is_same_v<T, Transform>) {
    return &go->transform();
  } else {
    return go->GetComponent<T>();
  }
}
}  // namespace detail

// Destroys an object with its children, or one component. Safe from any callback; presence
// tests see it gone at once, the memory is released at the end of the frame.
void Destroy(GameObject* go);
void Destroy(Component* c);
// Destroys every child of `t` (not t itself).
void DestroyChildren(Transform& t);

// Shows or hides the object a scene reference points at; nothing when it is unset or gone.
inline void SetShown(const Ref<GameObject>& go, bool on) {
  if (GameObject* g = go.get()) g->SetActive(on);
}

}  // namespace ng
