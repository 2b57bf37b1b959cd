/*
 * Plays clips by mixing a fixed table of voices into the float buffer that SDL's audio callback
 * hands over. Play has Load make or find the clip's samples and passes them to the mixer, which
 * files a voice; the callback then reads those samples through a raw pointer until the voice ends.
 * One mutex guards the voice table between the game's calls and the audio thread, but the list of
 * sounds has no lock, so calls that load clips must not overlap.
 */
#include "platform/desktop/SdlAudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "platform/audio/SoundSynth.h"

namespace ng {

// ---- mixer -------------------------------------------------------------------------------

SoundMixer::Voice* SoundMixer::Find(AudioVoice id) {
  // Id 0 marks a free slot and would otherwise match one. The caller must already hold mutex_,
  // which is not recursive. An id whose slot has passed to a newer voice no longer compares equal,
  // so it gives null.
  if (id == 0) return nullptr;
  Voice& v = voices_[id % kVoices];
  return v.id == id ? &v : nullptr;
}

const SoundMixer::Voice* SoundMixer::Find(AudioVoice id) const {
  if (id == 0) return nullptr;
  const Voice& v = voices_[id % kVoices];
  return v.id == id ? &v : nullptr;
}

AudioVoice SoundMixer::Start(Sound sound, float volume, bool loop, uint64_t source, float pitch) {
  // A looping voice of zero frames would keep Mix's copy loop from ever advancing.
  if (!sound.samples || sound.frames <= 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  int slot = -1;
  for (int i = 0; i < kVoices && slot < 0; ++i)
    if (voices_[i].id == 0) slot = i;
  if (slot < 0) {
    // Full: the one-shot closest to its end makes room (a loop is never cut short).
    float best = -1;
    // Progress is compared as a fraction, not as time left: a voice at 90000 of 100000 frames
    // (0.9) gives way before one at 500 of 1000 (0.5).
    for (int i = 0; i < kVoices; ++i) {
      const Voice& v = voices_[i];
      float done = static_cast<float>(v.position / v.frames);
      if (!v.loop && done > best) {
        best = done;
        slot = i;
      }
    }
    if (slot < 0) return 0;
  }
  // The slot is the id's remainder, so a lookup is one index; the serial keeps ids unique.
  AudioVoice id = (++serial_) * kVoices + static_cast<AudioVoice>(slot);
  // The 32-bit product wraps to 0 after 2^27 starts, and in slot 0 that would be the id of a free
  // voice, so the next serial is taken. Ordinarily serial 1 in slot 5 gives 37, and 37 % 32 leads
  // back to slot 5.
  if (id == 0) id = (++serial_) * kVoices + static_cast<AudioVoice>(slot);
  // A pitch of zero or less counts as 1; a step of exactly 1.0 selects the copying path in Mix.
  const double step = pitch > 0 ? std::clamp(static_cast<double>(pitch), 0.25, 4.0) : 1.0;
  voices_[slot] = Voice{id, sound.samples, sound.frames, 0.0, volume, loop, source, step};
  return id;
}

void SoundMixer::Stop(AudioVoice voice) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = Find(voice)) v->id = 0;
}

void SoundMixer::StopSource(uint64_t source) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Voice& v : voices_)
    if (v.id && v.source == source) v.id = 0;
}

void SoundMixer::StopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Voice& v : voices_) v.id = 0;
}

void SoundMixer::SetVolume(AudioVoice voice, float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Voice* v = Find(voice)) v->volume = volume;
}

bool SoundMixer::IsPlaying(AudioVoice voice) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(voice) != nullptr;
}

int SoundMixer::PlayingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const Voice& v : voices_) n += v.id ? 1 : 0;
  return n;
}

