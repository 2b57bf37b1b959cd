// Reflection: one description of each component's fields and operations.
//
// The same description drives loading prefabs and scenes from JSON (Prefab.h) and cloning
// hierarchies with Instantiate (references into the cloned hierarchy are remapped). Adding a
// field is one line in the type's Describe:
//
//   class Spinner : public Component {
//     NG_COMPONENT(Spinner, Component)
//    public:
//     float speed = 90;                 // defaults live where the member is declared
//     Ref<Transform> pivot;             // {"ref": "Arm/Pivot"} in JSON
//     static void Describe(TypeBuilder<Spinner>& t) {
//       t.Field("speed", &Spinner::speed).Field("pivot", &Spinner::pivot).Op("Spin", &Spinner::Spin);
//     }
//     void Spin();
//   };
//
// Field kinds: bool, integers, float, double, std::string, Vector2/3, Quaternion, Color, enums
// with NG_ENUM_NAMES, described structs (static DescribeStruct), std::vector of any of them,
// Ref<GameObject>/Ref<Transform>/Ref<SomeComponent> (inside the same file with {"ref": path},
// or another prefab with {"prefab": "prefabs/x.json"}) and OperationCall. A type gives other
// field kinds by specialising FieldTraits<T> (Read and Copy).
//
// Every type is registered by name the first time its StaticType() is asked for; the loader
// finds types by name, so each folder has one Register...Types() function that touches them.
//
// Only the JSON type's name is seen here (<nlohmann/json_fwd.hpp>): every component header
// includes this one, and the whole JSON library in each of them cost seconds per file. The value
// traits ask the few questions they need through detail::json (Reflection.cpp); a file that reads
// JSON itself includes <nlohmann/json.hpp>.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Math.h"
#include "core/Object.h"

namespace ng {

using Json = nlohmann::ordered_json;

class Component;
class GameObject;
class Transform;
class TypeInfo;

// State of one prefab or scene load: where we are in the file (for error messages), the
// references to resolve once the whole hierarchy exists, and the first error.
class LoadContext {
 public:
  explicit LoadContext(std::string file) : file_(std::move(file)) {}
  virtual ~LoadContext() = default;

  // Records the first error as "<file>: <json path>: <message>" and returns false.
  bool Fail(std::string_view message);
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& File() const { return file_; }

  // The JSON pointer of the value being read ("/children/0/components/1/speed").
  std::string PathText() const;
  void Push(std::string segment) { path_.push_back(std::move(segment)); }
  void Push(size_t index) { path_.push_back(std::to_string(index)); }
  void Pop() { path_.pop_back(); }

  // Runs after the whole file has been built; `fix` returns false after calling Fail.
  void Defer(std::function<bool(LoadContext&)> fix);
  bool RunDeferred();

  // "" or "." is the first root; "A/B" walks names from a root named A (scenes) or from the
  // root's children (prefabs, whose single root is implicit). Null when nothing matches.
  virtual GameObject* ResolvePath(std::string_view path) = 0;
  // The root of another prefab, loaded (once) as a template; null after calling Fail.
  virtual GameObject* LoadPrefab(std::string_view contentPath) = 0;

 private:
  struct Pending {
    std::vector<std::string> path;
    std::function<bool(LoadContext&)> fix;
  };
  std::string file_;
  std::vector<std::string> path_;
  std::vector<Pending> deferred_;
  std::string error_;
};

// RAII path segment.
class LoadPath {
 public:
  template <class S>
  LoadPath(LoadContext& c, S seg) : c_(c) {
    c_.Push(std::move(seg));
  }
  ~LoadPath() { c_.Pop(); }
  LoadPath(const LoadPath&) = delete;
  LoadPath& operator=(const LoadPath&) = delete;

 private:
  LoadContext& c_;
};

// Source object -> its clone, for remapping references during Instantiate.
class CloneContext {
 public:
  // A later Add for the same source wins.
  void Add(const Object* from, Object* to) {
    entries_.push_back({from, static_cast<uint32_t>(entries_.size()), to});
    sorted_ = false;
  }
  // The clone of `o` when it lies inside the cloned hierarchy, else null.
  Object* Find(const Object* o) const;

