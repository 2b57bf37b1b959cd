// BM_LevelPlayFrame: every frame of playing the largest model of the real content (the level with
// the most marks, picked at load) from its start to its end: the level opening, the finger held
// so the tool strikes (or the screwdriver turns a screw) until each nail is in, the finger lifted,
// the next mark opening (its obstacle cloned), hit particles live, the last judgement and the
// second of level end after it. Nothing is paused: each benchmark iteration is one whole level
// (started again for the next), and FrameRecorder reports the median, 99th percentile and
// largest frame and the allocations per frame. The start frame of each level (the press that
// clones the level's model and lays out its marks) is recorded as a start, so the report also
// says what a start allocates (start_allocs) and what the frames after it do (steady_alloc_frames,
// steady_allocs_max: the mark openings clone their obstacle and tool).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FrameBench.h"
#include "core/Content.h"
#include "core/Particles.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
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

struct LevelPlay {
  HeadlessRuntime rt;
  FrameRecorder* rec = nullptr;  // while set, every frame is recorded
  Arena* arena = nullptr;
  GameManager* gm = nullptr;
  std::string error;
  int nailsIn = 0;  // marks driven since the level started
  int64_t nailsDriven = 0;
  double particles = 0;  // live particles summed over the moments a nail went in
  int level = 0;         // the largest level: the most marks, then the most meshes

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
    return true;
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

  void Step() {
    if (rec) {
      rec->Frame([&] { rt.Step(); });
    } else {
      rt.Step();
    }
  }
  template <class Pred>
  bool RunUntil(Pred&& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }

  Model* model() const { return arena->CurrentModel.get(); }
  Obstacle* obstacle() const {
    Model* m = model();
    return m ? m->CurrentObstacle.get() : nullptr;
  }
  bool Open() const { return !arena->haltedInteraction && arena->CurrentTool && obstacle(); }

  bool Restart() {
    rt.FingerUp();
    // The start is a press's work inside a frame, so it is part of the first recorded frame.
    if (rec) {
      rec->StartFrame([&] {
        gm->StartLevel(level);
        rt.Step();
      });
    } else {
      gm->StartLevel(level);
    }
    if (!RunUntil([&] { return Open() && model() && model()->TotalNails > 0; }, 1200)) {
      error = "the level did not open for play";
      return false;
    }
    nailsIn = 0;
    return true;
  }

  // Holds until the current nail is in, lifts, and waits for the next mark (or the level end).
  bool DriveAndMoveOn() {
    Obstacle* o = obstacle();
    rt.FingerDown();
    if (!RunUntil([&] { return o->RemainingHits() <= 0; }, 1200)) {
      error = "a nail was not driven in";
      return false;
    }
    return MoveOn(o);
  }

  // The stored star rating stays once a level was finished, so the last mark is told by count.
  bool MoveOn(Obstacle* driven) {
    rt.FingerUp();
    particles += LiveParticles();
    ++nailsDriven;
    if (++nailsIn >= model()->TotalNails) {
      for (int i = 0; i < 60; ++i) Step();  // a second of the level's end
      return true;
    }
    if (!RunUntil([&] { return obstacle() != driven && Open(); }, 1200)) {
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

// Plays the level from its start to its end, every frame recorded.
bool PlayWholeLevel(LevelPlay& play) {
  if (!play.Restart()) return false;
  const int total = play.model()->TotalNails;
  while (play.nailsIn < total)
    if (!play.DriveAndMoveOn()) return false;
  return true;
}

void BM_LevelPlayFrame(benchmark::State& state) {
  ResetProcessState();
  LevelPlay play;
  // Two unrecorded plays: the first fills caches; the second start clones the model while the
  // first copy still waits for its release at the frame's end. Every start after that is a
  // steady one.
  if (!play.Load() || !PlayWholeLevel(play) || !PlayWholeLevel(play)) {
    state.SkipWithError(play.error.c_str());
    return;
  }
  FrameRecorder rec;
  play.rec = &rec;
  play.nailsDriven = 0;
  play.particles = 0;
  for (auto _ : state) {
    if (!PlayWholeLevel(play)) {
      state.SkipWithError(play.error.c_str());
      break;
    }
  }
  play.rec = nullptr;
  rec.Report(state);
  state.SetLabel(play.model() ? play.model()->gameObject()->name() : std::string());
  state.counters["level"] = static_cast<double>(play.level);
  state.counters["nails_driven"] = static_cast<double>(play.nailsDriven);
  state.counters["particles_at_nail_in"] =
      play.nailsDriven ? play.particles / static_cast<double>(play.nailsDriven) : 0.0;
  Scene::SetActive(nullptr);
}
BENCHMARK(BM_LevelPlayFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
