// BM_AnimatorFrame: one headless frame with 20 animators playing their state machines.
#include <benchmark/benchmark.h>

#include "AnimatorBenchPart.h"
#include "FrameBench.h"

namespace {
using namespace ng;

void BM_AnimatorFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  AddBenchAnimators(rt.scene(), 20);
  rt.Step(150);  // past every first transition and a few loops of events
  MeasureFrames(state, rt);
  state.counters["animators"] = rt.scene().System<AnimatorSystem>().Count();
}
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
