/*
 * Turns JSON into materials and other render fields, keeps named materials in one process-wide
 * table, and holds the camera maths and the lists that drawing works from. Mesh renderers, cameras
 * and lights add themselves to their scene's RenderSystem in OnEnable and leave it in OnDisable,
 * so its lists stay in enable order, which settles ties later. SortedCameras, CollectVisible and
 * MainLight then choose from those lists. A material name is looked up at the moment it is read,
 * so materials must be registered before the prefabs, scenes or calls that name them.
 */
#include "core/Rendering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "core/Audio.h"
#include "core/Content.h"
#include "core/Input.h"
#include "core/Log.h"
#include "core/Particles.h"
#include "core/Pool.h"
#include "core/ProcessState.h"

namespace ng {

// ---- materials ---------------------------------------------------------------------------
void Material::DescribeStruct(FieldListBuilder<Material>& f) {
  f.Field("name", &Material::name)
      .Field("color", &Material::color)
      .Field("emission", &Material::emission)
      .Field("unlit", &Material::unlit)
      .Field("transparent", &Material::transparent);
}

namespace {
// The transparent comparator std::less<> lets Find search with a string_view without building a
// std::string.
std::map<std::string, std::shared_ptr<Material>, std::less<>>& Registry() {
  // Made on first use and never freed, so it works from static initialisers in other files and
  // during process exit.
  static auto* r = new std::map<std::string, std::shared_ptr<Material>, std::less<>>();
  return *r;
}

ResetHook g_resetMaterials([] { Materials::Clear(); });

// Reads a material object, starting from a registered one when it names a "base".
bool ReadMaterialObject(const Json& j, Material& out, LoadContext& ctx) {
  if (!j.is_object()) return ctx.Fail("expected a material name or an object of material fields");
  if (auto it = j.find("base"); it != j.end()) {
    std::shared_ptr<Material> base;
    {
      // The inner scope pops the "base" segment before the other fields are read; otherwise their
      // errors would be reported under /base.
      LoadPath p(ctx, "base");
      if (!it->is_string()) return ctx.Fail("expected a material name");
      base = Materials::Find(it->get<std::string>());
      if (!base) return ctx.Fail("unknown material \"" + it->get<std::string>() + "\"");
    }
    // The whole base is copied first, its name included, and the object's own members are read
    // over it. The base itself is not changed.
    out = *base;
    Json rest = j;
    // "base" is no field of Material::DescribeStruct, so it is taken out of a copy before the
    // described fields are read.
    rest.erase("base");
    return detail::ReadDescribed(StructFields<Material>(), &out, rest, ctx);
  }
  return detail::ReadDescribed(StructFields<Material>(), &out, j, ctx);
}

// Reads without a prefab around it: references are not allowed in materials anyway.
class PlainLoad final : public LoadContext {
 public:
  using LoadContext::LoadContext;
  GameObject* ResolvePath(std::string_view) override { return nullptr; }
  GameObject* LoadPrefab(std::string_view) override {
    Fail("materials cannot refer to prefabs");
    return nullptr;
  }
};
}  // namespace

std::shared_ptr<Material> Materials::Find(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

std::shared_ptr<Material> Materials::Register(const Material& m) {
  auto& r = Registry();
  if (auto it = r.find(m.name); it != r.end()) {
    *it->second = m;
    return it->second;
  }
  // The table and the caller share this one object, so a later Register under the same name
  // reaches whoever still holds it.
  auto made = std::make_shared<Material>(m);
  r.emplace(m.name, made);
  return made;
}

bool Materials::Load(const Json& j, std::string& error, std::string_view file) {
  PlainLoad ctx{std::string(file)};
  if (!j.is_object()) {
    ctx.Fail("expected {\"MaterialName\": {fields}, ...}");
    error = ctx.Error();
    return false;
  }
  // Entries are registered after the whole object has been read, so one bad entry leaves the table
  // as it was. It also means that a "base" must have been registered before this call: another
  // entry of the same object is not in the table yet.
  std::vector<Material> loaded;
  for (auto& [key, value] : j.items()) {
    LoadPath p(ctx, key);
    Material m;
    // Leaves the loop instead of returning, so that the failure is copied to error and logged in
    // one place below.
    if (!ReadMaterialObject(value, m, ctx)) break;
    // Set after reading, so the key wins over a "name" member and over the name copied from a
    // base.
    m.name = key;
    loaded.push_back(std::move(m));
  }
  if (ctx.Failed()) {
    error = ctx.Error();
    Log::Error(error);
    return false;
  }
  for (auto& m : loaded) Register(m);
  return true;
}

bool Materials::LoadFile(std::string_view contentPath, std::string& error) {
  Json j;
  if (!Content::ReadJson(contentPath, j, error)) {
    Log::Error(error);
    return false;
  }
  // The content path goes along as the file name that starts each error message.
  return Load(j, error, contentPath);
}

const std::shared_ptr<Material>& Materials::Default() {
  // One shared object outside the table: Clear does not drop it and Find does not see it. A change
  // to it shows wherever it is used.
  static const std::shared_ptr<Material>* d = new std::shared_ptr<Material>(new Material{.name = "Default"});
  return *d;
}

// Drops the table's own references. Renderers that hold a material keep it, but a later Register
// of that name makes a new object which they do not share.
void Materials::Clear() { Registry().clear(); }

bool FieldTraits<std::shared_ptr<Material>>::Read(const Json& j, std::shared_ptr<Material>& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (j.is_string()) {
    // A name shares the registered object, so later changes to that material show here too.
    auto m = Materials::Find(j.get<std::string>());
    if (!m) return ctx.Fail("unknown material \"" + j.get<std::string>() + "\"");
    out = std::move(m);
    return true;
  }
  // An object makes a separate material for this field alone. It is not registered, so no name
  // finds it, even when it starts from a "base".
  Material m;
  if (!ReadMaterialObject(j, m, ctx)) return false;
  out = std::make_shared<Material>(std::move(m));
  return true;
}

// ---- small field kinds ---------------------------------------------------------------------
bool FieldTraits<LayerMask>::Read(const Json& j, LayerMask& out, LoadContext& ctx) {
  // A bare integer is the mask itself, not a layer number: 5 sets bits 0 and 2, while the list [5]
  // means layer 5.
  if (j.is_number_integer()) {
    out.value = j.get<uint32_t>();
    return true;
  }
  if (j.is_string()) {
    auto s = j.get<std::string>();
    if (s == "Everything") {
      out.value = Layers::Everything;
      return true;
    }
    if (s == "Nothing") {
      out.value = 0;
      return true;
    }
    int l = Layers::NameToLayer(s);
    if (l < 0) return ctx.Fail("unknown layer \"" + s + "\"");
    out.value = Layers::Bit(l);
    return true;
  }
  if (!j.is_array()) return ctx.Fail("expected a layer list, \"Everything\", \"Nothing\" or a bit mask");
  // Collected in a local, so a bad element leaves out unchanged. An empty list gives 0, the same
  // as "Nothing", and a repeated layer has no further effect.
  uint32_t mask = 0;
  for (size_t i = 0; i < j.size(); ++i) {
    LoadPath p(ctx, i);
    int l = -1;
    if (j[i].is_number_integer()) {
      l = j[i].get<int>();
      if (!Layers::IsValid(l)) return ctx.Fail("layer " + std::to_string(l) + " is outside 0..31");
    } else if (j[i].is_string()) {
      l = Layers::NameToLayer(j[i].get<std::string>());
      if (l < 0) return ctx.Fail("unknown layer \"" + j[i].get<std::string>() + "\"");
    } else {
      return ctx.Fail("expected a layer name or number");
    }
    mask |= Layers::Bit(l);
  }
  out.value = mask;
  return true;
}

bool FieldTraits<ColorOverride>::Read(const Json& j, ColorOverride& out, LoadContext& ctx) {
  // Null and false switch the override off and leave its colour as it was.
  if (j.is_null() || (j.is_boolean() && !j.get<bool>())) {
    out.enabled = false;
    return true;
  }
  // The object form changes just the members it names: a "color" alone does not switch the
  // override on, unlike the bare colour below.
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) {
      LoadPath p(ctx, key);
      if (key == "enabled") {
        if (!FieldTraits<bool>::Read(value, out.enabled, ctx)) return false;
      } else if (key == "color") {
        if (!FieldTraits<Color>::Read(value, out.color, ctx)) return false;
      } else {
        return ctx.Fail("unknown member \"" + key + "\" (expected enabled, color)");
      }
    }
    return true;
  }
  if (!FieldTraits<Color>::Read(j, out.color, ctx)) return false;
  out.enabled = true;
  return true;
}

