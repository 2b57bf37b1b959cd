// Renderer: draws a scene's frame with OpenGL ES 3.0 from the engine's rendering model
// (core/Rendering.h, core/Particles.h) and hands the UI to the UiRenderer. It needs a current
// GLES 3.0 context (desktop: SDL; web: a WebGL2 canvas) and owns every GL object it makes.
//
//   Renderer r;
//   if (!r.Init(settings, error)) ...;       // after the context is current
//   r.Render(scene, drawableWidth, drawableHeight);   // once a frame, after the scene's frame
//   if (r.RenderIfChanged(scene, w, h)) present();    // or: draw only a picture that changed
//   r.Shutdown();                             // before the context goes
//
// One frame (Render):
//   prepare (CPU only, no GL): the cameras in RenderSystem::SortedCameras order; per camera the
//     visible renderers (CollectVisible: culling mask, opaque then transparent far to near)
//     minus those under a Canvas (the UI draws those), grouped by mesh into instanced batches;
//     the live particles of every rendering ParticleSystem on a layer it draws; the shadow
//     casters (castShadows, opaque) the main camera sees, with the light's frustum fitted
//     around them (re-fitted every frame: the game turns the light's holder).
//   submit: meshes whose version moved are uploaded, the frame's instance array goes up in one
//     buffer, the shadow map is drawn (depth only), then each non-UI camera: its viewport,
//     clear, opaque batches, opaque particles, transparent batches, transparent particles.
//   the UI (UiRenderer::Prepare walks it with the prepare phase, UiRenderer::Submit draws it and
//   calls DrawScreenSpaceMeshes for 3D views inside canvases), then the UI cameras
//   (targetLayer >= 0) over it.
// A frame that would look like the last one (RenderIfChanged): after the prepare phase, whose
// lists hold every value the picture is made from, those values go into a FrameSignature (the
// size, the passes with their cameras' matrices, viewports and clears, the light and the
// shadow's frustum, each batch's mesh identity and version, every instance's matrix, colour,
// emission and flags, which include the particles, and the UI's vertices, draw commands, clip
// rects and 3D views), compared byte for byte with the last drawn frame's. The same: nothing is
// submitted (no GL call at all) and there is nothing to present. A held pose that the animators
// write again every frame therefore costs one prepare, not a frame. Meshes built on demand
// (MeshRenderer::WillRender) are built in the prepare phase, before they are signed.
// GL state: every pass sets what it needs. After Render and DrawScreenSpaceMeshes return, the
// UI's state is as the UI left it (screen-space) or neutral (depth test, culling and blending
// off, no program or vertex array bound) before the UI runs.
//
// Timing (RenderStats): prepareMilliseconds is our CPU work alone (no GL call in it);
// submitMilliseconds is the wall time of the GL submission (our uploads and state changes plus
// the driver's own CPU work inside those calls, without waiting for the GPU);
// driverMilliseconds is the part of it spent inside draw calls, clears and framebuffer switches,
// the driver's share (a software rasterizer shades vertices there). Our own code: prepare +
// submit - driver (OwnMilliseconds).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace ng {

class Scene;
class MeshRenderer;
class UiRenderer;
class FrameSignature;
struct UiAtlasRead;

struct RenderSettings {
  bool shadows = true;
  // Texels a side. The map is fitted around the casters every frame, so at 512 a texel is about
  // a pixel of the model at the phone's size; each doubling costs a software rasterizer several
  // milliseconds a frame (clearing, drawing and sampling it).
  int shadowMapSize = 512;
  std::string fontFile;    // the UI font (a TrueType file)
  std::string bakedAtlas;  // the UI atlas the build baked from fontFile (UiBake.h); empty: bake at start
  // bakedAtlas already read (ReadUiAtlas, on another thread while the window opened); null: Init
  // reads it. Init takes its contents.
  std::shared_ptr<UiAtlasRead> atlasRead;
};

