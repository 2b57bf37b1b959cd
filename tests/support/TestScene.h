// TestScene: a live scene on a fixed 1/60 s clock for tests of engine components.
//   TestScene s;  auto* go = GameObject::Create("A");  s.Step();  s.Advance(0.5f);
#pragma once
#include <cmath>
#include <functional>

#include "core/Content.h"
#include "core/Scene.h"

namespace ng::testing_support {

class TestScene {
 public:
  explicit TestScene(float frameTime = 1.0f / 60.0f) : dt_(frameTime) {
    Scene::SetActive(&scene_);
    Content::SetRoot(NG_CONTENT_DIR);
  }
  ~TestScene() { Scene::SetActive(nullptr); }
  Scene& scene() { return scene_; }
  float frameTime() const { return dt_; }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) scene_.Frame(dt_);
  }
  // Whole frames covering `seconds` (rounded to the nearest frame).
  void Advance(float seconds) { Step(static_cast<int>(std::lround(seconds / dt_))); }
  // Steps until pred holds (checked after each frame); false if maxFrames ran out.
  bool StepUntil(const std::function<bool()>& pred, int maxFrames = 100000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      scene_.Frame(dt_);
    }
    return pred();
  }

 private:
  Scene scene_;
  float dt_;
};

}  // namespace ng::testing_support
