// The 3D renderer drawing small scenes into the shared hidden surface, checked by reading the
// pixels back: placement, lighting, shadows, colour overrides, culling, canvases, blending,
// mesh uploads, instancing, particles and the UI's screen-space meshes.
// Set NG_TEST_PNG_DIR to a folder to keep the pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Input.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "core/UIRect.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "platform/render/ShadowMap.h"
#include "support/AllocCounter.h"
#include "support/GlFixture.h"
#include "support/TestScene.h"

namespace ng {
namespace {

// Builds little worlds out of boxes, ground, lights and cameras, draws them with the renderer and
// compares pixels and draw statistics with values worked out by hand. A test calls Start once,
// adds its objects through the fixture's helpers, then calls Frame, which steps the scene, renders
// it and refills pixels_. At and AtScreen read from pixels_, so a colour read from them belongs to
// the latest readback. The counts come from renderer.stats() and show how the picture was made:
// draws, instances, uploads and shadow casters. The last test works on the shadow fitting alone
// and needs no drawing surface.
constexpr int kW = 540, kH = 960;
constexpr const char* kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

struct Px {
  int r = 0, g = 0, b = 0;
  // Integer brightness with weights that add up to 1000, so white gives 255 and black 0. Red (255,
  // 0, 0) gives 76. The shadow tests compare this value, because a shadow changes brightness more
  // than hue.
  int luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};
std::ostream& operator<<(std::ostream& o, const Px& p) { return o << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

// Makes a new Material on each call, so two boxes built with the same colour still hold separate
// material objects. Tests that need a truly shared material keep the pointer and assign it
// themselves. With unlit set, the pixel can be predicted straight from the colour; lit colours are
// only checked with margins.
std::shared_ptr<Material> Flat(Color c, bool unlit = false, bool transparent = false) {
  return std::make_shared<Material>(Material{.name = "test", .color = c, .unlit = unlit, .transparent = transparent});
}

class SceneRenderTest : public test::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    // A failed assertion in the base SetUp only returns from that function, so it has to be
    // checked for here before a scene is built on top of it.
    if (HasFatalFailure()) return;
    scene_ = std::make_unique<testing_support::TestScene>();
    scene_->scene().System<InputSystem>().SetScreenSize({kW, kH});
  }
  void TearDown() override {
    // The renderer shuts down while the scene and its meshes still exist; the scene goes
    // afterwards. The shadow test also calls this between its cases, the first time before the
    // renderer was ever started.
    renderer.Shutdown();
    scene_.reset();
  }

  // Kept apart from SetUp so that a test can choose the shadow setting before the renderer starts.
  // It must run before the first Frame. An ASSERT here ends only this helper, not the test that
  // called it.
  void Start(bool shadows = true) {
    RenderSettings s;
    s.shadows = shadows;
    s.fontFile = kFont;
    std::string error;
    ASSERT_TRUE(renderer.Init(s, error)) << error;
  }

  // The size goes into the mesh, not into the transform's scale, so the scale stays free for tests
  // that change it. The position is the centre of the box: a box 1 high stands on the ground at y
  // = 0.5.
  MeshRenderer* Box(const std::string& name, Vector3 pos, Vector3 size, Color color, Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform().SetPosition(pos);
    auto* r = go->AddComponent<MeshRenderer>();
    r->SetMesh("box", size);
    r->SetMaterial(Flat(color));
    return r;
  }
  MeshRenderer* Ground(Color color = {0.9f, 0.9f, 0.9f}) {
    GameObject* go = GameObject::Create("Ground");
    auto* r = go->AddComponent<MeshRenderer>();
    r->SetMesh("plane", {20, 1, 20});
    r->SetMaterial(Flat(color));
    // The ground receives shadows without casting any, so the shadowCasters and shadowDrawCalls
    // expected by the tests count only the objects standing on it.
    r->castShadows = false;
    return r;
  }
  Camera* MakeCamera(Vector3 pos, Vector3 target) {
    GameObject* go = GameObject::Create("Camera");
    go->transform().SetPosition(pos);
    // The camera looks along the line from its position to the target, so the two points must
    // differ.
    go->transform().SetRotation(Quaternion::LookRotation(target - pos));
    auto* c = go->AddComponent<Camera>();
    // A dark blue that the test objects do not use. Its blue channel is 0.3 x 255 = 76.5, which
    // the UI camera test expects to read back as 77.
    c->backgroundColor = {0.1f, 0.1f, 0.3f, 1};
    return c;
  }
  Light* MakeLight(Vector3 dir, LightShadows shadows = LightShadows::Soft) {
    // The light hangs under a parent of its own, so a test can turn the parent and check that the
    // light's world direction follows.
    GameObject* holder = GameObject::Create("LightHolder");
    GameObject* go = GameObject::Create("Sun", &holder->transform());
    go->transform().SetRotation(Quaternion::LookRotation(dir));
    auto* l = go->AddComponent<Light>();
    l->shadows = shadows;
    return l;
  }

