/*
 * Plays a clip once through a borrowed source, whose volume stays changed.
 */
#include "screens/SoundClip.h"

namespace ng {

void SoundClip::PlayOnce(AudioSource& source) const {
  if (!Clip) return;
  source.SetVolume(Volume);
  source.PlayOneShot(Clip);
}

}  // namespace ng
