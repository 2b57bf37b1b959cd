/*
 * Draws a scene in two stages: Prepare turns cameras, lights, meshes and particles into batches
 * and instance values without GL calls, and Submit uploads and draws them. Submit's order is
 * fixed: uploads, shadow map, scene cameras, UI, then UI cameras. Between the stages
 * PrepareIfChanged can sign the prepared data and compare it with the last signed frame drawn, so
 * that an unchanged picture is not drawn again. Both stages share the batcher, passes and light
 * values in Impl, so Submit is valid only after a successful Prepare.
 */
#include "platform/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "core/Log.h"
#include "core/Particles.h"
#include "core/Rendering.h"
#include "core/UIRect.h"
#include "platform/render/Backdrop.h"
#include "platform/render/FrameSignature.h"
#include "platform/render/Gl.h"
#include "platform/render/MeshCache.h"
#include "platform/render/SceneBatch.h"
#include "platform/render/SceneShaders.h"
#include "platform/render/ShadowMap.h"
#include "platform/render/UiRenderer.h"

namespace ng {

namespace {

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The look: a bright hemisphere of ambient light so sides turned from the sun stay clearly
// coloured, and a direct share that lifts the lit faces to about the material's own colour.
constexpr Vector3 kSky{0.66f, 0.68f, 0.72f};
constexpr Vector3 kGround{0.50f, 0.47f, 0.45f};
// A white light of intensity 1 thus reaches the shader as 0.42 in each channel.
constexpr float kDirectShare = 0.42f;
// The UI's 3D views: a fixed light from the front, above and a little to the left.
constexpr Vector3 kScreenLightDirection{0.35f, -0.6f, 0.72f};
constexpr float kScreenDepth = 10000.0f;  // canvas units either side of z = 0
// Counted in drawn frames, so skipped ones do not bring the sweep closer; at 60 drawn frames a
// second it runs about every 5 seconds.
constexpr int kSweepEveryFrames = 300;

// Faces meeting the light at a slant push their shadow lookup out by this many texels.
constexpr float kNormalOffsetTexels = 1.5f;

// The walk starts at the object itself, so a renderer on the canvas object counts as under it.
bool UnderCanvas(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->parent())
    if (t->gameObject()->GetComponent<Canvas>()) return true;
  return false;
}

// A renderer whose transform squashes every axis to zero (how parts stay hidden until shown).
bool ScaledToNothing(const MeshRenderer& mr) {
  // Only the upper 3x3 part is tested, since the position may be anything. The comparison with
  // zero is exact, so a very small scale, or one flattened along a single axis, still draws.
  const Matrix4x4& m = mr.transform().localToWorldMatrix();
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (m.m[c][r] != 0.0f) return false;
  return true;
}

// orthographicSize is half the height of the view: size 5 at aspect 2 spans -10 to 10 across and
// -5 to 5 up.
Matrix4x4 ProjectionFor(const Camera& c, float aspect) {
  if (c.orthographic)
    return Matrix4x4::Ortho(-c.orthographicSize * aspect, c.orthographicSize * aspect, -c.orthographicSize,
                            c.orthographicSize, c.nearClipPlane, c.farClipPlane);
  return Matrix4x4::Perspective(c.fieldOfView, aspect, c.nearClipPlane, c.farClipPlane);
}

// One unit wide and centred on the origin, so a particle's instance matrix alone can place and
// size it. The winding has to match the GL_CW front face set in SubmitPass, or culling would
// remove it.
std::shared_ptr<Mesh> MakeQuad() {
  // Facing -Z (towards a camera looking along +Z), corners clockwise seen from there.
  auto m = std::make_shared<Mesh>("particle quad");
  m->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
  m->SetTriangles({0, 1, 2, 0, 2, 3});
  m->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  m->RecalculateBounds();
  return m;
}

// The GL state DrawScreenSpaceMeshes changes while the UI is in the middle of its own drawing. The
// index buffer needs no field, because its binding belongs to the vertex array and returns with
// it.
struct SavedUiState {
  GLint program = 0, vao = 0, arrayBuffer = 0, activeTexture = 0;
  GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
  GLint depthFunc = 0, cullMode = 0, frontFace = 0;
  GLint viewport[4] = {};
  GLboolean blend = GL_FALSE, depthTest = GL_FALSE, cull = GL_FALSE, depthMask = GL_TRUE;

  void Save() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    blend = glIsEnabled(GL_BLEND);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    cull = glIsEnabled(GL_CULL_FACE);
  }
  void Restore() const {
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                        static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glCullFace(static_cast<GLenum>(cullMode));
    glFrontFace(static_cast<GLenum>(frontFace));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDepthMask(depthMask);
    auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_BLEND, blend);
    set(GL_DEPTH_TEST, depthTest);
    set(GL_CULL_FACE, cull);
  }
};

}  // namespace

