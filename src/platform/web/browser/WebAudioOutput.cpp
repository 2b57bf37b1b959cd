/*
 * Plays the game's synthesised sounds through the browser's Web Audio. The JavaScript half keeps
 * the context, clips and voices in Module.ngAudio; the C++ class reaches them through small
 * integer ids. Open has to succeed first, since the other JavaScript functions read Module.ngAudio
 * unchecked, and the open_ flag guards them. Play finds or makes a clip's page id, then asks the
 * page to start a voice, which sounds at once, waits in a queue (loops) or is dropped (one-shots).
 */
#include "platform/web/browser/WebAudioOutput.h"

#include <emscripten/emscripten.h>

#include <algorithm>

#include "core/Log.h"
#include "platform/audio/SoundSynth.h"

// The page's side: the context (made at the first gesture), the clips' samples and buffers, the
// voices by id.
// The page's JavaScript below keeps its own layout (its operators are not C++'s).
// clang-format off
EM_JS(int, ng_audio_open, (), {
  var AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return 0;
  var a = { ctx: null, master: null, masterVolume: 1, clips: [], voices: new Map(), waiting: [], paused: false };
  Module.ngAudio = a;
  var start = function() {
    // The context and master gain are made once, with any volume set before then taken from
    // masterVolume. The master has to exist before the waiting loops start, because each voice
    // connects to it.
    if (!a.ctx) {
      a.ctx = new AC();
      a.master = a.ctx.createGain();
      a.master.gain.value = a.masterVolume;
      a.master.connect(a.ctx.destination);
      Module.ngAudioStartWaiting();
    }
    if (a.ctx.state !== "running" && !a.paused) a.ctx.resume();
  };
  ["pointerdown", "pointerup", "touchend", "mousedown", "keydown"].forEach(function(name) {
    // The listeners stay on after the first gesture, so a later one can resume a context that
    // stopped running, unless the game itself is paused.
    document.addEventListener(name, start, true);
  });
  // The waiting loops whose clip has its samples; a loop whose sound is still to be made waits on.
  Module.ngAudioStartWaiting = function() {
    if (!a.ctx) return;
    var waiting = a.waiting;
    // The queue is cut down to the loops still without samples before any loop starts, so a
    // started one is not left waiting too.
    a.waiting = waiting.filter(function(w) { return !a.clips[w.clip - 1].samples; });
    waiting.forEach(function(w) {
      if (a.clips[w.clip - 1].samples) Module.ngAudioStart(w.id, w.clip, w.volume, w.loop, w.rate);
    });
  };
  Module.ngAudioStart = function(id, clip, volume, loop, rate) {
    var c = a.clips[clip - 1];
    // A buffer needs the context, so it is made on the clip's first start and shared by its later
    // voices.
    if (!c.buffer) {
      c.buffer = a.ctx.createBuffer(1, c.samples.length, c.rate);
      c.buffer.copyToChannel(c.samples, 0);
    }
    var src = a.ctx.createBufferSource();
    src.buffer = c.buffer;
    src.loop = !!loop;
    src.playbackRate.value = rate > 0 ? rate : 1;
    var gain = a.ctx.createGain();
    gain.gain.value = volume;
    src.connect(gain);
    gain.connect(a.master);
    var v = { src: src, gain: gain };
    a.voices.set(id, v);
    // Once a voice is stopped its id may be reused, and the old source's late event must not
    // remove the new voice; hence the check that the map still holds this very one.
    src.onended = function() { if (a.voices.get(id) === v) a.voices.delete(id); gain.disconnect(); };
    src.start();
  };
  return 1;
});

// The pointer is a byte address and HEAPF32 counts floats, so address 4096 becomes index 1024.
// slice copies, which lets the caller free its vector on return.
EM_JS(int, ng_audio_clip, (const float* samples, int frames, int rate), {
  var a = Module.ngAudio;
  a.clips.push({ samples: HEAPF32.slice(samples >> 2, (samples >> 2) + frames), rate: rate, buffer: null });
  return a.clips.length;
});

// A clip whose samples come later (ng_audio_fill): loops played meanwhile wait for them.
EM_JS(int, ng_audio_clip_later, (int rate), {
  var a = Module.ngAudio;
  a.clips.push({ samples: null, rate: rate, buffer: null });
  return a.clips.length;
});

EM_JS(void, ng_audio_fill, (int clip, const float* samples, int frames), {
  var a = Module.ngAudio;
  a.clips[clip - 1].samples = HEAPF32.slice(samples >> 2, (samples >> 2) + frames);
  if (a.ctx && a.ctx.state === "running") Module.ngAudioStartWaiting();
});

EM_JS(int, ng_audio_started, (), {
  return Module.ngAudio.ctx ? 1 : 0;
});

// Returns 1 when the voice sounds or waits, 0 when a one-shot is dropped. A queued loop keeps its
// id, so it can be stopped or changed in volume before it starts.
EM_JS(int, ng_audio_play, (int id, int clip, float volume, int loop, float rate), {
  var a = Module.ngAudio;
  if (!a.ctx || a.ctx.state !== "running" || !a.clips[clip - 1].samples) {
    if (!loop) return 0;
    a.waiting.push({ id: id, clip: clip, volume: volume, loop: loop, rate: rate });
    return 1;
  }
  Module.ngAudioStart(id, clip, volume, loop, rate);
  return 1;
});

// Looks in both the queue and the voices, since a loop may be in either; an unknown id does
// nothing.
EM_JS(void, ng_audio_stop, (int id), {
  var a = Module.ngAudio;
  a.waiting = a.waiting.filter(function(w) { return w.id !== id; });
  var v = a.voices.get(id);
  if (!v) return;
  a.voices.delete(id);
  try { v.src.stop(); } catch (e) {}
  v.gain.disconnect();
});

