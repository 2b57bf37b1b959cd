// Drawing only a changed picture (Renderer::RenderIfChanged): a resting scene draws nothing and
// leaves the framebuffer untouched, values written again unchanged (a held pose) draw nothing,
// each kind of visible change draws the next frame and then rests again, anything that keeps
// moving draws every frame, and a mesh built on demand is built before it is drawn.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Input.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "support/GlFixture.h"
#include "support/TestScene.h"

namespace ng {
namespace {

constexpr int kW = 540, kH = 960;
constexpr const char* kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

std::shared_ptr<Material> Flat(Color c) { return std::make_shared<Material>(Material{.name = "test", .color = c}); }

// Moves its object a little every frame, as a tween or an animator playing would.
class Drifter final : public Component {
  NG_COMPONENT(Drifter, Component)
 public:
  static void Describe(TypeBuilder<Drifter>&) {}

 protected:
  void Update() override { transform().SetPosition(transform().position() + Vector3{0.01f, 0, 0}); }
};

// A mesh built for drawing only: counts its builds and grows when asked.
class CountingBuilder final : public Component, public MeshBuilder {
  NG_COMPONENT(CountingBuilder, Component)
 public:
  static void Describe(TypeBuilder<CountingBuilder>&) {}
  void BuildMeshForDrawing() override {
    ++builds;
    if (grow) {
      grow = false;
      mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
      mesh->SetTriangles({0, 1, 2, 2, 1, 3});
      mesh->RecalculateNormals();
      mesh->RecalculateBounds();
    }
  }
  std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>("built");
  int builds = 0;
  bool grow = false;
};

class RenderSkipTest : public test::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    if (HasFatalFailure()) return;
    scene_ = std::make_unique<testing_support::TestScene>();
    scene_->scene().System<InputSystem>().SetScreenSize({kW, kH});
    RenderSettings s;
    s.fontFile = kFont;
    std::string error;
    ASSERT_TRUE(renderer_.Init(s, error)) << error;

    GameObject* camGo = GameObject::Create("Camera");
    camGo->transform().SetPosition({0, 3, -8});
    camGo->transform().SetRotation(Quaternion::LookRotation(Vector3{0, -3, 8}));
    camera_ = camGo->AddComponent<Camera>();
    GameObject* sun = GameObject::Create("Sun");
    sun->transform().SetRotation(Quaternion::LookRotation({0.3f, -1, 0.4f}));
    light_ = sun->AddComponent<Light>();

    GameObject* boxGo = GameObject::Create("Box");
    box_ = boxGo->AddComponent<MeshRenderer>();
    box_->SetMesh("box");
    material_ = Flat({0.8f, 0.3f, 0.2f});
    box_->SetMaterial(material_);
    GameObject* kid = GameObject::Create("Lid", &boxGo->transform());
    kid->transform().SetLocalPosition({0, 0.7f, 0});
    lid_ = kid->AddComponent<MeshRenderer>();
    lid_->SetMesh("box", {0.6f, 0.2f, 0.6f});
    lid_->SetMaterial(Flat({0.2f, 0.6f, 0.3f}));

    auto* ps = GameObject::Create("Sparks")->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->rateOverTime = 0;
    sparks_ = ps;

    GameObject* canvasGo = GameObject::Create("Canvas");
    canvasGo->AddComponent<Canvas>()->scaleMode = CanvasScaleMode::ConstantPixelSize;
    group_ = canvasGo->AddComponent<CanvasGroup>();
    GameObject* panel = GameObject::Create("Panel", &canvasGo->transform());
    panelRect_ = panel->AddComponent<RectTransform>();
    panelRect_->SetSizeDelta({200, 80});
    panelRect_->SetAnchoredPosition({0, 300});
    image_ = panel->AddComponent<Image>();
    image_->color = {0.2f, 0.2f, 0.8f, 1};
    GameObject* label = GameObject::Create("Label", &panel->transform());
    label->AddComponent<RectTransform>()->SetSizeDelta({200, 80});
    text_ = label->AddComponent<Text>();
    text_->text = "12";
  }
  void TearDown() override {
    renderer_.Shutdown();
    scene_.reset();
  }

