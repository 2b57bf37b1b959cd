// FrameBench: the measuring loop every frame benchmark shares: one headless frame per
// iteration, with the heap allocations per frame reported as "allocs_per_frame".
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"
#include "support/GameScene.h"

namespace ng {

using testing_support::LoadGameScene;

// `afterFrame` runs inside the measured time (reading results back counts as part of a frame).
inline void MeasureFrames(benchmark::State& state, HeadlessRuntime& rt,
                          const std::function<void()>& afterFrame = {}) {
  uint64_t allocs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    uint64_t before = testing_support::AllocationCount();
    rt.Step();
    if (afterFrame) afterFrame();
    allocs += testing_support::AllocationCount() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
}

}  // namespace ng