void Viewport::DescribeStruct(FieldListBuilder<Viewport>& f) {
  // Fractions of the screen, which Camera multiplies by the screen size: a width of 0.5 on a
  // screen 1280 wide is 640 pixels.
  f.Field("x", &Viewport::x)
      .Field("y", &Viewport::y)
      .Field("width", &Viewport::width)
      .Field("height", &Viewport::height);
}

// ---- mesh renderer -----------------------------------------------------------------------
void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  // The JSON key "material" fills sharedMaterial directly. The mesh builder and ownMaterial_ are
  // not described, so reading or copying the fields leaves them untouched.
  t.Field("mesh", &MeshRenderer::mesh)
      .Field("material", &MeshRenderer::sharedMaterial)
      .Field("castShadows", &MeshRenderer::castShadows)
      .Field("receiveShadows", &MeshRenderer::receiveShadows)
      .Field("colorOverride", &MeshRenderer::colorOverride);
}

bool MeshRenderer::SetMesh(std::string_view primitive, Vector3 size, int segments) {
  auto m = Mesh::Primitive(primitive, size, segments);
  // On failure the renderer keeps the mesh it had.
  if (!m) return false;
  mesh = std::move(m);
  return true;
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> m) {
  sharedMaterial = std::move(m);
  // The new material may be shared with others, so the next OwnMaterial has to copy it. Swap
  // materials through here: assigning sharedMaterial alone would leave the flag standing, and
  // OwnMaterial would hand out the shared object for changing.
  ownMaterial_ = false;
}

