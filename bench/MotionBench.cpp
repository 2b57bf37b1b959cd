// BM_MotionFrame: one headless frame of everything that moves at a busy moment of the game:
// 1,000 running tweens, 100 sequences, 100 step routines and 20 animators.
#include <benchmark/benchmark.h>

#include "AnimatorBenchPart.h"
#include "FrameBench.h"
#include "RoutineBenchPart.h"
#include "TweenBenchPart.h"

namespace {
using namespace ng;

void BM_MotionFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchTweens(rt.scene(), 1000, 100);
  AddBenchRoutines(rt.scene(), 100);
  AddBenchAnimators(rt.scene(), 20);
  rt.Step(10);  // past every first update, pools warmed
  MeasureFrames(state, rt);
}
BENCHMARK(BM_MotionFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
