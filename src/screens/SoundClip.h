// SoundClip: an authored sound with its playback volume (the coin sound of the reward effects).
// A plain record, used as a field of components:
//
//   SoundClip coindSound;     // JSON: "coindSound": {"Clip": "coin", "Volume": 0.6}
//   if (coindSound.HasClip()) coindSound.PlayOnce(*menuAudioSource);
#pragma once
#include <memory>

#include "core/Audio.h"
#include "core/Reflection.h"

namespace ng {

struct SoundClip {
  std::shared_ptr<AudioClip> Clip;  // the sound; none plays nothing
  float Volume = 1;                 // playback volume

  static void DescribeStruct(FieldListBuilder<SoundClip>& b) {
    b.Field("Clip", &SoundClip::Clip).Field("Volume", &SoundClip::Volume);
  }

  bool HasClip() const { return Clip != nullptr; }
  // Sets the source's volume to Volume and plays the clip once over whatever it plays, at
  // volumeScale of that and at playback rate `pitch`.
  void PlayOnce(AudioSource& source, float volumeScale = 1, float pitch = 1) const;
};

}  // namespace ng