bool MeshRenderer::SetMaterial(std::string_view name) {
  auto m = Materials::Find(name);
  if (!m) {
    Log::Error("MeshRenderer on '" + gameObject()->name() + "': unknown material \"" + std::string(name) + "\"");
    return false;
  }
  SetMaterial(std::move(m));
  return true;
}

const std::shared_ptr<Material>& MeshRenderer::OwnMaterial() {
  // The first call copies what the renderer draws with, and later calls return that same copy. The
  // flag stops repeated copying, which would also add " (Instance)" to the name each time.
  if (!ownMaterial_) {
    auto copy = std::make_shared<Material>(DrawMaterial());
    copy->name += " (Instance)";
    sharedMaterial = std::move(copy);
    ownMaterial_ = true;
  }
  return sharedMaterial;
}

void MeshRenderer::SetMeshBuilder(Component* owner, MeshBuilder* builder) {
  // The owner stands for the builder's lifetime: RunBuilder checks the owner alone before using
  // the raw builder pointer. So a non-null owner needs a non-null builder that lives at least as
  // long. A null owner removes the builder.
  builderOwner_ = owner;
  builder_ = owner ? builder : nullptr;
}

void MeshRenderer::RunBuilder() {
  Component* owner = builderOwner_.get();
  if (!owner) {
    builder_ = nullptr;  // destroyed: the mesh stays as it was last built
    return;
  }
  // While its owner is inactive or disabled the builder stays set but does not run, so the last
  // built mesh remains.
  if (owner->isActiveAndEnabled()) builder_->BuildMeshForDrawing();
}

