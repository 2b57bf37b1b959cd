// Audio: clips, AudioSource components, and the AudioOutput service the platform implements.
//
//   auto* src = go->AddComponent<AudioSource>();
//   src->clip = AudioClip::Named("music");  src->loop = true;  src->Play();
//   src->PlayOneShot(AudioClip::Named("coin"), 0.8f);
//   // tests and the headless game: what was played
//   const auto& plays = AudioOutput::Headless().Plays();   // clip name, volume, time, ...
//
// Clips are named and shared: AudioClip::Named("coin") gives the same clip every time, and the
// platform attaches sample data to it later (handle and length); the engine never reads
// samples. In JSON an audio clip field is its name ("coin") or null.
//
// Volumes: a Play voice plays at the source's volume; a one-shot at volume * volumeScale (and at
// a playback rate of its own, `pitch`, which outputs resample: a hit a little higher); a
// muted source plays at 0. On top of that the output multiplies everything it mixes by the
// master volume (AudioOutput::SetMasterVolume; 0 is the options panel's sound off), so voice
// volumes stay as authored and a muted game can be unmuted mid-sound. Sources hand their voices to
// AudioOutput::Current(); the default output is the headless one, which records every play and lets a voice run for its
// clip's length in unscaled time (a looping voice until stopped; a clip of length 0 ends at once). Disabling or
// destroying a source stops all its voices; pausing the app leaves them to the platform.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.h"
#include "core/Reflection.h"

namespace ng {

class AudioClip {
 public:
  explicit AudioClip(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // Filled in by the platform when it loads the sound.
  float length = 0;             // seconds
  uint64_t platformHandle = 0;  // the platform's own id for the loaded data; 0: not loaded

  // The shared clip of that name, made on first use.
  static std::shared_ptr<AudioClip> Named(std::string_view name);
  // Every clip named so far (for the platform to load), in naming order.
  static const std::vector<std::shared_ptr<AudioClip>>& All();
  static void ClearAll();

 private:
  std::string name_;
};

template <>
struct FieldTraits<std::shared_ptr<AudioClip>> : PlainCopy<std::shared_ptr<AudioClip>> {
  static bool Read(const Json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx);
};

// A playing sound, as the output counts it; 0 is no voice.
using AudioVoice = uint32_t;

struct AudioPlay {
  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool oneShot = false;
  uint64_t source = 0;  // the AudioSource's InstanceId
  float pitch = 1;      // playback rate: 2 an octave up and twice as short; above 0
};

class HeadlessAudioOutput;

// What the platform implements (the headless output below is the default).
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual AudioVoice Play(const AudioPlay& play) = 0;
  virtual void Stop(AudioVoice voice) = 0;
  virtual void StopSource(uint64_t source) = 0;
  virtual void SetVolume(AudioVoice voice, float volume) = 0;
  virtual bool IsPlaying(AudioVoice voice) const = 0;

  static AudioOutput& Current();
  // Installs the platform's output (not owned); null puts the headless one back.
  static void Install(AudioOutput* output);
  // The recording output that is current until the platform installs its own.
  static HeadlessAudioOutput& Headless();

  // What every output multiplies its mix by, clamped to 0..1; 1 at process start. It is read
  // while mixing, so a change also reaches the voices already sounding.
  static void SetMasterVolume(float volume);
  static float MasterVolume();
};

// Records every play; voices end after their clip's length in unscaled time.
class HeadlessAudioOutput final : public AudioOutput {
 public:
  struct Record {
    std::string clip;
    float volume = 1;
    double time = 0;  // Time::unscaledTimeAsDouble() when played
    int frame = 0;    // Time::frameCount()
    bool loop = false;
    bool oneShot = false;
    uint64_t source = 0;
    float masterVolume = 1;  // AudioOutput::MasterVolume() when played (0: a muted game)
    float pitch = 1;
  };

  AudioVoice Play(const AudioPlay& play) override;
  void Stop(AudioVoice voice) override;
  void StopSource(uint64_t source) override;
  void SetVolume(AudioVoice voice, float volume) override;
  bool IsPlaying(AudioVoice voice) const override;

  const std::vector<Record>& Plays() const { return plays_; }
  // How many plays of that clip were recorded.
  int Count(std::string_view clip) const;
  // The voices still playing.
  int PlayingCount() const;
  float VolumeOf(AudioVoice voice) const;  // -1 when unknown or ended
  void Reset();

 private:
  struct Voice {
    AudioVoice id = 0;
    uint64_t source = 0;
    double endTime = 0;
    bool loop = false;
    bool stopped = false;
    float volume = 1;
  };
  const Voice* Find(AudioVoice v) const;
  std::vector<Record> plays_;
  std::vector<Voice> voices_;
  AudioVoice next_ = 1;
};

class AudioSource final : public Component {
  NG_COMPONENT(AudioSource, Component)
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1;  // 0 to 1; written directly it takes effect at the next Play (see SetVolume)
  bool loop = false;
  bool playOnAwake = true;  // plays `clip` each time the source becomes enabled and active
  bool mute = false;

  static void Describe(TypeBuilder<AudioSource>& t);

  // Plays `clip` from the start (stopping what Play started before). Nothing without a clip
  // or while the source is not enabled and active.
  void Play();
  // Plays `c` once over whatever is playing, at volume * volumeScale and playback rate `pitch`
  // (clamped to 0.25..4); null plays nothing.
  void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1, float pitch = 1);
  // Stops what Play started (one-shots play on).
  void Stop();
  // The voice Play started is still sounding.
  bool isPlaying() const;
  // Sets the volume, also of the voice Play started.
  void SetVolume(float v);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  float Effective(float v) const { return mute ? 0.0f : v; }
  AudioVoice voice_ = 0;
};

}  // namespace ng
