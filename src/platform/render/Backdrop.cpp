#include "platform/render/Backdrop.h"

#include <cstdint>
#include <vector>

#include "platform/render/Gl.h"

namespace ng {
namespace {

// The gradient changes slowly across the screen, so it is worked out at the corners of a grid
// of cells and interpolated: a software rasterizer then spends next to nothing per pixel on
// the largest area of the frame (worked out per pixel it cost more than the whole scene). At
// this grid the interpolation stays within one 8-bit step of the exact gradient.
constexpr int kColumns = 10;
constexpr int kRows = 16;

constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 aUv;
uniform vec3 uTop;
uniform vec3 uBottom;
out vec3 vColor;
void main() {
  float t = smoothstep(0.0, 1.0, aUv.y);
  vec3 c = mix(uBottom, uTop, t);
  // A soft light behind the subject, fading out well before the edges.
  vec2 d = (aUv - vec2(0.5, 0.45)) * vec2(1.6, 1.0);
  c += vec3(0.06) * (1.0 - smoothstep(0.0, 0.6, length(d)));
  vColor = c;
  gl_Position = vec4(aUv * 2.0 - 1.0, 1.0, 1.0);
}
)";

constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

}  // namespace

bool Backdrop::Build(std::string& error) {
  program_ = gl::BuildProgram(kVertex, kFragment, "backdrop", error);
  if (!program_) return false;
  top_ = glGetUniformLocation(program_, "uTop");
  bottom_ = glGetUniformLocation(program_, "uBottom");
  // The grid's corners (0..1 over the viewport) and two triangles a cell, clockwise on screen.
  std::vector<float> corners;
  corners.reserve(static_cast<size_t>((kColumns + 1) * (kRows + 1) * 2));
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kColumns; ++x) {
      corners.push_back(static_cast<float>(x) / kColumns);
      corners.push_back(static_cast<float>(y) / kRows);
    }
  std::vector<uint16_t> indices;
  indices.reserve(static_cast<size_t>(kColumns * kRows * 6));
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const auto at = [](int cx, int cy) { return static_cast<uint16_t>(cy * (kColumns + 1) + cx); };
      for (uint16_t i : {at(x, y), at(x, y + 1), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x + 1, y)})
        indices.push_back(i);
    }
  indexCount_ = static_cast<GLsizei>(indices.size());
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
               GL_STATIC_DRAW);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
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
  glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, nullptr);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
}

void Backdrop::Destroy() {
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  program_ = 0;
  vao_ = vbo_ = ibo_ = 0;
  indexCount_ = 0;
}

}  // namespace ng
