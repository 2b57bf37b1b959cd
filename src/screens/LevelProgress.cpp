/*
 * Fills the level bar's slider and its two captions, sliding the bar in first; a widget that is
 * not set is skipped.
 */
#include "screens/LevelProgress.h"

#include <cstdio>

namespace ng {

void LevelProgress::Set(float progress, int32_t previous, int32_t next) {
  if (hider) hider->Show();
  if (slider) slider->SetValue(progress);
  char buf[32];
  if (previous != -1 && previousLevel) {
    int n = std::snprintf(buf, sizeof buf, "Level %d", static_cast<int>(previous));
    // The longest text, "Level -2147483648", has 17 characters, so n stays below the buffer's 32.
    previousLevel->SetText(std::string_view(buf, static_cast<size_t>(n)));
  }
  if (next != -1 && nextLevel) {
    int n = std::snprintf(buf, sizeof buf, "%d", static_cast<int>(next));
    nextLevel->SetText(std::string_view(buf, static_cast<size_t>(n)));
  }
}

void LevelProgress::Hide() {
  if (hider) hider->Hide();
}

}  // namespace ng
