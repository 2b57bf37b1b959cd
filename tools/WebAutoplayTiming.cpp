// WebAutoplayTiming: the headless autoplay of the desktop's `--headless --autoplay N --seed S`,
// compiled to WebAssembly and run under node, so the web build's allocator (emscripten's
// dlmalloc) can be timed on the same level sequence as the desktop's. Not part of the page.
//
//   node build/web/app/ng-web-autoplay-timing.js CONTENT_DIR LEVELS SEED
// prints the bot's result lines, then "levels N frames F wall_ms W frame_us_median M p99 P max X".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "autoplay/AutoPlayer.h"
#include "core/Content.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/Rendering.h"
#include "core/Services.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalSocial.h"
#include "tuning/DVR.h"

using namespace ng;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ng-web-autoplay-timing CONTENT_DIR LEVELS SEED\n");
    return 2;
  }
  const int levels = std::atoi(argv[2]);
  const uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  Content::SetRoot(argv[1]);
  Prefs::Install(std::make_unique<MemoryPrefStore>());
  Random::InitState(seed);
  LocalAdOptions adOptions;
  adOptions.seed = seed ^ 0xA5D1F00Dull;  // as the desktop's launch scrambles it
  Services::Install(std::make_unique<LocalAdNetwork>(adOptions));
  Services::Install(std::make_unique<LocalSocial>());
  DVR::Setup();

  HeadlessRuntime runtime;
  RegisterGameTypes();
  RegisterLocalAdTypes();
  // As the desktop's start: the content check plays controllers, which draws on the seeded stream.
  std::vector<ContentProblem> problems;
  if (!CheckContent(argv[1], problems)) {
    for (const ContentProblem& p : problems) std::fprintf(stderr, "%s: %s\n", p.file.c_str(), p.message.c_str());
    return 1;
  }
  std::string error;
  if (!Materials::LoadFile("materials.json", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  LoadResult scene = LoadScene("scenes/game.json");
  if (!scene) {
    std::fprintf(stderr, "%s\n", scene.error.c_str());
    return 1;
  }
  AutoPlayer bot(runtime.scene(), seed);
  bot.onLine = [](const std::string& line) { std::cout << line << "\n"; };

  std::vector<double> frames;
  frames.reserve(1 << 22);
  const auto start = std::chrono::steady_clock::now();
  while (bot.LevelsReported() < levels && !bot.Failed()) {
    const auto t0 = std::chrono::steady_clock::now();
    runtime.Step();
    bot.AfterFrame();
    frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (bot.Failed()) {
    std::fprintf(stderr, "autoplay: %s\n", bot.FailureText().c_str());
    return 1;
  }
  std::sort(frames.begin(), frames.end());
  auto at = [&](double q) { return frames[static_cast<size_t>(q * static_cast<double>(frames.size() - 1) + 0.5)]; };
  std::cout << "levels " << bot.LevelsReported() << " frames " << frames.size() << " wall_ms " << wallMs
            << " frame_us_median " << at(0.5) << " p99 " << at(0.99) << " max " << frames.back() << std::endl;
  return 0;
}
