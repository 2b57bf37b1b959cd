// SaveNotice: a small strip at the top of the screen that tells the player something about
// their progress ("Progress can't be saved right now", "Saved progress can't be read"), shown
// for a few seconds over everything and letting every press through.
//
//   SaveNotice::Show(SaveNotice::kCannotSaveText);   // builds it in the active scene
//
// Built in code on its own canvas, so it needs nothing in the scene file; its look is the
// strip's Image and the Text below it ("SaveNotice/Strip/Label"). A second Show while one is
// up replaces its text and shows it for the full time again.
#pragma once
#include <string>

#include "core/Component.h"

namespace ng {

class Text;

class SaveNotice final : public Component {
  NG_COMPONENT(SaveNotice, Component)

 public:
  static constexpr const char* kCannotSaveText = "Progress can't be saved right now";
  static constexpr const char* kStartedAfreshText = "Saved progress can't be read";
  static constexpr const char* kObjectName = "SaveNotice";
  static constexpr int kSortOrder = 9000;    // above the game's screens, below the test adverts
  static constexpr float kShownSeconds = 5;  // unscaled: a paused game still counts

  // The notice now showing `text`, or null without an active live scene.
  static SaveNotice* Show(const std::string& text);
  // The one being shown, or null.
  static SaveNotice* Current();

  const std::string& text() const;
  float shownFor = 0;

  void Update() override;
  static void Describe(TypeBuilder<SaveNotice>&) {}

 private:
  Ref<Text> label_;
};

}  // namespace ng