struct Renderer::Impl {
  // One camera's share of the frame: its rectangle in pixels, and ranges that index the batcher's
  // batch list. The ranges hold only until the batcher is next cleared.
  struct CameraPass {
    Camera* camera = nullptr;
    Matrix4x4 viewProj;
    int x = 0, y = 0, width = 0, height = 0;
    BatchRange opaque, opaqueParticles, transparent, transparentParticles;
  };

  // One stream of instances in its own GL buffer (the scene's, and the UI's 3D views, which
  // are drawn while the scene's frame is still in use).
  struct InstanceStream {
    GLuint buffer = 0;
    size_t capacity = 0;  // bytes
    void Upload(const std::vector<InstanceData>& data) {
      const size_t bytes = data.size() * sizeof(InstanceData);
      if (!buffer) glGenBuffers(1, &buffer);
      // Bound even when there is nothing to upload, and left bound on return: SubmitShadows binds
      // no buffer itself and relies on this.
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      if (bytes == 0) return;
      // A fresh store each time (orphaning): the driver need not wait for last frame's draws.
      if (bytes > capacity) capacity = std::max(bytes, capacity + capacity / 2);
      // Growth is by at least half, to avoid a new size at each small increase: with 1000 bytes
      // held and 1100 needed, the capacity becomes 1500. The whole capacity is allocated and only
      // the used part is then filled.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    }
    void Destroy() {
      if (buffer) glDeleteBuffers(1, &buffer);
      buffer = 0;
      capacity = 0;
    }
  };

  MeshCache meshes;
  ScenePrograms programs;
  Backdrop backdrop;
  ShadowMap shadowMap;
  SceneBatcher batcher;
  SceneBatcher screenBatcher;
  InstanceStream sceneInstances;
  InstanceStream screenInstances;
  std::shared_ptr<Mesh> quad;

  // Reused every frame.
  std::vector<Camera*> cameras;
  // Filled by PrepareCamera and overwritten for each camera; what must last until Submit is kept
  // in the batcher and in passes.
  std::vector<MeshRenderer*> visible;
  std::vector<MeshRenderer*> opaque;
  std::vector<MeshRenderer*> transparent;
  std::vector<MeshRenderer*> casters;
  std::vector<MeshRenderer*> screenOpaque;
  std::vector<MeshRenderer*> screenTransparent;
  std::vector<CameraPass> passes;
  std::vector<ParticleSystem*> particleSystems;

  // The frame's light.
  Vector3 lightDirection{0, -1, 0};
  // Already multiplied by the light's intensity and kDirectShare.
  Vector3 lightColor{};
  uint32_t lightMask = Layers::Everything;
  ShadowQuality shadowQuality = ShadowQuality::None;
  float shadowStrength = 0;
  // Fitted during the main camera's preparation and used by every pass that receives shadows.
  ShadowFrustum frustum;
  BatchRange casterRange;
  // Prepare sets it to -1 until a UI camera turns up, and to the number of passes if none does.
  int uiCameraPass = 0;  // passes from this one on are the UI cameras', drawn after the UI
  int frames = 0;

  void PrepareCamera(Camera& cam, RenderSystem& sys, int width, int height, bool isMain, const RenderSettings& settings,
                     Light* light);
  void UploadMeshes(const SceneBatcher& b, RenderStats& stats);
  void DrawBatches(const SceneBatcher& b, BatchRange range, RenderStats& stats, bool countInstances);
  void SetLitUniforms(const SceneProgram& p, const Matrix4x4& viewProj, Vector3 lightDir, Vector3 lightCol,
                      bool shadows);
  void SubmitPass(const CameraPass& pass, RenderStats& stats);
  void SubmitShadows(RenderStats& stats, GLuint framebuffer);
  void Neutral();
  // The 3D part of the frame's picture: the passes, the light and shadow, every batch's mesh
  // and every instance's values.
  void Sign(FrameSignature& sig, int width, int height, bool shadowsOn) const;

