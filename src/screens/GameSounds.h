// GameSounds: the game's sound effects (tool hits, a broken nail, a star, a taken offer, button
// clicks), played through one AudioSource in the scene. Game code names the moment; the scene
// says which clip and how loud:
//
//   {"type": "AudioSource", "playOnAwake": false},
//   {"type": "GameSounds", "hammerHit": {"Clip": "hammer_hit", "Volume": 0.9}, ...}
//   GameSounds::Play(GameSound::NailBreak);   // nothing when the scene has no GameSounds
//
// While enabled it clicks `button` for every button a press fires (UISystem's fire hook): one
// sound for all of them, so no button needs its own. The coin is not here: it already plays
// through the game frame's audio source. The master volume (options panel) mutes all of these.
#pragma once
#include <cstdint>

#include "core/Audio.h"
#include "core/Object.h"
#include "core/Singleton.h"
#include "screens/SoundClip.h"

namespace ng {

enum class GameSound : int32_t { HammerHit, ScrewTurn, NailBreak, Star, OfferTaken, Button };

class GameSounds : public Singleton<GameSounds> {
  NG_COMPONENT(GameSounds, Singleton<GameSounds>)
 public:
  Ref<AudioSource> source;  // plays every effect; unset: the AudioSource on this object
  SoundClip hammerHit;      // a nail struck (each landed hammer blow)
  SoundClip screwTurn;      // a screw driven one step
  SoundClip nailBreak;      // a nail hit too often breaks
  SoundClip star;           // each star lit on the end screen
  SoundClip offerTaken;     // an offer for the model accepted
  SoundClip button;         // any button fired by a press

  static void Describe(TypeBuilder<GameSounds>& t);

  // Plays the sound of that moment through the instance (nothing without one or a clip).
  static void Play(GameSound which);
  void PlaySound(GameSound which);
  const SoundClip& ClipOf(GameSound which) const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace ng
