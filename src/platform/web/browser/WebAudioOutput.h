// WebAudioOutput: the web's sound. The game's AudioSources play through it (AudioOutput,
// core/Audio.h); each voice is a Web Audio buffer source through its own gain into a master
// gain.
//
//   WebAudioOutput audio;
//   audio.Open();                     // false without Web Audio: the game plays on silently
//   AudioOutput::Install(&audio);
//   audio.Update();                   // once a frame: the master volume
//   audio.SetPaused(hidden);          // the page's visibility
//
// Browsers only let sound start from a user's gesture: the audio context is made at the
// first touch, click or key on the page. Until then one-shots are dropped (a knock a second
// late would be wrong) and looping voices wait to start with the context.
// Sample data comes from the game's sound synthesiser (platform/audio/SoundSynth.h) by clip
// name, made at 48 kHz when Open runs for every clip named by then, at LoadClips for the clips
// named since, else on a clip's first play; an unknown name plays nothing. Before the first
// gesture a one-shot is dropped without making its sound, and a loop (which waits for the
// context anyway) gets its samples at LoadClips. The samples are copied to the page once per clip.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Audio.h"

namespace ng {

class WebAudioOutput final : public AudioOutput {
 public:
  static constexpr int kSampleRate = 48000;

  WebAudioOutput() = default;
  ~WebAudioOutput() override;
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;

  bool Open();
  // Makes the sound of every clip named by now that has none yet (Open does this for the
  // clips named before it; the web's launch calls this once its first frame shows).
  void LoadClips();
  void Close();
  bool isOpen() const { return open_; }
  void Update();
  void SetPaused(bool paused);

  AudioVoice Play(const AudioPlay& play) override;
  void Stop(AudioVoice voice) override;
  void StopSource(uint64_t source) override;
  void SetVolume(AudioVoice voice, float volume) override;
  bool IsPlaying(AudioVoice voice) const override;

 private:
  // The page's buffer id for the clip (made once); 0 for an unknown name.
  int Load(AudioClip& clip);
  static bool Known(const std::string& name);  // a name the synthesiser makes

  struct Voice {
    AudioVoice id = 0;
    uint64_t source = 0;
  };
  bool open_ = false;
  float master_ = -1;
  AudioVoice next_ = 1;
  std::vector<Voice> voices_;    // may hold ended voices until the next Play prunes them
  std::vector<uint64_t> later_;  // clips played as loops before the first gesture, samples to come
};

}  // namespace ng
