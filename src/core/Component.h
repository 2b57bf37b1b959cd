// Component: behaviour attached to a GameObject. The scene calls its hooks at fixed moments:
//
//   Awake        once, when its object is first active in the hierarchy (after Instantiate has
//                built and remapped the whole clone)
//   OnEnable     each time it becomes enabled and active (right after Awake the first time)
//   Start        once, at the start of the first frame after it was first enabled
//   FixedUpdate  once per fixed step (0, 1 or more times a frame)
//   Update       every frame while enabled and active, in the order components were enabled
//   LateUpdate   every frame after Update and the engine systems (tweens, routines, ...)
//   OnDisable    when disabled, deactivated or destroyed while enabled
//   OnDestroy    when destroyed (only if Awake ran)
//   OnApplicationPause(paused)  when the app is paused or resumed
//
// Templates (prefab assets) never get any of these calls.
#pragma once
#include <vector>

#include "core/Object.h"
#include "core/Reflection.h"

namespace ng {

class GameObject;
class Transform;
class Scene;

class Component : public Object {
 public:
  static constexpr Component* NgSelf() { return nullptr; }
  static const TypeInfo& StaticType();
  virtual const TypeInfo& Type() const { return StaticType(); }

  GameObject* gameObject() const { return go_; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled, and its object active in the hierarchy, and in a live scene.
  bool isActiveAndEnabled() const { return on_; }

  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The per-frame hooks. The scene walks only the components whose type overrides a hook
  // (NG_COMPONENT records which at registration), so the base bodies are never walked for
  // nothing, and an override may call them.
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  // For engine mix-ins (singletons): run before Awake and after OnDestroy.
  virtual void EngineAwake() {}
  virtual void EngineDestroy() {}

 private:
  friend class Scene;
  friend class GameObject;
  GameObject* go_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool on_ = false;                  // OnEnable has run and OnDisable has not since
  int updateIndex_ = -1;             // place in the scene's update list
  int hookIndex_[3] = {-1, -1, -1};  // places in the scene's per-hook lists
};

}  // namespace ng

// GameObject's templates (GetComponent and friends) need both classes complete.
#include "core/GameObject.h"
