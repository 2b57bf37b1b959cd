// Rendering: the model the renderer draws from: materials, mesh renderers, cameras and lights,
// and the RenderSystem that lists what is enabled. Nothing here talks to the GPU; the platform's
// renderer reads these after each frame.
//
//   Materials::Register({.name = "Wood", .color = {0.6f, 0.4f, 0.2f}});
//   auto* r = go->AddComponent<MeshRenderer>();
//   r->SetMesh("box");  r->SetMaterial("Wood");
//   r->SetColorOverride(Color::red());    // this renderer only; "Wood" itself is untouched
//   r->castShadows = false;
//   auto* cam = camGo->AddComponent<Camera>();
//   Vector3 px = cam->WorldToScreenPoint(nail->transform().position());
//
// Prefab JSON:
//   {"type": "MeshRenderer", "mesh": "cylinder" | {"primitive": "cylinder", "size": [0.1, 1, 0.1],
//    "segments": 8}, "material": "Wood" | {"color": "#FF8800", "emission": [0.2, 0, 0],
//    "unlit": false, "transparent": false} | {"base": "Wood", "color": ...},
//    "castShadows": true, "receiveShadows": true, "colorOverride": "#FF0000" | false}
//   {"type": "Camera", "fieldOfView": 60, "cullingMask": ["Default", 9] | "Everything" | 513,
//    "rect": {"x": 0, "y": 0, "width": 1, "height": 1}, "targetLayer": 5, ...}
//   {"type": "Light", "color": [1, 0.95, 0.9], "intensity": 1.1, "shadows": "Soft", "shadowStrength": 0.6}
//
// Colour the renderer draws a MeshRenderer with: EffectiveColor() (the override when on, else
// the material's colour), lit unless the material is unlit, plus the material's emission.
// Screen points are pixels from the bottom-left corner of the screen (y up), like the UI's world
// space; pointer events count from the top-left, so use Camera::PointerToScreen for them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Mesh.h"
#include "core/Reflection.h"
#include "core/Scene.h"
#include "core/UILayers.h"

namespace ng {

// ---- materials ---------------------------------------------------------------------------
struct Material {
  std::string name;
  Color color = Color::white();     // the base colour ("_Color")
  Color emission = Color::black();  // added on top of the lit colour; black: no glow
  bool unlit = false;               // the colour as is, no lighting or shadows
  bool transparent = false;         // blended by alpha, drawn after the opaque, far to near

  static void DescribeStruct(FieldListBuilder<Material>& f);
};

// The registry of named materials, shared by every renderer that names them.
class Materials {
 public:
  // The material of that name; null when none is registered.
  static std::shared_ptr<Material> Find(std::string_view name);
  // Registers m under m.name. A material already registered under that name is updated in
  // place, so every renderer that shares it sees the change.
  static std::shared_ptr<Material> Register(const Material& m);
  // {"Wood": {"color": ...}, "Steel": {...}}; each entry's name is its key. Either all entries
  // load or none does; false with `error` naming the file and the JSON path.
  static bool Load(const Json& j, std::string& error, std::string_view file = "materials");
  static bool LoadFile(std::string_view contentPath, std::string& error);
  // White and lit: what a renderer without a material draws with.
  static const std::shared_ptr<Material>& Default();
  static void Clear();
};

// A material field in JSON: a registered name, or an object of Material fields (optionally
// {"base": "Wood", ...} to start from a registered one); null for none. Clones share it.
template <>
struct FieldTraits<std::shared_ptr<Material>> : PlainCopy<std::shared_ptr<Material>> {
  static bool Read(const Json& j, std::shared_ptr<Material>& out, LoadContext& ctx);
};

// ---- layers as a field -------------------------------------------------------------------
// JSON: an integer bit mask, "Everything", "Nothing", or a list of layer names and numbers.
struct LayerMask {
  uint32_t value = Layers::Everything;
  constexpr bool Contains(int layer) const { return Layers::Contains(value, layer); }
  constexpr bool operator==(const LayerMask&) const = default;
};
template <>
struct FieldTraits<LayerMask> : PlainCopy<LayerMask> {
  static bool Read(const Json& j, LayerMask& out, LoadContext& ctx);
};

// ---- mesh renderer -----------------------------------------------------------------------
// A colour that replaces the material's for one renderer (the nail's heat glow). JSON: a
// colour (on), false or null (off), or {"enabled": bool, "color": colour}.
struct ColorOverride {
  bool enabled = false;
  Color color = Color::white();
  constexpr bool operator==(const ColorOverride&) const = default;
};
template <>
struct FieldTraits<ColorOverride> : PlainCopy<ColorOverride> {
  static bool Read(const Json& j, ColorOverride& out, LoadContext& ctx);
};

class Camera;

// Builds a renderer's mesh only for the frames it is drawn (the noise surface): a component
// that also derives from this names itself with MeshRenderer::SetMeshBuilder, and whoever draws
// the renderer calls MeshRenderer::WillRender first, so a mesh nobody draws costs nothing.
class MeshBuilder {
 public:
  // Brings the mesh up to date for the current frame. Called before the mesh or its bounds are
  // read for drawing, possibly more than once a frame.
  virtual void BuildMeshForDrawing() = 0;

