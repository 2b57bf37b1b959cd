// BM_LevelPlayFrame: one headless frame of level play at the game's busiest moment, on the
// largest model of the real content (the level with the most marks, picked at load): earlier nails
// already in, the finger held so the tool strikes (or the screwdriver turns a screw), hit
// particles live.
//
// Each measured window is one nail being driven with the finger held. Between windows (outside
// the measured time) the finger is lifted and the game moves on to the next mark; when the level
// is over it is started again, so every window sees the same kind of frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "core/Content.h"
#include "core/Particles.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "flow/GameTypes.h"
#include "hitting/Obstacle.h"
#include "model/MarkRegion.h"
#include "model/Model.h"
#include "tuning/DVR.h"

namespace {
using namespace ng;

// Marks driven before measuring, so the model carries nails that are in.
constexpr int kNailsBeforeMeasuring = 2;

struct LevelPlay {
  HeadlessRuntime rt;
  Arena* arena = nullptr;
  GameManager* gm = nullptr;
  std::string error;
  int nailsIn = 0;  // marks driven since the level started
  int level = 0;    // the largest level: the most marks, then the most meshes

  bool Load() {
    if (!LoadGameScene(rt, error)) return false;
    rt.Step();  // start-up: progress loaded, the first level started
    arena = Arena::Instance();
    gm = GameManager::Instance();
    if (!arena || !gm) {
      error = "the game scene has no Arena or GameManager";
      return false;
    }
    level = LargestLevel();
    return Restart();
  }

  int LargestLevel() {
    int best = 0;
    size_t bestMarks = 0, bestMeshes = 0;
    for (size_t i = 0; i < gm->levels.size(); ++i) {
      Model* m = gm->levels[i].get();
      if (!m) continue;
      size_t marks = 0;
      for (MarkRegion* r : m->gameObject()->GetComponentsInChildren<MarkRegion>(true))
        marks += static_cast<size_t>(r->MarksNumber);
      size_t meshes = m->gameObject()->GetComponentsInChildren<MeshRenderer>(true).size();
      if (marks > bestMarks || (marks == bestMarks && meshes > bestMeshes)) {
        best = static_cast<int>(i);
        bestMarks = marks;
        bestMeshes = meshes;
      }
    }
    return best;
  }

  Model* model() const { return arena->CurrentModel.get(); }
  Obstacle* obstacle() const {
    Model* m = model();
    return m ? m->CurrentObstacle.get() : nullptr;
  }
  bool Open() const { return !arena->haltedInteraction && arena->CurrentTool && obstacle(); }

  bool Restart() {
    rt.FingerUp();
    gm->StartLevel(level);
    if (!rt.RunUntil([&] { return Open() && model() && model()->TotalNails > 0; }, 1200)) {
      error = "the level did not open for play";
      return false;
    }
    nailsIn = 0;
    for (int i = 0; i < kNailsBeforeMeasuring && i + 1 < model()->TotalNails; ++i)
      if (!DriveAndMoveOn()) return false;
    return true;
  }

  // Holds until the current nail is in, lifts, and waits for the next mark (or the level end).
  bool DriveAndMoveOn() {
    Obstacle* o = obstacle();
    rt.FingerDown();
    if (!rt.RunUntil([&] { return o->RemainingHits() <= 0; }, 1200)) {
      error = "a nail was not driven in";
      return false;
    }
    return MoveOn(o);
  }

  // The stored star rating stays once a level was finished, so the last mark is told by count.
  bool MoveOn(Obstacle* driven) {
    rt.FingerUp();
    if (++nailsIn >= model()->TotalNails) {
      rt.Advance(1.0f);  // the level's end plays out before the next start
      return Restart();
    }
    if (!rt.RunUntil([&] { return obstacle() != driven && Open(); }, 1200)) {
      error = "the next mark did not open";
      return false;
    }
    return true;
  }

  // Live particles in the scene (sparks of the strikes).
  int LiveParticles() {
    int n = 0;
    for (ParticleSystem* ps : rt.scene().FindAll<ParticleSystem>()) n += ps->particleCount();
    return n;
  }
};

void BM_LevelPlayFrame(benchmark::State& state) {
  LevelPlay play;
  if (!play.Load()) {
    state.SkipWithError(play.error.c_str());
    return;
  }
  Obstacle* current = play.obstacle();
  play.rt.FingerDown();
  play.rt.Step(10);  // the tool is striking and the first sparks are live
  uint64_t betweenWindowsAllocs = 0;  // counted by MeasureFrames, but spent outside the frame
  int64_t windows = 0;
  double particles = 0;
  bool failed = false;
  MeasureFrames(state, play.rt, [&] {
    if (failed) return;
    Obstacle* o = play.obstacle();
    if (o == current && o->RemainingHits() > 0) return;
    // The nail is in: on to the next mark outside the measured time.
    state.PauseTiming();
    uint64_t before = testing_support::AllocationCount();
    particles += play.LiveParticles();
    ++windows;
    if (play.MoveOn(current)) {
      current = play.obstacle();
      play.rt.FingerDown();
    } else {
      failed = true;
      state.SkipWithError(play.error.c_str());
    }
    betweenWindowsAllocs += testing_support::AllocationCount() - before;
    state.ResumeTiming();
  });
  const double frames = static_cast<double>(state.iterations());
  if (frames > 0) {
    // Back to whole counts first: the per-frame mean times the frames is not exact in floating point.
    const double counted = std::round(state.counters["allocs_per_frame"] * frames);
    const double measured = counted - static_cast<double>(betweenWindowsAllocs);
    state.counters["allocs_per_frame"] = measured / frames;
  }
  state.SetLabel(play.model() ? play.model()->gameObject()->name() : std::string());
  state.counters["level"] = static_cast<double>(play.level);
  state.counters["nails_driven"] = static_cast<double>(windows);
  state.counters["particles_at_nail_in"] = windows ? particles / static_cast<double>(windows) : 0.0;
  Scene::SetActive(nullptr);
}
BENCHMARK(BM_LevelPlayFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
