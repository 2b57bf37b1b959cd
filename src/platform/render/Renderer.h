// Renderer: draws a scene's frame with OpenGL ES 3.0 from the engine's rendering model
// (core/Rendering.h, core/Particles.h) and hands the UI to the UiRenderer. It needs a current
// GLES 3.0 context (desktop: SDL; web: a WebGL2 canvas) and owns every GL object it makes.
//
//   Renderer r;
//   if (!r.Init(settings, error)) ...;       // after the context is current
//   r.Render(scene, drawableWidth, drawableHeight);   // once a frame, after the scene's frame
//   r.Shutdown();                             // before the context goes
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace ng {

class Scene;
class MeshRenderer;
class UiRenderer;

struct RenderSettings {
  bool shadows = true;
  int shadowMapSize = 1024;
  std::string fontFile;  // the UI font (a TrueType file)
};

// What the last Render did, for the benchmark and the log.
struct RenderStats {
  int drawCalls = 0;
  int triangles = 0;
  int meshUploads = 0;      // meshes (re)uploaded this frame
  double cpuMilliseconds = 0;  // our own code: scene walk, batching, uploads; GL calls included, GPU wait excluded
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
  // framebuffer of width x height pixels.
  void Render(Scene& scene, int width, int height);

  // For the UI pass: draws `count` mesh renderers whose world positions are in screen pixels
  // (the canvas space: origin bottom-left, y up, z towards the viewer is negative), with their
  // own depth test, in one orthographic view of the width x height screen.
  void DrawScreenSpaceMeshes(MeshRenderer* const* renderers, int count, int width, int height);

  const RenderStats& stats() const { return stats_; }
  RenderSettings& settings() { return settings_; }
  UiRenderer& ui() { return *ui_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<UiRenderer> ui_;
  RenderSettings settings_;
  RenderStats stats_;
  bool initialized_ = false;
};

}  // namespace ng