EM_JS(void, ng_audio_volume, (int id, float volume), {
  var a = Module.ngAudio;
  var v = a.voices.get(id);
  if (v) v.gain.gain.value = volume;
  a.waiting.forEach(function(w) { if (w.id === id) w.volume = volume; });
});

EM_JS(int, ng_audio_playing, (int id), {
  var a = Module.ngAudio;
  return a.voices.has(id) || a.waiting.some(function(w) { return w.id === id; }) ? 1 : 0;
});

EM_JS(void, ng_audio_master, (float volume), {
  var a = Module.ngAudio;
  a.masterVolume = volume;
  if (a.master) a.master.gain.value = volume;
});

EM_JS(void, ng_audio_pause, (int paused), {
  var a = Module.ngAudio;
  a.paused = !!paused;
  if (!a.ctx) return;
  if (paused) a.ctx.suspend(); else a.ctx.resume();
});
// clang-format on

namespace ng {
namespace {}  // namespace

WebAudioOutput::~WebAudioOutput() { Close(); }

bool WebAudioOutput::Open() {
  if (open_) return true;
  if (!ng_audio_open()) {
    Log::Warning("sound: this browser has no Web Audio; the game plays silently");
    return false;
  }
  open_ = true;
  LoadClips();
  return true;
}

void WebAudioOutput::LoadClips() {
  if (!open_) return;
  for (const auto& clip : AudioClip::All()) {
    // A handle in later_ belongs to a clip that was given a page id without samples. It is filled
    // under that same id, because queued voices already refer to it. The other clips go to Load,
    // which returns at once for those already made.
    auto later = std::find(later_.begin(), later_.end(), clip->platformHandle);
    if (later == later_.end()) {
      Load(*clip);
      continue;
    }
    later_.erase(later);
    std::vector<float> samples = SynthesizeSound(clip->name(), kSampleRate);
    clip->length = static_cast<float>(samples.size()) / kSampleRate;
    ng_audio_fill(static_cast<int>(clip->platformHandle), samples.data(), static_cast<int>(samples.size()));
  }
}

bool WebAudioOutput::Known(const std::string& name) {
  for (const auto* names : {&SynthesizedSoundNames(), &SynthesizedLoopNames()})
    if (std::find(names->begin(), names->end(), name) != names->end()) return true;
  return false;
}

void WebAudioOutput::Close() {
  if (!open_) return;
  for (const Voice& v : voices_) ng_audio_stop(static_cast<int>(v.id));
  voices_.clear();
  open_ = false;
}

int WebAudioOutput::Load(AudioClip& clip) {
  if (clip.platformHandle != 0) return static_cast<int>(clip.platformHandle);
  std::vector<float> samples = SynthesizeSound(clip.name(), kSampleRate);
  if (samples.empty()) return 0;
  clip.platformHandle =
      static_cast<uint64_t>(ng_audio_clip(samples.data(), static_cast<int>(samples.size()), kSampleRate));
  clip.length = static_cast<float>(samples.size()) / kSampleRate;
  return static_cast<int>(clip.platformHandle);
}

void WebAudioOutput::Update() {
  if (!open_) return;
  float m = AudioOutput::MasterVolume();
  // master_ starts at -1, outside the usual volume range, so the first Update sends the volume;
  // after that only a change reaches the page.
  if (m != master_) {
    master_ = m;
    ng_audio_master(m);
  }
}

void WebAudioOutput::SetPaused(bool paused) {
  if (open_) ng_audio_pause(paused ? 1 : 0);
}

AudioVoice WebAudioOutput::Play(const AudioPlay& play) {
  if (!open_ || !play.clip) return 0;
  int clip = static_cast<int>(play.clip->platformHandle);
  if (clip == 0 && !ng_audio_started() && Known(play.clip->name())) {
    // Before the first gesture a one-shot is dropped and a loop waits for the context: its sound
    // is made later too (LoadClips), off the way to the first frame.
    if (!play.loop) return 0;
    clip = ng_audio_clip_later(kSampleRate);
    // Storing the id now makes a second Play of the same clip reuse it instead of adding another
    // empty clip.
    play.clip->platformHandle = static_cast<uint64_t>(clip);
    later_.push_back(play.clip->platformHandle);
  }
  if (clip == 0) clip = Load(*play.clip);
  if (clip == 0) return 0;
  // Pruning here keeps the list from growing with every one-shot played.
  std::erase_if(voices_, [](const Voice& v) { return !ng_audio_playing(static_cast<int>(v.id)); });
  AudioVoice id = next_++;
  // After 0x7fffffff the ids begin again at 1, as 0 means no voice.
  if (next_ == 0 || next_ > 0x7fffffff) next_ = 1;  // ids travel as JS numbers through an int
  if (!ng_audio_play(static_cast<int>(id), clip, play.volume, play.loop ? 1 : 0, play.pitch)) return 0;
  voices_.push_back({id, play.source});
  return id;
}

void WebAudioOutput::Stop(AudioVoice voice) {
  if (!open_ || voice == 0) return;
  ng_audio_stop(static_cast<int>(voice));
  std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

void WebAudioOutput::StopSource(uint64_t source) {
  if (!open_) return;
  for (const Voice& v : voices_)
    if (v.source == source) ng_audio_stop(static_cast<int>(v.id));
  std::erase_if(voices_, [source](const Voice& v) { return v.source == source; });
}

void WebAudioOutput::SetVolume(AudioVoice voice, float volume) {
  if (open_ && voice != 0) ng_audio_volume(static_cast<int>(voice), volume);
}

bool WebAudioOutput::IsPlaying(AudioVoice voice) const {
  return open_ && voice != 0 && ng_audio_playing(static_cast<int>(voice)) != 0;
}

}  // namespace ng
