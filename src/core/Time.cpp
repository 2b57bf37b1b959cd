#include "core/Time.h"

namespace ng {

void Time::BeginFrame(float unscaledDt) {
  if (unscaledDt < 0) unscaledDt = 0;
  unscaledDelta_ = unscaledDt;
  delta_ = unscaledDt * scale_;
  unscaledTimeD_ += unscaledDt;
  timeD_ += delta_;
  unscaledTime_ = static_cast<float>(unscaledTimeD_);
  time_ = static_cast<float>(timeD_);
  ++frame_;
}

bool Time::NextFixedStep() {
  // Fixed time trails scaled time; a step is owed while a whole fixed step fits behind it.
  // The tiny slack keeps 1/60 frames with a 1/60 step from drifting a step late.
  if (fixedTimeD_ + fixedDelta_ > timeD_ + 1e-7) return false;
  if (!inFixed_) savedDelta_ = delta_;
  inFixed_ = true;
  fixedTimeD_ += fixedDelta_;
  delta_ = fixedDelta_;
  return true;
}

void Time::EndFixedSteps() {
  if (inFixed_) delta_ = savedDelta_;
  inFixed_ = false;
}

void Time::Reset() {
  delta_ = unscaledDelta_ = time_ = unscaledTime_ = savedDelta_ = 0;
  timeD_ = unscaledTimeD_ = fixedTimeD_ = 0;
  scale_ = 1;
  fixedDelta_ = 0.02f;
  frame_ = 0;
  inFixed_ = false;
}

}  // namespace ng
