// FrameBench: what every frame benchmark shares.
//
// FrameRecorder times each frame on its own (steady clock) and counts its heap allocations, so a
// benchmark can run a whole played sequence (mark openings, level ends, offers, adverts, the
// gallery) with nothing paused and still report the typical and the worst frame:
//   frame_median_us, frame_p99_us, frame_max_us, allocs_per_frame (mean), allocs_max (the most
//   one frame made), alloc_frames (frames that allocated at all), frames.
// Frames recorded as a start (StartFrame: the press that starts a level, which builds it) are
// also told apart: start_allocs (mean allocations of a start frame) and, for every other frame,
// steady_alloc_frames and steady_allocs_max.
// Its buffers are reserved up front, so recording never allocates inside a counted frame.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/HeadlessRuntime.h"
#include "support/AllocCounter.h"
#include "support/GameScene.h"

namespace ng {

using testing_support::LoadGameScene;

class FrameRecorder {
 public:
  explicit FrameRecorder(size_t reserveFrames = 1 << 20) {
    micros_.reserve(reserveFrames);
    allocs_.reserve(reserveFrames);
    starts_.reserve(reserveFrames / 64);
  }

  // Runs `frame` as one measured frame.
  template <class Fn>
  void Frame(Fn&& frame) {
    const uint64_t a0 = testing_support::AllocationCount();
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    const auto t1 = std::chrono::steady_clock::now();
    const uint64_t made = testing_support::AllocationCount() - a0;
    Add(std::chrono::duration<double, std::micro>(t1 - t0).count(), made);
  }
  // The same for a frame that starts what follows (a level's start).
  template <class Fn>
  void StartFrame(Fn&& frame) {
    Frame(frame);
    starts_.push_back(micros_.size() - 1);
  }
  void Add(double micros, uint64_t allocs) {
    micros_.push_back(micros);
    allocs_.push_back(allocs);
  }

  size_t frames() const { return micros_.size(); }
  const std::vector<uint64_t>& allocations() const { return allocs_; }

  // Writes the counters (with `prefix` before each name) into the benchmark's report.
  void Report(benchmark::State& state, const std::string& prefix = "frame_", bool withAllocations = true) const {
    if (micros_.empty()) return;
    std::vector<double> sorted = micros_;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) {
      size_t i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
      return sorted[std::min(i, sorted.size() - 1)];
    };
    state.counters[prefix + "median_us"] = at(0.5);
    state.counters[prefix + "p99_us"] = at(0.99);
    state.counters[prefix + "max_us"] = sorted.back();
    if (!withAllocations) return;
    uint64_t total = 0, most = 0, allocating = 0;
    for (uint64_t a : allocs_) {
      total += a;
      most = std::max(most, a);
      allocating += a > 0 ? 1 : 0;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(total) / static_cast<double>(allocs_.size());
    state.counters["allocs_max"] = static_cast<double>(most);
    state.counters["alloc_frames"] = static_cast<double>(allocating);
    state.counters["frames"] = static_cast<double>(micros_.size());
    if (starts_.empty()) return;
    uint64_t startTotal = 0, steadyMost = 0, steadyAllocating = 0;
    size_t next = 0;  // starts_ is in frame order
    for (size_t i = 0; i < allocs_.size(); ++i) {
      if (next < starts_.size() && starts_[next] == i) {
        startTotal += allocs_[i];
        ++next;
        continue;
      }
      steadyMost = std::max(steadyMost, allocs_[i]);
      steadyAllocating += allocs_[i] > 0 ? 1 : 0;
    }
    state.counters["start_allocs"] = static_cast<double>(startTotal) / static_cast<double>(starts_.size());
    state.counters["steady_alloc_frames"] = static_cast<double>(steadyAllocating);
    state.counters["steady_allocs_max"] = static_cast<double>(steadyMost);
  }

 private:
  std::vector<double> micros_;
  std::vector<uint64_t> allocs_;
  std::vector<size_t> starts_;  // indices of the start frames
};

// One headless frame per benchmark iteration, every one recorded; `afterFrame` runs inside the
// measured frame (reading results back counts as part of a frame).
template <class Fn>
void MeasureFrames(benchmark::State& state, HeadlessRuntime& rt, Fn&& afterFrame) {
  FrameRecorder rec;
  for (auto _ : state) {
    rec.Frame([&] {
      rt.Step();
      afterFrame();
    });
  }
  rec.Report(state);
}
inline void MeasureFrames(benchmark::State& state, HeadlessRuntime& rt) {
  MeasureFrames(state, rt, [] {});
}

}  // namespace ng
