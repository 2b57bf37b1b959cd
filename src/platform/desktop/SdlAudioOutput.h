// SdlAudioOutput: the desktop's sound. The game's AudioSources play through it (AudioOutput,
// core/Audio.h); it mixes their voices in SDL's audio callback, 48 kHz stereo float.
//
//   SdlAudioOutput audio;
//   audio.Open();                    // false without a sound device: the game plays on silently
//   AudioOutput::Install(&audio);
//   ...
//   AudioOutput::Install(nullptr);   // before it goes
//
// Sample data: each clip's samples come from the game's sound synthesiser
// (platform/audio/SoundSynth.h) by the clip's name: every clip named by the time Open runs is
// made then, a clip named later on its first play (clip->length and clip->platformHandle are set
// then). An unknown name plays nothing.
//
// The mixer (SoundMixer) keeps a fixed table of voices; the callback takes its lock only to add
// the voices into the buffer (no allocation there), the game's calls only to edit one entry.
// When every voice is busy a new sound takes the place of the one-shot nearest its end.
// Everything mixed is multiplied by AudioOutput::MasterVolume(), read at every callback, so the
// options panel's sound off also silences sounds already playing.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/Audio.h"

namespace ng {

class SoundMixer {
 public:
  static constexpr int kVoices = 32;

  // Mono samples in -1..1, owned by the caller and kept alive while they may play.
  struct Sound {
    const float* samples = nullptr;
    int frames = 0;
  };

  // A new voice; 0 when the sound is empty. `pitch` is its playback rate (read with linear
  // interpolation between samples when it is not 1).
  AudioVoice Start(Sound sound, float volume, bool loop, uint64_t source, float pitch = 1);
  void Stop(AudioVoice voice);
  void StopSource(uint64_t source);
  void StopAll();
  void SetVolume(AudioVoice voice, float volume);
  bool IsPlaying(AudioVoice voice) const;
  int PlayingCount() const;

  // Writes `frames` stereo frames (interleaved left, right) of every voice times `master`,
  // clamped to -1..1, and moves the voices on. The audio callback's work; tests call it directly.
  void Mix(float* out, int frames, float master);

 private:
  struct Voice {
    AudioVoice id = 0;  // 0: free
    const float* samples = nullptr;
    int frames = 0;
    double position = 0;  // in source frames; fractional when the pitch is not 1
    float volume = 1;
    bool loop = false;
    uint64_t source = 0;
    double step = 1;  // source frames per output frame
  };
  Voice* Find(AudioVoice id);
  const Voice* Find(AudioVoice id) const;

  mutable std::mutex mutex_;
  std::array<Voice, kVoices> voices_{};
  uint32_t serial_ = 0;
};

class SdlAudioOutput final : public AudioOutput {
 public:
  static constexpr int kSampleRate = 48000;

  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Opens the default sound device and loads every clip named so far. Without a device it logs
  // one line and answers false; every play is then dropped (returns no voice).
  bool Open();
  // Makes the samples of every clip named so far, with no call into SDL: the desktop does it on
  // the thread that loaded the game while the window opens, and Open then finds them made.
  void MakeSounds();
  void Close();
  bool isOpen() const { return device_ != 0; }
  // Pauses the device with the app (minimised) and resumes it.
  void SetPaused(bool paused);

  AudioVoice Play(const AudioPlay& play) override;
  void Stop(AudioVoice voice) override { mixer_.Stop(voice); }
  void StopSource(uint64_t source) override { mixer_.StopSource(source); }
  void SetVolume(AudioVoice voice, float volume) override { mixer_.SetVolume(voice, volume); }
  bool IsPlaying(AudioVoice voice) const override { return mixer_.IsPlaying(voice); }

  SoundMixer& mixer() { return mixer_; }

 private:
  // Makes the clip's samples (once; an unknown name gets an empty sound) and answers them.
  SoundMixer::Sound Load(AudioClip& clip);

  SoundMixer mixer_;
  std::deque<std::vector<float>> sounds_;  // platformHandle - 1; a deque never moves its entries
  uint32_t device_ = 0;
};

}  // namespace ng
