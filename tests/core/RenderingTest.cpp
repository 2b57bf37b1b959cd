// The rendering model: materials and their registry, the per-renderer colour override and
// material copies, loading renderers, cameras and lights from prefabs, camera projection both
// ways, culling masks, and what the render system hands the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "support/AllocCounter.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {

// The helpers create their objects in the live scene held by ts. The tests that load prefabs also
// rely on SetUp having registered the render component types, because files name them by string.
class Rendering : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderTypes();
    Content::SetRoot(NG_TEST_DATA_DIR);
  }
  // Passing null as primitive leaves the renderer without a mesh, a state in which it is
  // registered but never drawn.
  MeshRenderer* Renderer(const char* name, const char* primitive = "box", int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    auto* r = go->AddComponent<MeshRenderer>();
    if (primitive) r->SetMesh(primitive);
    return r;
  }
  // The rotation stays at its default, so the camera looks along +z: from z = -10 the origin is 10
  // units ahead.
  Camera* MakeCamera(Vector3 at, const char* name = "Cam") {
    GameObject* go = GameObject::Create(name);
    go->transform().SetPosition(at);
    return go->AddComponent<Camera>();
  }
  TestScene ts;
};

}  // namespace

TEST_F(Rendering, ColourOverrideAndOwnCopiesLeaveTheSharedMaterialAlone) {
  auto wood = Materials::Register({.name = "Wood", .color = {0.6f, 0.4f, 0.2f}});
  MeshRenderer* a = Renderer("A");
  MeshRenderer* b = Renderer("B");
  ASSERT_TRUE(a->SetMaterial("Wood"));
  ASSERT_TRUE(b->SetMaterial("Wood"));

  // The override is stored on the renderer and hides the material's colour. B and the material
  // itself therefore stay as they were, and clearing it brings the material's colour back.
  a->SetColorOverride(Color::red());
  EXPECT_EQ(a->EffectiveColor(), Color::red());
  EXPECT_EQ(b->EffectiveColor(), wood->color);
  EXPECT_EQ(wood->color, (Color{0.6f, 0.4f, 0.2f}));
  EXPECT_EQ(a->sharedMaterial, wood);  // still shared
  a->ClearColorOverride();
  EXPECT_EQ(a->EffectiveColor(), wood->color);

  // Updating the registered material reaches every renderer that shares it...
  Materials::Register({.name = "Wood", .color = Color::green()});
  EXPECT_EQ(a->EffectiveColor(), Color::green());
  EXPECT_EQ(b->EffectiveColor(), Color::green());

  // ...except one with its own copy, whose changes stay its own.
  std::shared_ptr<Material> own = a->OwnMaterial();
  EXPECT_TRUE(a->hasOwnMaterial());
  EXPECT_NE(own, wood);
  EXPECT_EQ(a->OwnMaterial(), own);  // made once
  own->color = Color::blue();
  EXPECT_EQ(a->EffectiveColor(), Color::blue());
  EXPECT_EQ(b->EffectiveColor(), Color::green());
  EXPECT_EQ(wood->color, Color::green());

  // The gallery's swap: a locked look, then the cached copy back.
  auto locked = Materials::Register({.name = "Locked", .color = Color::black()});
  a->SetMaterial(locked);
  // Assigning a material from outside ends the ownership, so a later OwnMaterial would not hand
  // out the shared "Locked" object for editing.
  EXPECT_FALSE(a->hasOwnMaterial());
  EXPECT_EQ(a->EffectiveColor(), Color::black());
  // The local pointer kept the copy alive while "Locked" was shown, so its blue comes back
  // unchanged.
  a->SetMaterial(own);
  EXPECT_EQ(a->EffectiveColor(), Color::blue());

  LogCapture log;
  // An unknown name is refused and logged, and the renderer keeps the material it had.
  EXPECT_FALSE(a->SetMaterial("Marble"));
  EXPECT_EQ(a->sharedMaterial, own);
  EXPECT_TRUE(log.Contains("unknown material \"Marble\""));

  // No material: the default, white and lit.
  MeshRenderer* c = Renderer("C");
  EXPECT_EQ(c->EffectiveColor(), Color::white());
  EXPECT_FALSE(c->DrawMaterial().unlit);
}

