// GlFixture: one hidden 540x960 window with a GLES 3.0 context per test program (opening
// Mesa's rasterizer again for every test would cost more than the tests), current for each test.
// Without a display it renders through SDL's offscreen driver.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/desktop/GlSurface.h"

namespace ng::test {

// The surface stays open until the process ends: closing it at exit unloads the GL driver, whose
// own start-up allocations then show up as leaks with no module to name.
inline GlSurface* SharedGlSurface(std::string& error) {
  static GlSurface* surface = nullptr;
  static std::string openError;
  if (!surface && openError.empty()) {
    auto s = std::make_unique<GlSurface>();
    if (s->Open({.width = 540, .height = 960, .hidden = true, .resizable = false, .highDpi = false, .vsync = false},
                openError))
      surface = s.release();
  }
  error = openError;
  return surface;
}

class GlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    surface = SharedGlSurface(error);
    ASSERT_NE(surface, nullptr) << "no GL surface: " << error;
    surface->MakeCurrent();  // a test may have opened a surface of its own
  }
  GlSurface* surface = nullptr;
};

}  // namespace ng::test