 protected:
  ~MeshBuilder() = default;
};

class MeshRenderer final : public Component {
  NG_COMPONENT(MeshRenderer, Component)
 public:
  std::shared_ptr<Mesh> mesh;                // nothing is drawn without one
  std::shared_ptr<Material> sharedMaterial;  // null draws with Materials::Default()
  bool castShadows = true;
  bool receiveShadows = true;
  ColorOverride colorOverride;

  static void Describe(TypeBuilder<MeshRenderer>& t);

  // A shared primitive (Mesh::Primitive); false (mesh unchanged) for an unknown shape.
  bool SetMesh(std::string_view primitive, Vector3 size = Vector3::one(), int segments = 0);
  void SetMesh(std::shared_ptr<Mesh> m) { mesh = std::move(m); }

  // Swaps the material (the gallery's locked look). Drops this renderer's own copy, if any.
  void SetMaterial(std::shared_ptr<Material> m);
  // A registered material; false (material unchanged, error logged) for an unknown name.
  bool SetMaterial(std::string_view name);
  // The material drawn with: the shared one, or the default.
  const Material& DrawMaterial() const { return sharedMaterial ? *sharedMaterial : *Materials::Default(); }
  // This renderer's own copy of its material, made on the first call from the current one;
  // changes to it touch this renderer only. SetMaterial replaces it. A copy made by Instantiate
  // starts out sharing the original's material (own copy included) and makes its own on call.
  const std::shared_ptr<Material>& OwnMaterial();
  bool hasOwnMaterial() const { return ownMaterial_; }

  // Property-block style: the shared material is never touched.
  void SetColorOverride(Color c) { colorOverride = {true, c}; }
  void ClearColorOverride() { colorOverride.enabled = false; }
  bool hasColorOverride() const { return colorOverride.enabled; }
  Color EffectiveColor() const { return colorOverride.enabled ? colorOverride.color : DrawMaterial().color; }

  // The mesh's bounds through the object's transform (a box around the moved corners).
  Bounds worldBounds() const;

  // `owner` builds the mesh when it is about to be drawn (null: nobody, the mesh is as set).
  // Not copied by Instantiate: the clone's own builder names itself.
  void SetMeshBuilder(Component* owner, MeshBuilder* builder);
  // Before the mesh is read for drawing: runs the builder's BuildMeshForDrawing while the
  // builder is active and enabled (a disabled one leaves its mesh as it last was).
  void WillRender() {
    if (builder_) RunBuilder();
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void RunBuilder();
  bool ownMaterial_ = false;
  Ref<Component> builderOwner_;
  MeshBuilder* builder_ = nullptr;
};

// ---- camera ------------------------------------------------------------------------------
enum class CameraClearFlags { SolidColor = 0, Depth = 1, Nothing = 2 };

// A part of the screen in fractions of its width and height, from the bottom-left.
struct Viewport {
  float x = 0, y = 0, width = 1, height = 1;
  static void DescribeStruct(FieldListBuilder<Viewport>& f);
  constexpr bool operator==(const Viewport&) const = default;
};

struct Ray {
  Vector3 origin{};
  Vector3 direction{0, 0, 1};  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Looks along its transform's forward (+Z), up along its up. The view space is the camera's
// own left-handed space (no mirror), so view z is the distance in front of the camera.
class Camera final : public Component {
  NG_COMPONENT(Camera, Component)
 public:
  float fieldOfView = 60;  // vertical, in degrees (perspective)
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height in world units (orthographic)
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  // With an alpha above 0 (and a solid-colour clear) the clear is a backdrop fixed to the
  // screen: backgroundColor at the top fading to this at the bottom, brighter in the middle,
  // so a view looks alike from any angle (no horizon turns with the camera).
  Color backdropBottom{0, 0, 0, 0};
  LayerMask cullingMask;  // the layers drawn (all by default)
  float depth = 0;        // cameras draw in increasing depth
  Viewport rect;          // where on the screen it draws
  // A UI camera when >= 0: it draws only this layer (the UI's 3D views, UIObject3D), after the
  // UI, and ignores cullingMask. The gallery's miniatures use "UI" (5), the offer preview 9.
  int targetLayer = -1;

  static void Describe(TypeBuilder<Camera>& t);