void SoundMixer::Mix(float* out, int frames, float master) {
  std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_) {
      if (!v.id) continue;
      float gain = v.volume * master;
      if (v.step == 1.0) {
        // The clip's own rate: whole frames, straight copies.
        int i = 0;
        int position = static_cast<int>(v.position);
        while (i < frames) {
          // A run ends with the buffer or the clip, whichever comes first. For 512 frames from a
          // 1000-frame loop at 800, the first run copies 200, the second 312 from the start, and
          // 312 is kept as the position.
          int run = std::min(frames - i, v.frames - position);
          const float* s = v.samples + position;
          float* o = out + 2 * i;
          for (int k = 0; k < run; ++k) {
            float x = s[k] * gain;
            o[2 * k] += x;
            o[2 * k + 1] += x;
          }
          i += run;
          position += run;
          if (position >= v.frames) {
            if (!v.loop) {
              v.id = 0;
              break;
            }
            position = 0;
          }
        }
        v.position = position;
        continue;
      }
      // Another rate: read between samples (the next one wraps on a loop, is silence past the end).
      for (int i = 0; i < frames; ++i) {
        const int at = static_cast<int>(v.position);
        const float f = static_cast<float>(v.position - at);
        const float a = v.samples[at];
        const float b = at + 1 < v.frames ? v.samples[at + 1] : (v.loop ? v.samples[0] : 0.0f);
        const float x = (a + (b - a) * f) * gain;
        out[2 * i] += x;
        out[2 * i + 1] += x;
        v.position += v.step;
        if (v.position >= v.frames) {
          if (!v.loop) {
            v.id = 0;
            break;
          }
          // Subtracting the length instead of resetting to 0 keeps the fraction: in a 1000-frame
          // loop, 999.5 + 1.5 goes on at 1.0.
          v.position -= v.frames;
        }
      }
    }
  }
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// ---- SDL output --------------------------------------------------------------------------

namespace {
void AudioCallback(void* user, Uint8* stream, int bytes) {
  auto* mixer = static_cast<SoundMixer*>(user);
  // A stereo frame is two 4-byte floats, so 4096 bytes make 512 frames.
  mixer->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)),
             AudioOutput::MasterVolume());
}
}  // namespace

SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::Open() {
  Close();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("no sound: ") + SDL_GetError() + " (the game plays on silently)");
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: a hit is heard with the hit
  want.callback = AudioCallback;
  want.userdata = &mixer_;
  SDL_AudioSpec got{};
  // No changes allowed: SDL converts to what the device wants, the mixer stays simple.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (device_ == 0) {
    Log::Warning(std::string("no sound device: ") + SDL_GetError() + " (the game plays on silently)");
    return false;
  }
  MakeSounds();
  // SDL opens a device paused, so the callback first runs here, after the clips are made.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::MakeSounds() {
  for (const std::shared_ptr<AudioClip>& clip : AudioClip::All())
    if (clip) Load(*clip);
}

void SdlAudioOutput::Close() {
  // The device goes first, which ends the callback, so nothing reads mixer_ or sounds_ when the
  // destructor goes on to free them. The samples stay, and a later Open need not make them again.
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  mixer_.StopAll();
}

void SdlAudioOutput::SetPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

SoundMixer::Sound SdlAudioOutput::Load(AudioClip& clip) {
  // Handles count from 1 so that 0 can mean not made yet: the third sound has handle 3 and sits at
  // sounds_[2]. An empty result is stored too, so an unknown name is logged once and Start then
  // refuses it.
  if (clip.platformHandle == 0 || clip.platformHandle > sounds_.size()) {
    sounds_.push_back(SynthesizeSound(clip.name(), kSampleRate));
    clip.platformHandle = sounds_.size();
    clip.length = static_cast<float>(sounds_.back().size()) / kSampleRate;
    if (sounds_.back().empty()) Log::Warning("no sound named \"" + clip.name() + "\": it plays nothing");
  }
  const std::vector<float>& s = sounds_[clip.platformHandle - 1];
  return {s.data(), static_cast<int>(s.size())};
}

AudioVoice SdlAudioOutput::Play(const AudioPlay& play) {
  if (!device_ || !play.clip) return 0;
  return mixer_.Start(Load(*play.clip), play.volume, play.loop, play.source, play.pitch);
}

}  // namespace ng