  // The last drawn frame's signature and this one's; `current` is the one being written.
  FrameSignature signatures[2];
  int current = 0;
};

Renderer::Renderer() : ui_(std::make_unique<UiRenderer>()) {}
Renderer::~Renderer() { Shutdown(); }

// Only two things make this fail: scene programs that do not build, and a UI that is not ready
// afterwards. A missing backdrop, shadow map or font is logged and the renderer runs without it.
// It starts with Shutdown, so calling it again replaces the earlier state.
bool Renderer::Init(const RenderSettings& settings, std::string& error) {
  Shutdown();
  settings_ = settings;
  auto impl = std::make_unique<Impl>();
  // Built while impl is still local, so a failure here leaves impl_ empty and Prepare refuses to
  // run.
  if (!impl->programs.Build(settings_.shadows, error)) {
    Log::Error("Renderer: " + error);
    return false;
  }
  if (std::string backdropError; !impl->backdrop.Build(backdropError))
    Log::Error("Renderer: " + backdropError + "; cameras clear to their plain colour");
  if (settings_.shadows) {
    std::string shadowError;
    // The requested size is raised to at least 64 texels, which also covers zero and negative
    // settings.
    if (!impl->shadowMap.Create(std::max(64, settings_.shadowMapSize), shadowError))
      Log::Error("Renderer: " + shadowError + "; drawing without shadows");  // a frame without shadows beats none
  }
  impl->quad = MakeQuad();
  impl->cameras.reserve(16);
  for (auto* v : {&impl->visible, &impl->opaque, &impl->transparent, &impl->casters, &impl->screenOpaque,
                  &impl->screenTransparent})
    v->reserve(1024);
  impl->passes.reserve(16);
  impl->batcher.Reserve(4096, 256);
  impl->screenBatcher.Reserve(256, 64);
  for (FrameSignature& sig : impl->signatures) sig.Reserve(256 * 1024);
  impl_ = std::move(impl);
  // The signature slots are new, so there is no drawn frame to compare with and the first
  // PrepareIfChanged must report a change.
  signed_ = false;
  // The read atlas is the UI's now: the settings kept here do not hold on to it.
  std::shared_ptr<UiAtlasRead> atlasRead = std::move(settings_.atlasRead);
  if (!ui_->Init(settings.fontFile, settings.bakedAtlas, atlasRead, error)) {
    // An error with ready() still true means that only the text is missing; otherwise the
    // half-built renderer is taken down again.
    if (!ui_->ready()) {
      impl_->programs.Destroy();
      impl_.reset();
      return false;
    }
    // Without the font the game is still playable: panels, icons and models draw, text does not.
    Log::Error("Renderer: no text: " + error);
    error.clear();
  }
  initialized_ = true;
  return true;
}

// Releases GL objects, so the context must still be current. It may be called repeatedly: impl_
// and initialized_ guard the two halves, and both are cleared on the way out.
void Renderer::Shutdown() {
  if (impl_) {
    impl_->meshes.Clear();
    impl_->programs.Destroy();
    impl_->backdrop.Destroy();
    impl_->shadowMap.Destroy();
    impl_->sceneInstances.Destroy();
    impl_->screenInstances.Destroy();
    impl_.reset();
  }
  if (initialized_) ui_->Shutdown();
  initialized_ = false;
}

int Renderer::cachedMeshCount() const { return impl_ ? impl_->meshes.size() : 0; }
void Renderer::ReleaseUnusedMeshes() {
  if (impl_) impl_->meshes.Sweep();
}

// ---- prepare ------------------------------------------------------------------------------
void Renderer::Impl::PrepareCamera(Camera& cam, RenderSystem& sys, int width, int height, bool isMain,
                                   const RenderSettings& settings, Light* light) {
  CameraPass pass;
  pass.camera = &cam;
  const Viewport& r = cam.rect;
  // Both edges are clamped, rather than the position and the size, so a rectangle that starts at
  // -0.25 with width 0.5 keeps only its visible part, 0 to 0.25.
  const float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
  const float x1 = std::clamp(r.x + r.width, 0.0f, 1.0f), y1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
  // The edges are rounded and the size is their difference, so neighbouring cameras meet without a
  // gap or an overlap. At width 101, halves split at 50.5, which rounds to 51: the left one gets
  // 51 pixels and the right one 50.
  pass.x = static_cast<int>(std::lround(x0 * static_cast<float>(width)));
  pass.y = static_cast<int>(std::lround(y0 * static_cast<float>(height)));
  pass.width = static_cast<int>(std::lround(x1 * static_cast<float>(width))) - pass.x;
  pass.height = static_cast<int>(std::lround(y1 * static_cast<float>(height))) - pass.y;
  // A camera without pixels adds no pass and no batches, and the aspect below is spared a division
  // by zero.
  if (pass.width <= 0 || pass.height <= 0) return;
  // The aspect of the pixels drawn into, so the picture is never stretched.
  const float aspect = static_cast<float>(pass.width) / static_cast<float>(pass.height);
  pass.viewProj = ProjectionFor(cam, aspect) * cam.worldToCameraMatrix();

  sys.CollectVisible(cam, visible);
  opaque.clear();
  transparent.clear();
  for (MeshRenderer* mr : visible) {
    // A part scaled to nothing (hidden that way until it is shown) draws no pixel, and its
    // far-away point must not stretch the shadow map.
    if (ScaledToNothing(*mr)) continue;
    if (UnderCanvas(*mr->gameObject())) continue;  // the UI draws it
    (mr->DrawMaterial().transparent ? transparent : opaque).push_back(mr);
  }

  // Shadows are fitted once a frame, to the opaque renderers the main camera collected.
  // Transparent ones and those with castShadows off are left out.
  if (isMain && settings.shadows && shadowMap.valid() && light && light->shadows != LightShadows::None &&
      light->shadowStrength > 0) {
    casters.clear();
    ShadowFitter fit;
    fit.Begin(light->direction());
    for (MeshRenderer* mr : opaque) {
      if (!mr->castShadows) continue;
      casters.push_back(mr);
      fit.Add(mr->worldBounds());
    }
    frustum = fit.Finish(shadowMap.size());
    // With no valid fit shadowQuality stays None, which turns off both the shadow pass and shadow
    // lookups for the frame.
    if (frustum.valid) {
      shadowQuality = light->shadows == LightShadows::Hard ? ShadowQuality::Hard : ShadowQuality::Soft;
      shadowStrength = std::min(light->shadowStrength, 1.0f);
      // Casters get batches of their own in the shared batcher, so a mesh that casts and is also
      // seen has its instance values in the stream twice.
      casterRange = batcher.AddGrouped(casters.data(), static_cast<int>(casters.size()), lightMask, false, meshes);
    }
  }
  // Reads the frame's state rather than this camera's, so cameras prepared after the main one
  // receive its shadows too.
  const bool receive = shadowQuality != ShadowQuality::None;
  // Opaque renderers may be grouped by mesh because the depth test settles what is in front;
  // transparent ones go through AddInOrder, since blending depends on the order of drawing.
  pass.opaque = batcher.AddGrouped(opaque.data(), static_cast<int>(opaque.size()), lightMask, receive, meshes);
  pass.transparent =
      batcher.AddInOrder(transparent.data(), static_cast<int>(transparent.size()), lightMask, receive, meshes);

  // Particles: one batch per system, after the meshes of their kind.
  const Matrix4x4 camToWorld = cam.cameraToWorldMatrix();
  pass.opaqueParticles = {static_cast<int>(batcher.batches().size()), static_cast<int>(batcher.batches().size())};
  // Two rounds, opaque systems and then transparent ones, keep each kind's batches next to each
  // other, so that a single first and end can describe them.
  for (int pass2 = 0; pass2 < 2; ++pass2) {
    BatchRange& range = pass2 == 0 ? pass.opaqueParticles : pass.transparentParticles;
    range.first = range.end = static_cast<int>(batcher.batches().size());
    for (ParticleSystem* ps : particleSystems) {
      const bool glass = ps->material && ps->material->transparent;
      // A system without a material counts as opaque and is added in the first round.
      if (glass != (pass2 == 1) || !cam.Renders(*ps->gameObject())) continue;
      range.end = batcher.AddParticles(*ps, camToWorld, quad, lightMask, meshes).end;
    }
  }
  passes.push_back(pass);
}

// ---- submit -------------------------------------------------------------------------------
void Renderer::Impl::UploadMeshes(const SceneBatcher& b, RenderStats& stats) {
  // Several batches may share a mesh; the first uploads it and the rest find the version already
  // current, so it counts as one upload.
  for (const DrawBatch& d : b.batches())
    if (meshes.Upload(*d.gpu, *d.mesh)) ++stats.meshUploads;
}

// Expects the caller to have set the program and to have bound the matching instance buffer to
// GL_ARRAY_BUFFER. It also serves the shadow pass, where only the depth program and the range
// differ.
void Renderer::Impl::DrawBatches(const SceneBatcher& b, BatchRange range, RenderStats& stats, bool countInstances) {
  const auto& list = b.batches();
  for (int i = range.first; i < range.end; ++i) {
    const DrawBatch& d = list[static_cast<size_t>(i)];
    if (d.gpu->indexCount == 0 || d.instanceCount == 0) continue;
    // Binding a vertex array leaves GL_ARRAY_BUFFER alone, so the instance attributes set next
    // still refer to the caller's instance buffer.
    glBindVertexArray(d.gpu->vao);
    PointInstanceAttributes(d.firstInstance);
    const auto t = Clock::now();
    glDrawElementsInstanced(GL_TRIANGLES, d.gpu->indexCount, GL_UNSIGNED_INT, nullptr, d.instanceCount);
    stats.driverMilliseconds += MillisecondsSince(t);
    ++stats.drawCalls;
    // A quad with 6 indices drawn 100 times adds 200 triangles.
    stats.triangles += d.gpu->indexCount / 3 * d.instanceCount;
    // Off for shadow casters and the UI's 3D views, so this total holds just what the camera
    // passes draw.
    if (countInstances) stats.instances += d.instanceCount;
  }
}

// Leaves the program in use for the draws that follow. The shadow uniforms are set only when
// shadows is true, so the program passed must be of the matching kind.
void Renderer::Impl::SetLitUniforms(const SceneProgram& p, const Matrix4x4& viewProj, Vector3 lightDir,
                                    Vector3 lightCol, bool shadows) {
  glUseProgram(p.program);
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &viewProj.m[0][0]);
  glUniform3f(p.lightDir, lightDir.x, lightDir.y, lightDir.z);
  glUniform3f(p.lightColor, lightCol.x, lightCol.y, lightCol.z);
  glUniform3f(p.sky, kSky.x, kSky.y, kSky.z);
  glUniform3f(p.ground, kGround.x, kGround.y, kGround.z);
  if (shadows) {
    glUniformMatrix4fv(p.shadowViewProj, 1, GL_FALSE, &frustum.textureMatrix.m[0][0]);
    glUniform1f(p.shadowStrength, shadowStrength);
    // Scales with the size of a texel in the world: texels of 0.02 units give an offset of 0.03.
    glUniform1f(p.normalOffset, frustum.texelWorld * kNormalOffsetTexels);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMap.texture());
    // Unit 0 is made active again so that later texture binds do not replace the shadow map on
    // unit 1.
    glActiveTexture(GL_TEXTURE0);
  }
}

