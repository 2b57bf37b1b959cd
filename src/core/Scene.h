// Scene: owns scene objects, runs the frame, and hosts the engine systems.
//
// One frame (Frame(dt)), in this order:
//   1. time advances (Time::BeginFrame)
//   2. queued input is delivered (systems with order < kInputOrder... see Input.h)
//   3. Start for every component enabled since the last frame, in enable order
//   4. FixedUpdate for each fixed step owed
//   5. systems with order < 0
//   6. Update, in enable order (components enabled during the walk wait for the next frame)
//   7. systems with order 0..999 (timed calls, routines, tweens, animators, particles ...)
//   8. LateUpdate
//   9. systems with order >= 1000
//  10. destroyed objects are released
//
// A live scene calls component hooks; a template scene (prefab assets) never does.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/GameObject.h"

namespace ng {

class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  // Where in the frame Tick runs; see the banner.
  virtual int Order() const = 0;
  virtual void Tick() {}
  virtual void OnComponentDisabled(Component&) {}
  virtual void OnComponentDestroyed(Component&) {}
  virtual void OnObjectDestroyed(GameObject&) {}
  virtual void OnPause(bool /*paused*/) {}
};

class Scene {
 public:
  explicit Scene(bool live = true);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The scene new objects go to; the runtime sets it.
  static Scene* Active();
  static void SetActive(Scene* s);

  bool IsLive() const { return live_; }
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  const std::vector<Transform*>& Roots() const { return roots_; }
  // The first active object of that name, searched in hierarchy order.
  GameObject* Find(std::string_view name);
  // Every live component of T in hierarchy order (inactive skipped unless asked).
  template <class T>
  std::vector<T*> FindAll(bool includeInactive = false) {
    std::vector<T*> out;
    for (size_t i = 0; i < roots_.size(); ++i)
      roots_[i]->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* FindFirst(bool includeInactive = false) {
    for (size_t i = 0; i < roots_.size(); ++i)
      if (T* t = roots_[i]->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }

  void Frame(float unscaledDt);
  // Pause hooks to every active component and system.
  void SetPaused(bool paused);
  // Destroys every object (hooks run), then releases them.
  void Clear();
  int ObjectCount() const { return static_cast<int>(objects_.size()); }

  // The scene's instance of an engine system, made on first use.
  template <class S>
  S& System() {
    if (S* found = FindSystem<S>()) return *found;
    auto s = std::make_unique<S>();
    S& ref = *s;
    AddSystem(std::type_index(typeid(S)), std::move(s));
    return ref;
  }
  template <class S>
  S* FindSystem() {
    // Asked many times a frame (every screen size a camera or canvas reads): the last scene
    // that answered for S and its system are remembered, since a scene keeps its systems for
    // its whole life. Else the type names are compared as pointers first (one string per type
    // in one binary), since comparing two types' names by their text was a hot spot.
    struct Found {
      uint64_t scene = 0;
      S* system = nullptr;
    };
    thread_local Found last;
    if (last.scene == id_) return last.system;
    const char* name = typeid(S).name();
    S* found = nullptr;
    for (auto& e : systems_)
      if (e.type.name() == name) {
        found = static_cast<S*>(e.sys.get());
        break;
      }
    if (!found)
      for (auto& e : systems_)
        if (e.type == std::type_index(typeid(S))) {
          found = static_cast<S*>(e.sys.get());
          break;
        }
    if (found) last = {id_, found};
    return found;
  }

  // Engine internals used by GameObject and Component.
  void OnAttached(Component& c);
  void RefreshTree(GameObject& go);  // after activation changes
  void RefreshComponent(Component& c);
  void DestroyObject(GameObject& go);
  void DestroyComponent(Component& c);
  void AddRoot(Transform& t);
  void RemoveRoot(Transform& t);
  // While a hierarchy is being built (Instantiate, scene loading) no hook runs; Activate then
  // runs Awake/OnEnable over it in hierarchy order, once every reference is in place.
  void SuspendActivation() { ++suspended_; }
  void ResumeActivation() { --suspended_; }
  void Activate(GameObject& root);

 private:
  void TearDown(Component& c);  // the hooks both kinds of destroy run for one component
  struct SystemEntry {
    std::type_index type;
    std::unique_ptr<SceneSystem> sys;
    int order = 0;  // sys->Order(), asked once
  };
  void AddSystem(std::type_index t, std::unique_ptr<SceneSystem> s);
  void TickSystems(int fromOrder, int toOrder);
  void ReleaseDestroyed();
  void CompactUpdateList();
  static constexpr int kFixedHook = 0, kUpdateHook = 1, kLateHook = 2;
  void DropHook(Component& c, int hook);
  void LeaveFrameWalks(Component& c);

  bool live_;
  uint64_t id_;  // never reused, so a remembered system is never another scene's
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Transform*> roots_;
  std::vector<Component*> updateList_;  // enabled components; null where disabled since
  // Per per-frame hook (kFixedHook, kUpdateHook, kLateHook), the enabled components whose type
  // overrides it (TypeInfo::Hooks), in enable order, so the walks only meet components that
  // have the hook (a few dozen of some hundreds). Null where disabled since.
  std::vector<Component*> hookLists_[3];
  bool hookListHoles_ = false;
  bool updateListHoles_ = false;
  std::vector<Ref<Component>> pendingStart_;
  std::vector<Ref<Component>> startBatch_;
  bool deadObjects_ = false;
  std::vector<SystemEntry> systems_;
  bool inFrame_ = false;
  int suspended_ = 0;
  std::vector<Ref<GameObject>> deadComponentOwners_;
  std::vector<GameObject*> destroyStack_;  // subtrees being destroyed, innermost call on top
};

}  // namespace ng
