// The surface's own multisampled frame: drawn into between BeginFrame and Present, averaged into
// what ReadPixels returns, sized with the window, and the caller's GL state left alone.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/GlSurface.h"
#include "platform/render/Gl.h"

namespace ng {
namespace {

// One white triangle over the lower-left half of the screen, cut by the diagonal.
constexpr const char* kVertex = R"(#version 300 es
void main() {
  vec2 p = gl_VertexID == 0 ? vec2(-1.0, -1.0) : gl_VertexID == 1 ? vec2(1.0, -1.0) : vec2(-1.0, 1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
out vec4 oColor;
void main() { oColor = vec4(1.0); }
)";

std::unique_ptr<GlSurface> OpenHidden(int samples, bool offscreen, int size = 64) {
  auto s = std::make_unique<GlSurface>();
  std::string error;
  SurfaceOptions o;
  o.width = o.height = size;
  o.hidden = true;
  o.resizable = true;
  o.highDpi = false;
  o.vsync = false;
  o.samples = samples;
  o.offscreenMultisample = offscreen;
  EXPECT_TRUE(s->Open(o, error)) << error;
  return s;
}

// Pixels neither black nor white: only an averaged edge makes them.
int GreyPixels(const std::vector<uint8_t>& rgba) {
  int n = 0;
  for (size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i] > 8 && rgba[i] < 247) ++n;
  return n;
}

TEST(GlSurface, TheOwnFrameIsMultisampledAndAveragedIntoWhatIsRead) {
  struct Case {
    int samples;
    bool offscreen;
    bool edgesBlended;
  };
  for (const Case c : {Case{4, true, true}, Case{0, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, offscreen " << c.offscreen);
    auto s = OpenHidden(c.samples, c.offscreen);
    ASSERT_TRUE(s->isOpen());
    if (c.edgesBlended) {
      ASSERT_GE(s->samples(), 2);
    } else {
      EXPECT_EQ(s->samples(), 0);
    }
    std::string error;
    GLuint program = gl::BuildProgram(kVertex, kFragment, "triangle", error);
    ASSERT_NE(program, 0u) << error;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);

    s->BeginFrame();
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // What a caller has set mid-frame survives the read.
    glViewport(3, 4, 20, 30);
    glEnable(GL_BLEND);
    GLint drawnInto = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawnInto);

    std::vector<uint8_t> px;
    s->ReadPixels(px);
    ASSERT_EQ(px.size(), 64u * 64u * 4u);
    auto at = [&](int x, int yFromTop) { return px[(static_cast<size_t>(yFromTop) * 64 + x) * 4]; };
    EXPECT_EQ(at(8, 56), 255);  // inside, near the lower-left corner
    EXPECT_EQ(at(56, 8), 0);    // outside, near the upper-right corner
    if (c.edgesBlended)
      EXPECT_GT(GreyPixels(px), 20);
    else
      EXPECT_EQ(GreyPixels(px), 0);

    GLint viewport[4] = {}, current = 0, bound = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 30);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(current, static_cast<GLint>(program));
    EXPECT_EQ(bound, drawnInto);
    EXPECT_EQ(gl::TakeError(), "");
    glDisable(GL_BLEND);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
  }
}

TEST(GlSurface, TheOwnFrameFollowsTheWindowSize) {
  auto s = OpenHidden(4, true);
  ASSERT_TRUE(s->isOpen());
  // What is read comes through the window's own buffer, which SDL's offscreen driver (no X
  // display) makes once at the first size and never resizes.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "offscreen")
    GTEST_SKIP() << "SDL's offscreen video driver cannot resize a window's buffer";
  s->BeginFrame();
  s->Present();
  SDL_SetWindowSize(s->window(), 80, 48);
  ASSERT_EQ(s->drawableWidth(), 80);
  s->Present();  // the window's buffers take the new size at a swap, as in the game's loop
  s->BeginFrame();
  glViewport(0, 0, 80, 48);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> px;
  s->ReadPixels(px);
  ASSERT_EQ(px.size(), 80u * 48u * 4u);
  int red = 0;
  for (size_t i = 0; i < px.size(); i += 4) red += px[i] == 255 && px[i + 1] == 0;
  EXPECT_EQ(red, 80 * 48);
  EXPECT_EQ(s->samples(), 4);
}

// The driver loaded on another thread meanwhile changes nothing the surface shows; letting it
// go (and going before it is let go of) ends its thread.
TEST(GlSurface, OpensBesideTheDriverWarmup) {
  {
    std::string error;
    ASSERT_TRUE(GlSurface::StartVideo(error)) << error;  // as the game does, before the thread
    GlDriverWarmup warmup;
    auto s = OpenHidden(4, true);
    ASSERT_TRUE(s->isOpen());
    warmup.Release();
    s->BeginFrame();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> px;
    s->ReadPixels(px);
    ASSERT_EQ(px.size(), 64u * 64u * 4u);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[0], 0);
  }
  GlDriverWarmup unreleased;  // its destructor lets go and waits
}

}  // namespace
}  // namespace ng
