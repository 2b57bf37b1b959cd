// Backdrop: a camera's clear drawn as a soft gradient fixed to the screen (Camera's
// backgroundColor at the top, backdropBottom at the bottom, a gentle glow behind the middle).
// One full-screen triangle made in the vertex shader: no buffer, no texture.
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

 private:
  GLuint program_ = 0;
  GLuint vao_ = 0;
  GLint top_ = -1, bottom_ = -1;
};

}  // namespace ng
