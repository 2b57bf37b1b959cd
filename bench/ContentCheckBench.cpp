// BM_ContentCheck: the content checker over the real content, as the game's start runs it
// (geometry skipped, argument 0) and as check-content and the tests run it (geometry reported,
// argument 1). Each iteration checks everything again with the files already read (the
// templates and controllers are cached after the first); `cold_ms` is the first check of the
// process, which reads every file, as at a launch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Scene.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "platform/HeadlessRuntime.h"

namespace {
using namespace ng;

void BM_ContentCheck(benchmark::State& state) {
  HeadlessRuntime rt;
  RegisterGameTypes();
  Scene::SetActive(&rt.scene());
  ContentCheckOptions options;
  options.geometry = state.range(0) ? GeometryCheck::Report : GeometryCheck::Skip;
  std::vector<ContentProblem> problems;
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = CheckContent(NG_CONTENT_DIR, problems, options);
  const double coldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!ok) {
    state.SkipWithError(("content refused: " + problems[0].file + ": " + problems[0].message).c_str());
    return;
  }
  for (auto _ : state) {
    problems.clear();
    benchmark::DoNotOptimize(CheckContent(NG_CONTENT_DIR, problems, options));
    rt.Step();  // what the checks destroyed is released
  }
  state.counters["cold_ms"] = coldMs;
  state.counters["findings"] = static_cast<double>(problems.size());
}
BENCHMARK(BM_ContentCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}  // namespace