TEST_F(Rendering, MaterialFilesLoadWhollyOrNotAtAll) {
  std::string error;
  ASSERT_TRUE(Materials::LoadFile("render/materials.json", error)) << error;
  auto steel = Materials::Find("Steel");
  ASSERT_TRUE(steel);
  EXPECT_EQ(steel->name, "Steel");
  EXPECT_EQ(steel->color, (Color{0.7f, 0.7f, 0.75f}));
  EXPECT_EQ(steel->emission, (Color{0.1f, 0, 0}));
  EXPECT_TRUE(Materials::Find("Glass")->transparent);
  EXPECT_TRUE(Materials::Find("Sky")->unlit);
  EXPECT_EQ(Materials::Find("Wood")->emission, Color::black());

  LogCapture log;
  EXPECT_FALSE(Materials::LoadFile("render/bad_materials.json", error));
  // Only the file and JSON path are compared; the reason that follows them is left open.
  EXPECT_NE(error.find("render/bad_materials.json: /Bad/color"), std::string::npos) << error;
  EXPECT_EQ(Materials::Find("Good"), nullptr);  // the good entry before it did not stay either
  EXPECT_FALSE(Materials::LoadFile("render/none.json", error));
}

TEST_F(Rendering, PrefabsAuthorRenderersCamerasAndLights) {
  std::string error;
  // Has to come before the prefab: material names are resolved while the prefab loads, and an
  // unknown one fails it.
  ASSERT_TRUE(Materials::LoadFile("render/materials.json", error)) << error;
  LoadResult r = Assets::LoadPrefab("render/props.json");
  ASSERT_TRUE(r) << r.error;
  GameObject* props = Instantiate(r.root);
  ASSERT_TRUE(props);

  auto* rod = props->GetComponent<MeshRenderer>();
  ASSERT_TRUE(rod);
  // Asking for the same primitive with the same arguments gives an equal mesh, so the expected
  // value can be built here instead of being looked up.
  EXPECT_EQ(rod->mesh, Mesh::Primitive("cylinder", {0.2f, 1, 0.2f}, 8));
  EXPECT_EQ(rod->sharedMaterial, Materials::Find("Steel"));
  EXPECT_FALSE(rod->castShadows);
  EXPECT_TRUE(rod->receiveShadows);
  EXPECT_TRUE(rod->hasColorOverride());
  EXPECT_EQ(rod->EffectiveColor(), Color::red());
  // The clone shares the template's mesh and material.
  EXPECT_EQ(rod->mesh, r.root->GetComponent<MeshRenderer>()->mesh);

  auto* crate = props->transform().Find("Crate")->gameObject()->GetComponent<MeshRenderer>();
  EXPECT_EQ(crate->mesh, Mesh::Primitive("box"));
  ASSERT_TRUE(crate->sharedMaterial);
  // An inline material that starts from a registered one must become a separate object, or its
  // colour would spread to everything that uses "Wood".
  EXPECT_NE(crate->sharedMaterial, Materials::Find("Wood"));  // its own, built on Wood
  Color c;
  ASSERT_TRUE(Color::FromHex("#112233", c));
  EXPECT_EQ(crate->sharedMaterial->color, c);
  EXPECT_FALSE(crate->receiveShadows);

  auto* cam = props->transform().Find("Cam")->gameObject()->GetComponent<Camera>();
  EXPECT_EQ(cam->fieldOfView, 40);
  EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.1f);
  EXPECT_EQ(cam->farClipPlane, 50);
  EXPECT_EQ(cam->cullingMask.value, Layers::Mask(Layers::Default, 9));
  EXPECT_EQ(cam->clearFlags, CameraClearFlags::Depth);
  EXPECT_EQ(cam->depth, 2);
  // Fractions of the screen as x, y, width, height: here the middle half, from 0.25 to 0.75 of the
  // width, at full height.
  EXPECT_EQ(cam->rect, (Viewport{0.25f, 0, 0.5f, 1}));
  EXPECT_FALSE(cam->isUICamera());
  auto* ui = props->transform().Find("UICam")->gameObject()->GetComponent<Camera>();
  EXPECT_TRUE(ui->orthographic);
  EXPECT_EQ(ui->orthographicSize, 3);
  EXPECT_TRUE(ui->isUICamera());

  auto* sun = props->transform().Find("Sun")->gameObject()->GetComponent<Light>();
  EXPECT_EQ(sun->color, (Color{1, 0.9f, 0.8f}));
  EXPECT_FLOAT_EQ(sun->intensity, 1.2f);
  EXPECT_EQ(sun->shadows, LightShadows::Hard);
  EXPECT_EQ(sun->shadowStrength, 0.5f);
  // The light has no direction of its own to load; it is the object's rotation applied to forward.
  ExpectNear(sun->direction(), Quaternion::Euler(50, -30, 0) * Vector3::forward(), 1e-5f, "light direction");

  struct Bad {
    const char* file;
    const char* error;
  };
  // The path in each message points at the exact element: cullingMask/1 is the second entry of the
  // mask's list.
  const Bad bad[] = {
      {"render/bad_material_ref.json", "/components/0/material: unknown material \"Marble\""},
      {"render/bad_mesh.json", "/components/0/mesh: unknown primitive \"torus\""},
      {"render/bad_mask.json", "/components/0/cullingMask/1: unknown layer \"Nowhere\""},
  };
  LogCapture log;
  for (const Bad& b : bad) {
    LoadResult f = Assets::LoadPrefab(b.file);
    EXPECT_FALSE(f) << b.file;
    EXPECT_NE(f.error.find(b.error), std::string::npos) << f.error;
  }
}

