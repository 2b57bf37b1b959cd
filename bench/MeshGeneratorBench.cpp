// BM_MeshGeneratorFrame: one headless frame with the rippling surface (10 by 15 cells, 900
// vertices) rebuilt from its noise and loaded into its mesh, buffers already built.
#include <benchmark/benchmark.h>

#include "FrameBench.h"
#include "core/GameObject.h"
#include "core/Rendering.h"
#include "model/MeshGenerator.h"

namespace {
using namespace ng;

void BM_MeshGeneratorFrame(benchmark::State& state) {
  HeadlessRuntime rt;
  GameObject* go = GameObject::Create("Ripples");
  go->AddComponent<MeshRenderer>();
  auto* gen = go->AddComponent<MeshGenerator>();
  rt.Step(3);  // past Start; the arrays and the mesh have their storage
  MeasureFrames(state, rt);
  state.counters["vertices"] = static_cast<double>(gen->mesh->vertexCount());
}
BENCHMARK(BM_MeshGeneratorFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