  // One frame of the scene, drawn and read back.
  void Frame() {
    // Each call also moves the scene on by one step, so moving things have moved once before the
    // first picture. The particle test allows for this with 2 units a second / 60.
    scene_->Step();
    renderer.Render(scene_->scene(), kW, kH);
    gl::ReadPixelsTopDown(kW, kH, pixels_);
    EXPECT_EQ(gl::TakeError(), "");
  }
  // Screen y counts up from the bottom while pixels_ holds its rows from the top, hence the flip.
  // With y = 955 the row is 960 - 1 - 955 = 4, and x = 5 then starts at byte (4 x 540 + 5) x 4 =
  // 8660. Points outside the screen are clamped and read the nearest edge pixel. A readback must
  // have filled pixels_ first.
  Px AtScreen(float x, float y) const {
    int ix = std::clamp(static_cast<int>(std::lround(x)), 0, kW - 1);
    int iy = std::clamp(static_cast<int>(std::lround(y)), 0, kH - 1);
    size_t i = (static_cast<size_t>(kH - 1 - iy) * kW + static_cast<size_t>(ix)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }
  // Depth is dropped after the projection: the result is whatever was drawn in front at that
  // pixel. Test points therefore have to be chosen where nothing else hides them from the camera.
  Px At(const Camera* cam, Vector3 world) const {
    Vector3 s = cam->WorldToScreenPoint(world);
    return AtScreen(s.x, s.y);
  }
  void Save(const std::string& name) const {
    const char* dir = std::getenv("NG_TEST_PNG_DIR");
    if (!dir) return;
    std::string error;
    EXPECT_TRUE(WritePng(std::string(dir) + "/" + name + ".png", kW, kH, pixels_, error)) << error;
  }
  // Draws made for the cameras alone. The shadow pass is counted in drawCalls too, so without the
  // subtraction the batching checks would change with the shadow setting.
  int CameraDraws() const { return renderer.stats().drawCalls - renderer.stats().shadowDrawCalls; }

  std::unique_ptr<testing_support::TestScene> scene_;
  Renderer renderer;
  std::vector<uint8_t> pixels_;
};

// The light comes from +x, above and behind the camera's side: of the faces the camera sees,
// the top and the front (-z) are lit, the left (-x) side is turned away.
const Vector3 kLightDir = Vector3{-0.6f, -1.0f, 0.4f}.normalized();

TEST_F(SceneRenderTest, BoxLandsWhereTheCameraProjectsItAndItsLitSidesAreBrighter) {
  Start();
  Ground();
  MeshRenderer* box = Box("Box", {0, 0.5f, 0}, Vector3::one(), {0.9f, 0.3f, 0.2f});
  Camera* cam = MakeCamera({-3, 3, -4}, {0, 0.5f, 0});
  MakeLight(kLightDir);
  Frame();
  Save("box");

  Px centre = At(cam, box->transform().position());
  EXPECT_GT(centre.r, centre.g + 60) << centre;  // the red box, not the grey ground
  // On the side the light comes from, so the box's shadow, which falls towards -x and +z, does not
  // reach it.
  Px beside = At(cam, {2.5f, 0, -1.5f});
  EXPECT_LT(std::abs(beside.r - beside.g), 20) << beside;  // ground there

  // One point on each visible face of the unit box. Against the light, the face normals give about
  // 0.81 for the top, 0.32 for the front and -0.49 for the left, which is why the top is held to a
  // larger margin than the front.
  Px top = At(cam, {0, 1, 0});
  Px front = At(cam, {0.1f, 0.5f, -0.5f});
  Px left = At(cam, {-0.5f, 0.5f, 0.1f});
  EXPECT_GT(top.r, left.r + 25) << top << " vs " << left;
  EXPECT_GT(front.r, left.r + 15) << front << " vs " << left;
  // The side turned away still shows its colour (the ambient keeps it bright).
  EXPECT_GT(left.r, 100) << left;
  EXPECT_GT(left.r, left.g + 40) << left;
  // One upload for the plane and one for the box.
  EXPECT_EQ(renderer.stats().meshUploads, 2);
}

// Where the top of a 2-high pillar throws its shadow on the ground.
Vector3 ShadowOfTop(Vector3 top, Vector3 dir) { return top + dir * (top.y / -dir.y); }

// A shadow needs three things at once: the renderer's setting, the light's own shadow mode and a
// caster that has casting turned on. The cases switch off one at a time and expect the shadow to
// vanish.
struct ShadowCase {
  const char* name;
  bool settingsShadows;
  LightShadows lightShadows;
  bool casts;
  bool expectShadow;
  bool hiddenFarPart = false;  // another caster far away, scaled to nothing (a part not shown yet)
};

TEST_F(SceneRenderTest, GroundIsDarkerInsideThePillarsShadowOnlyWhenShadowsAreOn) {
  const ShadowCase cases[] = {
      {"soft", true, LightShadows::Soft, true, true},
      {"hard", true, LightShadows::Hard, true, true},
      {"settings_off", false, LightShadows::Soft, true, false},
      {"light_none", true, LightShadows::None, true, false},
      {"not_casting", true, LightShadows::Soft, false, false},
      {"hidden_far_part", true, LightShadows::Soft, true, true, true},
  };
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture has already been set up once for the test, so each case first drops that state,
    // or the previous case's, and starts with an empty scene and a newly initialised renderer.
    TearDown();
    SetUp();
    Start(c.settingsShadows);
    Ground();
    MeshRenderer* pillar = Box("Pillar", {0, 1, 0}, {0.6f, 2, 0.6f}, {0.3f, 0.5f, 0.9f});
    pillar->castShadows = c.casts;
    // Hundreds of units away, this box would stretch the light's frustum enormously if its
    // position were still counted at zero scale, and the pillar's shadow would be lost in coarse
    // texels.
    if (c.hiddenFarPart) Box("Hidden", {300, 200, -400}, Vector3::one(), {1, 0, 0})->transform().SetLocalScale({});
    Camera* cam = MakeCamera({0, 7, -7}, {0, 0, 0.5f});
    MakeLight(kLightDir, c.lightShadows);
    Frame();
    Save(std::string("shadow_") + c.name);

    // Follows the light from a point on the pillar's axis down to y = 0: from height 1.7 the hit
    // is at (-1.02, 0, 0.68). Starting below the pillar's top at 2 keeps the sample inside the
    // shadow and off its edge. The open point lies on the opposite side, towards the light.
    Px inShadow = At(cam, ShadowOfTop({0, 1.7f, 0}, kLightDir));
    Px open = At(cam, {1.8f, 0, -1.5f});
    if (c.expectShadow) {
      EXPECT_LT(inShadow.luma(), open.luma() - 25) << inShadow << " vs " << open;
      EXPECT_TRUE(renderer.stats().shadowPass);
      EXPECT_EQ(renderer.stats().shadowCasters, 1);  // a hidden part neither casts nor draws
      EXPECT_EQ(renderer.stats().instances, 2);
    } else {
      // Both points lie on the same flat ground under a directional light, so without a shadow
      // they should be almost equally bright.
      EXPECT_NEAR(inShadow.luma(), open.luma(), 3) << inShadow << " vs " << open;
      EXPECT_FALSE(renderer.stats().shadowPass);
    }
  }
}

TEST_F(SceneRenderTest, TurningTheLightHolderMovesTheShadowTheNextFrame) {
  Start();
  Ground();
  Box("Pillar", {0, 1, 0}, {0.6f, 2, 0.6f}, {0.3f, 0.5f, 0.9f});
  Camera* cam = MakeCamera({0, 7, -7}, {0, 0, 0.5f});
  Light* light = MakeLight(kLightDir);
  Frame();
  const Vector3 before = ShadowOfTop({0, 1.7f, 0}, kLightDir);
  Px open = At(cam, {1.8f, 0, -1.5f});
  ASSERT_LT(At(cam, before).luma(), open.luma() - 25);

  // Half a turn about the vertical: the shadow now falls on the other side.
  Transform& holder = *light->transform().parent();
  holder.SetRotation(Quaternion::Euler(0, 180, 0));
  Frame();
  Save("shadow_turned");
  // Read back from the light rather than computed here, so the expected place also depends on the
  // parent's rotation having reached the child.
  const Vector3 dir = light->direction();
  const Vector3 after = ShadowOfTop({0, 1.7f, 0}, dir);
  // A turn about the vertical leaves the downward part of the light unchanged, so open ground
  // stays as bright as before and the value measured in the first frame still serves for
  // comparison.
  EXPECT_LT(At(cam, after).luma(), open.luma() - 25) << At(cam, after);
  EXPECT_NEAR(At(cam, before).luma(), open.luma(), 3) << At(cam, before);
}

TEST_F(SceneRenderTest, ColourOverrideRecoloursOnlyItsRendererAndLeavesTheMaterial) {
  Start();
  // Unlit, so the expected numbers come straight from the colours: the material's green is 0.9 x
  // 255, about 230, and the red override leaves green at 0.
  auto shared = Flat({0.9f, 0.9f, 0.2f}, true);
  MeshRenderer* a = Box("A", {-1, 0.5f, 0}, Vector3::one(), {});
  MeshRenderer* b = Box("B", {1, 0.5f, 0}, Vector3::one(), {});
  a->SetMaterial(shared);
  b->SetMaterial(shared);
  Camera* cam = MakeCamera({0, 2, -5}, {0, 0.5f, 0});
  b->SetColorOverride({1, 0, 0});
  Frame();
  Save("override");
  Px pa = At(cam, a->transform().position()), pb = At(cam, b->transform().position());
  EXPECT_GT(pa.g, 200) << pa;
  EXPECT_GT(pb.r, 240) << pb;
  EXPECT_LT(pb.g, 15) << pb;
  EXPECT_EQ(shared->color, (Color{0.9f, 0.9f, 0.2f}));
  // Both still share one batch: a colour per instance, not per draw.
  EXPECT_EQ(CameraDraws(), 1);

  b->ClearColorOverride();
  Frame();
  // With the override gone the box returns to the material's green, about 230 instead of 0.
  EXPECT_GT(At(cam, b->transform().position()).g, 200);
}

TEST_F(SceneRenderTest, CameraCullingMaskLeavesALayerOut) {
  Start();
  MeshRenderer* onDefault = Box("Default", {-1, 0.5f, 0}, Vector3::one(), {0, 1, 0});
  MeshRenderer* on8 = Box("Eight", {1, 0.5f, 0}, Vector3::one(), {0, 1, 0});
  on8->gameObject()->SetLayer(8);
  Camera* cam = MakeCamera({0, 2, -5}, {0, 0.5f, 0});
  cam->cullingMask.value = Layers::Everything & ~Layers::Bit(8);
  Frame();
  // The upper left corner, clear of both boxes, gives the background to compare with. A box that
  // was left out must show exactly this colour, not merely a darker green.
  const Px bg = AtScreen(5, kH - 5);
  EXPECT_GT(At(cam, onDefault->transform().position()).g, 120);
  Px hidden = At(cam, on8->transform().position());
  EXPECT_EQ(hidden.g, bg.g) << hidden;
  EXPECT_EQ(hidden.b, bg.b) << hidden;

  cam->cullingMask.value = Layers::Bit(8);
  Frame();
  EXPECT_GT(At(cam, on8->transform().position()).g, 120);
  EXPECT_EQ(At(cam, onDefault->transform().position()).g, bg.g);
}

TEST_F(SceneRenderTest, RendererUnderACanvasIsLeftToTheUi) {
  Start();
  Ground();
  GameObject* canvasGo = GameObject::Create("HUD");
  canvasGo->AddComponent<Canvas>();
  // The plain holder puts the canvas two levels above the renderer, so looking only at the direct
  // parent would miss it.
  GameObject* holder = GameObject::Create("Holder", &canvasGo->transform());
  MeshRenderer* inUi = Box("InUi", {0, 0.5f, 0}, Vector3::one(), {1, 0, 0}, &holder->transform());
  MakeCamera({0, 2, -5}, {0, 0.5f, 0});
  Frame();
  // Only the ground reached the camera; the UI drew the box as one of its 3D views.
  EXPECT_EQ(renderer.stats().instances, 1);
  EXPECT_EQ(renderer.stats().screenSpaceInstances, 1);

  inUi->transform().SetParent(nullptr);
  inUi->transform().SetPosition({0, 0.5f, 0});
  Frame();
  // The same renderer counts as part of the scene once it has left the canvas, so the choice
  // between scene and UI cannot be settled once when the component is added.
  EXPECT_EQ(renderer.stats().instances, 2);
  EXPECT_EQ(renderer.stats().screenSpaceInstances, 0);
}

TEST_F(SceneRenderTest, TransparentMaterialBlendsOverWhatIsBehind) {
  Start();
  MeshRenderer* wall = Box("Wall", {0, 1, 2}, {6, 4, 0.2f}, {1, 1, 1});
  wall->SetMaterial(Flat({1, 1, 1}, true));
  MeshRenderer* glass = Box("Glass", {0, 1, 0}, {1, 1, 0.1f}, {});
  glass->SetMaterial(Flat({0, 0, 1, 0.5f}, true, true));
  Camera* cam = MakeCamera({0, 1, -5}, {0, 1, 0});
  Frame();
  Save("transparent");
  Px p = At(cam, glass->transform().position());
  // Half-transparent blue over white: red and green are 0.5 x 0 + 0.5 x 255, about 128, and blue
  // stays 255. This holds only if the wall is drawn first and the glass blends once per pixel;
  // blending its rear face as well would bring red down to about 64.
  EXPECT_NEAR(p.r, 128, 12) << p;
  EXPECT_NEAR(p.g, 128, 12) << p;
  EXPECT_GT(p.b, 245) << p;
  Px wallOnly = At(cam, {2, 1, 1.9f});
  EXPECT_GT(wallOnly.r, 245) << wallOnly;
}

TEST_F(SceneRenderTest, MeshIsUploadedOnceAndAgainWhenItsVersionMoves) {
  Start(false);
  auto mesh = std::make_shared<Mesh>("tri");
  // One triangle facing the camera (clockwise seen from -z).
  mesh->SetVertices({{-1, 0, 0}, {-1, 2, 0}, {1, 2, 0}});
  mesh->SetTriangles({0, 1, 2});
  mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  GameObject* go = GameObject::Create("Tri");
  auto* r = go->AddComponent<MeshRenderer>();
  r->SetMesh(mesh);
  r->SetMaterial(Flat({0, 1, 0}, true));
  Camera* cam = MakeCamera({0, 1, -5}, {0, 1, 0});

  Frame();
  EXPECT_EQ(renderer.stats().meshUploads, 1);
  // The diagonal runs from (-1, 0) to (1, 2), so y = x + 1. At x = -0.6 it is at 0.4, and 1.5 lies
  // above it, inside the triangle. At x = 0.6 it is at 1.6, and 0.5 lies below it, outside.
  EXPECT_GT(At(cam, {-0.6f, 1.5f, 0}).g, 240);
  EXPECT_LT(At(cam, {0.6f, 0.5f, 0}).g, 50);  // below the diagonal: empty
  Frame();
  EXPECT_EQ(renderer.stats().meshUploads, 0);

  // Rebuilt as the other half of the square.
  mesh->SetVertices({{-1, 0, 0}, {1, 2, 0}, {1, 0, 0}});
  Frame();
  Save("reuploaded");
  // Setting the vertices is enough to cause an upload. The old indices still wind clockwise with
  // the new corners, and the bounds still cover the same square, so neither has to be set again.
  EXPECT_EQ(renderer.stats().meshUploads, 1);
  EXPECT_LT(At(cam, {-0.6f, 1.5f, 0}).g, 50);
  EXPECT_GT(At(cam, {0.6f, 0.5f, 0}).g, 240);

  // Once nothing holds the mesh, its GPU copy goes.
  const int held = renderer.cachedMeshCount();
  Destroy(go);
  mesh.reset();
  Frame();
  renderer.ReleaseUnusedMeshes();
  EXPECT_EQ(renderer.cachedMeshCount(), held - 1);
}

TEST_F(SceneRenderTest, FiftyBoxesSharingAMeshAreOneInstancedDraw) {
  Start();
  Ground();
  Camera* cam = MakeCamera({0, 9, -9}, {0, 0, 0});
  MakeLight(kLightDir);
  std::vector<MeshRenderer*> boxes;
  for (int i = 0; i < 50; ++i) {
    // Ten columns by five rows, 0.8 apart and centred on the origin. Box 24 is in column 4 and row
    // 2, at x = 3.2 - 3.6 = -0.4 and z = 1.6 - 1.6 = 0. The height 0.2 is half of the box's 0.4,
    // so it stands on the ground.
    Vector3 pos{static_cast<float>(i % 10) * 0.8f - 3.6f, 0.2f, static_cast<float>(i / 10) * 0.8f - 1.6f};
    boxes.push_back(Box("Nail" + std::to_string(i), pos, {0.3f, 0.4f, 0.3f}, {0.6f, 0.6f, 0.65f}));
    if (i % 2) boxes.back()->SetColorOverride({1, 0.3f, 0});  // a glowing one every other
  }
  Frame();
  Save("instanced");
  // Each box has its own Material object and every second one an override, yet they must still
  // share one draw. Batching by material pointer or by colour would break this.
  EXPECT_EQ(CameraDraws(), 2);  // the ground and the boxes
  EXPECT_EQ(renderer.stats().shadowDrawCalls, 1);
  EXPECT_EQ(renderer.stats().instances, 51);
  // Every box drawn where it stands, in its own colour.
  for (int i : {0, 1, 24, 49}) {
    // Adding 0.2 to the centre reaches the top face, which the camera sees from above.
    Px p = At(cam, boxes[static_cast<size_t>(i)]->transform().position() + Vector3{0, 0.2f, 0});
    if (i % 2)
      EXPECT_GT(p.r, p.b + 80) << i << " " << p;
    else
      EXPECT_LT(std::abs(p.r - p.b), 30) << i << " " << p;
  }
}

TEST_F(SceneRenderTest, LiveParticlesShowAsQuadsAndAsTheirMesh) {
  Start();
  Camera* cam = MakeCamera({0, 1, -5}, {0, 1, 0});
  struct Case {
    const char* name;
    Vector3 at;
    bool mesh;
    Color color;
  };
  const Case cases[] = {{"quads", {-1, 1, 0}, false, {1, 0, 1}}, {"boxes", {1, 1, 0}, true, {0, 1, 1}}};
  std::vector<ParticleSystem*> systems;
  for (const Case& c : cases) {
    GameObject* go = GameObject::Create(c.name);
    go->transform().SetPosition(c.at);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->looping = false;
    ps->rateOverTime = 0;
    ps->bursts = {{.time = 0, .count = 5}};
    // With no speed and a point shape, the five particles stay stacked on the emitter, so the
    // pixel at its position is sure to hit them.
    ps->startSpeed = 0.0f;
    ps->startSize = 0.4f;
    ps->startLifetime = 2.0f;
    ps->startColor = c.color;
    ps->shape = ParticleShape::Point;
    // The two cases also differ in simulation space. Both must appear at the emitter's position,
    // whether their particles are kept in local or world coordinates.
    ps->simulationSpace = c.mesh ? SimulationSpace::World : SimulationSpace::Local;
    ps->material = Flat({1, 1, 1}, true);
    if (c.mesh) ps->mesh = Mesh::Primitive("box");
    systems.push_back(ps);
  }
  Frame();
  Save("particles");
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_GT(systems[i]->particleCount(), 0);
    Px p = At(cam, cases[i].at);
    // The white unlit material leaves the particle's own colour unchanged, and it is opaque, so
    // five stacked particles show the same colour as one. That allows an exact comparison.
    EXPECT_EQ(p.r, static_cast<int>(cases[i].color.r * 255)) << p;
    EXPECT_EQ(p.g, static_cast<int>(cases[i].color.g * 255)) << p;
    EXPECT_EQ(p.b, 255) << p;
  }
  EXPECT_EQ(CameraDraws(), 2);  // one draw a system