TEST_F(Rendering, CameraMapsKnownPointsToTheScreen) {
  // The expected pixels below all rest on this size, with an aspect of 540 / 960 = 0.5625.
  ts.scene().System<InputSystem>().SetScreenSize({540, 960});
  Camera* cam = MakeCamera({0, 0, -10});
  cam->fieldOfView = 60;
  // 10 * tan(30°) is about 5.77, and times 0.5625 gives a half width of about 3.25.
  const float halfH = 10 * std::tan(30 * Mathf::Deg2Rad);  // half the view's height at the origin
  const float halfW = halfH * 540.0f / 960.0f;

  struct Case {
    Vector3 world;
    Vector3 screen;
  };
  // Screen points count from the bottom-left corner with y upwards, and z is the depth in front of
  // the camera. A quarter of the view's width right of centre is 270 + 135 = 405. At depth 20 the
  // half height has doubled to about 11.55, so halfH covers half of the upper 480 pixels: 480 +
  // 240 = 720.
  const Case cases[] = {
      {{0, 0, 0}, {270, 480, 10}},         {{0, halfH, 0}, {270, 960, 10}},  // top edge
      {{-halfW, -halfH, 0}, {0, 0, 10}},                                     // bottom-left corner
      {{halfW / 2, 0, 0}, {405, 480, 10}},                                   // halfway to the right edge
      {{0, halfH, 10}, {270, 720, 20}},                                      // twice as far: half as high
  };
  for (const Case& c : cases) {
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-3f, "to screen");
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-4f, "to world");
  }
  // The sign of z is how a caller can tell that a point lies behind the camera.
  EXPECT_LT(cam->WorldToScreenPoint({0, 0, -20}).z, 0);  // behind the camera

  // Orthographic: size is half the view's height, whatever the distance.
  cam->orthographic = true;
  cam->orthographicSize = 5;
  ExpectNear(cam->WorldToScreenPoint({0, 5, 0}), {270, 960, 10}, 1e-3f, "ortho top");
  ExpectNear(cam->WorldToScreenPoint({0, -5, 30}), {270, 0, 40}, 1e-3f, "ortho bottom, far");
  // Depth 3 from z = -10 is z = -7, and the right edge lies at 5 * 0.5625 = 2.8125.
  ExpectNear(cam->ScreenToWorldPoint({540, 480, 3}), {5 * 540.0f / 960.0f, 0, -7}, 1e-4f, "ortho right edge");

  // A camera on the right half of the screen.
  cam->orthographic = false;
  cam->rect = {0.5f, 0, 0.5f, 1};
  // The aspect belongs to the camera's own rectangle, not to the screen: half of 540 is 270 pixels
  // wide.
  EXPECT_FLOAT_EQ(cam->aspect(), 270.0f / 960.0f);
  // The rectangle starts at pixel 270 and its centre is 135 further on, so 405.
  ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {405, 480, 10}, 1e-3f, "viewport rect");
  // Viewport points are fractions of the camera's rectangle, so the centre stays 0.5 although it
  // lies at 0.75 of the screen.
  ExpectNear(cam->WorldToViewportPoint({0, halfH, 0}), {0.5f, 1, 10}, 1e-5f, "viewport point");

  // Pointer positions count y from the top, screen points from the bottom: 960 - 100 = 860. x is
  // unchanged.
  EXPECT_EQ(Camera::PointerToScreen({10, 100}, {540, 960}), (Vector2{10, 860}));
}