  // One scene frame, then whether it drew.
  bool Frame(int w = kW, int h = kH) {
    scene_->Step();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool drew = renderer_.RenderIfChanged(scene_->scene(), w, h);
    EXPECT_EQ(gl::TakeError(), "");
    EXPECT_EQ(renderer_.stats().drawn, drew);
    return drew;
  }

  std::unique_ptr<testing_support::TestScene> scene_;
  Renderer renderer_;
  Camera* camera_ = nullptr;
  Light* light_ = nullptr;
  MeshRenderer* box_ = nullptr;
  MeshRenderer* lid_ = nullptr;
  std::shared_ptr<Material> material_;
  ParticleSystem* sparks_ = nullptr;
  CanvasGroup* group_ = nullptr;
  RectTransform* panelRect_ = nullptr;
  Image* image_ = nullptr;
  Text* text_ = nullptr;
};

TEST_F(RenderSkipTest, ARestingSceneDrawsNothingAndLeavesTheFramebufferAlone) {
  EXPECT_TRUE(Frame());  // the first frame always draws
  // Paint the window over: a frame that draws nothing leaves this paint.
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Frame()) << "frame " << i;
  std::vector<uint8_t> px;
  gl::ReadPixelsTopDown(kW, kH, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);

  // Every value written again as it was (an animator holding its pose, a label set to its own
  // text): still nothing to draw.
  box_->transform().SetPosition(box_->transform().position());
  lid_->transform().SetLocalRotation(lid_->transform().localRotation());
  material_->color = material_->color;
  text_->SetText("12");
  panelRect_->SetAnchoredPosition({0, 300});
  group_->alpha = 1;
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(Frame());
}

TEST_F(RenderSkipTest, EachKindOfVisibleChangeDrawsTheNextFrameThenRests) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int width = kW, height = kH;
  };
  const std::vector<Case> cases = {
      {"a transform moves",
       [&] {
         box_->transform().SetPosition({0.5f, 0, 0});
       }},
      {"a child turns", [&] { lid_->transform().SetLocalRotation(Quaternion::Euler(0, 30, 0)); }},
      {"a child scales",
       [&] {
         lid_->transform().SetLocalScale({1, 2, 1});
       }},
      {"a shared material's colour",
       [&] {
         material_->color = {0.1f, 0.9f, 0.1f, 1};
       }},
      {"a material's emission",
       [&] {
         material_->emission = {0.3f, 0, 0, 1};
       }},
      {"a colour override", [&] { lid_->SetColorOverride(Color::red()); }},
      {"a colour override cleared", [&] { lid_->ClearColorOverride(); }},
      {"a material swapped",
       [&] {
         lid_->SetMaterial(Flat({0.9f, 0.9f, 0.1f}));
       }},
      {"a mesh rebuilt in place",
       [&] {
         box_->SetMesh("box", {1, 1.5f, 1});
       }},
      {"a renderer disabled", [&] { lid_->SetEnabled(false); }},
      {"a renderer enabled", [&] { lid_->SetEnabled(true); }},
      {"an object deactivated", [&] { lid_->gameObject()->SetActive(false); }},
      {"an object added", [&] { GameObject::Create("Extra")->AddComponent<MeshRenderer>()->SetMesh("sphere"); }},
      {"a particle emitted",
       [&] {
         Particle p;
         p.position = {1, 1, 0};
         p.size = 0.3f;
         p.color = Color::white();
         p.remainingLifetime = p.startLifetime = 100;
         sparks_->SetParticles({p}, 1);
       }},
      {"a particle cleared", [&] { sparks_->Clear(); }},
      {"a UI image's colour",
       [&] {
         image_->color = {0.9f, 0.2f, 0.2f, 1};
       }},
      {"a UI label's text", [&] { text_->SetText("13"); }},
      {"a UI element moved",
       [&] {
         panelRect_->SetAnchoredPosition({20, 300});
       }},
      {"a UI element resized",
       [&] {
         panelRect_->SetSizeDelta({240, 80});
       }},
      {"a canvas group's alpha", [&] { group_->alpha = 0.5f; }},
      {"a UI element hidden", [&] { image_->gameObject()->SetActive(false); }},
      {"the camera moves",
       [&] {
         camera_->transform().SetPosition({0.2f, 3, -8});
       }},
      {"the camera's field of view", [&] { camera_->fieldOfView = 50; }},
      {"the camera's background",
       [&] {
         camera_->backgroundColor = {0.5f, 0.1f, 0.1f, 1};
       }},
      {"the camera's viewport",
       [&] {
         camera_->rect = {0, 0, 1, 0.5f};
       }},
      {"the light turns",
       [&] {
         light_->transform().SetRotation(Quaternion::LookRotation({-0.3f, -1, 0.2f}));
       }},
      {"the light's colour",
       [&] {
         light_->color = {1, 0.8f, 0.6f, 1};
       }},
      {"the window's size", [] {}, 400, 700},
      {"back to the first size", [] {}, kW, kH},
      {"the window exposed", [&] { renderer_.Invalidate(); }},
  };
  ASSERT_TRUE(Frame());
  ASSERT_FALSE(Frame());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(Frame(c.width, c.height));
    EXPECT_FALSE(Frame(c.width, c.height));
  }
  // A frame drawn by Render (the benchmark's, a screenshot) does not count as the last picture.
  renderer_.Render(scene_->scene(), kW, kH);
  EXPECT_TRUE(Frame());
  EXPECT_FALSE(Frame());
}

