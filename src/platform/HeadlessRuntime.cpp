/*
 * Drives one scene by hand: every way of running it comes down to Step, which gives the scene the
 * same frame time each time. Presses are only queued on the scene's input system, so step
 * afterwards to let the scene act on them.
 */
#include "platform/HeadlessRuntime.h"

#include <cmath>

#include "core/PrefStore.h"

namespace ng {

HeadlessRuntime::HeadlessRuntime(float frameTime) : scene_(true), frameTime_(frameTime) { Scene::SetActive(&scene_); }

HeadlessRuntime::~HeadlessRuntime() {
  scene_.Clear();
  // Another runtime may have made its own scene active since, and that one must stay.
  if (Scene::Active() == &scene_) Scene::SetActive(nullptr);
}

void HeadlessRuntime::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    scene_.Frame(frameTime_);
    ++frames_;
  }
}

// At 1/60 s, 0.5 s runs 30 frames, while 0.005 s rounds to none.
void HeadlessRuntime::Advance(float seconds) { Step(static_cast<int>(std::lround(seconds / frameTime_))); }

bool HeadlessRuntime::RunUntil(const std::function<bool()>& pred, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (pred()) return true;
    Step();
  }
  // Catches a condition that the last frame made true.
  return pred();
}

void HeadlessRuntime::Run(int maxFrames) {
  // stop_ is never cleared, so after Stop a later Run returns at once.
  for (int i = 0; (maxFrames < 0 || i < maxFrames) && !stop_.load(); ++i) Step();
}

void HeadlessRuntime::FingerDown() { scene_.System<InputSystem>().Queue({PointerPhase::Down, {}, false, 0}); }
void HeadlessRuntime::FingerUp() { scene_.System<InputSystem>().Queue({PointerPhase::Up, {}, false, 0}); }
void HeadlessRuntime::PointerDown(Vector2 p) { scene_.System<InputSystem>().Queue({PointerPhase::Down, p, true, 0}); }
void HeadlessRuntime::PointerUp(Vector2 p) { scene_.System<InputSystem>().Queue({PointerPhase::Up, p, true, 0}); }

void HeadlessRuntime::Tap(Vector2 p) {
  PointerDown(p);
  Step();
  PointerUp(p);
  Step();
}

void HeadlessRuntime::SetScreenSize(Vector2 size) { scene_.System<InputSystem>().SetScreenSize(size); }

void HeadlessRuntime::SetPaused(bool paused) {
  scene_.SetPaused(paused);
  if (paused) Prefs::Get().Flush();
}

}  // namespace ng
