// Prefab: authored objects from JSON files, and Instantiate (deep copies of a hierarchy).
//
//   LoadResult hammer = Assets::LoadPrefab("prefabs/hammer.json");  // a template, loaded once
//   if (!hammer) return;                                            // hammer.error says why
//   GameObject* h = Instantiate(hammer.root, holder);               // a live copy under holder
//   Spinner* s = Instantiate(hammer.root->GetComponent<Spinner>()); // the copy's matching one
//   LoadResult level = LoadScene("levels/level1.json");             // every root, live
//
// Templates live in a scene of their own where no hook ever runs; only their clones come to
// life. Instantiate copies names, active flags, layers, local poses, components with their
// described fields and enabled flags, in child order. References that point inside the copied
// hierarchy are remapped to the copy; references to anything outside stay as they are. The
// whole copy is built first and its hooks (Awake, OnEnable) run afterwards in hierarchy order,
// so an Awake already sees every reference of the copy in place.
//
// A prefab file is one object; a scene file is {"objects": [object, ...]}. An object:
//   {"name": "Hammer", "active": true, "layer": 0, "position": [x, y, z],
//    "rotation": [x, y, z] (Euler degrees) or {"xyzw": [x, y, z, w]}, "scale": [x, y, z] or 1.5,
//    "components": [{"type": "Spinner", "enabled": true, "speed": 90, ...}],
//    "children": [object, ...]}
// Anywhere an object goes, {"prefab": "prefabs/coin.json", "name", "position", "rotation",
// "scale", "active", "layer"} places a copy of that prefab, with those overrides of its root.
// A reference field is {"ref": "Arm/Hand"} (child names from the prefab root, "" is the root;
// in scene files the first name is a root object) or {"prefab": "prefabs/coin.json"}.
//
// A load either fully succeeds or leaves nothing behind: one error text names the file and the
// JSON path ("prefabs/bad.json: /children/0/components/1/speed: expected a number"), and it is
// logged as an error too. A failed file is not cached; loading it again tries again.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Component.h"
#include "core/GameObject.h"
#include "core/Math.h"

namespace ng {

class Scene;

// The outcome of loading a file: the object(s), or the error text.
struct LoadResult {
  GameObject* root = nullptr;      // a prefab's template root; a scene's first root (or null)
  std::vector<GameObject*> roots;  // every root in file order (a prefab has one)
  std::string error;               // empty on success
  explicit operator bool() const { return error.empty(); }
};

// The process-wide cache of prefab templates.
class Assets {
 public:
  // The template root of a prefab file (path relative to Content::Root()); the same file is
  // read once and then served from the cache. Other prefabs it names load through the cache
  // too; a prefab that names itself, directly or through others, fails as a cycle.
  static LoadResult LoadPrefab(std::string_view contentPath);
  // Destroys every template. References to them (prefab fields of live objects) go empty.
  static void Clear();
  // The scene that holds the templates (never live). For tools and tests.
  static Scene& Templates();
};

// Builds a scene file's roots in the active scene and returns them. The file is built as a
// template first, so an error leaves nothing behind; references between roots are remapped.
LoadResult LoadScene(std::string_view contentPath);

// A copy of `original` and its children under `parent` (the scene root when null), keeping the
// original's local pose. It goes into the parent's scene, or the active scene when parent is
// null. Null (and an error logged) when the original or the parent is null or destroyed.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
// The same, placed at a world position and rotation (the local scale is kept).
GameObject* Instantiate(const GameObject* original, Transform* parent, Vector3 position, Quaternion rotation);

namespace detail {
// Copies the component's whole object and returns the copy of the component itself.
Component* InstantiateComponent(const Component* original, Transform* parent, const Vector3* position,
                                const Quaternion* rotation);
}  // namespace detail

// Copies the component's object (with its children) and returns the copy's matching component.
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* component, Transform* parent = nullptr) {
  return dynamic_cast<T*>(detail::InstantiateComponent(component, parent, nullptr, nullptr));
}
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T* component, Transform* parent, Vector3 position,
                                                        Quaternion rotation) {
  return dynamic_cast<T*>(detail::InstantiateComponent(component, parent, &position, &rotation));
}

}  // namespace ng
