/*
 * Runs the end screen's star rating. ShowRewards sets the title, triggers the panel animation,
 * makes the stars visible unlit and schedules one callback for each of three reveals, which passes
 * a star its earned flag. The pending sequence is held in seq; Reset, a new ShowRewards and
 * OnDestroy kill it, since its callbacks use this panel. Reset also hides what a reveal brings in,
 * so it belongs before the next ShowRewards.
 */
#include "rewards/StarsDisplay.h"

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/UIWidgets.h"
#include "screens/GameSounds.h"
#include "screens/Vibrator.h"

namespace ng {

// ---- StarReward --------------------------------------------------------------------------

void StarReward::Describe(TypeBuilder<StarReward>& t) {
  t.Field("efectsHolder", &StarReward::efectsHolder)
      .Field("imageFull", &StarReward::imageFull)
      .Field("anim", &StarReward::anim)
      .Op("Reset", &StarReward::Reset);
}

void StarReward::Reset() {
  if (Animator* a = anim.get()) a->SetEnabled(false);
  if (GameObject* fx = efectsHolder.get()) fx->SetActive(false);
  if (GameObject* full = imageFull.get()) full->SetActive(false);
  if (GameObject* go = gameObject()) go->SetActive(false);
}

// An unearned star leaves imageFull and efectsHolder untouched, so it looks empty only because
// Reset hid them earlier.
void StarReward::Show(bool active) {
  if (active) {
    Vibrator::Vibrate(kEarnVibration);
    GameSounds::Play(GameSound::Star);
  }
  if (Animator* a = anim.get()) {
    a->SetEnabled(active);
    // Every earned star pops in from the start of its animation, not where the last level's
    // reveal left it.
    const AnimatorController* ctrl = a->controllerAsset();
    // The two empty checks cover the indexing below; defaultState itself must be a valid index
    // into the layer's states.
    if (active && ctrl && !ctrl->layers.empty() && !ctrl->layers[0].states.empty()) {
      const AnimatorLayer& layer = ctrl->layers[0];
      a->Play(layer.states[static_cast<size_t>(layer.defaultState)].name);
    }
  }
  if (GameObject* go = gameObject()) go->SetActive(true);
}

// ---- StarsDisplay ------------------------------------------------------------------------

void StarsDisplay::Describe(TypeBuilder<StarsDisplay>& t) {
  t.Field("stars", &StarsDisplay::stars)
      .Field("bannerGraphic", &StarsDisplay::bannerGraphic)
      .Field("label", &StarsDisplay::label)
      .Field("anim", &StarsDisplay::anim)
      .Op("Reset", &StarsDisplay::Reset);
}

const char* StarsDisplay::Title(int number) {
  switch (number) {
    case 0: return "Try Again?";
    case 1: return "Nice";
    case 2: return "Good";
    case 3: return "Perfect!";
    default: return "";
  }
}

void StarsDisplay::Reset() {
  // A reveal still pending would light stars over the next level.
  seq.Kill();
  if (Animator* a = anim.get()) a->SetEnabled(false);
  if (GameObject* banner = bannerGraphic.get()) banner->SetActive(false);
  for (const Ref<StarReward>& star : stars)
    if (StarReward* s = star.get()) s->Reset();
}

void StarsDisplay::ShowRewards(int number) {
  if (Text* title = label.get()) title->SetText(Title(number));
  if (Animator* a = anim.get()) {
    a->SetEnabled(true);
    a->SetTrigger("Show");
  }
  for (const Ref<StarReward>& star : stars)
    if (StarReward* s = star.get()) s->Show(false);

  // A reveal still pending is replaced: its remaining stars never light.
  seq.Kill();
  Sequence* reveal = Tweens::NewSequence();
  reveal->SetLink(this);
  for (int i = 0; i < 3; ++i) {
    // With number = 2, stars 0 and 1 are earned and star 2 gets Show(false) again. A number above
    // 3 lights all three, but its title is empty.
    bool earned = number > i;
    reveal->InsertCallback(kRevealAt[i], [this, i, earned] {
      // The list is read when the callback fires, so a panel with fewer than three stars skips the
      // missing ones.
      if (static_cast<size_t>(i) >= stars.size()) return;
      if (StarReward* s = stars[static_cast<size_t>(i)].get()) s->Show(earned);
    });
  }
  seq = reveal;
}

void StarsDisplay::OnDestroy() { seq.Kill(); }

}  // namespace ng