 private:
  struct Entry {
    const Object* from;
    uint32_t order;
    Object* to;
  };
  // A flat table sorted on first look-up: no node allocations per pair, unlike a hash map.
  mutable std::vector<Entry> entries_;
  mutable bool sorted_ = true;
};

template <class T, class Enable = void>
struct FieldTraits;  // specialisations: static bool Read(const Json&, T&, LoadContext&);
                     //                  static void Copy(const T& src, T& dst, CloneContext&);

// ---- enums -------------------------------------------------------------------------------
template <class E>
struct EnumNames;  // NG_ENUM_NAMES(E, {"A", 0}, {"B", 1}) specialises this

#define NG_ENUM_NAMES(E, ...)                                                   \
  template <>                                                                   \
  struct ng::EnumNames<E> {                                                     \
    static constexpr std::pair<std::string_view, int> values[] = {__VA_ARGS__}; \
  };

// The value's name as the files write it; empty for a value without one.
template <class E>
std::string_view EnumName(E value) {
  for (auto& [n, v] : EnumNames<E>::values)
    if (v == static_cast<int>(value)) return n;
  return {};
}
// The value the files call `name`; false when none is.
template <class E>
bool EnumFromName(std::string_view name, E& out) {
  for (auto& [n, v] : EnumNames<E>::values)
    if (n == name) {
      out = static_cast<E>(v);
      return true;
    }
  return false;
}

// ---- operations --------------------------------------------------------------------------
struct OperationInfo {
  std::string name;
  std::function<void(Component&)> call;
};

// A bound call of one operation without arguments (button presses, finger input, events).
// JSON: {"ref": "Path/To/Object", "op": "OnUserFingerDown"}; the target is the first
// component of that object whose type has the operation.
struct OperationCall {
  Ref<Component> target;
  std::string op;
  // Calls it; false when the target is gone or has no such operation.
  bool Invoke() const;
};

// Calls the operation `op` on `c` if its type has one; false otherwise.
bool CallOperation(Component& c, std::string_view op);

// ---- fields ------------------------------------------------------------------------------
struct FieldInfo {
  std::string name;
  std::function<bool(void* owner, const Json& j, LoadContext& ctx)> read;
  std::function<void(const void* from, void* to, CloneContext& ctx)> copy;
};

template <class Owner>
class FieldListBuilder {
 public:
  explicit FieldListBuilder(std::vector<FieldInfo>& out) : out_(out) {}
  template <class V>
  FieldListBuilder& Field(std::string name, V Owner::*member) {
    out_.push_back(FieldInfo{std::move(name),
                             [member](void* o, const Json& j, LoadContext& ctx) {
                               return FieldTraits<V>::Read(j, static_cast<Owner*>(o)->*member, ctx);
                             },
                             [member](const void* from, void* to, CloneContext& ctx) {
                               FieldTraits<V>::Copy(static_cast<const Owner*>(from)->*member,
                                                    static_cast<Owner*>(to)->*member, ctx);
                             }});
    return *this;
  }
  // A number with the bounds the code relies on (both allowed): a value past them fails the
  // load at its JSON path instead of reaching an allocation or a loop.
  template <class V>
  requires std::is_arithmetic_v<V> FieldListBuilder& Field(std::string name, V Owner::*member, V min, V max) {
    out_.push_back(FieldInfo{std::move(name),
                             [member, min, max](void* o, const Json& j, LoadContext& ctx) {
                               V v{};
                               if (!FieldTraits<V>::Read(j, v, ctx)) return false;
                               if (!(v >= min && v <= max))
                                 return ctx.Fail("out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                                                 ")");
                               static_cast<Owner*>(o)->*member = v;
                               return true;
                             },
                             [member](const void* from, void* to, CloneContext&) {
                               static_cast<Owner*>(to)->*member = static_cast<const Owner*>(from)->*member;
                             }});
    return *this;
  }

