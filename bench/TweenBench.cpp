// BM_TweenFrame: one headless frame of 1,000 running tweens and 100 running sequences.
#include <benchmark/benchmark.h>

#include "TweenBenchPart.h"
#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"

namespace {
using namespace ng;

void BM_TweenFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchTweens(rt.scene(), 1000, 100);
  rt.Step(5);  // past every first update
  uint64_t allocs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // The count is read right before and after the step, so only allocations made during the step
    // are added.
    uint64_t before = testing_support::AllocationCount();
    rt.Step();
    allocs += testing_support::AllocationCount() - before;
    ++frames;
  }
  // The mean over the measured frames: 30 allocations in 10 frames give 3, and zero frames give 0
  // instead of a division by zero.
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["running"] = rt.scene().System<TweenSystem>().ActiveCount();
}
BENCHMARK(BM_TweenFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