// Draws the casters' depth from the light into the shadow map, then returns to the given
// framebuffer. It must run before any camera pass that samples the map, and with the scene's
// instance buffer still bound.
void Renderer::Impl::SubmitShadows(RenderStats& stats, GLuint framebuffer) {
  shadowMap.SetSoft(shadowQuality == ShadowQuality::Soft);
  auto t = Clock::now();
  shadowMap.Begin();
  stats.driverMilliseconds += MillisecondsSince(t);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);  // open meshes (planes, quads) cast from both sides
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Depth is all that is wanted here; the mask is turned on again below, because it would
  // otherwise block colour in the camera passes and their clears.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth away from the light, more so on steep faces, so a surface does not
  // shadow itself through rounding.
  glPolygonOffset(1.5f, 4.0f);
  glUseProgram(programs.depth.program);
  glUniformMatrix4fv(programs.depth.viewProj, 1, GL_FALSE, &frustum.viewProj.m[0][0]);
  // DrawBatches adds to the common total, so the shadow share is the difference; drawCalls
  // includes it.
  const int before = stats.drawCalls;
  DrawBatches(batcher, casterRange, stats, false);
  stats.shadowDrawCalls = stats.drawCalls - before;
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  t = Clock::now();
  shadowMap.End(framebuffer);
  stats.driverMilliseconds += MillisecondsSince(t);
  stats.shadowPass = true;
}

