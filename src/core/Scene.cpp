#include "core/Scene.h"

#include <algorithm>
#include <atomic>

#include "core/Log.h"
#include "core/Time.h"

namespace ng {
namespace {
Scene* g_active = nullptr;
std::unique_ptr<Scene>& FallbackScene() {
  static std::unique_ptr<Scene> s;
  return s;
}
}  // namespace

Scene* Scene::Active() {
  if (!g_active) {
    // Code that makes objects before any runtime exists still gets a working scene.
    if (!FallbackScene()) FallbackScene() = std::make_unique<Scene>(true);
    g_active = FallbackScene().get();
  }
  return g_active;
}

void Scene::SetActive(Scene* s) { g_active = s; }

namespace {
uint64_t NextSceneId() {
  static std::atomic<uint64_t> ids{0};
  return ++ids;
}
}  // namespace

Scene::Scene(bool live) : live_(live), id_(NextSceneId()) {}

Scene::~Scene() {
  Clear();
  id_ = NextSceneId();  // what FindSystem remembered of this scene goes with its systems
  systems_.clear();
  if (g_active == this) g_active = nullptr;
}

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  if (parent && parent->gameObject()->scene() != this) parent = nullptr;
  auto owned = std::unique_ptr<GameObject>(new GameObject(this, std::move(name)));
  GameObject* go = owned.get();
  objects_.push_back(std::move(owned));
  if (parent) {
    go->transform_.parent_ = parent;
    parent->children_.push_back(&go->transform_);
  } else {
    roots_.push_back(&go->transform_);
  }
  return go;
}

GameObject* Scene::Find(std::string_view name) {
  GameObject* found = nullptr;
  for (size_t i = 0; i < roots_.size() && !found; ++i) {
    roots_[i]->gameObject()->Walk(false, [&](GameObject& g) {
      if (g.name() == name) found = &g;
      return found == nullptr;
    });
  }
  return found;
}

void Scene::AddRoot(Transform& t) { roots_.push_back(&t); }
void Scene::RemoveRoot(Transform& t) { std::erase(roots_, &t); }

void Scene::AddSystem(std::type_index t, std::unique_ptr<SceneSystem> s) {
  int order = s->Order();
  auto pos = std::upper_bound(systems_.begin(), systems_.end(), order,
                              [](int o, const SystemEntry& e) { return o < e.order; });
  systems_.insert(pos, SystemEntry{t, std::move(s), order});
}

void Scene::TickSystems(int fromOrder, int toOrder) {
  // A system may create another one while ticking; the sorted list then shifts, so find the
  // current system again and go on after it (a new one later in the order still ticks).
  // The list is sorted by order (kept at insertion: a system's order never changes).
  for (size_t i = 0; i < systems_.size(); ++i) {
    const int o = systems_[i].order;
    if (o < fromOrder) continue;
    if (o >= toOrder) break;
    SceneSystem* s = systems_[i].sys.get();
    size_t before = systems_.size();
    s->Tick();
    if (systems_.size() != before) {
      for (size_t k = 0; k < systems_.size(); ++k)
        if (systems_[k].sys.get() == s) i = k;
    }
  }
}

void Scene::OnAttached(Component& c) {
  if (live_ && suspended_ == 0) RefreshComponent(c);
}

void Scene::RefreshComponent(Component& c) {
  if (!live_ || suspended_ > 0) return;
  GameObject* go = c.go_;
  bool active = c.IsAlive() && go->IsAlive() && go->activeInHierarchy();
  if (active && !c.awoken_) {
    c.awoken_ = true;
    c.EngineAwake();
    c.Awake();
    active = c.IsAlive() && go->IsAlive() && go->activeInHierarchy();
  }
  bool should = active && c.enabled_;
  if (should && !c.on_) {
    c.on_ = true;
    c.updateIndex_ = static_cast<int>(updateList_.size());
    updateList_.push_back(&c);
    const unsigned hooks = c.Type().Hooks();
    for (int h = 0; h < 3; ++h) {
      if (!(hooks & (1u << h))) continue;
      c.hookIndex_[h] = static_cast<int>(hookLists_[h].size());
      hookLists_[h].push_back(&c);
    }
    if (!c.started_) pendingStart_.emplace_back(&c);
    c.OnEnable();
  } else if (!should && c.on_) {
    c.on_ = false;
    LeaveFrameWalks(c);
    c.OnDisable();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i].sys->OnComponentDisabled(c);
  }
}

void Scene::RefreshTree(GameObject& root) {
  if (!live_ || suspended_ > 0) return;
  root.Walk(true, [&](GameObject& g) {
    for (size_t i = 0; i < g.components_.size(); ++i) {
      Component* c = g.components_[i].get();
      if (c->IsAlive()) RefreshComponent(*c);
    }
    return true;
  });
}

void Scene::Activate(GameObject& root) { RefreshTree(root); }

// The hooks of one component already marked destroyed: out of the update list, disabled,
// destroyed (when it woke), and the systems told. Indices, not iterators: a hook may add systems.
void Scene::TearDown(Component& c) {
  if (c.on_) {
    c.on_ = false;
    LeaveFrameWalks(c);
    if (live_) {
      c.OnDisable();
      for (size_t k = 0; k < systems_.size(); ++k) systems_[k].sys->OnComponentDisabled(c);
    }
  }
  if (live_ && c.awoken_) {
    c.OnDestroy();
    c.EngineDestroy();
  }
  for (size_t k = 0; k < systems_.size(); ++k) systems_[k].sys->OnComponentDestroyed(c);
}

