// Obstacle: the thing driven into the model at one mark (a nail or a screw), and its verdict.
//
// The model creates one at its mark and calls Reset(hits); every tool impact calls Hit()
// (false only when the obstacle broke on that hit); the Arena calls FinishedHit(feedback) once
// the press is over. The tools read Y() to follow its height; the Arena reads RemainingHits().
//
//   obstacle->Reset(mark.Hits);
//   bool fine = obstacle->Hit();
//   NailFeedback f;  obstacle->FinishedHit(f);
//
// This base only counts: Reset sets the hits, Hit returns true, FinishedHit gives Broken.
// NailLevel (NailLevel.h) and NailScrew (NailScrew.h) are the real obstacles.
#pragma once
#include "core/Component.h"
#include "core/GameTypes.h"

namespace ng {

class Obstacle : public Component {
  NG_COMPONENT(Obstacle, Component)
 public:
  // Hits still needed: 0 exactly in, negative driven beyond the mark's hits by that many.
  int RemainingHits() const { return remainingHits; }
  // Current target height above the seat, in the obstacle's local units.
  float Y() const { return y; }
  // The verdict has been given (FinishedHit ran since the last Reset): nothing drives it again.
  bool Judged() const { return judged; }

  // Virtual operations, in slot order.
  virtual void Reset(int hits);
  virtual bool Hit();
  virtual void FinishedHit(NailFeedback& feedback);

 protected:
  int remainingHits = 0;
  float y = 0;
  bool judged = false;
};

}  // namespace ng