  bool isUICamera() const { return targetLayer >= 0; }
  // The layers this camera draws: targetLayer alone for a UI camera, else cullingMask.
  uint32_t EffectiveMask() const;
  bool RendersLayer(int layer) const { return Layers::Contains(EffectiveMask(), layer); }
  // The culling test: does this camera draw objects of go's layer?
  bool Renders(const GameObject& go) const { return RendersLayer(go.layer()); }

  // The screen in pixels (the scene's InputSystem screen size) and this camera's part of it.
  Vector2 screenSize() const;
  float pixelX() const;
  float pixelY() const;
  float pixelWidth() const;
  float pixelHeight() const;
  float aspect() const;

  // Matrix4x4 conventions: column vectors, clip z in [-1, 1].
  Matrix4x4 worldToCameraMatrix() const;  // world -> view (scale of the transform ignored)
  Matrix4x4 cameraToWorldMatrix() const;
  Matrix4x4 projectionMatrix() const;  // view -> clip
  Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

  // Screen point: x, y in pixels from the screen's bottom-left, z the distance in front of the
  // camera along its forward (negative: behind it). Viewport point: x, y in 0..1 of this
  // camera's rect instead of pixels.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // WorldToScreenPoint for many points at once (the corners of every piece of a model): the
  // matrices and the pixel rect are worked out once, the answers are the same to the bit.
  struct ScreenProjection {
    Matrix4x4 view, projection;
    float x = 0, y = 0, width = 0, height = 0;  // this camera's pixel rect
    Vector3 ToViewport(Vector3 world) const;
    Vector3 ToScreen(Vector3 world) const;
  };
  ScreenProjection Projection() const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  // From the near plane through the screen point, away from the camera.
  Ray ScreenPointToRay(Vector2 screen) const;
  // A pointer position (pixels from the top-left) as a screen point (from the bottom-left).
  static Vector2 PointerToScreen(Vector2 pointer, Vector2 screenSize) { return {pointer.x, screenSize.y - pointer.y}; }

  // The enabled non-UI camera of the active scene with the lowest depth (the first enabled
  // on a tie); null when there is none.
  static Camera* main();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// ---- light -------------------------------------------------------------------------------
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

// A directional light: it shines along its transform's forward. The game's shadow light is
// turned by turning its holder.
class Light final : public Component {
  NG_COMPONENT(Light, Component)
 public:
  Color color = Color::white();
  float intensity = 1;
  LightShadows shadows = LightShadows::Soft;
  float shadowStrength = 1;  // 0: shadows invisible, 1: the light is fully blocked
  LayerMask cullingMask;     // the layers it lights

  static void Describe(TypeBuilder<Light>& t);

  // The direction the light travels (unit length).
  Vector3 direction() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// ---- what the renderer reads ---------------------------------------------------------------
// One per scene: the enabled renderers, cameras and lights, each list in enable order. It has
// no per-frame work; its order (2000) only places it after everything else.
class RenderSystem final : public SceneSystem {
 public:
  int Order() const override { return 2000; }

  const std::vector<MeshRenderer*>& Renderers() const { return renderers_; }
  const std::vector<Camera*>& Cameras() const { return cameras_; }
  const std::vector<Light*>& Lights() const { return lights_; }

  // The cameras in drawing order: the non-UI cameras by depth, then the UI cameras by depth
  // (enable order on ties). `out` is cleared first; with its capacity reserved this allocates
  // nothing.
  void SortedCameras(std::vector<Camera*>& out) const;
  // What `camera` draws: enabled renderers with a mesh, on layers the camera draws; the opaque
  // ones first in enable order, then the transparent ones from far to near. Each one's mesh
  // builder runs first (MeshRenderer::WillRender). `out` is cleared first; with its capacity
  // reserved this allocates nothing.
  void CollectVisible(const Camera& camera, std::vector<MeshRenderer*>& out);
  // The light that casts the scene's shadows: the brightest enabled light with shadows (the
  // first on a tie), else the brightest light; null when there is none.
  Light* MainLight() const;

 private:
  friend class MeshRenderer;
  friend class Camera;
  friend class Light;
  template <class T>
  static void Remove(std::vector<T*>& list, T* item);
  std::vector<MeshRenderer*> renderers_;
  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  struct Sorted {
    float depth;
    int order;
    MeshRenderer* renderer;
  };
  std::vector<Sorted> transparent_;
};

// Registers every component type of the rendering, particle, audio and pool modules.
void RegisterRenderTypes();

}  // namespace ng

NG_ENUM_NAMES(ng::CameraClearFlags, {"SolidColor", 0}, {"Depth", 1}, {"Nothing", 2})
NG_ENUM_NAMES(ng::LightShadows, {"None", 0}, {"Hard", 1}, {"Soft", 2})
