/*
 * Supports described component types: finding types, fields and operations by name, reading field
 * values from JSON, and remapping references when objects are cloned. Value readers check the
 * shape and range of the JSON and report problems through LoadContext, which adds the file and
 * path. A reference to another object cannot be resolved while objects are still being built, so
 * its reader queues a fix that RunDeferred carries out later. CloneContext maps originals to
 * clones for the Copy functions.
 */
#include "core/Reflection.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "core/GameObject.h"
#include "core/Log.h"

namespace ng {

// Returns the clone of o, or null if o is not in the map. Entries are sorted at the first lookup,
// so it pays to add them all first.
Object* CloneContext::Find(const Object* o) const {
  if (!sorted_) {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      // std::less gives a total order even for pointers to unrelated objects, which the plain
      // operator does not promise. Equal sources are ordered by their order number.
      return a.from != b.from ? std::less<const Object*>()(a.from, b.from) : a.order < b.order;
    });
    sorted_ = true;
  }
  // Finds the first entry past o, so the one before it is the match. With entries (o, 0) and (o,
  // 1) that is the one with order 1.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), o,
                             [](const Object* key, const Entry& e) { return std::less<const Object*>()(key, e.from); });
  if (it == entries_.begin() || (it - 1)->from != o) return nullptr;
  return (it - 1)->to;
}

// ---- LoadContext ---------------------------------------------------------------------
std::string LoadContext::PathText() const {
  if (path_.empty()) return "/";
  std::string s;
  for (auto& p : path_) {
    s += '/';
    s += p;
  }
  return s;
}

// Keeps only the first error, which lies nearest the cause; callers further out may fail again on
// the way back. Returns false so that a reader can end with it directly.
bool LoadContext::Fail(std::string_view message) {
  if (error_.empty()) error_ = file_ + ": " + PathText() + ": " + std::string(message);
  return false;
}

// Stores the current path with the fix, so an error found later still names the field it belongs
// to.
void LoadContext::Defer(std::function<bool(LoadContext&)> fix) { deferred_.push_back({path_, std::move(fix)}); }

bool LoadContext::RunDeferred() {
  // Fixes may load other prefabs, which may defer more; index loop keeps them all.
  for (size_t i = 0; i < deferred_.size(); ++i) {
    auto saved = path_;
    path_ = deferred_[i].path;
    // Moved out before the call, because a fix that defers another may make the list reallocate
    // while this one is running.
    auto fix = std::move(deferred_[i].fix);
    bool ok = fix(*this);
    path_ = saved;
    if (!ok) return false;
  }
  deferred_.clear();
  return true;
}

// ---- TypeInfo and registry -----------------------------------------------------------
TypeInfo::TypeInfo(std::string name, const TypeInfo* base, std::unique_ptr<Component> (*create)())
    : name_(std::move(name)), base_(base), create_(create) {}

// Compares addresses, so a type must have a single TypeInfo. A type counts as being itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    if (t == &other) return true;
  return false;
}

// Null when the type was described without a create function.
std::unique_ptr<Component> TypeInfo::Create() const { return create_ ? create_() : nullptr; }

// Searches from the type itself up to its bases, so a field of a derived type hides one of the
// same name in a base.
const FieldInfo* TypeInfo::FindField(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (auto& f : t->fields)
      if (f.name == name) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::FindOp(std::string_view name) const {
  for (const TypeInfo* t = this; t; t = t->base_)
    for (auto& o : t->ops)
      if (o.name == name) return &o;
  return nullptr;
}

namespace {
// Built on first call, so it is ready even for types added during static initialization.
// std::less<> allows lookup by string_view without making a string.
std::map<std::string, TypeInfo*, std::less<>>& Types() {
  static std::map<std::string, TypeInfo*, std::less<>> m;
  return m;
}
}  // namespace

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto& m = Types();
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

// Stores the pointer, so t must outlive the registry's use. When a name is taken, the first type
// stays and the new one is only reported.
void TypeRegistry::Add(TypeInfo* t) {
  auto [it, inserted] = Types().emplace(t->Name(), t);
  if (!inserted) Log::Error("two component types are named " + t->Name());
}

// The order is by name, as the map is sorted.
std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> v;
  for (auto& [n, t] : Types()) v.push_back(t);
  return v;
}

// ---- operations ----------------------------------------------------------------------
bool CallOperation(Component& c, std::string_view op) {
  if (!c.IsAlive()) return false;
  const OperationInfo* info = c.Type().FindOp(op);
  if (!info) return false;
  info->call(c);
  return true;
}

