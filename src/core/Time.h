// Time: frame time, unscaled time, time scale and the fixed step, advanced by the scene's frame.
// The headless runtime steps it by a fixed frame time, so tests can speak in exact seconds.
#pragma once

namespace ng {

class Time {
 public:
  static float deltaTime() { return delta_; }  // scaled, this frame
  static float unscaledDeltaTime() { return unscaledDelta_; }
  static float time() { return time_; }  // scaled seconds since start
  static float unscaledTime() { return unscaledTime_; }
  static double timeAsDouble() { return timeD_; }
  static double unscaledTimeAsDouble() { return unscaledTimeD_; }
  static float timeScale() { return scale_; }
  static void SetTimeScale(float s) { scale_ = s < 0 ? 0 : s; }
  static float fixedDeltaTime() { return fixedDelta_; }
  static void SetFixedDeltaTime(float d) { fixedDelta_ = d > 0 ? d : fixedDelta_; }
  static float fixedTime() { return static_cast<float>(fixedTimeD_); }
  static int frameCount() { return frame_; }
  // Inside FixedUpdate, deltaTime() answers the fixed step.
  static bool inFixedTimeStep() { return inFixed_; }

  // Frame driver (the scene): starts a frame of `unscaledDt` real seconds.
  static void BeginFrame(float unscaledDt);
  // How many fixed steps this frame owes; advances fixed time by one per call that returns true.
  static bool NextFixedStep();
  static void EndFixedSteps();
  static void Reset();

 private:
  static inline float delta_ = 0, unscaledDelta_ = 0, time_ = 0, unscaledTime_ = 0;
  static inline double timeD_ = 0, unscaledTimeD_ = 0, fixedTimeD_ = 0;
  static inline float scale_ = 1, fixedDelta_ = 0.02f, savedDelta_ = 0;
  static inline int frame_ = 0;
  static inline bool inFixed_ = false;
};

// Application-wide settings the game sets and the platform honours.
class Application {
 public:
  static int targetFrameRate() { return targetFrameRate_; }
  static void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  static bool isPaused() { return paused_; }
  static void Reset() {
    targetFrameRate_ = -1;
    paused_ = false;
  }

 private:
  friend class Scene;
  static inline int targetFrameRate_ = -1;
  static inline bool paused_ = false;
};

}  // namespace ng
