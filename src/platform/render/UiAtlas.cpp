/*
 * Holds the UI image and hands out room in it: an image made from a size alone keeps one packer's
 * state across Allocate calls, while one made from finished texels has none, so Allocate refuses
 * there.
 */
#include "platform/render/UiAtlas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <stb_rect_pack.h>

namespace ng {

struct UiAtlasImage::Packer {
  stbrp_context context;
  std::vector<stbrp_node> nodes;  // one per column: the packer then never runs out of them
};

uint8_t EncodeDistance(float signedDistance, float spread) {
  // The edge gives 128, and -2.5 at a spread of 8 gives 167.7, stored as 168; the clamp handles
  // distances beyond the spread.
  float v = 128.0f - signedDistance * (127.0f / spread);
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

UiAtlasImage::UiAtlasImage(int width, int height)
    : width_(width),
      height_(height),
      texels_(static_cast<size_t>(width) * static_cast<size_t>(height)),
      packer_(std::make_unique<Packer>()) {
  packer_->nodes.resize(static_cast<size_t>(std::max(width, 1)));
  stbrp_init_target(&packer_->context, width, height, packer_->nodes.data(), static_cast<int>(packer_->nodes.size()));
}

UiAtlasImage::UiAtlasImage(int width, int height, std::vector<UiTexel> texels)
    : width_(width), height_(height), texels_(std::move(texels)), usedHeight_(height) {
  texels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
}

UiAtlasImage::~UiAtlasImage() = default;

bool UiAtlasImage::Allocate(int width, int height, UiAtlasRect& out) {
  constexpr int kGutter = 2;
  if (!packer_ || width < 0 || height < 0) return false;
  stbrp_rect r{};
  r.w = width + kGutter;
  r.h = height + kGutter;
  if (!stbrp_pack_rects(&packer_->context, &r, 1)) return false;
  // The gutter lies to the left and above: a rect packed at 0, 0 is handed out at 2, 2.
  out = {r.x + kGutter, r.y + kGutter, width, height};
  usedHeight_ = std::max(usedHeight_, r.y + r.h);
  return true;
}

}  // namespace ng
