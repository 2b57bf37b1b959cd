// UiRenderer: draws the UI model (core/UI.h: canvases, images with their sprites, text, progress
// bars, buttons with pressed feedback, canvas-group opacity, 3D objects inside the UI) over the
// 3D view. The Renderer calls it after the cameras; the meshes inside a canvas are drawn through
// Renderer::DrawScreenSpaceMeshes in hierarchy order.
#pragma once
#include <memory>
#include <string>

namespace ng {

class Scene;
class Renderer;

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // `fontFile`: a TrueType file; empty or unreadable logs an error and draws no text.
  bool Init(const std::string& fontFile, std::string& error);
  void Shutdown();

  // Draws every root canvas of `scene`, lowest sort order first, into the current framebuffer.
  void Render(Scene& scene, int width, int height, Renderer& meshes);

  int drawCalls() const { return drawCalls_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int drawCalls_ = 0;
};

}  // namespace ng
