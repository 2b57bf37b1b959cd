// The animator share of the motion benchmarks: fills a scene with objects playing the demo
// controller (content/animators/demo.json): spinning or bobbing on the base layer with a pulse
// on the second, firing two events a turn, as many as a busy screen of the game animates.
//   HeadlessRuntime rt;  AddBenchAnimators(rt.scene(), 20);  rt.Step(5);  ...measure...
// Loads from the content folder; the executable's NG_CONTENT_DIR is made the content root.
#pragma once
#include <string>

#include "core/Animator.h"
#include "core/Content.h"
#include "core/Engine.h"

namespace ng {

// Hears the demo's events, so they reach a receiver as the game's would.
class BenchAnimatorReceiver : public Component {
  NG_COMPONENT(BenchAnimatorReceiver, Component)
 public:
  int events = 0;
  static void Describe(TypeBuilder<BenchAnimatorReceiver>& t) {
    t.Op("OnTurnStart", &BenchAnimatorReceiver::Hear)
        .Op("OnHalfTurn", &BenchAnimatorReceiver::Hear)
        .Op("OnLanded", &BenchAnimatorReceiver::Hear);
  }
  void Hear() { ++events; }
};

// `count` beacons ("Pivot" > "Light" under each root), every third bobbing, at speeds spread
// from 0.5 to 1.45 so loops and events end on different frames.
inline void AddBenchAnimators(Scene& s, int count) {
#ifdef NG_CONTENT_DIR
  Content::SetRoot(NG_CONTENT_DIR);
#endif
  for (int i = 0; i < count; ++i) {
    GameObject* root = s.CreateObject("BenchAnimated" + std::to_string(i));
    root->transform().SetLocalPosition({static_cast<float>(i % 10), 0, static_cast<float>(i / 10)});
    GameObject* pivot = s.CreateObject("Pivot", &root->transform());
    s.CreateObject("Light", &pivot->transform());
    root->AddComponent<BenchAnimatorReceiver>();
    auto* a = root->AddComponent<Animator>();
    a->SetController("animators/demo.json");
    a->SetSpeed(0.5f + 0.05f * static_cast<float>(i % 20));
    if (i % 3 == 1) a->SetBool("Bobbing", true);
  }
}

}  // namespace ng
