/*
 * Fits an orthographic light view around the casters and owns the depth texture they are drawn
 * into. ShadowFitter gathers a light-space box through Begin and one Add per caster, and Finish
 * turns that box into matrices without changing the fitter. ShadowMap needs a successful Create
 * before Begin and End bracket the depth pass. The two share no state: the caller passes the map's
 * size to Finish, and it must match the texture for texel snapping to work.
 */
#include "platform/render/ShadowMap.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/render/Gl.h"

namespace ng {

void ShadowFitter::Begin(Vector3 lightDirection) {
  Vector3 d = lightDirection.normalized();
  if (d.sqrMagnitude() == 0) d = Vector3::down();
  toLight_ = Quaternion::Inverse(Quaternion::LookRotation(d, Vector3::up()));
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Inverted infinities let the first corner replace both bounds; Finish relies on count_ to avoid
  // using them when nothing was added.
  min_ = {inf, inf, inf};
  max_ = {-inf, -inf, -inf};
  count_ = 0;
}

void ShadowFitter::Add(const Bounds& b) {
  const Vector3 c = b.center, e = b.extents;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs: i = 5 gives +x, -y, +z. All eight corners are needed because
    // the rotation can make any of them an extreme.
    Vector3 corner{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)};
    Vector3 p = toLight_ * corner;
    min_ = Vector3::Min(min_, p);
    max_ = Vector3::Max(max_, p);
  }
  ++count_;
}

ShadowFrustum ShadowFitter::Finish(int mapSize) const {
  ShadowFrustum f;
  if (count_ == 0 || mapSize <= 0) return f;
  // Square, with a margin of empty texels; the size in coarse steps (an eighth of the power of
  // two below it) so that a moving tool does not rescale the map every frame.
  float size = std::max({max_.x - min_.x, max_.y - min_.y, 0.01f});
  size *= 1.0f + 8.0f / static_cast<float>(mapSize);
  // A size of 5.3 lies above 4, so the step is 0.5 and the size becomes 5.5. Rounding up never
  // shrinks it, so the margin survives.
  const float step = std::exp2(std::floor(std::log2(size))) / 8.0f;
  size = std::ceil(size / step) * step;
  const float texel = size / static_cast<float>(mapSize);
  const float cx = std::floor((min_.x + max_.x) * 0.5f / texel) * texel;
  const float cy = std::floor((min_.y + max_.y) * 0.5f / texel) * texel;
  const float half = size * 0.5f;
  const float depthMargin = std::max(0.05f, (max_.z - min_.z) * 0.01f);

  Matrix4x4 view = Matrix4x4::TRS(Vector3::zero(), toLight_, Vector3::one());
  Matrix4x4 proj =
      Matrix4x4::Ortho(cx - half, cx + half, cy - half, cy + half, min_.z - depthMargin, max_.z + depthMargin);
  f.viewProj = proj * view;
  Matrix4x4 bias;  // clip -> 0..1
  bias.m[0][0] = bias.m[1][1] = bias.m[2][2] = 0.5f;
  bias.m[3][0] = bias.m[3][1] = bias.m[3][2] = 0.5f;
  f.textureMatrix = bias * f.viewProj;
  f.texelWorld = texel;
  f.valid = true;
  return f;
}

bool ShadowMap::Create(int size, std::string& error) {
  Destroy();
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Matches the GL_LINEAR filters set above, so SetSoft(true) right after Create has nothing to
  // do.
  soft_ = 1;
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error = "shadow map framebuffer incomplete (status " + std::to_string(status) + ")";
    Destroy();
    return false;
  }
  size_ = size;
  return true;
}

void ShadowMap::Destroy() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (texture_) glDeleteTextures(1, &texture_);
  fbo_ = texture_ = 0;
  size_ = 0;
  soft_ = -1;
}

void ShadowMap::SetSoft(bool soft) {
  if (soft_ == static_cast<int>(soft) || !texture_) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  const GLint filter = soft ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  soft_ = soft;
}

void ShadowMap::Begin() {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, size_, size_);
  // glClear honours the depth mask, so with writes left off the old depth would stay.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
}

// Only the framebuffer binding is restored; the viewport stays at the map's size until the caller
// sets its own.
void ShadowMap::End(GLuint framebuffer) { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

}  // namespace ng