Bounds MeshRenderer::worldBounds() const {
  // Without a mesh the result is a box of no size at the object's position.
  if (!mesh) return Bounds{transform().position(), {}};
  const Bounds& b = mesh->bounds();
  const Matrix4x4& m = transform().localToWorldMatrix();
  // The box around a transformed box: the centre moves, the extents add up per axis.
  Vector3 c = m.MultiplyPoint3x4(b.center);
  // Each half-extent is turned as a vector, without translation, and the absolute parts are
  // summed. For extents (2, 1, 0) turned 90 degrees about z, ax is (0, 2, 0) and ay is (-1, 0, 0),
  // which gives (1, 2, 0). Without fabs the negative parts would shrink the box.
  Vector3 ax = m.MultiplyVector({b.extents.x, 0, 0});
  Vector3 ay = m.MultiplyVector({0, b.extents.y, 0});
  Vector3 az = m.MultiplyVector({0, 0, b.extents.z});
  Vector3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
            std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
  return Bounds{c, e};
}

void MeshRenderer::OnEnable() { gameObject()->scene()->System<RenderSystem>().renderers_.push_back(this); }
void MeshRenderer::OnDisable() {
  // FindSystem can give null, and then there is no list to leave.
  if (auto* s = gameObject()->scene()->FindSystem<RenderSystem>()) RenderSystem::Remove(s->renderers_, this);
}

// ---- camera ------------------------------------------------------------------------------
void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("backdropBottom", &Camera::backdropBottom)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("depth", &Camera::depth)
      .Field("rect", &Camera::rect)
      .Field("targetLayer", &Camera::targetLayer);
}

// A UI camera draws its target layer alone and ignores cullingMask.
uint32_t Camera::EffectiveMask() const { return isUICamera() ? Layers::Bit(targetLayer) : cullingMask.value; }

Vector2 Camera::screenSize() const {
  Scene* s = gameObject()->scene();
  // Without a scene the size is zero, and aspect then falls back to 1.
  return s ? s->System<InputSystem>().ScreenSize() : Vector2{};
}
float Camera::pixelX() const { return rect.x * screenSize().x; }
float Camera::pixelY() const { return rect.y * screenSize().y; }
float Camera::pixelWidth() const { return rect.width * screenSize().x; }
float Camera::pixelHeight() const { return rect.height * screenSize().y; }
float Camera::aspect() const {
  float h = pixelHeight();
  return h > 0 ? pixelWidth() / h : 1.0f;
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
  const Transform& t = transform();
  // Scale is left out, so a scaled camera object does not stretch the view.
  return Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  Quaternion inv = Quaternion::Inverse(t.rotation());
  // The inverse of rotate-then-move, built without a general matrix inverse: R'(p - t) equals R'p
  // + R'(-t). For an unrotated camera at (0, 0, -10) the translation is (0, 0, 10), so the world
  // origin lies at view depth 10.
  return Matrix4x4::TRS(inv * -t.position(), inv, Vector3::one());
}

Matrix4x4 Camera::projectionMatrix() const {
  float a = aspect();
  // orthographicSize is half the height of the view: 5 at an aspect of 2 spans -10 to 10 across
  // and -5 to 5 up.
  if (orthographic)
    return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                            nearClipPlane, farClipPlane);
  return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Camera::ScreenProjection Camera::Projection() const {
  // A snapshot for projecting many points without rebuilding the matrices. Take a new one after
  // the camera, its rect or the screen size changes.
  ScreenProjection p;
  p.view = worldToCameraMatrix();
  p.projection = projectionMatrix();
  const Vector2 screen = screenSize();
  p.x = rect.x * screen.x;
  p.y = rect.y * screen.y;
  p.width = rect.width * screen.x;
  p.height = rect.height * screen.y;
  return p;
}

