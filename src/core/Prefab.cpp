/*
 * Builds object hierarchies from JSON files as templates in a separate scene, and deep-copies them
 * into other scenes. LoadPrefabFile serves a template from the cache or has BuildFile parse the
 * file and drive a FileLoader, which comes back to LoadPrefabFile for the prefabs the file names.
 * Cloner does the copying for nested prefabs, LoadScene and Instantiate: Build for the roots, then
 * CopyFields. The shared AssetState holds the cache and the stack of files in progress, which
 * Transaction uses to undo a failed load as a whole. Copies for a live scene are built with
 * activation suspended and activated last.
 */
#include "core/Prefab.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/Content.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Scene.h"

namespace ng {
namespace {

// State shared by nested loads. The template scene is also where a scene file is first built,
// before LoadScene copies its roots out and destroys them.
struct AssetState {
  Scene templates{false};
  // Keys come from Normalize. A Ref goes empty when its template is destroyed, so a found entry
  // still has to be tested before use.
  std::unordered_map<std::string, Ref<GameObject>> cache;
  // BuildFile searches this for cycles, and Transaction takes an empty list to mean that no load
  // is under way.
  std::vector<std::string> loading;  // files being built right now, outermost first
  std::vector<std::string> added;    // cached since the outermost load began (undone if it fails)
};

AssetState& State() {
  // Never destroyed: at process exit the object table may already be gone, and destroying a
  // template object writes to it.
  static AssetState* s = new AssetState();
  return *s;
}

// State() is built on first use, so this hook depends on no initialization order between files.
ResetHook g_resetAssets([] { Assets::Clear(); });

// One spelling per file, so "prefabs/./a.json" and "prefabs/a.json" share a cache entry.
std::string Normalize(std::string_view path) {
  // The parts are views into the caller's text, so nothing is copied until the result is joined.
  // For example "a//b/../c/" gives the parts a, b, then a again after "..", then c, and comes out
  // as "a/c".
  std::vector<std::string_view> parts;
  bool absolute = !path.empty() && path.front() == '/';
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // A ".." cancels the part before it, unless there is none or it is itself a kept "..". So
    // "../../a" stays as it is instead of the second ".." removing the first.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// ---- cloning -----------------------------------------------------------------------------
// Copies hierarchies in two passes: first every object and component (so the map knows every
// clone), then the described fields, whose references are remapped through the map.
class Cloner {
 public:
  // Copies one source root with its children, without described fields. May be called several
  // times before CopyFields: the node list starts afresh, while the map and the component pairs
  // keep growing so that references between separate roots can be remapped.
  GameObject* Build(const GameObject& src, Scene& scene, Transform* parent) {
    // Snapshot the source first: the copy may be placed inside the source's own subtree.
    nodes_.clear();
    Collect(src, -1);
    made_.assign(nodes_.size(), nullptr);
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const GameObject& from = *nodes_[i].go;
      // Collect lists a parent before its children, so the parent's clone already exists here.
      // Index -1 marks the source root, which goes under the parent given by the caller.
      Transform* p = nodes_[i].parent < 0 ? parent : &made_[static_cast<size_t>(nodes_[i].parent)]->transform();
      GameObject* to = scene.CreateObject(from.name(), p);
      made_[i] = to;
      to->SetLayer(from.layer());
      to->SetActive(from.activeSelf());
      const Transform& ft = from.transform();
      to->transform().SetLocalPositionAndRotation(ft.localPosition(), ft.localRotation());
      to->transform().SetLocalScale(ft.localScale());
      map_.Add(&from, to);
      map_.Add(&ft, &to->transform());
      for (auto& c : from.components()) {
        if (!c->IsAlive()) continue;  // destroyed, waiting for the end of the frame
        const TypeInfo& type = c->Type();
        // A component that cannot be created is left out, and the rest of the hierarchy is still
        // copied.
        if (type.IsAbstract()) {
          Log::Error("Instantiate: component type " + type.Name() + " of '" + from.name() + "' cannot be created");
          continue;
        }
        Component* copy = to->AddComponent(type);
        if (!copy) continue;
        copy->SetEnabled(c->enabled());
        map_.Add(c.get(), copy);
        // Field copying waits until all objects exist: a field may refer to a component that is
        // cloned later than its owner.
        pairs_.push_back({c.get(), copy});
      }
    }
    return made_[0];
  }

  // Call it after the last Build that shares the map. A reference copied earlier could point at an
  // object that has no clone yet. The pairs are cleared afterwards, so a second call does not copy
  // them again.
  void CopyFields() {
    for (auto& p : pairs_) {
      // Fields are described on the component types, which all start with their Component part.
      const void* from = p.from;
      void* to = p.to;
      p.from->Type().ForEachField([&](const FieldInfo& f) { f.copy(from, to, map_); });
    }
    pairs_.clear();
  }

  Object* Find(const Object* o) const { return map_.Find(o); }

 private:
  struct Node {
    const GameObject* go;
    int parent;
  };
  struct Pair {
    const Component* from;
    Component* to;
  };
  // Depth first, leaving out destroyed children along with all below them. A root R with children
  // A and C, where A has a child B, gives R(-1), A(0), B(1), C(0).
  void Collect(const GameObject& go, int parent) {
    int me = static_cast<int>(nodes_.size());
    nodes_.push_back({&go, parent});
    for (Transform* c : go.transform().children())
      if (c->IsAlive()) Collect(*c->gameObject(), me);
  }

  CloneContext map_;
  std::vector<Pair> pairs_;
  std::vector<Node> nodes_;
  std::vector<GameObject*> made_;
};

// Validates, builds the copy with the target scene's hooks held back, then activates it.
GameObject* CloneOne(const GameObject* original, Transform* parent, const Vector3* position, const Quaternion* rotation,
                     Cloner& cloner) {
  if (!IsAlive(original)) {
    Log::Error("Instantiate: the original is null or destroyed");
    return nullptr;
  }
  if (parent && !parent->IsAlive()) {
    Log::Error("Instantiate: the parent of the copy of '" + original->name() + "' is destroyed");
    return nullptr;
  }
  // A parent decides the scene, whichever scene the original lives in. This is how a template's
  // copy leaves the template scene.
  Scene& scene = parent ? *parent->gameObject()->scene() : *Scene::Active();
  scene.SuspendActivation();
  GameObject* root = cloner.Build(*original, scene, parent);
  // The rotation is read whenever a position is given, so callers pass both pointers or neither.
  if (position) root->transform().SetPositionAndRotation(*position, *rotation);
  cloner.CopyFields();
  // Activation is resumed only once the fields are in place, and the hooks then run from Activate.
  // An Awake run any earlier would see references that are not yet remapped.
  scene.ResumeActivation();
  scene.Activate(*root);
  return root;
}

// ---- loading -----------------------------------------------------------------------------
GameObject* LoadPrefabFile(std::string_view path, std::string& error);

// The members that a plain object and a prefab copy both accept. Keep this list in step with
// ReadCommon, which returns true without doing anything for a key it does not know.
bool IsCommonKey(const std::string& k) {
  return k == "name" || k == "active" || k == "layer" || k == "position" || k == "rotation" || k == "scale";
}

// Builds one file's objects in the template scene. Everything it made is tracked in `roots`
// from the moment it exists, so a failure anywhere can take it all back.
class FileLoader final : public LoadContext {
 public:
  FileLoader(std::string file, bool sceneFile, Scene& scene)
      : LoadContext(std::move(file)), sceneFile_(sceneFile), scene_(scene) {}

