// The tween and sequence share of the motion benchmarks: fills a scene with objects driven by
// endless tweens and sequences, in roughly the mix the game uses at a busy moment (panels and
// labels sliding and fading, pops and punches, coins flying, the camera gliding and turning,
// a propeller spinning, coin hops as sequences).
//   HeadlessRuntime rt;  AddBenchTweens(rt.scene(), 1000, 100);  rt.Step(5);  ...measure...
#pragma once
#include <deque>
#include <string>

#include "core/Engine.h"
#include "core/Sequence.h"
#include "core/Tween.h"

namespace ng {

// What the UI-like tweens drive (a panel's opacity, an anchored position, a colour).
struct BenchPanelValues {
  float alpha = 1;
  Vector2 anchored{};
  Color color = Color::white();
};

// `tweens` endless tweens, four to an object (one in twenty turns it, two fly it in world
// space, six fade, three slide a UI value), and `sequences` endless sequences, each on an
// object of its own: a hop up and down with a scale pop and callbacks along the way.
inline void AddBenchTweens(Scene& s, int tweens, int sequences) {
  static int callbacks = 0;  // what the callbacks touch, so they are not empty
  // One value set per object, kept for the life of the process (the scene's objects are the
  // tweens' liveness; the values themselves are plain data).
  static std::deque<BenchPanelValues> panels;
  const AnimationCurve bob{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}};
  Transform* tp = nullptr;
  BenchPanelValues* panel = nullptr;
  for (int i = 0; i < tweens; ++i) {
    if (i % 4 == 0) {
      tp = &s.CreateObject("BenchTweened" + std::to_string(i / 4))->transform();
      tp->SetLocalPosition({static_cast<float>(i % 40), 0, static_cast<float>(i / 40)});
      panel = &panels.emplace_back();
    }
    Transform& t = *tp;
    const float d = 0.3f + 0.01f * static_cast<float>(i % 50);  // loops end on different frames
    switch (i % 20) {
      case 0:
      case 4: Tweens::LocalMoveY(t, 2, d)->SetEase(Ease::OutBack)->SetLoops(-1, LoopType::Yoyo); break;
      case 1:
      case 5: Tweens::LocalMove(t, {1, 2, 0}, d)->SetLoops(-1, LoopType::Yoyo); break;
      case 2: Tweens::Scale(t, 1.2f, d)->SetEase(Ease::OutBack)->SetLoops(-1, LoopType::Yoyo); break;
      case 6: Tweens::Scale(t, 0.5f, d)->SetEase(Ease::InCubic)->SetLoops(-1); break;
      case 8:
      case 12: Tweens::Move(t, t.position() + Vector3{0, 5, 0}, d)->SetEase(Ease::InQuart)->SetLoops(-1); break;
      case 9: Tweens::MoveY(t, 3, d)->SetEase(bob)->SetLoops(-1)->OnStepComplete([] { ++callbacks; }); break;
      case 10: Tweens::PunchScale(t, {0.2f, 0.2f, 0.2f}, d, 10, 1)->SetLoops(-1); break;
      case 13:  // the camera's turn to a mark, or a propeller
        if (i % 40 == 13) {
          Tweens::Rotate(t, Vector3{0, 150, 20}, d)->SetEase(Ease::OutCirc)->SetLoops(-1, LoopType::Yoyo);
        } else {
          Tweens::LocalRotateAdd(t, Vector3::forward(), 800, d)->SetLoops(-1);
        }
        break;
      case 16:
      case 18:
        Tweens::To(
            &t, [panel] { return panel->anchored; }, [panel](Vector2 v) { panel->anchored = v; }, Vector2{0, -400}, d)
            ->SetEase(Ease::OutBack)
            ->SetLoops(-1, LoopType::Yoyo);
        break;
      case 19:
        Tweens::To(
            &t, [panel] { return panel->color; }, [panel](Color c) { panel->color = c; }, Color::red(), d)
            ->SetLoops(-1, LoopType::Yoyo);
        break;
      default:  // 3, 7, 11, 14, 15, 17: fades
        Tweens::To(
            &t, [panel] { return panel->alpha; }, [panel](float a) { panel->alpha = a; }, 0.0f, d)
            ->SetLoops(-1, LoopType::Yoyo);
        break;
    }
  }
  for (int i = 0; i < sequences; ++i) {
    Transform& c = s.CreateObject("BenchSequenced" + std::to_string(i))->transform();
    Sequence* seq = Tweens::NewSequence(s);
    seq->Append(Tweens::LocalMoveY(c, 20, 0.15f))
        ->Join(Tweens::Scale(c, 1.5f, 0.1f)->SetEase(Ease::OutCubic))
        ->AppendCallback([] { ++callbacks; })
        ->Append(Tweens::LocalMoveY(c, 0, 0.15f))
        ->Insert(0.3f, Tweens::Scale(c, 1, 0.2f)->SetEase(Ease::InCubic))
        ->InsertCallback(0.05f * static_cast<float>(i % 10), [] { ++callbacks; })
        ->SetLoops(-1);
  }
}

}  // namespace ng
