// Backdrop: a camera's clear drawn as a soft gradient fixed to the screen (Camera's
// backgroundColor at the top, backdropBottom at the bottom, a gentle glow behind the middle).
// A coarse grid over the viewport with the colour worked out at its corners (one static
// vertex and index buffer, no texture): per pixel only the interpolated colour is written.
//
//   Backdrop b;  b.Build(error);          // after the context is current
//   b.Draw(top, bottom);                  // over the camera's viewport, before its meshes
//   b.Destroy();
#pragma once
#include <GLES3/gl3.h>

#include <string>

#include "core/Math.h"

namespace ng {

class Backdrop {
 public:
  bool Build(std::string& error);
  // Fills the current viewport; leaves depth untouched, blending and depth testing off.
  void Draw(const Color& top, const Color& bottom);
  void Destroy();
  bool ready() const { return program_ != 0; }

 private:
  GLuint program_ = 0;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLsizei indexCount_ = 0;
  GLint top_ = -1, bottom_ = -1;
};

}  // namespace ng