Vector3 Camera::ScreenProjection::ToViewport(Vector3 world) const {
  Vector3 v = view.MultiplyPoint3x4(world);
  Vector3 ndc = projection.MultiplyPoint(v);
  // Maps -1..1 to 0..1, so 0.5 becomes 0.75. The returned z is the distance along the view
  // direction, not the projected depth. It is negative behind the camera, and ViewportToWorldPoint
  // expects the same kind of z.
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, v.z};
}

Vector3 Camera::ScreenProjection::ToScreen(Vector3 world) const {
  Vector3 v = ToViewport(world);
  return {x + v.x * width, y + v.y * height, v.z};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const { return Projection().ToViewport(world); }

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return Projection().ToScreen(world); }

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  // Undo the projection for a point at view depth z, straight from the matrix entries:
  // clip.x = m00 x + m30, clip.w = m23 z + m33 (both projections leave the other terms 0).
  Matrix4x4 p = projectionMatrix();
  // This z is a view distance, as ToViewport returns it. In perspective w grows with z, so the
  // same viewport point lies farther from the view axis at a greater distance.
  float z = viewport.z;
  float w = p.m[2][3] * z + p.m[3][3];
  float nx = viewport.x * 2.0f - 1.0f, ny = viewport.y * 2.0f - 1.0f;
  Vector3 view{(nx * w - p.m[3][0]) / p.m[0][0], (ny * w - p.m[3][1]) / p.m[1][1], z};
  return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  float w = pixelWidth(), h = pixelHeight();
  // An empty viewport has no position to work out, so its centre is used instead of dividing by
  // zero.
  Vector3 v{w > 0 ? (screen.x - pixelX()) / w : 0.5f, h > 0 ? (screen.y - pixelY()) / h : 0.5f, screen.z};
  return ViewportToWorldPoint(v);
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  // Joining the same screen point on the near and far planes suits both projections: perspective
  // rays spread out, orthographic ones run parallel.
  Vector3 nearPoint = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  Vector3 farPoint = ScreenToWorldPoint({screen.x, screen.y, farClipPlane});
  Vector3 d = (farPoint - nearPoint).normalized();
  // With equal clip planes the two points coincide and d has no length, so the camera's forward
  // direction is used.
  return Ray{nearPoint, d.sqrMagnitude() > 0 ? d : transform().forward()};
}

Camera* Camera::main() {
  Scene* s = Scene::Active();
  auto* sys = s ? s->FindSystem<RenderSystem>() : nullptr;
  if (!sys) return nullptr;
  Camera* best = nullptr;
  // The lowest depth wins and UI cameras do not count. The strict comparison keeps the earlier
  // camera in the list when depths are equal.
  for (Camera* c : sys->Cameras())
    if (!c->isUICamera() && (!best || c->depth < best->depth)) best = c;
  return best;
}

void Camera::OnEnable() { gameObject()->scene()->System<RenderSystem>().cameras_.push_back(this); }
void Camera::OnDisable() {
  if (auto* s = gameObject()->scene()->FindSystem<RenderSystem>()) RenderSystem::Remove(s->cameras_, this);
}

// ---- light -------------------------------------------------------------------------------
void Light::Describe(TypeBuilder<Light>& t) {
  t.Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("shadows", &Light::shadows)
      .Field("shadowStrength", &Light::shadowStrength)
      .Field("cullingMask", &Light::cullingMask);
}

Vector3 Light::direction() const { return transform().forward(); }

void Light::OnEnable() { gameObject()->scene()->System<RenderSystem>().lights_.push_back(this); }
void Light::OnDisable() {
  if (auto* s = gameObject()->scene()->FindSystem<RenderSystem>()) RenderSystem::Remove(s->lights_, this);
}