// Clears the camera's rectangle as its flags ask, then draws opaque meshes and particles, followed
// by the transparent ones. Sets the state it depends on each time, since the shadow pass, the
// backdrop or the UI may have run just before.
void Renderer::Impl::SubmitPass(const CameraPass& pass, RenderStats& stats) {
  const Camera& cam = *pass.camera;
  glViewport(pass.x, pass.y, pass.width, pass.height);
  if (cam.clearFlags != CameraClearFlags::Nothing) {
    // glClear ignores the viewport but obeys the scissor box; without it one camera would wipe the
    // pictures of the others.
    glEnable(GL_SCISSOR_TEST);
    glScissor(pass.x, pass.y, pass.width, pass.height);
    // The write masks apply to glClear as well, so a mask left off would silently keep the old
    // depth or stencil.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // Depth and stencil together: a depth-only clear of a packed depth-stencil buffer keeps
    // each texel's stencil, which a software rasterizer does texel by texel.
    GLbitfield bits = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    // The alpha of backdropBottom is the switch: at 0 the camera clears to its plain
    // backgroundColor. Flags other than SolidColor leave the colour already in the frame alone.
    const bool backdropped =
        cam.clearFlags == CameraClearFlags::SolidColor && cam.backdropBottom.a > 0 && backdrop.ready();
    if (cam.clearFlags == CameraClearFlags::SolidColor && !backdropped) {
      // The backdrop covers every pixel of the viewport: clearing the colour under it is waste.
      const Color& c = cam.backgroundColor;
      glClearColor(c.r, c.g, c.b, c.a);
      bits |= GL_COLOR_BUFFER_BIT;
    }
    const auto t = Clock::now();
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    if (backdropped) backdrop.Draw(cam.backgroundColor, cam.backdropBottom);  // part of the clear, not a mesh draw
    stats.driverMilliseconds += MillisecondsSince(t);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes wind their front faces clockwise, the opposite of GL's default.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);

  const bool shadows = shadowQuality != ShadowQuality::None;
  const SceneProgram* lit = programs.Lit(shadowQuality);
  if (!lit) return;
  SetLitUniforms(*lit, pass.viewProj, lightDirection, lightColor, shadows);
  glBindBuffer(GL_ARRAY_BUFFER, sceneInstances.buffer);
  DrawBatches(batcher, pass.opaque, stats, true);
  DrawBatches(batcher, pass.opaqueParticles, stats, true);
  if (!pass.transparent.empty() || !pass.transparentParticles.empty()) {
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.75, and anything
    // over an opaque pixel stays 1. With the colour factors, 0.5 over 1 would drop to 0.75 and
    // leave the frame partly see-through.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still hidden by opaque ones, but write no depth, so they do not cut
    // out one another.
    glDepthMask(GL_FALSE);
    DrawBatches(batcher, pass.transparent, stats, true);
    DrawBatches(batcher, pass.transparentParticles, stats, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  ++stats.cameras;
}

// Leaves no vertex array or program bound and the tests off, so that the UI, or whatever draws
// after the frame, does not inherit the scene's state.
void Renderer::Impl::Neutral() {
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// Rebuilds the frame's batches, passes and light from the scene and lets the UI do its own walk.
// Returns false with zeroed stats when the renderer is not initialized or the size is empty;
// Submit must not follow then.
bool Renderer::Prepare(Scene& scene, int width, int height) {
  stats_ = RenderStats{};
  if (!impl_ || width <= 0 || height <= 0) return false;
  Impl& im = *impl_;
  const auto prepareStart = Clock::now();

  // ---- prepare: no GL from here to the submit.
  im.batcher.Clear();
  im.passes.clear();
  im.particleSystems.clear();
  // Cleared every frame because PrepareCamera sets the shadow values only when it finds casters;
  // otherwise last frame's shadows would stay on.
  im.shadowQuality = ShadowQuality::None;
  im.shadowStrength = 0;
  im.frustum = {};
  im.casterRange = {};
  im.uiCameraPass = -1;
  RenderSystem* sys = scene.FindSystem<RenderSystem>();
  Light* light = nullptr;
  if (sys) {
    sys->SortedCameras(im.cameras);
    light = sys->MainLight();
    if (light) {
      im.lightDirection = light->direction().normalized();
      const float k = light->intensity * kDirectShare;
      im.lightColor = {light->color.r * k, light->color.g * k, light->color.b * k};
      im.lightMask = light->cullingMask.value;
    } else {
      im.lightDirection = {0, -1, 0};
      im.lightColor = {};
      // Without a main light the colour is black and the mask empty, so only the ambient terms are
      // left.
      im.lightMask = 0;
    }
    if (auto* particles = scene.FindSystem<ParticleSystemSystem>()) {
      for (ParticleSystem* ps : particles->Systems())
        if (ps && ps->render && ps->particleCount() > 0 && !UnderCanvas(*ps->gameObject()))
          im.particleSystems.push_back(ps);
    }
    bool mainSeen = false;
    for (Camera* cam : im.cameras) {
      // Takes the count of passes kept so far, not of cameras: after two scene cameras, one with
      // an empty rectangle, the split is 1. Every pass from there on is drawn after the UI, so the
      // sorted list has to put UI cameras last.
      if (cam->isUICamera() && im.uiCameraPass < 0) im.uiCameraPass = static_cast<int>(im.passes.size());
      // The main camera is the first in sorted order that is not a UI camera, and the only one
      // that shadows are fitted to.
      const bool isMain = !cam->isUICamera() && !mainSeen;
      mainSeen = mainSeen || isMain;
      im.PrepareCamera(*cam, *sys, width, height, isMain, settings_, light);
    }
  }
  if (im.uiCameraPass < 0) im.uiCameraPass = static_cast<int>(im.passes.size());
  stats_.shadowCasters = im.shadowQuality != ShadowQuality::None ? static_cast<int>(im.casters.size()) : 0;
  stats_.prepareMilliseconds = MillisecondsSince(prepareStart);
  // The UI's walk too: what it will draw is known before anything is drawn.
  ui_->Prepare(scene, width, height);
  return true;
}

// Reads what Prepare left behind, plus the cameras' clear settings. Whatever newly affects the 3D
// picture must be added here too, or a frame that differs only in that value would be taken for
// unchanged and not drawn.
void Renderer::Impl::Sign(FrameSignature& sig, int width, int height, bool shadowsOn) const {
  sig.Clear();
  sig.Add(width);
  sig.Add(height);
  sig.Add(shadowsOn);
  auto addVector = [&](const Vector3& v) {
    sig.Add(v.x);
    sig.Add(v.y);
    sig.Add(v.z);
  };
  auto addColor = [&](const Color& c) {
    sig.Add(c.r);
    sig.Add(c.g);
    sig.Add(c.b);
    sig.Add(c.a);
  };
  auto addMatrix = [&](const Matrix4x4& m) { sig.AddBytes(&m.m[0][0], sizeof(float) * 16); };
  auto addRange = [&](const BatchRange& r) {
    sig.Add(r.first);
    sig.Add(r.end);
  };
  addVector(lightDirection);
  addVector(lightColor);
  sig.Add(lightMask);
  sig.Add(shadowQuality);
  // Shadow values count only while shadows are drawn. The quality signed just before tells the two
  // layouts apart, so shorter and longer records cannot be confused.
  if (shadowQuality != ShadowQuality::None) {
    sig.Add(shadowStrength);
    sig.Add(frustum.valid);
    addMatrix(frustum.viewProj);
    addMatrix(frustum.textureMatrix);
    sig.Add(frustum.texelWorld);
    addRange(casterRange);
  }
  sig.Add(uiCameraPass);
  // Counts go in ahead of their lists, so a value moving from one list to the next cannot yield
  // the same bytes.
  sig.Add(static_cast<uint64_t>(passes.size()));
  for (const CameraPass& p : passes) {
    const Camera& c = *p.camera;
    sig.Add(p.x);
    sig.Add(p.y);
    sig.Add(p.width);
    sig.Add(p.height);
    addMatrix(p.viewProj);
    sig.Add(c.clearFlags);
    addColor(c.backgroundColor);
    addColor(c.backdropBottom);
    addRange(p.opaque);
    addRange(p.opaqueParticles);
    addRange(p.transparent);
    addRange(p.transparentParticles);
  }
  const auto& batches = batcher.batches();
  sig.Add(static_cast<uint64_t>(batches.size()));
  for (const DrawBatch& d : batches) {
    // The mesh's contents by name: which mesh (never reused) and its version.
    sig.Add(d.gpu->identity);
    sig.Add(d.mesh->version());
    sig.Add(d.firstInstance);
    sig.Add(d.instanceCount);
  }
  // The instance values come straight from the batcher, so movement and colour changes show up
  // here without visiting the renderers again.
  const auto& inst = batcher.instances();
  sig.AddArray(inst.data(), inst.size());
}

// Adds the UI's 3D views to a signature, with the values their drawing would use. Needs no GL,
// though Find may create a cache entry for a mesh seen for the first time.
void Renderer::SignScreenSpaceMeshes(MeshRenderer* const* renderers, int count, FrameSignature& sig) {
  if (!impl_) return;
  sig.Add(count);
  for (int i = 0; i < count; ++i) {
    MeshRenderer* r = renderers[i];
    if (!r || !r->mesh) {
      // Mesh identities start at 1, so 0 marks an empty slot and cannot match a real mesh.
      sig.Add(uint64_t{0});
      continue;
    }
    const GpuMesh* g = impl_->meshes.Find(r->mesh);
    sig.Add(g->identity);
    sig.Add(r->mesh->version());
    const Material& m = r->DrawMaterial();
    sig.Add(m.transparent);
    InstanceData d;
    FillInstance(d, r->transform().localToWorldMatrix(), r->EffectiveColor(), m.emission, m.unlit ? 1 : 0);
    sig.AddBytes(&d, sizeof d);
  }
}

// Draws what the last Prepare collected, into the framebuffer bound on entry. The scene must not
// have changed in between, since passes and batches point into it.
void Renderer::Submit(int width, int height) {
  Impl& im = *impl_;
  // ---- submit.
  const auto submitStart = Clock::now();
  // The caller's target need not be framebuffer 0, so it is read here for the shadow pass to
  // return to.
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  // Meshes go first: uploading one binds its vertex buffer to GL_ARRAY_BUFFER, and the instance
  // upload after it must be the last to bind there.
  im.UploadMeshes(im.batcher, stats_);
  im.sceneInstances.Upload(im.batcher.instances());
  if (im.shadowQuality != ShadowQuality::None) im.SubmitShadows(stats_, static_cast<GLuint>(framebuffer));
  if (im.passes.empty() || im.uiCameraPass == 0) {
    // Nothing draws the background: start from a clean frame.
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  for (int i = 0; i < im.uiCameraPass; ++i) im.SubmitPass(im.passes[static_cast<size_t>(i)], stats_);
  im.Neutral();
  glViewport(0, 0, width, height);
  // Assigned rather than added, and before the UI runs, so that the time DrawScreenSpaceMeshes
  // adds is not overwritten.
  stats_.submitMilliseconds = MillisecondsSince(submitStart);

  ui_->Submit(*this);

  if (im.uiCameraPass < static_cast<int>(im.passes.size())) {
    const auto uiCamerasStart = Clock::now();
    // The UI's vertex arrays and buffers are its own; the scene's instance buffer is still intact.
    for (size_t i = static_cast<size_t>(im.uiCameraPass); i < im.passes.size(); ++i)
      im.SubmitPass(im.passes[i], stats_);
    im.Neutral();
    glViewport(0, 0, width, height);
    stats_.submitMilliseconds += MillisecondsSince(uiCamerasStart);
  }
  // Comes after all drawing, because the batches point at cache entries that a sweep may erase.
  if (++im.frames % kSweepEveryFrames == 0) im.meshes.Sweep();
  stats_.cpuMilliseconds = stats_.prepareMilliseconds + stats_.submitMilliseconds;
  stats_.drawn = true;
}

void Renderer::Render(Scene& scene, int width, int height) {
  if (!Prepare(scene, width, height)) return;
  Submit(width, height);
  // Drawn without a look at the last picture: the next RenderIfChanged draws whatever it finds.
  signed_ = false;
}

bool Renderer::RenderIfChanged(Scene& scene, int width, int height) {
  if (!PrepareIfChanged(scene, width, height)) return false;
  DrawPrepared();
  return true;
}

// Prepares and signs a frame, and returns true when it needs drawing; DrawPrepared then draws it.
// A false result means either an unchanged picture or a Prepare that failed.
bool Renderer::PrepareIfChanged(Scene& scene, int width, int height) {
  // Emptied first, so that after a false result DrawPrepared does nothing.
  preparedWidth_ = preparedHeight_ = 0;
  if (!Prepare(scene, width, height)) return false;
  const auto signStart = Clock::now();
  FrameSignature& now = impl_->signatures[impl_->current];
  impl_->Sign(now, width, height, settings_.shadows);
  ui_->Sign(now, *this);
  // An unchanged frame does not switch slots: the next signature overwrites this one, and the
  // comparison stays with the last frame drawn.
  const bool same = signed_ && now == impl_->signatures[1 - impl_->current];
  stats_.prepareMilliseconds += MillisecondsSince(signStart);
  stats_.cpuMilliseconds = stats_.prepareMilliseconds;
  if (same) return false;
  preparedWidth_ = width;
  preparedHeight_ = height;
  return true;
}

void Renderer::DrawPrepared() {
  if (preparedWidth_ <= 0 || !impl_) return;
  // If slot 0 was just signed, current becomes 1: the next frame is written there and compared
  // with slot 0.
  impl_->current = 1 - impl_->current;  // this frame's is the one to compare the next with
  signed_ = true;
  Submit(preparedWidth_, preparedHeight_);
  // A second call without a new PrepareIfChanged therefore draws nothing.
  preparedWidth_ = preparedHeight_ = 0;
}

// Draws mesh renderers in screen pixels over what is already in the frame, with a fixed light and
// no shadows. It can run in the middle of the UI's drawing, so it saves the GL state first, and it
// adds to the frame's stats instead of resetting them.
void Renderer::DrawScreenSpaceMeshes(MeshRenderer* const* renderers, int count, int width, int height) {
  if (!impl_ || count <= 0 || width <= 0 || height <= 0) return;
  Impl& im = *impl_;
  const auto prepareStart = Clock::now();
  im.screenOpaque.clear();
  im.screenTransparent.clear();
  for (int i = 0; i < count; ++i) {
    MeshRenderer* r = renderers[i];
    if (!r || !r->mesh) continue;
    (r->DrawMaterial().transparent ? im.screenTransparent : im.screenOpaque).push_back(r);
  }
  // A separate batcher and instance buffer, because the UI cameras' passes still draw from the
  // scene's after the UI is done.
  SceneBatcher& b = im.screenBatcher;
  b.Clear();
  const BatchRange opaque = b.AddGrouped(im.screenOpaque.data(), static_cast<int>(im.screenOpaque.size()),
                                         Layers::Everything, false, im.meshes);
  const BatchRange glass = b.AddInOrder(im.screenTransparent.data(), static_cast<int>(im.screenTransparent.size()),
                                        Layers::Everything, false, im.meshes);
  // Screen pixels, y up; z from -kScreenDepth (nearest) to +kScreenDepth.
  const Matrix4x4 viewProj =
      Matrix4x4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), -kScreenDepth, kScreenDepth);
  stats_.prepareMilliseconds += MillisecondsSince(prepareStart);

  const auto submitStart = Clock::now();
  SavedUiState saved;
  // Has to come before the uploads, which already change the vertex array and buffer bindings.
  saved.Save();
  im.UploadMeshes(b, stats_);
  im.screenInstances.Upload(b.instances());
  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  const auto clearStart = Clock::now();
  // The scene's depth is in different units and would hide parts of these meshes. The colour is
  // kept, so they appear on top of it.
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);  // together: see SubmitPass
  stats_.driverMilliseconds += MillisecondsSince(clearStart);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  const Vector3 light = kScreenLightDirection.normalized();
  const SceneProgram* lit = im.programs.Lit(ShadowQuality::None);
  if (!lit) return;
  im.SetLitUniforms(*lit, viewProj, light, Vector3::one() * kDirectShare, false);
  glBindBuffer(GL_ARRAY_BUFFER, im.screenInstances.buffer);
  im.DrawBatches(b, opaque, stats_, false);
  // Covers opaque and transparent instances together, which is why both draws pass false for
  // countInstances.
  stats_.screenSpaceInstances += b.instanceCount();
  if (!glass.empty()) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    im.DrawBatches(b, glass, stats_, false);
  }
  saved.Restore();
  stats_.submitMilliseconds += MillisecondsSince(submitStart);
  stats_.cpuMilliseconds = stats_.prepareMilliseconds + stats_.submitMilliseconds;
}

}  // namespace ng