  // Holds parentless objects in file order; children are reached through their root. ResolvePath
  // also starts its search here.
  std::vector<GameObject*> roots;

  bool BuildPrefab(const Json& doc) { return BuildObject(doc, nullptr) != nullptr; }

  // A document without "objects", or with an empty array, is a valid scene with no roots. The
  // first object that fails ends the build.
  bool BuildScene(const Json& doc) {
    if (!doc.is_object()) return Fail("expected {\"objects\": [object, ...]}");
    for (auto& [key, value] : doc.items()) {
      LoadPath p(*this, key);
      if (key != "objects") return Fail("unknown member \"" + key + "\"");
      if (!value.is_array()) return Fail("expected an array");
      for (size_t i = 0; i < value.size(); ++i) {
        LoadPath pi(*this, i);
        if (!BuildObject(value[i], nullptr)) return false;
      }
    }
    return true;
  }

  // Covers only this file's own objects. Templates of prefabs it named sit in the cache and are
  // taken back by Transaction.
  void DestroyBuilt() {
    for (GameObject* g : roots) Destroy(g);
    roots.clear();
  }

  // Walks child names down from a root, taking the first live match at each step. In a prefab
  // "Arm/Hand" starts below the root; in a scene "Robot/Arm" first picks the root named Robot,
  // then its child Arm. An empty path gives the first root in both kinds of file. Null means that
  // some name was not found.
  GameObject* ResolvePath(std::string_view path) override {
    if (roots.empty()) return nullptr;
    std::vector<std::string_view> parts;
    while (!path.empty()) {
      size_t slash = path.find('/');
      std::string_view part = path.substr(0, slash);
      if (!part.empty() && part != ".") parts.push_back(part);
      path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    GameObject* cur = roots[0];
    size_t i = 0;
    if (sceneFile_ && !parts.empty()) {
      cur = nullptr;
      for (GameObject* r : roots)
        if (r->IsAlive() && r->name() == parts[0]) {
          cur = r;
          break;
        }
      // The first name was used up in choosing the root, so the walk goes on from the second.
      i = 1;
    }
    for (; cur && i < parts.size(); ++i) {
      GameObject* next = nullptr;
      for (Transform* c : cur->transform().children())
        if (c->IsAlive() && c->gameObject()->name() == parts[i]) {
          next = c->gameObject();
          break;
        }
      cur = next;
    }
    return cur;
  }

  // The inner error already names its own file, and Fail puts this file and path in front:
  // "a.json: /children/0/prefab: b.json: /layer: ...".
  GameObject* LoadPrefab(std::string_view contentPath) override {
    std::string err;
    GameObject* g = LoadPrefabFile(contentPath, err);
    if (!g) Fail(err);
    return g;
  }

 private:
  // Recurses through "children", and returns null with the error recorded at the first problem.
  // Whatever was made by then stays in the scene until BuildFile calls DestroyBuilt.
  GameObject* BuildObject(const Json& j, Transform* parent) {
    if (!j.is_object()) {
      Fail("expected an object");
      return nullptr;
    }
    if (j.contains("prefab")) return BuildInstance(j, parent);
    GameObject* go = scene_.CreateObject("GameObject", parent);
    // Registered before any member is read, so that a failure further down still finds the object
    // to destroy.
    if (!parent) roots.push_back(go);
    for (auto& [key, value] : j.items()) {
      LoadPath p(*this, key);
      if (key == "components") {
        if (!ReadComponents(value, *go)) return nullptr;
      } else if (key == "children") {
        if (!value.is_array()) {
          Fail("expected an array");
          return nullptr;
        }
        for (size_t i = 0; i < value.size(); ++i) {
          LoadPath pi(*this, i);
          if (!BuildObject(value[i], &go->transform())) return nullptr;
        }
      } else if (IsCommonKey(key)) {
        if (!ReadCommon(key, value, *go)) return nullptr;
      } else {
        Fail("unknown member \"" + key + "\"");
        return nullptr;
      }
    }
    return go;
  }

  // {"prefab": file, overrides...}: a copy of another prefab's template.
  GameObject* BuildInstance(const Json& j, Transform* parent) {
    // All keys are checked before the prefab is loaded, so a misspelled override is reported
    // without reading another file.
    for (auto& [key, value] : j.items()) {
      if (key == "prefab" || IsCommonKey(key)) continue;
      LoadPath p(*this, key);
      Fail("unknown member \"" + key +
           "\" (a prefab copy overrides only name, active, layer, position, rotation, scale)");
      return nullptr;
    }
    GameObject* tmpl = nullptr;
    {
      LoadPath p(*this, "prefab");
      const Json& file = j["prefab"];
      if (!file.is_string()) {
        Fail("expected a file name");
        return nullptr;
      }
      // A template returned here is complete: BuildFile has run its deferred fixes. Its references
      // are therefore resolved, and CopyFields can remap them to the new copy.
      tmpl = LoadPrefab(file.get<std::string>());
      if (!tmpl) return nullptr;
    }
    Cloner cloner;
    GameObject* go = cloner.Build(*tmpl, scene_, parent);
    cloner.CopyFields();
    if (!parent) roots.push_back(go);
    // Overrides come after the copy, or the template's own values would overwrite them. They
    // change only the root of the copy.
    for (auto& [key, value] : j.items()) {
      if (key == "prefab") continue;
      LoadPath p(*this, key);
      if (!ReadCommon(key, value, *go)) return nullptr;
    }
    return go;
  }

  // Applies one shared member. The pose values are local to the parent, for plain objects and
  // prefab copies alike.
  bool ReadCommon(const std::string& key, const Json& v, GameObject& go) {
    if (key == "name") {
      std::string name;
      if (!FieldTraits<std::string>::Read(v, name, *this)) return false;
      go.SetName(std::move(name));
    } else if (key == "active") {
      bool on = true;
      if (!FieldTraits<bool>::Read(v, on, *this)) return false;
      go.SetActive(on);
    } else if (key == "layer") {
      int layer = 0;
      if (!FieldTraits<int>::Read(v, layer, *this)) return false;
      go.SetLayer(layer);
    } else if (key == "position") {
      Vector3 p;
      if (!FieldTraits<Vector3>::Read(v, p, *this)) return false;
      go.transform().SetLocalPosition(p);
    } else if (key == "rotation") {
      Quaternion q;
      if (!FieldTraits<Quaternion>::Read(v, q, *this)) return false;
      go.transform().SetLocalRotation(q);
    } else if (key == "scale") {
      Vector3 s{1, 1, 1};
      // A single number scales evenly: 1.5 becomes {1.5, 1.5, 1.5}.
      if (v.is_number()) {
        float f = 1;
        if (!FieldTraits<float>::Read(v, f, *this)) return false;
        s = {f, f, f};
      } else if (!v.is_array()) {
        // Tested here so that the message names both accepted forms, which the Vector3 reader does
        // not know about.
        return Fail("expected [x, y, z] or a number");
      } else if (!FieldTraits<Vector3>::Read(v, s, *this)) {
        return false;
      }
      go.transform().SetLocalScale(s);
    }
    return true;
  }

  // Adds the components in list order. Each component exists before its fields are read, because
  // the readers write straight into it.
  bool ReadComponents(const Json& list, GameObject& go) {
    if (!list.is_array()) return Fail("expected an array");
    for (size_t i = 0; i < list.size(); ++i) {
      LoadPath p(*this, i);
      const Json& cj = list[i];
      if (!cj.is_object()) return Fail("expected {\"type\": name, ...}");
      // The type is looked up ahead of the other members, since their meaning depends on it
      // wherever "type" stands in the object.
      auto typeIt = cj.find("type");
      if (typeIt == cj.end()) return Fail("a component needs a \"type\"");
      const TypeInfo* type = nullptr;
      {
        LoadPath pt(*this, "type");
        if (!typeIt->is_string()) return Fail("expected a text");
        std::string name = typeIt->get<std::string>();
        type = TypeRegistry::Find(name);
        if (!type) return Fail("unknown component type \"" + name + "\"");
        if (type->IsAbstract()) return Fail("component type \"" + name + "\" is abstract");
      }
      Component* c = go.AddComponent(*type);
      if (!c) return Fail("component type \"" + type->Name() + "\" cannot be created");
      for (auto& [key, value] : cj.items()) {
        if (key == "type") continue;
        LoadPath pk(*this, key);
        if (key == "enabled") {
          bool on = true;
          if (!FieldTraits<bool>::Read(value, on, *this)) return false;
          c->SetEnabled(on);
          continue;
        }
        const FieldInfo* f = type->FindField(key);
        if (!f) return Fail("unknown field \"" + key + "\" of " + type->Name());
        // A reader may refuse a value without recording why. The general message is used only
        // then, so a more exact one is kept.
        if (!f->read(static_cast<void*>(c), value, *this)) return Failed() ? false : Fail("invalid value");
      }
    }
    return true;
  }

  bool sceneFile_;
  Scene& scene_;
};

// Shows only the loop, not the files that led to it: with a, b, c loading and b asked for again,
// the text is "prefab cycle: b -> c -> b".
std::string CycleText(const std::vector<std::string>& loading, const std::string& key) {
  std::string s = "prefab cycle: ";
  bool on = false;
  for (auto& f : loading) {
    if (f == key) on = true;
    if (on) s += f + " -> ";
  }
  return s + key;
}

// Reads and builds one file as template roots; false with `error` set, nothing left behind.
bool BuildFile(const std::string& key, bool sceneFile, FileLoader& loader, std::string& error) {
  auto& s = State();
  // Must come before the file is read and built, as a prefab that contains itself would otherwise
  // recurse without end.
  for (auto& f : s.loading)
    if (f == key) {
      error = CycleText(s.loading, key);
      return false;
    }
  Json doc;
  if (!Content::ReadJson(key, doc, error)) return false;
  s.loading.push_back(key);
  // Deferred fixes run while the file is still on the loading list. A reference field may load
  // another prefab, and a cycle through such a field is caught the same way as one through a
  // nested copy.
  bool ok = (sceneFile ? loader.BuildScene(doc) : loader.BuildPrefab(doc)) && loader.RunDeferred();
  s.loading.pop_back();
  if (!ok) {
    error = loader.Failed() ? loader.Error() : key + ": cannot be loaded";
    loader.DestroyBuilt();
  }
  return ok;
}

// A cached template, or the file built and cached; null with `error` set. Never logs: the
// outermost load reports the one error.
GameObject* LoadPrefabFile(std::string_view path, std::string& error) {
  auto& s = State();
  std::string key = Normalize(path);
  auto it = s.cache.find(key);
  if (it != s.cache.end()) {
    if (GameObject* g = it->second.get()) return g;
    s.cache.erase(it);  // someone destroyed the template; build it again
  }
  // A prefab is cached only after it is fully built, so a file still in progress is never served
  // to a nested load.
  FileLoader loader(key, false, s.templates);
  if (!BuildFile(key, false, loader, error)) return nullptr;
  GameObject* root = loader.roots[0];
  s.cache[key] = root;
  // Noted so that an enclosing load that fails later can remove this template again.
  s.added.push_back(key);
  return root;
}

// Opens the outermost load: whatever it caches is taken back if it fails as a whole.
class Transaction {
 public:
  // Has to be created before BuildFile puts its file on the loading list. If a load is already
  // under way, this one is nested and leaves undoing and logging to the outer one.
  Transaction() : outer_(State().loading.empty()) {
    if (outer_) State().added.clear();
  }
  ~Transaction() {
    if (outer_) State().added.clear();
  }
  // Takes back prefabs that loaded well on their own. If a.json names b.json, b is cached before a
  // is finished; when a then fails, b is destroyed and dropped too.
  void Fail(const std::string& error) {
    if (!outer_) return;
    auto& s = State();
    for (auto& key : s.added) {
      auto it = s.cache.find(key);
      if (it == s.cache.end()) continue;
      Destroy(it->second.get());
      s.cache.erase(it);
    }
    s.added.clear();
    Log::Error(error);
  }

