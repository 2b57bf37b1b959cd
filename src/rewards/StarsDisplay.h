// StarsDisplay: the end screen's star rating panel: a title picked by the number of stars and
// three stars revealed one after another. StarReward is one of those stars.
//
//   starsDisplay->Reset();          // level start: banner, stars and animations hidden
//   starsDisplay->ShowRewards(2);   // title "Good"; stars at 0.3 / 0.7 / 1.1 s, two of them lit
//
// An earned star enables its animator (the earn animation brings in its full image and its
// sparkles) and vibrates for 40 ms; an unearned star only becomes visible. A second ShowRewards
// kills the pending reveal and starts over from 0.
#pragma once
#include <cstdint>
#include <vector>

#include "core/GameObject.h"
#include "core/Object.h"
#include "core/Reflection.h"
#include "core/Sequence.h"

namespace ng {

class Animator;
class Text;

class StarReward : public Component {
  NG_COMPONENT(StarReward, Component)
 public:
  static constexpr int64_t kEarnVibration = 40;  // milliseconds

  Ref<GameObject> efectsHolder;  // sparkles; only the earn animation brings them in
  Ref<GameObject> imageFull;     // the filled star; only the earn animation brings it in
  Ref<Animator> anim;            // the earn animation; plays only while enabled

  static void Describe(TypeBuilder<StarReward>& t);

  // Hides the star, its image and effects, and stops its animation.
  void Reset();
  // Makes the star visible; `active` also plays its animation and vibrates.
  void Show(bool active);
};

class StarsDisplay : public Component {
  NG_COMPONENT(StarsDisplay, Component)
 public:
  // Reveal times of stars 0, 1 and 2, seconds from ShowRewards' next frame.
  static constexpr float kRevealAt[3] = {0.3f, 0.7f, 1.1f};

  std::vector<Ref<StarReward>> stars;  // left to right; the reveal uses the first three
  Ref<GameObject> bannerGraphic;       // the title banner; the "Show" animation brings it in
  Ref<Text> label;                     // the title
  Ref<Animator> anim;                  // the panel's animation, trigger "Show"
  SequenceHandle seq;                  // the pending reveal

  static void Describe(TypeBuilder<StarsDisplay>& t);

  // Title for a star count: "Try Again?", "Nice", "Good", "Perfect!"; empty outside 0..3.
  static const char* Title(int number);

  void Reset();
  void ShowRewards(int number);

 protected:
  void OnDestroy() override;
};

}  // namespace ng
