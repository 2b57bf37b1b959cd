// Gl: the one place the renderer includes OpenGL ES 3.0 from, and the small helpers every pass
// shares: compiling a program from GLSL ES 3.00 sources and reading back the framebuffer.
//
//   std::string error;
//   GLuint prog = gl::BuildProgram(kVertexSource, kFragmentSource, "mesh", error);
//   if (!prog) Log::Error(error);
//
// Shaders start with "#version 300 es" (WebGL2 runs the same text). Every helper returns 0 /
// false with a message instead of throwing; the caller logs once and draws without that pass.
#pragma once
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ng::gl {

// A compiled shader of `type` (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER); 0 with `error` set.
GLuint CompileShader(GLenum type, std::string_view source, std::string_view label, std::string& error);
// Vertex and fragment shader linked; 0 with `error` naming `label` and the driver's log.
GLuint BuildProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view label,
                    std::string& error);
// The last GL error as text ("" when there is none); clears the error flags.
std::string TakeError();

// The current read framebuffer's pixels, rows from the top (as an image file stores them),
// RGBA 8 bits. `out` is resized to width * height * 4.
void ReadPixelsTopDown(int width, int height, std::vector<uint8_t>& out);

}  // namespace ng::gl
