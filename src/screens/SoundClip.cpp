/*
 * Plays an authored clip through the caller's source; without a clip the source's volume stays
 * untouched.
 */
#include "screens/SoundClip.h"

namespace ng {

void SoundClip::PlayOnce(AudioSource& source, float volumeScale, float pitch) const {
  if (!Clip) return;
  source.SetVolume(Volume);
  source.PlayOneShot(Clip, volumeScale, pitch);
}

}  // namespace ng
