/*
 * Packs rectangles left to right onto shelves stacked down the image, and turns signed distances
 * into the bytes stored there.
 */
#include "platform/render/UiAtlas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ng {

uint8_t EncodeDistance(float signedDistance, float spread) {
  // With a spread of 8, a distance of -2.5 gives 128 + 39.7, stored as 168.
  float v = 128.0f - signedDistance * (127.0f / spread);
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

UiAtlasImage::UiAtlasImage(int width, int height)
    : width_(width), height_(height), texels_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

// The shelves start at the far corner, so Allocate finds no room in an image read back.
UiAtlasImage::UiAtlasImage(int width, int height, std::vector<UiTexel> texels)
    : width_(width), height_(height), texels_(std::move(texels)), shelfX_(width), shelfY_(height) {
  texels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
}

bool UiAtlasImage::Allocate(int width, int height, UiAtlasRect& out) {
  constexpr int kGutter = 2;
  if (width + kGutter > width_) return false;
  if (shelfX_ + width + kGutter > width_) {
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (shelfY_ + height + kGutter > height_) return false;
  // The gutter lies left of and above the rect.
  out = {shelfX_ + kGutter, shelfY_ + kGutter, width, height};
  shelfX_ += width + kGutter;
  shelfHeight_ = std::max(shelfHeight_, height + kGutter);
  return true;
}

}  // namespace ng
