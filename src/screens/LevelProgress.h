// LevelProgress: the bar at the top of a level: the current level's caption, the next level's
// number and how much of the model's nails are done. The Arena holds it (`levelProgress`).
//
//   progress->Set(0, n + 1, n + 2);           // level start: "Level 4" and "5", bar empty
//   progress->Set(done / float(total), -1, -1);  // before each mark: only the bar moves
//   progress->Hide();                         // the model is finished
//
// Every Set slides the bar in (the hider's Show); -1 leaves that label as it is.
#pragma once
#include <cstdint>

#include "core/Component.h"
#include "core/Object.h"
#include "core/UIWidgets.h"
#include "screens/AnchorHider.h"

namespace ng {

class LevelProgress : public Component {
  NG_COMPONENT(LevelProgress, Component)
 public:
  Ref<Text> previousLevel;         // the current level's caption ("Level 3")
  Ref<Text> nextLevel;             // the next level's number ("4")
  Ref<ProgressBar> slider;         // fraction of the model's nails done, 0 to 1
  Ref<VerticalAnchorHider> hider;  // slides the whole bar in and out

  static void Describe(TypeBuilder<LevelProgress>& t) {
    t.Field("previousLevel", &LevelProgress::previousLevel)
        .Field("nextLevel", &LevelProgress::nextLevel)
        .Field("slider", &LevelProgress::slider)
        .Field("hider", &LevelProgress::hider)
        .Op("Hide", &LevelProgress::Hide);
  }

  void Set(float progress, int32_t previous, int32_t next);
  void Hide();
};

}  // namespace ng
