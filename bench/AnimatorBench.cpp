// BM_AnimatorFrame: one headless frame with 20 animators playing their state machines.
#include <benchmark/benchmark.h>

#include "AnimatorBenchPart.h"
#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"

namespace {
using namespace ng;

void BM_AnimatorFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchAnimators(rt.scene(), 20);
  rt.Step(150);  // past every first transition and a few loops of events
  uint64_t allocs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    uint64_t before = testing_support::AllocationCount();
    rt.Step();
    allocs += testing_support::AllocationCount() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["animators"] = rt.scene().System<AnimatorSystem>().Count();
}
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
