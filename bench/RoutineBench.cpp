// BM_RoutineFrame: one headless frame with 100 step routines waiting in endless loops.
#include <benchmark/benchmark.h>

#include "RoutineBenchPart.h"
#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"

namespace {
using namespace ng;

void BM_RoutineFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchRoutines(rt.scene(), 100);
  rt.Step(30);  // past every Start, with the routine pool and tables warm
  uint64_t allocs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    uint64_t before = testing_support::AllocationCount();
    rt.Step();
    allocs += testing_support::AllocationCount() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["running"] = rt.scene().System<RoutineSystem>().RunningCount();
}
BENCHMARK(BM_RoutineFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