TEST_F(Rendering, TurnedCameraRoundTripsAndItsMatricesAgree) {
  Camera* cam = MakeCamera({6, 4, -3});
  cam->transform().LookAt({0, 1, 0});
  cam->fieldOfView = 45;
  const Vector3 points[] = {{0, 1, 0}, {1, 2, 3}, {-2, 0.5f, 1}, {4, 4, 4}};
  // Taken once for all points, so the camera must not be moved or changed inside the loop.
  Matrix4x4 vp = cam->viewProjectionMatrix();
  for (Vector3 p : points) {
    Vector3 s = cam->WorldToScreenPoint(p);
    ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-4f, "round trip");
    // z is the distance along the view direction, not the straight-line distance to the point; the
    // two differ for points off the centre line.
    EXPECT_NEAR(s.z, Vector3::Dot(p - cam->transform().position(), cam->transform().forward()), 1e-4f);
    // The matrices say the same as the point functions.
    Vector3 ndc = vp.MultiplyPoint(p);
    Vector3 v = cam->WorldToViewportPoint(p);
    // The matrix yields -1 to 1 across the view and viewport points run from 0 to 1, so halve and
    // add 0.5: -1 becomes 0 and 0 becomes 0.5.
    EXPECT_NEAR(ndc.x * 0.5f + 0.5f, v.x, 1e-5f);
    EXPECT_NEAR(ndc.y * 0.5f + 0.5f, v.y, 1e-5f);
    // A ray through the point's screen position passes through the point.
    Ray ray = cam->ScreenPointToRay({s.x, s.y});
    Vector3 toP = p - ray.origin;
    // The dot product finds the spot on the ray nearest to the point, and the two coincide only if
    // the ray passes through it. This needs a direction of length 1, which is checked below.
    float along = Vector3::Dot(toP, ray.direction);
    ExpectNear(ray.GetPoint(along), p, 1e-3f, "ray");
    EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);
  }
  // On the centre line depth and straight distance are equal: sqrt(36 + 9 + 9), about 7.35. The
  // expected centre also needs a 540 by 960 screen, which this test does not set itself.
  ExpectNear(cam->WorldToScreenPoint({0, 1, 0}), {270, 480, Vector3::Distance({6, 4, -3}, {0, 1, 0})}, 1e-3f,
             "the looked-at point is the screen centre");
  // Something to the camera's right lands right of the centre, at the same height.
  Vector3 right = cam->transform().position() + cam->transform().forward() * 5 + cam->transform().right();
  Vector3 s = cam->WorldToScreenPoint(right);
  EXPECT_GT(s.x, 270);
  EXPECT_NEAR(s.y, 480, 1e-3f);
  ExpectNear((cam->worldToCameraMatrix() * cam->cameraToWorldMatrix()).MultiplyPoint({1, 2, 3}), {1, 2, 3}, 1e-5f);
  // The camera's scale never bends its view.
  cam->transform().SetLocalScale({2, 3, 4});
  ExpectNear(cam->WorldToScreenPoint({0, 1, 0}), {270, 480, Vector3::Distance({6, 4, -3}, {0, 1, 0})}, 1e-3f,
             "scaled camera");
}