 private:
  bool outer_;
};

}  // namespace

// ---- Assets ------------------------------------------------------------------------------
LoadResult Assets::LoadPrefab(std::string_view contentPath) {
  Transaction tx;
  LoadResult r;
  r.root = LoadPrefabFile(contentPath, r.error);
  if (!r.root) {
    if (r.error.empty()) r.error = std::string(contentPath) + ": cannot be loaded";
    tx.Fail(r.error);
    return r;
  }
  r.roots.push_back(r.root);
  return r;
}

// Empties the cache along with the template scene, so the next load of a path reads its file
// again.
void Assets::Clear() {
  auto& s = State();
  s.cache.clear();
  s.added.clear();
  s.templates.Clear();
}

Scene& Assets::Templates() { return State().templates; }

// The scene file itself is not cached, so each call reads it again, while the prefabs it names
// stay in the cache. The roots are built as templates, cloned into the active scene, and the
// temporary ones destroyed.
LoadResult LoadScene(std::string_view contentPath) {
  auto& s = State();
  LoadResult r;
  std::string key = Normalize(contentPath);
  FileLoader loader(key, true, s.templates);
  {
    // Ends before any hook of the new objects runs, so a load started from an Awake opens a
    // transaction of its own.
    Transaction tx;
    if (!BuildFile(key, true, loader, r.error)) {
      tx.Fail(r.error);
      return r;
    }
  }
  // One map for every root, so references between roots land on the copies too.
  Scene& live = *Scene::Active();
  Cloner cloner;
  live.SuspendActivation();
  // All roots are built before CopyFields, since a field in the first root may refer to an object
  // in the last.
  for (GameObject* t : loader.roots) r.roots.push_back(cloner.Build(*t, live, nullptr));
  cloner.CopyFields();
  loader.DestroyBuilt();
  live.ResumeActivation();
  // Activated in file order, after every root is complete, so a hook in one root can already use
  // its references into another.
  for (GameObject* g : r.roots) live.Activate(*g);
  r.root = r.roots.empty() ? nullptr : r.roots[0];
  return r;
}

// ---- Instantiate -------------------------------------------------------------------------
// Each Instantiate has a Cloner of its own, so a clone made from a hook of another clone's
// activation needs nothing apart. `copyOf`: a component of the original whose copy goes to `copy`.
GameObject* Clone(const GameObject* original, Transform* parent, const Vector3* position, const Quaternion* rotation,
                  const Component* copyOf = nullptr, Object** copy = nullptr) {
  Cloner cloner;
  GameObject* made = CloneOne(original, parent, position, rotation, cloner);
  // Gives null if the component was not copied, for example because its type is abstract.
  if (made && copy) *copy = cloner.Find(copyOf);
  return made;
}

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  return Clone(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject* original, Transform* parent, Vector3 position, Quaternion rotation) {
  return Clone(original, parent, &position, &rotation);
}

// Copies the whole owning object, then uses the clone map to find which new component matches the
// original. This stays right when an object has several components of the same type.
Component* detail::InstantiateComponent(const Component* original, Transform* parent, const Vector3* position,
                                        const Quaternion* rotation) {
  if (!IsAlive(original)) {
    Log::Error("Instantiate: the original component is null or destroyed");
    return nullptr;
  }
  Object* found = nullptr;
  if (!Clone(original->gameObject(), parent, position, rotation, original, &found)) return nullptr;
  Component* copy = dynamic_cast<Component*>(found);
  // An Awake of the copy may have destroyed it already.
  return IsAlive(copy) ? copy : nullptr;
}

}  // namespace ng