bool OperationCall::Invoke() const {
  Component* c = target.get();
  return c && CallOperation(*c, op);
}

namespace {
Component* FindWithOp(GameObject* go, std::string_view op) {
  for (auto& c : go->components())
    if (c->IsAlive() && c->Type().FindOp(op)) return c.get();
  return nullptr;
}
}  // namespace

// Checks the shape now and finds the target later, since the referenced object may not exist yet.
// Null gives an empty call.
bool FieldTraits<OperationCall>::Read(const Json& j, OperationCall& out, LoadContext& ctx) {
  out = {};
  if (j.is_null()) return true;
  if (!j.is_object() || !j.contains("op") || !j["op"].is_string())
    return ctx.Fail("expected {\"ref\": path, \"op\": name}");
  for (auto& [k, v] : j.items())
    if (k != "ref" && k != "op" && k != "prefab") return ctx.Fail("unknown member \"" + k + "\"");
  if (!detail::CheckRefShape(j, ctx)) return false;
  out.op = j["op"].get<std::string>();
  Json copy = j;
  // The fix owns a copy of the JSON but holds out by reference, so the field must stay at the same
  // address until RunDeferred has run.
  ctx.Defer([&out, copy](LoadContext& c) {
    GameObject* go = detail::ResolveRefTarget(copy, c);
    if (!go) return false;
    Component* target = FindWithOp(go, out.op);
    if (!target) return c.Fail("no component of the referenced object has the operation \"" + out.op + "\"");
    out.target = target;
    return true;
  });
  return true;
}

// The target goes through the Ref copy, so a call to a component inside the copied hierarchy is
// remapped to its clone.
void FieldTraits<OperationCall>::Copy(const OperationCall& from, OperationCall& to, CloneContext& ctx) {
  to.op = from.op;
  FieldTraits<Ref<Component>>::Copy(from.target, to.target, ctx);
}

// ---- values --------------------------------------------------------------------------
// ---- JSON questions for the value traits --------------------------------------------------
namespace detail::json {
bool IsNull(const Json& j) { return j.is_null(); }
bool IsBool(const Json& j) { return j.is_boolean(); }
bool IsInteger(const Json& j) { return j.is_number_integer(); }
bool IsFloat(const Json& j) { return j.is_number_float(); }
bool IsNumber(const Json& j) { return j.is_number(); }
bool IsString(const Json& j) { return j.is_string(); }
bool IsArray(const Json& j) { return j.is_array(); }
bool IsObject(const Json& j) { return j.is_object(); }
bool Bool(const Json& j) { return j.get<bool>(); }
// An unsigned value above the int64_t range wraps to a negative one.
int64_t Integer(const Json& j) {
  return j.is_number_unsigned() ? static_cast<int64_t>(j.get<uint64_t>()) : j.get<int64_t>();
}
double Double(const Json& j) { return j.get<double>(); }
// The reference points into j and lasts only as long as it. j must hold a string.
const std::string& String(const Json& j) { return j.get_ref<const std::string&>(); }
size_t Size(const Json& j) { return j.size(); }
// No bounds check: i must be below Size(j).
const Json& At(const Json& j, size_t i) { return j[i]; }
const Json* Member(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}
std::shared_ptr<const Json> Copy(const Json& j) { return std::make_shared<const Json>(j); }
}  // namespace detail::json

// Reads a whole number within [min, max]. The flag `whole` tells the two kinds of failure apart:
// with a max of 255, 2.5 fails with whole false, while 300 fails with whole true. Use out only
// when the result is true.
bool detail::ReadWhole(const Json& j, int64_t min, uint64_t max, int64_t& out, bool& whole) {
  whole = false;
  // Tested first, because is_number_integer is also true for unsigned values.
  if (j.is_number_unsigned()) {
    whole = true;
    uint64_t u = j.get<uint64_t>();
    if (u > max) return false;
    out = static_cast<int64_t>(u);
    return out >= min;
  }
  if (j.is_number_integer()) {
    whole = true;
    out = j.get<int64_t>();
    // A negative value skips the comparison with max: cast to unsigned, -1 would look like the
    // largest number there is.
    return out >= min && (out < 0 || static_cast<uint64_t>(out) <= max);
  }
  if (!j.is_number_float()) return false;
  double d = j.get<double>();
  // A number written as 3.0 passes and is read as 3.
  if (d != std::floor(d)) return false;
  whole = true;
  // Compared as doubles before any cast: a cast of a double past the target's range is undefined.
  if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max))) return false;
  if (d >= 9223372036854775807.0) return false;  // max rounds up to 2^63 as a double
  out = static_cast<int64_t>(d);
  return true;
}

