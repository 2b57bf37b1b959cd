// The step-routine share of the motion benchmarks: fills a scene with objects whose routines
// loop forever, as many as a busy moment of the game keeps waiting at once.
//   HeadlessRuntime rt;  AddBenchRoutines(rt.scene(), 100);  rt.Step(5);  ...measure...
#pragma once
#include <string>

#include "core/Engine.h"
#include "core/Routine.h"

namespace ng {

// One endless routine, started in Start. Kinds: 0 waits a frame at a time, 1 waits `seconds`
// (scaled), 2 waits `seconds` of real time, 3 awaits a short child routine (a frame from the
// routine pool every few frames), 4 waits until its own counter reaches a multiple of 4.
class BenchRoutineRunner : public Component {
  NG_COMPONENT(BenchRoutineRunner, Component)
 public:
  int kind = 0;
  float seconds = 0.1f;
  int beats = 0;  // what the loops touch, so they are not empty
  static void Describe(TypeBuilder<BenchRoutineRunner>& t) {
    t.Field("kind", &BenchRoutineRunner::kind).Field("seconds", &BenchRoutineRunner::seconds);
  }

 protected:
  void Start() override { StartRoutine(this, Run()); }

 private:
  Routine Child() {
    for (int i = 0; i < 3; ++i) co_await NextFrame();
    ++beats;
  }
  Routine Run() {
    for (;;) {
      switch (kind) {
        case 0: co_await NextFrame(); break;
        case 1: co_await WaitForSeconds(seconds); break;
        case 2: co_await WaitForSecondsRealtime(seconds); break;
        case 3: co_await Child(); break;
        default:
          co_await NextFrame();
          co_await WaitUntil([this] { return ++beats % 4 == 0; });
          break;
      }
      ++beats;
    }
  }
};

// `count` objects with one routine each, the kinds and wait lengths spread over them.
inline void AddBenchRoutines(Scene& s, int count) {
  for (int i = 0; i < count; ++i) {
    auto* r = s.CreateObject("BenchRoutines" + std::to_string(i))->AddComponent<BenchRoutineRunner>();
    r->kind = i % 5;
    r->seconds = 0.05f + 0.01f * static_cast<float>(i % 20);
  }
}

}  // namespace ng
