#include "platform/render/Renderer.h"

#include "platform/render/Gl.h"
#include "platform/render/UiRenderer.h"

namespace ng {

struct Renderer::Impl {};

Renderer::Renderer() : ui_(std::make_unique<UiRenderer>()) {}
Renderer::~Renderer() = default;

bool Renderer::Init(const RenderSettings& settings, std::string& error) {
  settings_ = settings;
  if (!ui_->Init(settings.fontFile, error)) return false;
  initialized_ = true;
  return true;
}

void Renderer::Shutdown() {
  ui_->Shutdown();
  initialized_ = false;
}

void Renderer::Render(Scene& scene, int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ui_->Render(scene, width, height, *this);
}

void Renderer::DrawScreenSpaceMeshes(MeshRenderer* const*, int, int, int) {}

}  // namespace ng
