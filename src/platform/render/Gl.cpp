/*
 * Builds shader programs and reads errors and pixels back from the current GL context.
 * BuildProgram compiles both stages through CompileShader and links them, deleting what it made
 * when a step fails, so a caller owns just the program it gets. The other two helpers stand alone.
 */
#include "platform/render/Gl.h"

#include <cstdio>
#include <cstring>

namespace ng::gl {

GLuint CompileShader(GLenum type, std::string_view source, std::string_view label, std::string& error) {
  GLuint s = glCreateShader(type);
  if (!s) {
    error = std::string(label) + ": glCreateShader failed";
    return 0;
  }
  const char* text = source.data();
  // The length is passed because a string_view need not end in a null byte.
  GLint length = static_cast<GLint>(source.size());
  glShaderSource(s, 1, &text, &length);
  glCompileShader(s);
  GLint ok = GL_FALSE;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    error = std::string(label) + (type == GL_VERTEX_SHADER ? " vertex shader: " : " fragment shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint BuildProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view label,
                    std::string& error) {
  GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSource, label, error);
  if (!vs) return 0;
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, label, error);
  if (!fs) {
    // The vertex shader compiled, so it has to be freed here before giving up.
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion; they go when the program is deleted, so success
  // and failure both need no more cleanup.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
    error = std::string(label) + " link: " + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

std::string TakeError() {
  std::string out;
  // GL may hold several error flags and returns one a call, so this loops until none is left. Two
  // errors might read "0x0500, 0x0502".
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    if (!out.empty()) out += ", ";
    out += "0x" + [&] {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(e));
      return std::string(buf);
    }();
  }
  return out;
}

void ReadPixelsTopDown(int width, int height, std::vector<uint8_t>& out) {
  const size_t row = static_cast<size_t>(width) * 4;
  out.resize(row * static_cast<size_t>(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  // GL's rows start at the bottom; swap them in place.
  std::vector<uint8_t> tmp(row);
  // Half the height is enough, as each pass places two rows. With 5 rows, 0 swaps with 4 and 1
  // with 3, and row 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = out.data() + row * static_cast<size_t>(y);
    uint8_t* b = out.data() + row * static_cast<size_t>(height - 1 - y);
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

}  // namespace ng::gl
