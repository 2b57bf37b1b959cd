// ShadowMap: the main light's depth map (a depth texture sampled with hardware comparison) and
// the fit of its orthographic frustum around the shadow casters.
//
//   ShadowFitter fit;
//   fit.Begin(light->direction());
//   for (caster : casters) fit.Add(caster->worldBounds());
//   ShadowFrustum f = fit.Finish(map.size());       // f.valid false: nothing casts
//   map.Begin();  ...draw the casters' depth with f.viewProj...  map.End(target);
//   glActiveTexture(GL_TEXTURE1); glBindTexture(GL_TEXTURE_2D, map.texture());
//   // receivers: f.textureMatrix takes world points to (u, v, depth) in 0..1
//
// The frustum is re-fitted every frame (the game turns the light by turning its holder and the
// tool moves), so its square size is rounded up to coarse steps and its centre snapped to whole
// texels: shadow edges stay put instead of crawling while the casters' box changes a little.
// A margin of empty texels around the casters keeps clamped lookups outside the map lit.
#pragma once
#include <GLES3/gl3.h>

#include <string>

#include "core/Math.h"
#include "core/Mesh.h"

namespace ng {

struct ShadowFrustum {
  bool valid = false;
  Matrix4x4 viewProj;       // world -> the light's clip space
  Matrix4x4 textureMatrix;  // world -> shadow map (u, v, depth), each in 0..1
  float texelWorld = 0;     // the width of one texel in world units
};

class ShadowFitter {
 public:
  // `lightDirection`: the way the light travels.
  void Begin(Vector3 lightDirection);
  void Add(const Bounds& worldBounds);
  // The frustum around everything added; invalid when nothing was.
  ShadowFrustum Finish(int mapSize) const;
  int count() const { return count_; }

 private:
  Quaternion toLight_ = Quaternion::identity();  // world -> light space rotation
  Vector3 min_{}, max_{};
  int count_ = 0;
};

class ShadowMap {
 public:
  ShadowMap() = default;
  ~ShadowMap() { Destroy(); }
  ShadowMap(const ShadowMap&) = delete;
  ShadowMap& operator=(const ShadowMap&) = delete;

  // A square depth map of `size` texels; false with `error` when the framebuffer is refused.
  bool Create(int size, std::string& error);
  void Destroy();
  bool valid() const { return fbo_ != 0; }
  int size() const { return size_; }
  GLuint texture() const { return texture_; }

  // Soft: filtered comparisons (each tap blends four texels); hard: one texel a tap.
  void SetSoft(bool soft);
  // Binds the map's framebuffer, its viewport, and clears the depth to far.
  void Begin();
  // Back to `framebuffer` (the one being drawn into before).
  void End(GLuint framebuffer);

 private:
  GLuint fbo_ = 0;
  GLuint texture_ = 0;
  int size_ = 0;
  int soft_ = -1;  // -1: filter not set yet
};

}  // namespace ng