  // Gone once they died.
  scene_->Advance(2.1f);
  Frame();
  EXPECT_EQ(CameraDraws(), 0);
}

TEST_F(SceneRenderTest, StretchedParticlesLieAlongTheirMotionAndShrinkingOnesDrawSmallerWithAge) {
  Start();
  Camera* cam = MakeCamera({0, 1, -5}, {0, 1, 0});
  // One particle a system, placed by hand: a spark flying right at 2 units a second, and a
  // square halfway through its life.
  auto one = [&](const char* name, Vector3 at, Vector3 velocity, float size, float left, float stretch, float endSize) {
    auto* ps = GameObject::Create(name)->AddComponent<ParticleSystem>();
    // Nothing is emitted by the system itself; the single particle handed to SetParticles is the
    // only one. World space lets its position be given directly in scene coordinates.
    ps->playOnAwake = false;
    ps->simulationSpace = SimulationSpace::World;
    ps->material = Flat({1, 1, 1}, true);
    ps->stretch = stretch;
    ps->endSize = endSize;
    Particle p;
    p.position = at;
    p.velocity = velocity;
    p.size = size;
    p.color = Color::white();
    p.startLifetime = 10;
    p.remainingLifetime = left;
    ps->SetParticles({p}, 1);
    return ps;
  };
  one("Streak", {-1.5f, 1.6f, 0}, {2, 0, 0}, 0.2f, 10, 0.5f, 1);
  one("Square", {-1.5f, 0.4f, 0}, {2, 0, 0}, 0.2f, 10, 0, 1);
  one("Shrunk", {0.8f, 1, 0}, {}, 1, 5, 0, 0.25f);  // drawn 0.25 + 0.75 x 0.5 = 0.625 wide
  Frame();
  Save("particles_stretched");
  // The background's brightness is only about 31, so 240 separates a white particle from empty
  // space clearly.
  auto white = [&](Vector3 w) { return At(cam, w).luma() > 240; };
  const float moved = 2.0f / 60;
  // 0.2 + 0.5 x 2 = 1.2 long along x, 0.2 across.
  EXPECT_TRUE(white({-1.5f + moved + 0.5f, 1.6f, 0}));
  EXPECT_TRUE(white({-1.5f + moved - 0.5f, 1.6f, 0}));
  EXPECT_FALSE(white({-1.5f + moved, 1.6f + 0.2f, 0}));
  EXPECT_FALSE(white({-1.5f + moved + 0.5f, 0.4f, 0})) << "unstretched, it stays square";
  EXPECT_TRUE(white({-1.5f + moved, 0.4f, 0}));
  // Half of 0.625 is about 0.31, so 0.25 is inside and 0.4 outside. At its full size of 1 the
  // square would reach 0.5 and cover both points.
  EXPECT_TRUE(white({0.8f + 0.25f, 1, 0}));
  EXPECT_FALSE(white({0.8f + 0.4f, 1, 0})) << "the shrinking square is drawn smaller than its size";
}

