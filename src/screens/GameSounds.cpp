/*
 * Plays one-shot effects through a single source and lowers the music under them. The static calls
 * forward to the scene's instance, where PlaySound picks the clip, plays it and stamps lastEffect_
 * with unscaled time; Duck sets only the stamp. That stamp is all that links effects to music:
 * Update derives the music's level from the time passed since. Awake has to read the authored
 * music volume first, as each level is a share of it.
 */
#include "screens/GameSounds.h"

#include <algorithm>
#include <cmath>

#include "core/Random.h"
#include "core/Time.h"
#include "core/UI.h"

namespace ng {

void GameSounds::Describe(TypeBuilder<GameSounds>& t) {
  t.Field("source", &GameSounds::source)
      .Field("hammerHit", &GameSounds::hammerHit)
      .Field("screwTurn", &GameSounds::screwTurn)
      .Field("nailBreak", &GameSounds::nailBreak)
      .Field("star", &GameSounds::star)
      .Field("offerTaken", &GameSounds::offerTaken)
      .Field("button", &GameSounds::button)
      .Field("perfect", &GameSounds::perfect)
      .Field("good", &GameSounds::good)
      .Field("notEnough", &GameSounds::notEnough)
      .Field("hitPitchSpread", &GameSounds::hitPitchSpread, 0.0f, 0.5f)
      .Field("hitVolumeSpread", &GameSounds::hitVolumeSpread, 0.0f, 1.0f)
      .Field("musicSource", &GameSounds::musicSource)
      .Field("duckLevel", &GameSounds::duckLevel, 0.0f, 1.0f)
      .Field("duckHold", &GameSounds::duckHold, 0.0f, 10.0f)
      .Field("duckRelease", &GameSounds::duckRelease, 0.0f, 10.0f);
}

void GameSounds::Play(GameSound which) {
  if (GameSounds* s = Instance()) s->PlaySound(which);
}

void GameSounds::Duck() {
  if (GameSounds* s = Instance()) s->lastEffect_ = Time::unscaledTimeAsDouble();
}

const SoundClip& GameSounds::ClipOf(GameSound which) const {
  switch (which) {
    case GameSound::HammerHit: return hammerHit;
    case GameSound::ScrewTurn: return screwTurn;
    case GameSound::NailBreak: return nailBreak;
    case GameSound::Star: return star;
    case GameSound::OfferTaken: return offerTaken;
    case GameSound::Perfect: return perfect;
    case GameSound::Good: return good;
    case GameSound::NotEnough: return notEnough;
    // Button shares the final return with values outside the enum, so a clip reference always
    // comes back.
    case GameSound::Button: break;
  }
  return button;
}

void GameSounds::PlaySound(GameSound which) {
  if (!isActiveAndEnabled()) return;
  AudioSource* s = source.get();
  if (!s) return;
  const SoundClip& clip = ClipOf(which);
  // Returning before the stamp below keeps a moment without a clip from ducking the music.
  if (!clip.HasClip()) return;
  float pitch = 1, level = 1;
  if (which == GameSound::HammerHit || which == GameSound::ScrewTurn) {
    // Looks-only stream: the seeded game's own draws stay as they were.
    Rng& r = Random::Effects();
    pitch = 1 + r.Range(-hitPitchSpread, hitPitchSpread);
    level = 1 - r.Range(0.0f, hitVolumeSpread);
  }
  clip.PlayOnce(*s, level, pitch);
  lastEffect_ = Time::unscaledTimeAsDouble();
}

void GameSounds::Awake() {
  if (!source) source = GetComponent<AudioSource>();
  // Read before Update first scales the volume, or a ducked value would count as the full one.
  // Without music it stays at -1, which makes Update return early.
  if (AudioSource* m = musicSource.get()) musicVolume_ = m->volume;
}

void GameSounds::Start() {
  if (AudioSource* m = musicSource.get(); m && !m->isPlaying()) m->Play();
}

void GameSounds::Update() {
  AudioSource* m = musicSource.get();
  if (!m || musicVolume_ < 0) return;
  // Held down after the latest effect, then back up along a straight ramp.
  const double since = Time::unscaledTimeAsDouble() - lastEffect_ - duckHold;
  // With the default settings, 0.5 s after an effect since is 0.25, halfway up the ramp: 0.35 +
  // 0.65 * 0.5 = 0.675. A new effect drops the level straight back to duckLevel.
  float level = 1;
  if (since < 0) {
    level = duckLevel;
  } else if (since < duckRelease) {
    level = duckLevel + (1 - duckLevel) * static_cast<float>(since / std::max(duckRelease, 1e-3f));
  }
  if (level == musicLevel_) return;  // held (or back up): nothing to tell the output
  musicLevel_ = level;
  m->SetVolume(musicVolume_ * level);
}

void GameSounds::OnEnable() {
  // The lambda captures nothing and finds the instance at each press, so it keeps no pointer to
  // this object.
  UISystem::SetButtonFiredHook([] { Play(GameSound::Button); });
}

void GameSounds::OnDisable() { UISystem::SetButtonFiredHook(nullptr); }

}  // namespace ng
