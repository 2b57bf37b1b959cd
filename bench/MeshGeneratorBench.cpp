// BM_MeshGeneratorFrame: one headless frame with the rippling surface (10 by 15 cells, 900
// vertices) on screen: rebuilt from its noise and loaded into its mesh as the renderer asks for
// it before drawing (MeshRenderer::WillRender), buffers already built.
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
  auto* renderer = go->AddComponent<MeshRenderer>();
  auto* gen = go->AddComponent<MeshGenerator>();
  rt.Step(3);  // past Start; the arrays and the mesh have their storage
  renderer->WillRender();
  MeasureFrames(state, rt, [&] { renderer->WillRender(); });
  state.counters["vertices"] = static_cast<double>(gen->mesh->vertexCount());
}
BENCHMARK(BM_MeshGeneratorFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