TEST_F(Rendering, CullingMaskDecidesWhatACameraDraws) {
  // With targetLayer -1 the mask decides. With a layer there, only that layer is drawn, whatever
  // the mask says: even mask 0 draws layer 9 in the last row.
  struct Case {
    uint32_t mask;
    int targetLayer;
    int layer;
    bool drawn;
  };
  const Case cases[] = {
      {Layers::Everything, -1, 0, true},
      {Layers::Everything, -1, 31, true},
      {Layers::Mask(Layers::Default, 9), -1, 9, true},
      {Layers::Mask(Layers::Default, 9), -1, Layers::UI, false},
      {0, -1, 0, false},
      {Layers::Everything, Layers::UI, Layers::UI, true},
      {Layers::Everything, Layers::UI, 0, false},  // a UI camera ignores its mask
      {0, 9, 9, true},
  };
  Camera* cam = MakeCamera({0, 0, -10});
  GameObject* thing = GameObject::Create("Thing");
  // Camera and object are reused, so each row sets all three inputs and nothing carries over from
  // the row before.
  for (const Case& c : cases) {
    cam->cullingMask.value = c.mask;
    cam->targetLayer = c.targetLayer;
    thing->SetLayer(c.layer);
    EXPECT_EQ(cam->Renders(*thing), c.drawn)
        << "mask " << c.mask << " target " << c.targetLayer << " layer " << c.layer;
  }
}

TEST_F(Rendering, RenderSystemListsWhatEachCameraDraws) {
  auto glass = Materials::Register({.name = "Glass", .color = {1, 1, 1, 0.4f}, .transparent = true});
  MeshRenderer* a = Renderer("A");
  MeshRenderer* ui = Renderer("Ui", "box", Layers::UI);
  MeshRenderer* preview = Renderer("Preview", "sphere", 9);
  MeshRenderer* off = Renderer("Off");
  // Several renderers must stay out of the lists, each for its own reason: disabled, without a
  // mesh, on an inactive object, or destroyed.
  off->SetEnabled(false);
  Renderer("NoMesh", nullptr);
  MeshRenderer* hidden = Renderer("Hidden");
  hidden->gameObject()->SetActive(false);
  MeshRenderer* nearGlass = Renderer("NearGlass");
  nearGlass->SetMaterial(glass);
  nearGlass->transform().SetPosition({0, 0, 2});
  MeshRenderer* farGlass = Renderer("FarGlass");
  farGlass->SetMaterial(glass);
  farGlass->transform().SetPosition({0, 0, 8});
  MeshRenderer* gone = Renderer("Gone");
  Destroy(gone->gameObject());

  Camera* main = MakeCamera({0, 0, -10}, "Main");
  main->cullingMask.value = Layers::Mask(Layers::Default, 9);
  Camera* uiCam = MakeCamera({0, 0, -10}, "UiCam");
  uiCam->targetLayer = Layers::UI;
  // The lowest depth of the three cameras, yet it must sort last, because cameras with a target
  // layer come after the ordinary ones.
  uiCam->depth = -5;
  Camera* back = MakeCamera({0, 0, -10}, "Back");
  back->depth = -1;

  RenderSystem& rs = ts.scene().System<RenderSystem>();
  std::vector<MeshRenderer*> out;
  out.reserve(16);
  rs.CollectVisible(*main, out);
  // Opaque renderers come first, then transparent ones from far to near so that they blend
  // correctly. From z = -10 the glasses are 18 and 12 away, so FarGlass leads. Ui is missing
  // because its layer is not in the mask.
  EXPECT_EQ(out, (std::vector<MeshRenderer*>{a, preview, farGlass, nearGlass}));
  // The same vector is passed again without clearing it: CollectVisible replaces the contents and
  // does not append.
  rs.CollectVisible(*uiCam, out);
  EXPECT_EQ(out, (std::vector<MeshRenderer*>{ui}));

  // Seen from the other side, the glass order turns round; collecting again allocates nothing.
  main->transform().SetPosition({0, 0, 20});
  main->transform().LookAt({0, 0, 0});
  // This call lets buffers grow to the size they need, so that the counted call after it measures
  // the steady state of a running frame.
  rs.CollectVisible(*main, out);
  uint64_t before = testing_support::AllocationCount();
  rs.CollectVisible(*main, out);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  EXPECT_EQ(out, (std::vector<MeshRenderer*>{a, preview, nearGlass, farGlass}));

  std::vector<Camera*> cams;
  cams.reserve(4);
  before = testing_support::AllocationCount();
  rs.SortedCameras(cams);
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
  // Back has depth -1 and goes before Main, which keeps its default depth.
  EXPECT_EQ(cams, (std::vector<Camera*>{back, main, uiCam}));
  // The main camera is the first ordinary one in that order. Disabling Back hands the role to
  // Main, never to the UI camera.
  EXPECT_EQ(Camera::main(), back);
  back->SetEnabled(false);
  EXPECT_EQ(Camera::main(), main);
  rs.SortedCameras(cams);
  EXPECT_EQ(cams, (std::vector<Camera*>{main, uiCam}));

  off->SetEnabled(true);
  hidden->gameObject()->SetActive(true);
  // NoMesh is listed because this is every enabled renderer, drawable or not; the destroyed Gone
  // has left.
  ASSERT_EQ(rs.Renderers().size(), 8u);  // A, Ui, Preview, NoMesh, NearGlass, FarGlass, Off, Hidden
  // Off was created before NoMesh but enabled again later, so it moved to the end, just before
  // Hidden.
  EXPECT_EQ(rs.Renderers()[6], off);     // enable order

  // Bounds through the transform.
  a->transform().SetPosition({1, 2, 3});
  a->transform().SetLocalScale({2, 1, 1});
  // A quarter turn about y lays the stretched x side along z, so a unit box scaled by (2, 1, 1)
  // measures (1, 1, 2) in the world.
  a->transform().SetEulerAngles({0, 90, 0});
  ExpectNear(a->worldBounds().center, {1, 2, 3}, 1e-5f);
  ExpectNear(a->worldBounds().size(), {1, 1, 2}, 1e-5f, "a turned, stretched box");
}