void Scene::DestroyObject(GameObject& go) {
  if (!go.IsAlive()) return;
  // The subtree goes on a kept stack (no allocation once it has grown); a hook that destroys
  // other objects pushes above this part and takes its own off again.
  const size_t base = destroyStack_.size();
  go.Walk(true, [&](GameObject& g) {
    destroyStack_.push_back(&g);
    return true;
  });
  const size_t end = destroyStack_.size();
  go.transform_.DetachFromParent();
  // Everything reads as gone before any hook runs, so hooks see a consistent world.
  for (size_t t = base; t < end; ++t) {
    GameObject* g = destroyStack_[t];
    for (auto& c : g->components_) c->MarkDestroyed();
    g->transform_.MarkDestroyed();
    g->MarkDestroyed();
  }
  for (size_t t = base; t < end; ++t) {
    GameObject* g = destroyStack_[t];
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      TearDown(c);
    }
    for (size_t k = 0; k < systems_.size(); ++k) systems_[k].sys->OnObjectDestroyed(*g);
  }
  destroyStack_.resize(base);
  deadObjects_ = true;
  if (!inFrame_ && !live_) ReleaseDestroyed();
}

void Scene::DestroyComponent(Component& c) {
  if (!c.IsAlive()) return;
  c.MarkDestroyed();
  TearDown(c);
  deadComponentOwners_.emplace_back(c.go_);
}

void Scene::DropHook(Component& c, int hook) {
  int& i = c.hookIndex_[hook];
  if (i < 0) return;
  hookLists_[hook][static_cast<size_t>(i)] = nullptr;
  i = -1;
  hookListHoles_ = true;
}

// Off the update list and every hook's list: the slots empty now, compacted at the frame's end.
void Scene::LeaveFrameWalks(Component& c) {
  if (c.updateIndex_ >= 0) {
    updateList_[static_cast<size_t>(c.updateIndex_)] = nullptr;
    updateListHoles_ = true;
  }
  c.updateIndex_ = -1;
  for (int h = 0; h < 3; ++h) DropHook(c, h);
}

void Scene::CompactUpdateList() {
  if (hookListHoles_) {
    hookListHoles_ = false;
    for (int h = 0; h < 3; ++h) {
      std::vector<Component*>& list = hookLists_[h];
      size_t w = 0;
      for (size_t r = 0; r < list.size(); ++r) {
        if (Component* c = list[r]) {
          c->hookIndex_[h] = static_cast<int>(w);
          list[w++] = c;
        }
      }
      list.resize(w);
    }
  }
  if (!updateListHoles_) return;
  size_t w = 0;
  for (size_t r = 0; r < updateList_.size(); ++r) {
    if (Component* c = updateList_[r]) {
      c->updateIndex_ = static_cast<int>(w);
      updateList_[w++] = c;
    }
  }
  updateList_.resize(w);
  updateListHoles_ = false;
}

void Scene::ReleaseDestroyed() {
  CompactUpdateList();
  for (auto& owner : deadComponentOwners_) {
    if (GameObject* g = owner.get()) std::erase_if(g->components_, [](auto& c) { return !c->IsAlive(); });
  }
  deadComponentOwners_.clear();
  if (deadObjects_) {
    deadObjects_ = false;
    std::erase_if(objects_, [](auto& g) { return !g->IsAlive(); });
  }
}

void Scene::Frame(float unscaledDt) {
  inFrame_ = true;
  Time::BeginFrame(unscaledDt);

  TickSystems(-1000000, -100);  // input delivery and other early systems

  // Start for everything enabled since the last frame, in enable order.
  startBatch_.swap(pendingStart_);
  for (size_t i = 0; i < startBatch_.size(); ++i) {
    Component* c = startBatch_[i].get();
    if (c && c->on_ && !c->started_) {
      c->started_ = true;
      c->Start();
    }
  }
  startBatch_.clear();

  while (Time::NextFixedStep()) {
    const std::vector<Component*>& list = hookLists_[kFixedHook];
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = list[i];
      if (c && c->on_ && c->started_) c->FixedUpdate();
    }
  }
  Time::EndFixedSteps();

  TickSystems(-100, 0);
  {
    const std::vector<Component*>& list = hookLists_[kUpdateHook];
    size_t n = list.size();  // what is enabled during the walk waits for the next frame
    for (size_t i = 0; i < n; ++i) {
      Component* c = list[i];
      if (c && c->on_ && c->started_) c->Update();
    }
  }
  TickSystems(0, 1000);
  {
    const std::vector<Component*>& list = hookLists_[kLateHook];
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = list[i];
      if (c && c->on_ && c->started_) c->LateUpdate();
    }
  }
  TickSystems(1000, 1000000000);
  ReleaseDestroyed();
  inFrame_ = false;
}

void Scene::SetPaused(bool paused) {
  Application::paused_ = paused;
  size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (c && c->on_) c->OnApplicationPause(paused);
  }
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i].sys->OnPause(paused);
}

void Scene::Clear() {
  // Roots in reverse so that later objects go first, like a stack unwinding.
  while (!roots_.empty()) {
    Transform* t = roots_.back();
    if (t->gameObject()->IsAlive()) {
      DestroyObject(*t->gameObject());
    } else {
      roots_.pop_back();
    }
  }
  pendingStart_.clear();
  bool wasInFrame = inFrame_;
  inFrame_ = false;
  deadObjects_ = true;
  ReleaseDestroyed();
  objects_.clear();
  updateList_.clear();
  for (auto& list : hookLists_) list.clear();
  inFrame_ = wasInFrame;
}

}  // namespace ng