TEST_F(RenderSkipTest, WhatKeepsMovingDrawsEveryFrame) {
  box_->gameObject()->AddComponent<Drifter>();
  ASSERT_TRUE(Frame());
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(Frame()) << "frame " << i;

  // A particle in flight: every frame too, until it is gone.
  Destroy(box_->gameObject()->GetComponent<Drifter>());
  Particle p;
  p.position = {0, 2, 0};
  p.velocity = {0, 0.5f, 0};
  p.size = 0.3f;
  p.color = Color::white();
  p.remainingLifetime = p.startLifetime = 0.1f;
  sparks_->SetParticles({p}, 1);
  sparks_->Play();
  sparks_->rateOverTime = 0;
  int drawn = 0;
  for (int i = 0; i < 12; ++i) drawn += Frame();
  EXPECT_GE(drawn, 5);  // about 0.1 s of flight at 60 frames a second
  EXPECT_FALSE(Frame());
  EXPECT_EQ(sparks_->particleCount(), 0);
}

TEST_F(RenderSkipTest, AMeshBuiltOnDemandIsBuiltBeforeItIsDrawn) {
  GameObject* go = GameObject::Create("Built");
  auto* r = go->AddComponent<MeshRenderer>();
  auto* b = go->AddComponent<CountingBuilder>();
  r->SetMesh(b->mesh);
  r->SetMeshBuilder(b, b);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(b->builds, 1);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(b->builds, 2);  // asked every frame the renderer looks at it
  b->grow = true;           // the build changes the mesh: that frame draws
  EXPECT_TRUE(Frame());
  EXPECT_EQ(r->mesh->vertexCount(), 4);
  EXPECT_EQ(renderer_.stats().meshUploads, 1);
  EXPECT_FALSE(Frame());

  // Not drawn (a layer no camera shows, a disabled builder): not built.
  const int before = b->builds;
  b->SetEnabled(false);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(b->builds, before);
  b->SetEnabled(true);
  camera_->cullingMask.value = 0;
  Frame();
  EXPECT_EQ(b->builds, before);
  // A destroyed builder leaves the mesh as it last was.
  camera_->cullingMask.value = Layers::Everything;
  Destroy(b);
  Frame();
  EXPECT_EQ(r->mesh->vertexCount(), 4);
  EXPECT_FALSE(Frame());
}

}  // namespace
}  // namespace ng