TEST_F(SceneRenderTest, UiCameraDrawsItsLayerOverTheScene) {
  Start();
  Camera* cam = MakeCamera({0, 1, -5}, {0, 1, 0});
  // Keeps the preview on layer 9 away from the main camera, so its orange can only come from the
  // second one.
  cam->cullingMask.value = Layers::Bit(0);
  MeshRenderer* preview = Box("Preview", {0, 1, 0}, Vector3::one(), {});
  preview->SetMaterial(Flat({1, 0.5f, 0}, true));
  preview->gameObject()->SetLayer(9);
  Camera* ui = MakeCamera({0, 1, -5}, {0, 1, 0});
  ui->targetLayer = 9;
  // Clearing depth alone keeps the colours already drawn and lets this camera's layer go on top of
  // them whatever the scene's depth was.
  ui->clearFlags = CameraClearFlags::Depth;
  Frame();
  Px p = At(cam, {0, 1, 0});
  EXPECT_GT(p.r, 245) << p;
  EXPECT_NEAR(p.g, 128, 3) << p;
  EXPECT_EQ(renderer.stats().cameras, 2);
  // The background is the main camera's.
  EXPECT_NEAR(AtScreen(5, 5).b, 77, 1);
}

TEST_F(SceneRenderTest, ScreenSpaceMeshLandsOnItsPixelAndTheUiStateIsKept) {
  Start();
  MeshRenderer* box = Box("Miniature", {120, 300, 0}, Vector3::one(), {0.2f, 0.8f, 0.3f});
  // Here one unit is one pixel, so the unit box becomes 60 pixels wide, centred on pixel (120,
  // 300).
  box->transform().SetLocalScale(Vector3::one() * 60);
  box->transform().SetRotation(Quaternion::Euler(20, 30, 0));
  // Only a step, not Frame: the meshes are drawn by a direct call, so the test prepares the
  // viewport, clear and blend state that would surround it.
  scene_->Step();
  glViewport(0, 0, kW, kH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  MeshRenderer* list[] = {box};
  renderer.DrawScreenSpaceMeshes(list, 1, kW, kH);
  // The mesh drawing needs a state of its own, and these checks require the caller's blending and
  // depth settings to be back afterwards; otherwise UI drawn next would come out wrong.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  EXPECT_EQ(src, GL_ONE);
  gl::ReadPixelsTopDown(kW, kH, pixels_);
  Save("screen_space");
  Px centre = AtScreen(120, 300);
  EXPECT_GT(centre.g, centre.r + 60) << centre;
  // Whatever the rotation, a corner of the box is at most 60 x 1.732 / 2, about 52 pixels, from
  // its centre. At 80 pixels the black clear colour must remain.
  EXPECT_EQ(AtScreen(120 + 80, 300).g, 0);
  EXPECT_EQ(AtScreen(120, 300 - 80).g, 0);
  EXPECT_EQ(renderer.stats().drawCalls, 1);
  EXPECT_EQ(gl::TakeError(), "");
}

TEST_F(SceneRenderTest, SteadyFramesAllocateNothing) {
  Start();
  Ground();
  Camera* cam = MakeCamera({0, 6, -6}, {0, 0, 0});
  (void)cam;
  MakeLight(kLightDir);
  for (int i = 0; i < 20; ++i) {
    MeshRenderer* b = Box("B" + std::to_string(i), {static_cast<float>(i % 5) - 2, 0.5f, static_cast<float>(i / 5) - 2},
                          {0.5f, 1, 0.5f}, {0.8f, 0.5f, 0.3f});
    // One see-through box brings the blended path into the measurement along with the opaque
    // batch.
    if (i == 3) b->SetMaterial(Flat({0, 0, 1, 0.5f}, false, true));
  }
  GameObject* sparks = GameObject::Create("Sparks");
  auto* ps = sparks->AddComponent<ParticleSystem>();
  ps->rateOverTime = 30;
  ps->startLifetime = 0.5f;
  ps->startSize = 0.2f;
  auto noise = std::make_shared<Mesh>("noise");
  noise->dynamic = true;
  GameObject* surface = GameObject::Create("Surface");
  auto* sr = surface->AddComponent<MeshRenderer>();
  sr->SetMesh(noise);
  std::vector<Vector3> verts{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  const std::vector<int> tris{0, 1, 2};
  noise->SetVertices(verts);
  noise->SetTriangles(tris);
  noise->RecalculateNormals();
  // Warm-up, so that buffers can grow to their lasting size before counting begins. Thirty steps
  // are half a second, one particle lifetime, by which time the system has settled near 30 x 0.5 =
  // 15 live particles.
  for (int i = 0; i < 30; ++i) Frame();

  uint64_t allocs = 0;
  for (int i = 0; i < 10; ++i) {
    scene_->Step();
    verts[2].y = 0.1f * static_cast<float>(i);
    noise->SetVertices(verts);  // rebuilt every frame, like the noise surface
    noise->RecalculateNormals();
    // Only Render is measured; stepping the scene and rebuilding the mesh stay outside the count.
    const uint64_t before = testing_support::AllocationCount();
    renderer.Render(scene_->scene(), kW, kH);
    allocs += testing_support::AllocationCount() - before;
    // In the first round the height is 0, the same as before, and an upload is still expected:
    // setting the vertices counts, not whether they differ.
    EXPECT_EQ(renderer.stats().meshUploads, 1);
  }
  EXPECT_EQ(allocs, 0u);
  // Makes sure live particles were really part of the frames measured.
  EXPECT_GT(ps->particleCount(), 0);
}

// The light's frustum, checked without drawing.
TEST(SceneRenderShadowFit, CoversTheCastersAndKeepsItsGridWhenTheyMoveALittle) {
  const Vector3 dir = Vector3{-0.6f, -1.0f, 0.4f}.normalized();
  // A fitter is used in order: Begin with the light's direction, Add for each caster's box, then
  // Finish with the map size in texels. Bounds takes a centre and half sizes, so the first box
  // spans y from 0 to 2. The offset moves only this first caster.
  auto fit = [&](Vector3 offset) {
    ShadowFitter f;
    f.Begin(dir);
    f.Add(Bounds{Vector3{0, 1, 0} + offset, {0.5f, 1, 0.5f}});
    f.Add(Bounds{Vector3{2, 0.5f, 1}, {0.5f, 0.5f, 0.5f}});
    return f.Finish(1024);
  };
  ShadowFrustum a = fit({});
  ASSERT_TRUE(a.valid);
  // Every caster corner lands inside the map, clear of its edge.
  for (Vector3 p : {Vector3{-0.5f, 0, -0.5f}, Vector3{0.5f, 2, 0.5f}, Vector3{2.5f, 1, 1.5f}, Vector3{1.5f, 0, 0.5f}}) {
    Vector3 t = a.textureMatrix.MultiplyPoint(p);
    for (float v : {t.x, t.y, t.z}) {
      // Map coordinates and depth run from 0 to 1. On a 1024 map a margin of 0.001 is about one
      // texel.
      EXPECT_GT(v, 0.001f) << p.x << "," << p.y << "," << p.z;
      EXPECT_LT(v, 0.999f) << p.x << "," << p.y << "," << p.z;
    }
  }
  // A small move of one caster: the same texel size, and a fixed world point stays on the same
  // place inside its texel (the grid did not crawl).
  ShadowFrustum b = fit({0.03f, 0.01f, -0.02f});
  ASSERT_TRUE(b.valid);
  // If the texel size followed the casters exactly, the slightest move would rescale the grid, and
  // shadow edges would shimmer.
  EXPECT_FLOAT_EQ(a.texelWorld, b.texelWorld);
  Vector3 ta = a.textureMatrix.MultiplyPoint({1, 0, 0}), tb = b.textureMatrix.MultiplyPoint({1, 0, 0});
  // The fraction of a texel at which a point falls: u = 0.50048828125 is texel 512.5, so 0.5.
  // Whole-texel shifts between the two fits leave it unchanged.
  auto phase = [](float u) { return std::fmod(u * 1024.0f, 1.0f); };
  EXPECT_NEAR(phase(ta.x), phase(tb.x), 0.02f);
  EXPECT_NEAR(phase(ta.y), phase(tb.y), 0.02f);

  ShadowFitter none;
  none.Begin(dir);
  // With no caster added there is nothing to fit, so valid has to be checked before the matrices
  // are used.
  EXPECT_FALSE(none.Finish(1024).valid);
}

}  // namespace
}  // namespace ng
