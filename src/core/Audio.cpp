/*
 * Keeps the table of named audio clips, chooses which output plays them, and implements
 * AudioSource and a headless output that simulates playback. A source passes an AudioPlay to the
 * current output and gets back a voice number, which it uses later to stop, query or change that
 * sound. The headless output makes no sound: it logs each play and works out from the clock
 * whether a voice is still running. The clip table, installed output and master volume are
 * process-wide, and the reset hook restores them together.
 */
#include "core/Audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/ProcessState.h"
#include "core/Time.h"

namespace ng {

// ---- clips -------------------------------------------------------------------------------
namespace {
// Two views of the same clips: one for look-up by name, one in order of creation. They must be
// filled and cleared together.
struct ClipTable {
  std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> byName;
  std::vector<std::shared_ptr<AudioClip>> inOrder;
};
ClipTable& Clips() {
  // Never deleted, so the table stays usable while other static objects are destroyed at exit.
  static auto* t = new ClipTable();
  return *t;
}

AudioOutput* g_output = nullptr;
// Atomic: the platform's mixer reads it on its own audio thread.
std::atomic<float> g_masterVolume{1.0f};

ResetHook g_resetAudio([] {
  AudioClip::ClearAll();
  g_output = nullptr;
  g_masterVolume.store(1.0f);
  AudioOutput::Headless().Reset();
});

// A long headless run keeps only the latest plays.
constexpr size_t kMaxRecords = 4096;
// Dropping in blocks avoids shifting the list on every play: at 4096 records the oldest 1024 go,
// and the next 1024 plays fit without another shift.
constexpr size_t kRecordsDropped = 1024;
}  // namespace

// Creates the clip on first request, so an unknown name is not an error and equal names share one
// object. After ClearAll the same name gives a new object, while old holders keep theirs.
std::shared_ptr<AudioClip> AudioClip::Named(std::string_view name) {
  auto& t = Clips();
  if (auto it = t.byName.find(name); it != t.byName.end()) return it->second;
  auto c = std::make_shared<AudioClip>(std::string(name));
  t.byName.emplace(std::string(name), c);
  t.inOrder.push_back(c);
  return c;
}

const std::vector<std::shared_ptr<AudioClip>>& AudioClip::All() { return Clips().inOrder; }

void AudioClip::ClearAll() {
  Clips().byName.clear();
  Clips().inOrder.clear();
}

// JSON null clears the reference; an empty string is refused.
bool FieldTraits<std::shared_ptr<AudioClip>>::Read(const Json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string() || j.get<std::string>().empty()) return ctx.Fail("expected an audio clip name");
  out = AudioClip::Named(j.get<std::string>());
  return true;
}

// ---- output ------------------------------------------------------------------------------
HeadlessAudioOutput& AudioOutput::Headless() {
  static auto* h = new HeadlessAudioOutput();
  return *h;
}

AudioOutput& AudioOutput::Current() { return g_output ? *g_output : Headless(); }

// The pointer is not owned, so the output must outlive its installation. Installing null goes back
// to the headless output.
void AudioOutput::Install(AudioOutput* output) { g_output = output; }

void AudioOutput::SetMasterVolume(float volume) {
  // A NaN would slip through the clamp and poison every mixed sample: take it as silence.
  g_masterVolume.store(std::isnan(volume) ? 0.0f : Mathf::Clamp01(volume), std::memory_order_relaxed);
}

float AudioOutput::MasterVolume() { return g_masterVolume.load(std::memory_order_relaxed); }

// Records the play and starts a simulated voice. A looping voice stays until it is stopped.
AudioVoice HeadlessAudioOutput::Play(const AudioPlay& play) {
  double now = Time::unscaledTimeAsDouble();
  // Ended voices are forgotten here rather than every frame.
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [&](const Voice& v) { return v.stopped || (!v.loop && v.endTime <= now); }),
                voices_.end());
  if (plays_.size() >= kMaxRecords)
    plays_.erase(plays_.begin(), plays_.begin() + static_cast<std::ptrdiff_t>(kRecordsDropped));
  if (plays_.capacity() < kMaxRecords) plays_.reserve(kMaxRecords);  // once: recording then never allocates
  plays_.push_back(Record{play.clip ? play.clip->name() : std::string(), play.volume, now, Time::frameCount(),
                          play.loop, play.oneShot, play.source, MasterVolume(), play.pitch});
  Voice v;
  v.id = next_++;
  v.source = play.source;
  // A 2 second clip at pitch 0.5 ends after 4 seconds. The floor of 0.25 also prevents a division
  // by zero. Without a clip the voice ends at once unless it loops.
  v.endTime = now + (play.clip ? play.clip->length / std::max(play.pitch, 0.25f) : 0.0f);
  v.loop = play.loop;
  v.volume = play.volume;
  voices_.push_back(v);
  return v.id;
}

