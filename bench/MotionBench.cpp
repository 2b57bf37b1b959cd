// BM_MotionFrame: one headless frame of everything that moves at a busy moment of the game:
// 1,000 running tweens, 100 sequences, 100 step routines and 20 animators.
#include <benchmark/benchmark.h>

#include "AnimatorBenchPart.h"
#include "RoutineBenchPart.h"
#include "TweenBenchPart.h"
#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"

namespace {
using namespace ng;

void BM_MotionFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchTweens(rt.scene(), 1000, 100);
  AddBenchRoutines(rt.scene(), 100);
  AddBenchAnimators(rt.scene(), 20);
  rt.Step(10);  // past every first update, pools warmed
  uint64_t allocs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    uint64_t before = testing_support::AllocationCount();
    rt.Step();
    allocs += testing_support::AllocationCount() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_MotionFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
