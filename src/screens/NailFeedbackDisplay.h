// NailFeedbackDisplay: the singleton popup with the verdict of each finished nail ("Perfect",
// "Ok!", ...), tilted at random, hidden again 2 s after the latest Show.
//
//   if (auto* d = NailFeedbackDisplay::Instance()) d->Show(NailFeedback::Perfect);
//
// Show restarts the popup: it cancels the pending "Hide", switches `holder` off and on again
// (so whatever it plays when it becomes active starts over), turns `rotationPivot` from its
// current tilt to a new one in [-19, 9] degrees about z over 0.7 s (OutExpo), and schedules the
// timed call "Hide" in 2 s. A value outside the four verdicts keeps the previous text and
// colour but still pops up. On every Show the holder also pops in: from `popFrom` times its
// scale up past it and back over `popTime` (OutBack), so a new verdict reads as a new one even
// when the text is the same. Keep this component's own object active: the timed hide is dropped
// while it is inactive, so `holder` should be a child, not the object itself.
#pragma once
#include "core/GameObject.h"
#include "core/GameTypes.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Singleton.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"

namespace ng {

class NailFeedbackDisplay : public Singleton<NailFeedbackDisplay> {
  NG_COMPONENT(NailFeedbackDisplay, Singleton<NailFeedbackDisplay>)
 public:
  static constexpr float kShowTime = 2.0f;
  static constexpr float kTiltTime = 0.7f;
  static constexpr int kTiltMin = -19;  // degrees, included
  static constexpr int kTiltMax = 10;   // degrees, excluded

  Ref<GameObject> holder;        // the popup; shown and hidden through its active flag
  Ref<Transform> rotationPivot;  // tilted at random for every popup
  Ref<Text> label;               // the verdict text
  Color brokenColor{0.93f, 0.24f, 0.2f, 1};
  Color goodColor{0.36f, 0.8f, 0.32f, 1};
  Color notEnoughColor{1.0f, 0.6f, 0.15f, 1};
  Color perfectColor{1.0f, 0.84f, 0.1f, 1};
  float popFrom = 0.55f;  // the holder's scale when a verdict appears, times its rest scale
  float popTime = 0.24f;  // seconds to grow past it and settle

  static void Describe(TypeBuilder<NailFeedbackDisplay>& t) {
    t.Field("holder", &NailFeedbackDisplay::holder)
        .Field("rotationPivot", &NailFeedbackDisplay::rotationPivot)
        .Field("label", &NailFeedbackDisplay::label)
        .Field("brokenColor", &NailFeedbackDisplay::brokenColor)
        .Field("goodColor", &NailFeedbackDisplay::goodColor)
        .Field("notEnoughColor", &NailFeedbackDisplay::notEnoughColor)
        .Field("perfectColor", &NailFeedbackDisplay::perfectColor)
        .Field("popFrom", &NailFeedbackDisplay::popFrom)
        .Field("popTime", &NailFeedbackDisplay::popTime)
        .Op("Hide", &NailFeedbackDisplay::Hide)
        .Op("Reset", &NailFeedbackDisplay::Reset);
  }

  // Sets the verdict and pops it up for 2 s.
  void Show(NailFeedback feedback);
  // Hides the popup at once; also the timed call "Hide".
  void Hide();
  // Same as Hide (every level start).
  void Reset();

  // Seconds into the running pop; negative when none runs.
  float popAge() const { return popAge_; }

 protected:
  void Update() override;

 private:
  void ApplyPop();

  float popAge_ = -1;
  Vector3 popRest_ = Vector3::one();
};

}  // namespace ng