// The pointer goes into voices_, so it must not be kept across a Play or Reset.
const HeadlessAudioOutput::Voice* HeadlessAudioOutput::Find(AudioVoice id) const {
  for (const Voice& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

// Only marks the voice; the next Play removes it. An unknown number does nothing.
void HeadlessAudioOutput::Stop(AudioVoice voice) {
  for (Voice& v : voices_)
    if (v.id == voice) v.stopped = true;
}

void HeadlessAudioOutput::StopSource(uint64_t source) {
  for (Voice& v : voices_)
    if (v.source == source) v.stopped = true;
}

void HeadlessAudioOutput::SetVolume(AudioVoice voice, float volume) {
  for (Voice& v : voices_)
    if (v.id == voice) v.volume = volume;
}

bool HeadlessAudioOutput::IsPlaying(AudioVoice voice) const {
  const Voice* v = Find(voice);
  return v && !v->stopped && (v->loop || Time::unscaledTimeAsDouble() < v->endTime);
}

// Counts recorded plays, including those that have ended, but not records already dropped.
int HeadlessAudioOutput::Count(std::string_view clip) const {
  return static_cast<int>(std::count_if(plays_.begin(), plays_.end(), [&](const Record& r) { return r.clip == clip; }));
}

int HeadlessAudioOutput::PlayingCount() const {
  int n = 0;
  for (const Voice& v : voices_)
    if (IsPlaying(v.id)) ++n;
  return n;
}

// Returns -1 for a voice that is not playing, which keeps it apart from one playing at volume 0.
float HeadlessAudioOutput::VolumeOf(AudioVoice voice) const {
  const Voice* v = Find(voice);
  return v && IsPlaying(voice) ? v->volume : -1.0f;
}

void HeadlessAudioOutput::Reset() {
  plays_.clear();
  voices_.clear();
  next_ = 1;
}

// ---- source ------------------------------------------------------------------------------
void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("mute", &AudioSource::mute)
      .Op("Play", &AudioSource::Play)
      .Op("Stop", &AudioSource::Stop);
}

// Stops the previous voice first, so a repeated Play restarts the clip instead of layering it.
void AudioSource::Play() {
  if (!clip || !isActiveAndEnabled()) return;
  AudioOutput& out = AudioOutput::Current();
  if (voice_) out.Stop(voice_);
  voice_ = out.Play(AudioPlay{clip, Effective(volume), loop, false, InstanceId()});
}

// The voice number is not kept, so one-shots overlap freely and Stop or SetVolume on the source
// does not reach them. A pitch of 10 plays at 4.
void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale, float pitch) {
  if (!c || !isActiveAndEnabled()) return;
  // A NaN pitch plays at the clip's own rate.
  const float rate = pitch == pitch ? std::clamp(pitch, 0.25f, 4.0f) : 1.0f;
  AudioOutput::Current().Play(AudioPlay{c, Effective(volume * volumeScale), false, true, InstanceId(), rate});
}

void AudioSource::Stop() {
  if (voice_) AudioOutput::Current().Stop(voice_);
  // Zero means no voice, which is why the headless output numbers its voices from 1.
  voice_ = 0;
}

bool AudioSource::isPlaying() const { return voice_ && AudioOutput::Current().IsPlaying(voice_); }

void AudioSource::SetVolume(float v) {
  volume = v;
  if (voice_) AudioOutput::Current().SetVolume(voice_, Effective(v));
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  // Stops by source rather than by voice, because this also ends one-shots, whose numbers were not
  // kept.
  AudioOutput::Current().StopSource(InstanceId());
  voice_ = 0;
}

}  // namespace ng