 protected:
  std::vector<FieldInfo>& out_;
};

// The builder a component's Describe receives.
template <class T>
class TypeBuilder : public FieldListBuilder<T> {
 public:
  TypeBuilder(std::vector<FieldInfo>& f, std::vector<OperationInfo>& o) : FieldListBuilder<T>(f), ops_(o) {}
  template <class V>
  TypeBuilder& Field(std::string name, V T::*member) {
    FieldListBuilder<T>::Field(std::move(name), member);
    return *this;
  }
  template <class V>
  requires std::is_arithmetic_v<V> TypeBuilder& Field(std::string name, V T::*member, V min, V max) {
    FieldListBuilder<T>::Field(std::move(name), member, min, max);
    return *this;
  }
  template <class R>
  TypeBuilder& Op(std::string name, R (T::*fn)()) {
    ops_.push_back({std::move(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }

 private:
  std::vector<OperationInfo>& ops_;
};

class TypeInfo {
 public:
  TypeInfo(std::string name, const TypeInfo* base, std::unique_ptr<Component> (*create)());
  const std::string& Name() const { return name_; }
  const TypeInfo* Base() const { return base_; }
  bool IsA(const TypeInfo& other) const;
  bool IsAbstract() const { return create_ == nullptr; }
  std::unique_ptr<Component> Create() const;
  // Searches this type and its bases (own fields first).
  const FieldInfo* FindField(std::string_view name) const;
  const OperationInfo* FindOp(std::string_view name) const;
  // Calls fn for every field, the base's first.
  template <class Fn>
  void ForEachField(Fn&& fn) const {
    if (base_) base_->ForEachField(fn);
    for (auto& f : fields) fn(f);
  }
  // The per-frame hooks the type (or a base) overrides, as bits 1 << Scene::k...Hook: the scene
  // puts a component on a hook's walk only when its type has it.
  unsigned Hooks() const { return hooks_; }
  void SetHooks(unsigned hooks) { hooks_ = hooks; }

  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> ops;

 private:
  std::string name_;
  const TypeInfo* base_;
  std::unique_ptr<Component> (*create_)();
  unsigned hooks_ = 0;
};

class TypeRegistry {
 public:
  static const TypeInfo* Find(std::string_view name);
  static void Add(TypeInfo* t);
  static std::vector<const TypeInfo*> All();

  template <class T, class Base>
  static TypeInfo& Build(const char* name, unsigned hooks = 0) {
    const TypeInfo* base = nullptr;
    if constexpr (!std::is_same_v<T, Base>) base = &Base::StaticType();
    std::unique_ptr<Component> (*create)() = nullptr;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
      create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
    }
    auto* t = new TypeInfo(name, base, create);  // lives for the whole process
    t->SetHooks(hooks);
    if constexpr (requires(TypeBuilder<T> & b) { T::Describe(b); }) {
      // Only a Describe declared by T itself counts; an inherited one describes the base.
      if constexpr (std::is_same_v<decltype(&T::Describe), void (*)(TypeBuilder<T>&)>) {
        TypeBuilder<T> b(t->fields, t->ops);
        T::Describe(b);
      }
    }
    Add(t);
    return *t;
  }
};

// Which per-frame hooks T overrides (itself or through a base), read off the class that
// declares the hook without arguments (deduced, so an overload such as Animator's Update(dt)
// is passed over): Component's own means none. Taken inside T's scope, so protected and
// private overrides count too. Bits follow Scene's hook numbers (fixed 0, update 1, late 2).
namespace detail {
template <class C>
constexpr unsigned HookBit(void (C::*)(), unsigned bit) {
  return std::is_same_v<C, Component> ? 0u : bit;
}
}  // namespace detail
#define NG_HOOK_MASK(T)                                                                 \
  (::ng::detail::HookBit(&T::FixedUpdate, 1u) | ::ng::detail::HookBit(&T::Update, 2u) | \
   ::ng::detail::HookBit(&T::LateUpdate, 4u))

// Inside the class body of every component: NG_COMPONENT(ThisType, BaseType). AddComponent
// refuses a type without it (its hooks would be read off its base).
#define NG_COMPONENT(T, ...)                                                                      \
 public:                                                                                          \
  using Super = __VA_ARGS__;                                                                      \
  static constexpr T* NgSelf() { return nullptr; }                                                \
  static const ::ng::TypeInfo& StaticType() {                                                     \
    static const ::ng::TypeInfo& info = ::ng::TypeRegistry::Build<T, Super>(#T, NG_HOOK_MASK(T)); \
    return info;                                                                                  \
  }                                                                                               \
  const ::ng::TypeInfo& Type() const override { return StaticType(); }                            \
                                                                                                  \
 private:

// ---- value traits ------------------------------------------------------------------------
namespace detail {
bool ReadFloats(const Json& j, float* out, int n, LoadContext& ctx, const char* what);
// What the value traits ask of a JSON value, answered out of line.
namespace json {
bool IsNull(const Json& j);
bool IsBool(const Json& j);
bool IsInteger(const Json& j);  // an integer as written (3, not 3.0)
bool IsFloat(const Json& j);
bool IsNumber(const Json& j);
bool IsString(const Json& j);
bool IsArray(const Json& j);
bool IsObject(const Json& j);
bool Bool(const Json& j);
int64_t Integer(const Json& j);  // as a signed 64-bit value (unsigned values wrap)
double Double(const Json& j);
const std::string& String(const Json& j);
size_t Size(const Json& j);                               // elements of an array, members of an object
const Json& At(const Json& j, size_t i);                  // element i of an array
const Json* Member(const Json& j, std::string_view key);  // null when j is no object or lacks it
std::shared_ptr<const Json> Copy(const Json& j);
}  // namespace json
}  // namespace detail

template <class T>
struct PlainCopy {
  static void Copy(const T& from, T& to, CloneContext&) { to = from; }
};

template <>
struct FieldTraits<bool> : PlainCopy<bool> {
  static bool Read(const Json& j, bool& out, LoadContext& ctx) {
    if (!detail::json::IsBool(j)) return ctx.Fail("expected true or false");
    out = detail::json::Bool(j);
    return true;
  }
};

namespace detail {
// The JSON number as an I when it is a whole number I holds (3.0 counts as 3, 3.5 does not);
// false for anything else, so nothing wraps (4294967296 is no int32) or casts out of range.
bool ReadWhole(const Json& j, int64_t min, uint64_t max, int64_t& out, bool& whole);
// The JSON number as a finite float or double; false past the type's range.
bool ReadReal(const Json& j, double max, double& out);
}  // namespace detail

template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> : PlainCopy<I> {
  static bool Read(const Json& j, I& out, LoadContext& ctx) {
    int64_t v = 0;
    bool whole = false;
    if (!detail::ReadWhole(j, static_cast<int64_t>(std::numeric_limits<I>::min()),
                           static_cast<uint64_t>(std::numeric_limits<I>::max()), v, whole))
      return ctx.Fail(whole ? "out of range (" + std::to_string(std::numeric_limits<I>::min()) + " to " +
                                  std::to_string(std::numeric_limits<I>::max()) + ")"
                            : std::string("expected an integer"));
    out = static_cast<I>(v);
    return true;
  }
};

template <class F>
struct FieldTraits<F, std::enable_if_t<std::is_floating_point_v<F>>> : PlainCopy<F> {
  static bool Read(const Json& j, F& out, LoadContext& ctx) {
    if (!detail::json::IsNumber(j)) return ctx.Fail("expected a number");
    double v = 0;
    if (!detail::ReadReal(j, static_cast<double>(std::numeric_limits<F>::max()), v))
      return ctx.Fail("out of range for a " + std::string(sizeof(F) == 4 ? "float" : "double"));
    out = static_cast<F>(v);
    return true;
  }
};

template <>
struct FieldTraits<std::string> {
  static bool Read(const Json& j, std::string& out, LoadContext& ctx) {
    if (!detail::json::IsString(j)) return ctx.Fail("expected a text");
    out = detail::json::String(j);
    return true;
  }
  static void Copy(const std::string& from, std::string& to, CloneContext&) { to = from; }
};

template <>
struct FieldTraits<Vector2> : PlainCopy<Vector2> {
  static bool Read(const Json& j, Vector2& v, LoadContext& ctx) {
    return detail::ReadFloats(j, &v.x, 2, ctx, "[x, y]");
  }
};
template <>
struct FieldTraits<Vector3> : PlainCopy<Vector3> {
  static bool Read(const Json& j, Vector3& v, LoadContext& ctx) {
    return detail::ReadFloats(j, &v.x, 3, ctx, "[x, y, z]");
  }
};
// Quaternions are written as Euler degrees [x, y, z] or as {"xyzw": [x, y, z, w]}.
template <>
struct FieldTraits<Quaternion> : PlainCopy<Quaternion> {
  static bool Read(const Json& j, Quaternion& q, LoadContext& ctx);
};
// Colours: [r, g, b], [r, g, b, a] (0 to 1) or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldTraits<Color> : PlainCopy<Color> {
  static bool Read(const Json& j, Color& c, LoadContext& ctx);
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> : PlainCopy<E> {
  static bool Read(const Json& j, E& out, LoadContext& ctx) {
    if (detail::json::IsString(j)) {
      const std::string& s = detail::json::String(j);
      if (EnumFromName(s, out)) return true;
      return ctx.Fail("unknown value \"" + s + "\"");
    }
    if (detail::json::IsInteger(j)) {
      int64_t wide = 0;
      bool whole = false;
      if (!detail::ReadWhole(j, INT32_MIN, INT32_MAX, wide, whole)) return ctx.Fail("unknown value");
      int v = static_cast<int>(wide);
      for (auto& nv : EnumNames<E>::values)
        if (nv.second == v) {
          out = static_cast<E>(v);
          return true;
        }
      return ctx.Fail("unknown value " + std::to_string(v));
    }
    return ctx.Fail("expected a name or an integer");
  }
};

template <class V>
struct FieldTraits<std::vector<V>> {
  static bool Read(const Json& j, std::vector<V>& out, LoadContext& ctx) {
    if (!detail::json::IsArray(j)) return ctx.Fail("expected an array");
    const size_t n = detail::json::Size(j);
    out.clear();
    out.resize(n);  // sized first: deferred references keep element addresses
    for (size_t i = 0; i < n; ++i) {
      LoadPath p(ctx, i);
      if (!FieldTraits<V>::Read(detail::json::At(j, i), out[i], ctx)) return false;
    }
    return true;
  }
  static void Copy(const std::vector<V>& from, std::vector<V>& to, CloneContext& ctx) {
    to.clear();
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) FieldTraits<V>::Copy(from[i], to[i], ctx);
  }
};

// Structs with `static void DescribeStruct(FieldListBuilder<T>&)`; JSON objects by field name.
template <class T>
concept DescribedStruct = requires(FieldListBuilder<T>& b) {
  T::DescribeStruct(b);
};

template <class T>
const std::vector<FieldInfo>& StructFields() {
  static const std::vector<FieldInfo> fields = [] {
    std::vector<FieldInfo> f;
    FieldListBuilder<T> b(f);
    T::DescribeStruct(b);
    return f;
  }();
  return fields;
}

namespace detail {
bool ReadDescribed(const std::vector<FieldInfo>& fields, void* owner, const Json& j, LoadContext& ctx);
}

template <DescribedStruct T>
struct FieldTraits<T> {
  static bool Read(const Json& j, T& out, LoadContext& ctx) {
    return detail::ReadDescribed(StructFields<T>(), &out, j, ctx);
  }
  static void Copy(const T& from, T& to, CloneContext& ctx) {
    to = from;
    for (auto& f : StructFields<T>()) f.copy(&from, &to, ctx);
  }
};

// References. Read resolves after the file is built (see LoadContext::Defer).
namespace detail {
// Finds the target object of {"ref": ...} or {"prefab": ...}; null after Fail.
GameObject* ResolveRefTarget(const Json& j, LoadContext& ctx);
bool CheckRefShape(const Json& j, LoadContext& ctx);
// Picks what a Ref<T> points at on `go`: the object, its transform or a component of T.
template <class T>
T* PickOnObject(GameObject* go);
}  // namespace detail

template <class T>
struct FieldTraits<Ref<T>> {
  static bool Read(const Json& j, Ref<T>& out, LoadContext& ctx) {
    out = nullptr;
    if (detail::json::IsNull(j)) return true;
    if (!detail::CheckRefShape(j, ctx)) return false;
    std::shared_ptr<const Json> copy = detail::json::Copy(j);
    ctx.Defer([&out, copy](LoadContext& c) {
      GameObject* go = detail::ResolveRefTarget(*copy, c);
      if (!go) return false;
      T* t = detail::PickOnObject<T>(go);
      if (!t) return c.Fail("the referenced object has no component of the field's type");
      out = t;
      return true;
    });
    return true;
  }
  static void Copy(const Ref<T>& from, Ref<T>& to, CloneContext& ctx) {
    T* src = from.get();
    if (!src) {
      to = nullptr;
      return;
    }
    if (Object* mapped = ctx.Find(src)) {
      to = dynamic_cast<T*>(mapped);
    } else {
      to = from;
    }
  }
};

template <>
struct FieldTraits<OperationCall> {
  static bool Read(const Json& j, OperationCall& out, LoadContext& ctx);
  static void Copy(const OperationCall& from, OperationCall& to, CloneContext& ctx);
};

}  // namespace ng
