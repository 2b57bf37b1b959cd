// BM_RenderFrame: drawing one frame of the real game into a hidden 540x960 surface as the
// desktop program opens it (its default multisampling, in the surface's own frame), shadows on: the game scene with its
// HUD from a fresh stored progress (the process state is reset first), so the first level is drawn every run, played by
// the seeded player bot (presses, sparks, parts flying in, the level end, the offers). Each iteration is BeginFrame,
// Renderer::Render, Present (which resolves the multisampled frame into the window and swaps) and a glFinish, so the
// GPU's work, here Mesa's rasterizer threads, is inside the figure; the game's own frame and the bot run between
// iterations with the timer paused. The iteration count is fixed, so every run draws the same sequence of frames.
//
// Counters: frame_median_us / frame_p99_us / frame_max_us (BeginFrame + Render + Present + glFinish),
// own_median_us / own_p99_us / own_max_us (our CPU work: prepare + submit - the driver's share),
// fps, samples (per pixel, as the surface really has them: 0 without multisampling), cpu_ms (the
// CPU time of every thread of the process per frame, the rasterizer's included: on a machine
// busy with other work it moves far less than the wall-clock figures), prepare_ms (our scene
// walk, culling, sorting and instance filling), submit_ms (uploads, state and draw calls as the
// CPU issues them), driver_ms (of submit, the time inside draw calls, clears and framebuffer
// switches), own_ms (the mean of own), draw_calls, shadow_draw_calls (of draw_calls),
// instances, ui_prepare_ms, ui_submit_ms (the UI pass), allocs_per_frame / allocs_max (in
// Render, the UI's drawing included; the GL driver's own C++ allocations count too).
//
//   build/release/app/nailgame-bench --benchmark_filter=BM_RenderFrame
//   LP_NUM_THREADS=2 taskset -c 0,1 build/release/app/nailgame-bench --benchmark_filter=BM_RenderFrame
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <sys/resource.h>

#include "FrameBench.h"
#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "flow/GameTypes.h"
#include "platform/HeadlessRuntime.h"
#include "platform/desktop/GlSurface.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "platform/render/UiRenderer.h"
#include "support/AllocCounter.h"
#include "tuning/DVR.h"

namespace {
using namespace ng;

constexpr uint64_t kSeed = 20261223;
constexpr const char* kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
// Frames played before measuring: the first mark is being driven, sparks are live.
constexpr int kWarmUpFrames = 150;
// Frames drawn: ten seconds of play, the first level's marks and its end.
constexpr int kMeasuredFrames = 600;

// CPU time of every thread of the process (ours and the rasterizer's), in seconds.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

void BM_RenderFrame(benchmark::State& state) {
  GlSurface surface;
  std::string error;
  if (!surface.Open({.width = 540,
                     .height = 960,
                     .hidden = true,
                     .resizable = false,
                     .highDpi = false,
                     .vsync = false,
                     .offscreenMultisample = true},
                    error)) {
    state.SkipWithError(("no GL surface: " + error).c_str());
    return;
  }
  ResetProcessState();  // fresh progress: the same level every run
  HeadlessRuntime rt;
  Random::InitState(kSeed);
  if (!LoadGameScene(rt, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int w = surface.drawableWidth(), h = surface.drawableHeight();
  rt.SetScreenSize({static_cast<float>(w), static_cast<float>(h)});
  Renderer renderer;
  RenderSettings settings;
  settings.fontFile = kFont;
  settings.bakedAtlas = NG_UI_ATLAS_FILE;
  if (!renderer.Init(settings, error)) {
    state.SkipWithError(("renderer: " + error).c_str());
    return;
  }
  AutoPlayer bot(rt.scene(), kSeed);
  auto gameFrame = [&] {
    rt.Step();
    bot.AfterFrame();
  };
  for (int i = 0; i < kWarmUpFrames; ++i) {
    gameFrame();
    surface.BeginFrame();
    renderer.Render(rt.scene(), w, h);
    surface.Present();
  }
  glFinish();

  double prepare = 0, submit = 0, draw = 0, drawCalls = 0, instances = 0, seconds = 0;
  double uiPrepare = 0, uiSubmit = 0, cpu = 0, shadowDraws = 0;
  uint64_t allocs = 0;
  FrameRecorder frames(kMeasuredFrames), own(kMeasuredFrames);
  for (auto _ : state) {
    state.PauseTiming();
    gameFrame();
    state.ResumeTiming();
    const uint64_t before = testing_support::AllocationCount();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    surface.BeginFrame();
    renderer.Render(rt.scene(), w, h);
    const uint64_t made = testing_support::AllocationCount() - before;
    surface.Present();  // the desktop's: the multisample resolve, then the swap
    glFinish();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessCpuSeconds() - cpu0;
    seconds += took;
    allocs += made;
    const RenderStats& s = renderer.stats();
    frames.Add(took * 1e6, made);
    own.Add((s.prepareMilliseconds + s.submitMilliseconds - s.driverMilliseconds) * 1e3, 0);
    prepare += s.prepareMilliseconds;
    submit += s.submitMilliseconds;
    draw += s.driverMilliseconds;
    drawCalls += s.drawCalls;
    uiPrepare += renderer.ui().prepareMilliseconds();
    uiSubmit += renderer.ui().submitMilliseconds();
    shadowDraws += s.shadowDrawCalls;
    instances += s.instances + s.screenSpaceInstances;
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    // What the surface really got (the desktop's default asks for 4; 0: none).
    state.counters["samples"] = surface.samples();
    state.counters["fps"] = seconds > 0 ? n / seconds : 0.0;
    state.counters["cpu_ms"] = cpu * 1e3 / n;  // every thread's CPU time: the rasterizer's included
    state.counters["prepare_ms"] = prepare / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["driver_ms"] = draw / n;
    state.counters["own_ms"] = (prepare + submit - draw) / n;
    state.counters["draw_calls"] = drawCalls / n;
    // The UI's walk (ours alone) and its upload and draws (the driver's work included).
    state.counters["ui_prepare_ms"] = uiPrepare / n;
    state.counters["ui_submit_ms"] = uiSubmit / n;
    state.counters["shadow_draw_calls"] = shadowDraws / n;
    state.counters["instances"] = instances / n;
    frames.Report(state);
    own.Report(state, "own_", false);
  }
  if (bot.Failed()) state.SkipWithError(bot.FailureText().c_str());
  renderer.Shutdown();
  Scene::SetActive(nullptr);
}
// A fixed count of frames, timed on the wall clock: each frame waits for the swap.
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames)->UseRealTime();
}  // namespace
