#include "platform/render/Backdrop.h"

#include "platform/render/Gl.h"

namespace ng {
namespace {

constexpr const char* kVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  // 0: (-1,-1), 1: (3,-1), 2: (-1,3): one triangle over the whole viewport.
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform vec3 uTop;
uniform vec3 uBottom;
out vec4 fragColor;
void main() {
  float t = smoothstep(0.0, 1.0, vUv.y);
  vec3 c = mix(uBottom, uTop, t);
  // A soft light behind the subject, fading out well before the edges.
  vec2 d = (vUv - vec2(0.5, 0.45)) * vec2(1.6, 1.0);
  c += vec3(0.06) * (1.0 - smoothstep(0.0, 0.6, length(d)));
  fragColor = vec4(c, 1.0);
}
)";

}  // namespace

bool Backdrop::Build(std::string& error) {
  program_ = gl::BuildProgram(kVertex, kFragment, "backdrop", error);
  if (!program_) return false;
  top_ = glGetUniformLocation(program_, "uTop");
  bottom_ = glGetUniformLocation(program_, "uBottom");
  glGenVertexArrays(1, &vao_);
  return true;
}

void Backdrop::Draw(const Color& top, const Color& bottom) {
  if (!program_) return;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(program_);
  glUniform3f(top_, top.r, top.g, top.b);
  glUniform3f(bottom_, bottom.r, bottom.g, bottom.b);
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

void Backdrop::Destroy() {
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  program_ = 0;
  vao_ = 0;
}

}  // namespace ng