// What the last Render did, for the benchmark and the log.
struct RenderStats {
  int drawCalls = 0;
  int triangles = 0;
  int meshUploads = 0;             // meshes (re)uploaded this frame
  double cpuMilliseconds = 0;      // our own code: scene walk, batching, uploads; GL calls included, GPU wait excluded
  double prepareMilliseconds = 0;  // scene walk, culling, sorting, filling the instance arrays
  double submitMilliseconds = 0;   // buffer uploads, uniforms, state and draw calls
  // Of submit: inside the draw calls, clears and framebuffer switches, where the driver does its
  // own work (a software rasterizer shades vertices and bins triangles there, and may wait for
  // a free frame at a framebuffer switch).
  double driverMilliseconds = 0;
  int shadowDrawCalls = 0;  // of drawCalls: the shadow map's
  int shadowCasters = 0;
  int instances = 0;             // instances drawn by the cameras (shadow pass not counted)
  int screenSpaceInstances = 0;  // drawn for the UI by DrawScreenSpaceMeshes
  int cameras = 0;               // cameras drawn, UI cameras included
  bool shadowPass = false;       // the shadow map was drawn this frame
  bool drawn = false;            // the frame was submitted (false: unchanged, or nothing to draw into)
  // Our own code's time: prepare plus submit without the driver's share.
  double OwnMilliseconds() const { return prepareMilliseconds + submitMilliseconds - driverMilliseconds; }
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool Init(const RenderSettings& settings, std::string& error);
  void Shutdown();
  bool initialized() const { return initialized_; }

  // Draws every camera of `scene` (core/Rendering.h's order), then the UI, into the current
  // framebuffer of width x height pixels. Always draws (the benchmark's and the screenshot's).
  void Render(Scene& scene, int width, int height);
  // The same, but only when the picture would differ from the last one RenderIfChanged drew
  // (see the banner); true when it drew, so there is a new frame to present. After Render,
  // Init or Invalidate it draws whatever it finds.
  bool RenderIfChanged(Scene& scene, int width, int height);
  // RenderIfChanged in two steps, for a caller with its own work around the drawing (binding
  // its frame, presenting): the prepare phase without any GL call, true when the picture
  // changed; then DrawPrepared submits it into the current framebuffer.
  bool PrepareIfChanged(Scene& scene, int width, int height);
  void DrawPrepared();
  // The window lost what it showed (exposed, resized, a new surface): the next RenderIfChanged
  // draws.
  void Invalidate() { signed_ = false; }

  // For the UI's walk: the values DrawScreenSpaceMeshes would draw these renderers with.
  void SignScreenSpaceMeshes(MeshRenderer* const* renderers, int count, FrameSignature& sig);

  // For the UI pass: draws `count` mesh renderers whose world positions are in screen pixels
  // (the canvas space: origin bottom-left, y up, z towards the viewer is negative), with their
  // own depth test, in one orthographic view of the width x height screen.
  // The depth buffer is cleared first (inside the UI's scissor, if it has one on); lit by a fixed
  // light from the front and above, no shadows; layers do not matter. Opaque ones first, grouped
  // by mesh, then transparent ones in the order given. The UI's GL state is restored after.
  void DrawScreenSpaceMeshes(MeshRenderer* const* renderers, int count, int width, int height);

  // GPU meshes held. Those of dead meshes are freed every few hundred frames, or now by
  // ReleaseUnusedMeshes.
  int cachedMeshCount() const;
  void ReleaseUnusedMeshes();

  const RenderStats& stats() const { return stats_; }
  RenderSettings& settings() { return settings_; }
  UiRenderer& ui() { return *ui_; }

 private:
  // The prepare phase (no GL): false when there is nothing to draw into.
  bool Prepare(Scene& scene, int width, int height);
  void Submit(int width, int height);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool signed_ = false;                         // the last drawn frame's signature is there to compare with
  int preparedWidth_ = 0, preparedHeight_ = 0;  // a changed frame waiting for DrawPrepared
  std::unique_ptr<UiRenderer> ui_;
  RenderSettings settings_;
  RenderStats stats_;
  bool initialized_ = false;
};

}  // namespace ng