// ---- render system -----------------------------------------------------------------------
template <class T>
void RenderSystem::Remove(std::vector<T*>& list, T* item) {
  // An item that is not in the list is ignored. Order matters to the callers: MainLight,
  // Camera::main and both sorts settle ties by it, so do not swap with the last element here.
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);  // keeps enable order
}

void RenderSystem::SortedCameras(std::vector<Camera*>& out) const {
  out.assign(cameras_.begin(), cameras_.end());
  // Insertion sort: stable, and no scratch memory (std::stable_sort asks the heap for some).
  auto before = [](const Camera* a, const Camera* b) {
    // UI cameras come after the others whatever their depth: A at depth 1, UI camera U at 0 and B
    // at 0 come out as B, A, U.
    if (a->isUICamera() != b->isUICamera()) return !a->isUICamera();
    return a->depth < b->depth;
  };
  for (size_t i = 1; i < out.size(); ++i) {
    Camera* c = out[i];
    size_t j = i;
    // before is false for equals, so a camera never moves past one of the same rank, which keeps
    // the sort stable.
    for (; j > 0 && before(c, out[j - 1]); --j) out[j] = out[j - 1];
    out[j] = c;
  }
}

void RenderSystem::CollectVisible(const Camera& camera, std::vector<MeshRenderer*>& out) {
  out.clear();
  // A member reused as scratch between calls, so calls on one RenderSystem must not overlap.
  transparent_.clear();
  uint32_t mask = camera.EffectiveMask();
  Vector3 eye = camera.transform().position();
  Vector3 forward = camera.transform().forward();
  for (MeshRenderer* r : renderers_) {
    // Visible here means on a layer of the camera's mask and having a mesh; nothing is tested
    // against the view volume.
    if (!Layers::Contains(mask, r->gameObject()->layer())) continue;
    // Runs before the mesh and bounds are read, so they reflect whatever it changed. It must not
    // enable or disable a mesh renderer of this scene, since that alters renderers_ during this
    // walk.
    r->WillRender();
    if (!r->mesh) continue;
    if (r->DrawMaterial().transparent) {
      // Depth along the view direction, not straight distance: with the eye at the origin looking
      // along +z, a centre at (3, 0, 4) has depth 4, not 5.
      float d = Vector3::Dot(r->worldBounds().center - eye, forward);
      // std::sort is not stable, so the running number is stored to keep equal depths in the same
      // order every frame.
      transparent_.push_back({d, static_cast<int>(transparent_.size()), r});
    } else {
      out.push_back(r);
    }
  }
  // Far to near; enable order among equals.
  std::sort(transparent_.begin(), transparent_.end(), [](const Sorted& a, const Sorted& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
  });
  // Transparent renderers follow all the opaque ones, so they can blend over what is already
  // drawn.
  for (const Sorted& t : transparent_) out.push_back(t.renderer);
}

Light* RenderSystem::MainLight() const {
  Light* best = nullptr;
  for (Light* l : lights_) {
    if (!best) {
      best = l;
      continue;
    }
    bool ls = l->shadows != LightShadows::None, bs = best->shadows != LightShadows::None;
    // Casting shadows outranks intensity: a shadowed light of 0.5 beats an unshadowed one of 2.
    // Between lights alike in that, the brighter wins, and the earlier enabled one on a tie. The
    // result is null when no light is enabled.
    if ((ls && !bs) || (ls == bs && l->intensity > best->intensity)) best = l;
  }
  return best;
}

// ---- registration ------------------------------------------------------------------------
void RegisterRenderTypes() {
  // Asking for the type is what registers it, so this must run before a file naming these
  // components is loaded. Calling it again does nothing, because each StaticType builds its entry
  // once.
  MeshRenderer::StaticType();
  Camera::StaticType();
  Light::StaticType();
  ParticleSystem::StaticType();
  AudioSource::StaticType();
  ObjectPool::StaticType();
}

}  // namespace ng
