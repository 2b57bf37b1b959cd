// HeadlessRuntime: runs a scene without a window on a fixed frame time (1/60 s by default).
//
// Tests, benchmarks and the autoplay mode drive the game through it: step frames or advance
// seconds, press and lift the finger, press points on the screen, pause and resume, and stop
// after N frames or when a condition holds.
//   HeadlessRuntime rt;  ...load the scene...;  rt.FingerDown(); rt.Advance(0.5f); rt.FingerUp();
#pragma once
#include <atomic>
#include <functional>

#include "core/Input.h"
#include "core/Scene.h"

namespace ng {

class HeadlessRuntime {
 public:
  explicit HeadlessRuntime(float frameTime = 1.0f / 60.0f);
  ~HeadlessRuntime();
  HeadlessRuntime(const HeadlessRuntime&) = delete;
  HeadlessRuntime& operator=(const HeadlessRuntime&) = delete;

  Scene& scene() { return scene_; }
  float frameTime() const { return frameTime_; }
  int framesRun() const { return frames_; }

  void Step(int frames = 1);
  // Whole frames covering `seconds`, rounded to the nearest frame.
  void Advance(float seconds);
  // Steps until pred holds (checked before every frame) or maxFrames ran; true when it held.
  bool RunUntil(const std::function<bool()>& pred, int maxFrames);
  // Steps until Stop() is called (from a signal handler, say) or maxFrames (< 0: no limit) ran.
  void Run(int maxFrames = -1);
  void Stop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load(); }

  // The game's finger, with no place on the screen (like the keyboard's finger key).
  void FingerDown();
  void FingerUp();
  // A press at a point on the screen; the UI takes it when a button is there.
  void PointerDown(Vector2 screen);
  void PointerUp(Vector2 screen);
  void Tap(Vector2 screen);  // down, one frame, up
  void SetScreenSize(Vector2 size);

  // The app's pause hooks; pausing also flushes the preference store.
  void SetPaused(bool paused);

 private:
  Scene scene_;
  float frameTime_;
  int frames_ = 0;
  std::atomic<bool> stop_{false};
};

}  // namespace ng
