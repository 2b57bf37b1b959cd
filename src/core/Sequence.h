// Sequence: a timeline of tweens and callbacks, placed at times from its start.
//
//   SequenceHandle seq = Tweens::NewSequence();
//   seq->InsertCallback(0.3f, [this] { ShowStar(0); })
//      ->Insert(0.5f, Tweens::LocalMoveY(tr, 1, 0.25f))
//      ->Append(Tweens::LocalMoveY(tr, 0, 0.25f))        // at the current end (0.75 s)
//      ->AppendInterval(1)
//      ->AppendCallback([this] { Done(); })            // at 1.75 s
//      ->OnComplete([] { ... });
//   seq.Kill();   // callbacks that have not run yet never run; safe after it ended
//
// Timing:
// - A sequence starts on its own on the frame after the one it was made in (whichever hook
//   made it), and that first update already advances it by the frame's delta: on frame N + k
//   it is k frame-deltas in, so a callback at 0.3 s runs 18 frames after the creating frame.
//   It is built in the call that creates it; once it has started it cannot change.
// - Callbacks run on the frame on which the sequence passes their time, in time order (in
//   insertion order for equal times). Tweens run from their insert time and start from the
//   value current when the sequence reaches that time (at its start for time 0).
// - Elements are worked through in time order each frame, so of two elements on one value
//   the later one writes last.
// - It completes (OnComplete) when the last element ends; an empty one completes on its
//   first update. Loops restart it: callbacks run again, tweens replay from the start values
//   they read the first time. Yoyo is not offered for sequences.
// - A tween inside a sequence whose target is destroyed stops quietly; the sequence goes on.
//   Kill() stops it where it is: running tweens stay put, pending callbacks never run.
#pragma once
#include <functional>
#include <vector>

#include "core/Tween.h"

namespace ng {

class Sequence final : public TweenChain<Sequence> {
 public:
  // At the current end of the sequence.
  Sequence* Append(Tween* t);
  // At the start time of the element added last (plays alongside it).
  Sequence* Join(Tween* t);
  // At `time` seconds from the start; may lie past the current end.
  Sequence* Insert(float time, Tween* t);
  // Pushes the end of the sequence `seconds` further.
  Sequence* AppendInterval(float seconds);
  Sequence* AppendCallback(std::function<void()> fn);
  Sequence* InsertCallback(float time, std::function<void()> fn);

  // One loop, in seconds: the end of the last element or interval.
  float Duration() const { return static_cast<float>(duration_); }
  void Kill(bool complete = false) override;

 private:
  friend class TweenSystem;
  friend struct TweenPool;
  struct Item {
    double time = 0;
    Tween* tween = nullptr;
    std::function<void()> call;
    bool done = false;
  };

  Sequence() {
    cold_ = &coldStore_;
    isSequence_ = true;
  }
  void Goto(double t) override;
  void ReleaseStorage() override;
  // False (with a warning) once it has started.
  bool CanEdit(const char* what) const;
  void Place(double time, Tween* t, std::function<void()> call);
  // Works every pending element through to `local` seconds of the current loop.
  void Process(double local);
  void RewindItems();
  void KillItems();

  std::vector<Item> items_;
  double duration_ = 0;
  double lastPlaced_ = 0;  // start time of the element added last (for Join)
  bool started_ = false;
  TweenCold coldStore_;
};

using SequenceHandle = MotionHandle<Sequence>;

namespace Tweens {
// A new, empty sequence in the active scene (or in `scene`).
Sequence* NewSequence();
Sequence* NewSequence(Scene& scene);
}  // namespace Tweens

}  // namespace ng
