/*
 * Plays a sound effect chosen by moment: the static entry looks up the singleton, which picks the
 * clip and plays it through one shared audio source. Awake fills an unset source, and enabling or
 * disabling the component installs or removes the UI's button hook, which comes back in through
 * the same static entry.
 */
#include "screens/GameSounds.h"

#include "core/UI.h"

namespace ng {

void GameSounds::Describe(TypeBuilder<GameSounds>& t) {
  t.Field("source", &GameSounds::source)
      .Field("hammerHit", &GameSounds::hammerHit)
      .Field("screwTurn", &GameSounds::screwTurn)
      .Field("nailBreak", &GameSounds::nailBreak)
      .Field("star", &GameSounds::star)
      .Field("offerTaken", &GameSounds::offerTaken)
      .Field("button", &GameSounds::button);
}

void GameSounds::Play(GameSound which) {
  if (GameSounds* s = Instance()) s->PlaySound(which);
}

const SoundClip& GameSounds::ClipOf(GameSound which) const {
  switch (which) {
    case GameSound::HammerHit: return hammerHit;
    case GameSound::ScrewTurn: return screwTurn;
    case GameSound::NailBreak: return nailBreak;
    case GameSound::Star: return star;
    case GameSound::OfferTaken: return offerTaken;
    case GameSound::Button: break;
  }
  // Button and a value outside the enum both end here, so the returned reference has a member to
  // bind to.
  return button;
}

void GameSounds::PlaySound(GameSound which) {
  if (!isActiveAndEnabled()) return;
  if (AudioSource* s = source.get()) ClipOf(which).PlayOnce(*s);
}

void GameSounds::Awake() {
  if (!source) source = GetComponent<AudioSource>();
}

void GameSounds::OnEnable() {
  UISystem::SetButtonFiredHook([] { Play(GameSound::Button); });
}

void GameSounds::OnDisable() { UISystem::SetButtonFiredHook(nullptr); }

}  // namespace ng
