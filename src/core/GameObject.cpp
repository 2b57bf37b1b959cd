/*
 * Connects objects and components to their scene: changes are stored here, then the scene is told
 * so it can react. Creation, activation, attachment and destruction all end in a Scene call. State
 * is written before that call, so hooks run by the scene see the new values.
 */
#include "core/GameObject.h"

#include "core/Log.h"
#include "core/Scene.h"

namespace ng {

GameObject::GameObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  Scene* s = parent ? parent->gameObject()->scene() : Scene::Active();
  return s->CreateObject(std::move(name), parent);
}

bool GameObject::activeInHierarchy() const {
  // Starts with the object itself, so one inactive object anywhere up the chain gives false.
  for (const Transform* t = &transform_; t; t = t->parent())
    if (!t->gameObject()->active_) return false;
  return true;
}

void GameObject::SetActive(bool on) {
  // Setting the same value again returns here, so the tree isn't refreshed twice.
  if (active_ == on || !IsAlive()) return;
  active_ = on;
  scene_->RefreshTree(*this);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  auto c = type.Create();
  if (!c) {
    Log::Error("AddComponent: type " + type.Name() + " cannot be created");
    return nullptr;
  }
  Component* raw = c.get();
  Attach(std::move(c));
  return raw;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  c->go_ = this;
  // Taken before the move empties c; the component stays at the same address when the vector
  // grows.
  Component& ref = *c;
  components_.push_back(std::move(c));
  // Comes last because Awake may run at once and needs its owner set and itself in the list.
  scene_->OnAttached(ref);
}

Transform& Component::transform() const { return go_->transform(); }
const std::string& Component::name() const { return go_->name(); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before Attach there is no owner, so only the flag is kept.
  if (go_ && IsAlive()) go_->scene()->RefreshComponent(*this);
}

const TypeInfo& Component::StaticType() {
  static const TypeInfo& info = TypeRegistry::Build<Component, Component>("Component");
  return info;
}

void Destroy(GameObject* go) {
  if (IsAlive(go)) go->scene()->DestroyObject(*go);
}

void Destroy(Component* c) {
  if (IsAlive(c)) c->gameObject()->scene()->DestroyComponent(*c);
}

void DestroyChildren(Transform& t) {
  // Copy first: destroying detaches children from the list we walk.
  const std::vector<Transform*> children(t.children().begin(), t.children().end());
  for (Transform* c : children) Destroy(c->gameObject());
}

}  // namespace ng
