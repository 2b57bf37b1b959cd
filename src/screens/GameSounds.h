// GameSounds: the game's sound effects (tool hits, the verdicts, a broken nail, a star, a taken
// offer, button clicks), played through one AudioSource in the scene, and the music under them.
// Game code names the moment; the scene says which clip and how loud:
//
//   {"type": "AudioSource", "playOnAwake": false},
//   {"type": "GameSounds", "hammerHit": {"Clip": "hammer_hit", "Volume": 0.9}, ...}
//   GameSounds::Play(GameSound::NailBreak);   // nothing when the scene has no GameSounds
//
// While enabled it clicks `button` for every button a press fires (UISystem's fire hook): one
// sound for all of them, so no button needs its own. The coin is not here: it already plays
// through the game frame's audio source (and calls Duck). The master volume (options panel)
// mutes all of these, the music included.
//
// Hits vary: every hammer blow and screw turn plays at a pitch and level drawn around the
// authored ones (from the looks-only random stream, so a seeded game plays the same), so a run
// of them does not sound like one sample repeated. The music (`musicSource`, a looping source
// the scene authors, started at the first frame: the scene may be built before the platform's
// sound is there) ducks under the effects: every effect holds it at duckLevel of its volume
// for duckHold seconds, then it comes back over duckRelease.
#pragma once
#include <cstdint>

#include "core/Audio.h"
#include "core/Object.h"
#include "core/Singleton.h"
#include "screens/SoundClip.h"

namespace ng {

enum class GameSound : int32_t { HammerHit, ScrewTurn, NailBreak, Star, OfferTaken, Button, Perfect, Good, NotEnough };

class GameSounds : public Singleton<GameSounds> {
  NG_COMPONENT(GameSounds, Singleton<GameSounds>)
 public:
  Ref<AudioSource> source;       // plays every effect; unset: the AudioSource on this object
  SoundClip hammerHit;           // a nail struck (each landed hammer blow)
  SoundClip screwTurn;           // a screw driven one step
  SoundClip nailBreak;           // a nail hit too often breaks
  SoundClip star;                // each star lit on the end screen
  SoundClip offerTaken;          // an offer for the model accepted
  SoundClip button;              // any button fired by a press
  SoundClip perfect;             // a nail judged Perfect
  SoundClip good;                // ... Good
  SoundClip notEnough;           // ... NotEnough (Broken has the break itself)
  float hitPitchSpread = 0.07f;  // a hit plays at a pitch in 1 +- this
  float hitVolumeSpread = 0.2f;  // ... and at 1 - [0, this] of its volume

  Ref<AudioSource> musicSource;  // the looping music; unset: none
  float duckLevel = 0.35f;       // of the music's volume while an effect sounds
  float duckHold = 0.25f;        // seconds at that level after each effect
  float duckRelease = 0.5f;      // seconds back up to the full volume

  static void Describe(TypeBuilder<GameSounds>& t);

  // Plays the sound of that moment through the instance (nothing without one or a clip).
  static void Play(GameSound which);
  void PlaySound(GameSound which);
  const SoundClip& ClipOf(GameSound which) const;
  // An effect played elsewhere (the coins): the music ducks under it too.
  static void Duck();
  // The music's volume now, as a share of its authored volume (1: not ducked).
  float MusicLevel() const { return musicLevel_; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  double lastEffect_ = -1e9;  // unscaled time of the latest effect
  float musicVolume_ = -1;    // the music source's authored volume, read at Awake
  float musicLevel_ = 1;
};

}  // namespace ng
