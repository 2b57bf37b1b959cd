#include "platform/render/UiRenderer.h"

namespace ng {

struct UiRenderer::Impl {};

UiRenderer::UiRenderer() = default;
UiRenderer::~UiRenderer() = default;

bool UiRenderer::Init(const std::string&, std::string&) { return true; }
void UiRenderer::Shutdown() {}
void UiRenderer::Render(Scene&, int, int, Renderer&) { drawCalls_ = 0; }

}  // namespace ng
