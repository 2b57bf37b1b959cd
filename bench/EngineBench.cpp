// BM_EngineFrame: one headless frame of 500 objects nested up to five deep, 50 of them moved by
// a component every frame, with the world pose of every object read back.
#include <benchmark/benchmark.h>

#include <vector>

#include "FrameBench.h"
#include "core/Engine.h"

namespace {
using namespace ng;

class BenchMover : public Component {
  NG_COMPONENT(BenchMover, Component)
 public:
  float phase = 0;

 protected:
  void Update() override {
    phase += Time::deltaTime();
    transform().SetLocalPosition({std::sin(phase), std::cos(phase), 0});
    transform().SetLocalRotation(Quaternion::Euler(0, phase * 30.0f, 0));
  }
};

void BM_EngineFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  std::vector<Transform*> all;
  // 100 chains of five: root, then four nested levels.
  for (int chain = 0; chain < 100; ++chain) {
    Transform* parent = nullptr;
    for (int depth = 0; depth < 5; ++depth) {
      GameObject* g = GameObject::Create("Node", parent);
      g->transform().SetLocalPosition({static_cast<float>(depth), 0, static_cast<float>(chain)});
      all.push_back(&g->transform());
      parent = &g->transform();
    }
  }
  for (int i = 0; i < 50; ++i) all[static_cast<size_t>(i * 10 + (i % 5))]->gameObject()->AddComponent<BenchMover>();
  rt.Step(5);
  float sum = 0;
  MeasureFrames(state, rt, [&] {
    for (Transform* t : all) {
      Vector3 p = t->position();
      Quaternion q = t->rotation();
      sum += p.x + q.w;
    }
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