TEST_F(Rendering, MainLightIsTheBrightestShadowCaster) {
  RenderSystem& rs = ts.scene().System<RenderSystem>();
  EXPECT_EQ(rs.MainLight(), nullptr);
  auto make = [](const char* name, float intensity, LightShadows shadows) {
    auto* l = GameObject::Create(name)->AddComponent<Light>();
    l->intensity = intensity;
    l->shadows = shadows;
    return l;
  };
  Light* fill = make("Fill", 2, LightShadows::None);
  // Without any shadow caster the brightest other light is used, so a scene with lights still has
  // a main one.
  EXPECT_EQ(rs.MainLight(), fill);
  Light* sun = make("Sun", 1, LightShadows::Soft);
  Light* dim = make("Dim", 0.5f, LightShadows::Hard);
  // Fill is twice as bright but casts no shadows, so the choice is between Sun at 1 and Dim at
  // 0.5.
  EXPECT_EQ(rs.MainLight(), sun);
  // Taking the casters away one by one walks down the order: Dim next, and after it is destroyed
  // Fill again, so the answer must not be kept from an earlier call.
  sun->gameObject()->SetActive(false);
  EXPECT_EQ(rs.MainLight(), dim);
  Destroy(dim->gameObject());
  EXPECT_EQ(rs.MainLight(), fill);

  // It shines along its holder's forward: turning the holder turns the light.
  GameObject* holder = GameObject::Create("Holder");
  // The light itself is never turned, so the new direction can only come from the parent. A turn
  // of 90 degrees about x tips forward to straight down.
  fill->transform().SetParent(&holder->transform());
  holder->transform().SetLocalEulerAngles({90, 0, 0});
  ExpectNear(fill->direction(), Vector3::down(), 1e-5f, "pointing down");
}