// The limit applies to the size in both directions, which lets a caller refuse values too large
// for a narrower type.
bool detail::ReadReal(const Json& j, double max, double& out) {
  if (!j.is_number()) return false;
  out = j.get<double>();
  return std::isfinite(out) && std::fabs(out) <= max;
}

// Reads exactly n numbers into consecutive floats. The shape is checked as a whole first, so a
// wrong one is reported for the array and leaves out untouched; a later failure names the index.
bool detail::ReadFloats(const Json& j, float* out, int n, LoadContext& ctx, const char* what) {
  if (!j.is_array() || static_cast<int>(j.size()) != n) return ctx.Fail(std::string("expected ") + what);
  for (int i = 0; i < n; ++i) {
    if (!j[static_cast<size_t>(i)].is_number()) return ctx.Fail(std::string("expected ") + what);
  }
  for (int i = 0; i < n; ++i) {
    LoadPath p(ctx, static_cast<size_t>(i));
    if (!FieldTraits<float>::Read(j[static_cast<size_t>(i)], out[i], ctx)) return false;
  }
  return true;
}

bool FieldTraits<Quaternion>::Read(const Json& j, Quaternion& q, LoadContext& ctx) {
  if (j.is_object()) {
    if (j.size() != 1 || !j.contains("xyzw"))
      return ctx.Fail("expected [x, y, z] in degrees or {\"xyzw\": [x, y, z, w]}");
    float v[4];
    LoadPath p(ctx, "xyzw");
    if (!detail::ReadFloats(j["xyzw"], v, 4, ctx, "[x, y, z, w]")) return false;
    // Normalized so that rounded numbers in a file still give a unit rotation.
    q = Quaternion::Normalize({v[0], v[1], v[2], v[3]});
    return true;
  }
  Vector3 e;
  if (!detail::ReadFloats(j, &e.x, 3, ctx, "[x, y, z] in degrees or {\"xyzw\": [x, y, z, w]}")) return false;
  q = Quaternion::Euler(e);
  return true;
}

bool FieldTraits<Color>::Read(const Json& j, Color& c, LoadContext& ctx) {
  if (j.is_string()) {
    if (!Color::FromHex(j.get<std::string>().c_str(), c)) return ctx.Fail("expected \"#RRGGBB\" or \"#RRGGBBAA\"");
    return true;
  }
  // Three numbers leave the color opaque: alpha is set to 1. Any other non-string value must be an
  // array of four.
  if (j.is_array() && j.size() == 3) {
    if (!detail::ReadFloats(j, &c.r, 3, ctx, "[r, g, b]")) return false;
    c.a = 1;
    return true;
  }
  return detail::ReadFloats(j, &c.r, 4, ctx, "[r, g, b, a] or \"#RRGGBB\"");
}

// Fields missing from the JSON keep the values they had. Unlike TypeInfo::FindField, this searches
// only the list it is given.
bool detail::ReadDescribed(const std::vector<FieldInfo>& fields, void* owner, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected an object");
  for (auto& [key, value] : j.items()) {
    const FieldInfo* f = nullptr;
    for (auto& fi : fields)
      if (fi.name == key) f = &fi;
    LoadPath p(ctx, key);
    if (!f) return ctx.Fail("unknown field \"" + key + "\"");
    if (!f->read(owner, value, ctx)) return false;
  }
  return true;
}

bool detail::CheckRefShape(const Json& j, LoadContext& ctx) {
  bool hasRef = j.is_object() && j.contains("ref") && j["ref"].is_string();
  bool hasPrefab = j.is_object() && j.contains("prefab") && j["prefab"].is_string();
  // The two are equal when both are present or both are missing, so this one test demands exactly
  // one.
  if (hasRef == hasPrefab) return ctx.Fail("expected {\"ref\": \"path\"} or {\"prefab\": \"file\"}");
  return true;
}

// Expects JSON that has passed CheckRefShape, as the members are read here without further checks.
GameObject* detail::ResolveRefTarget(const Json& j, LoadContext& ctx) {
  if (j.contains("prefab")) return ctx.LoadPrefab(j["prefab"].get<std::string>());
  auto path = j["ref"].get<std::string>();
  GameObject* go = ctx.ResolvePath(path);
  if (!go) ctx.Fail("dangling reference \"" + path + "\"");
  return go;
}

}  // namespace ng
