// BM_RoutineFrame: one headless frame with 100 step routines waiting in endless loops.
#include <benchmark/benchmark.h>

#include "FrameBench.h"
#include "RoutineBenchPart.h"

namespace {
using namespace ng;

void BM_RoutineFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchRoutines(rt.scene(), 100);
  rt.Step(30);  // past every Start, with the routine pool and tables warm
  MeasureFrames(state, rt);
  state.counters["running"] = rt.scene().System<RoutineSystem>().RunningCount();
}
BENCHMARK(BM_RoutineFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
