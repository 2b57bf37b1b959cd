// SoundSynth: the game's short sound effects, made in code (the game ships no sound files).
//
//   for (const std::string& name : SynthesizedSoundNames()) {
//     std::vector<float> samples = SynthesizeSound(name, 44100);   // mono, -1..1
//     ... hand them to the mixer as the data of AudioClip::Named(name) ...
//   }
//
// Names: "hammer_hit" (a wooden knock with a metallic click), "screw_turn" (a short ratchet
// burr), "nail_break" (a snap), "coin" (a bright two-tone ping), "star" (a rising sparkle),
// "offer_taken" (a cash-register cha-ching), "button" (a soft click), and the verdicts:
// "verdict_perfect" (a bright rising chime), "verdict_good" (one warm note),
// "verdict_notenough" (a dull falling thud); a broken nail has its snap.
// Every effect is shorter than a second, peaks below 0.9, fades in and out so it starts and ends
// at silence (no click when a voice starts or ends), and is the same on every call and machine
// (its noise comes from a fixed seed, not from the game's Random). "music_loop" is the one long
// sound: ten seconds of quiet music made to be looped without a seam (what rings past its end
// is wrapped onto its start). An unknown name or a sample rate below 1000 gives an empty vector.
// Made once at load, not per frame: each call allocates.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ng {

// The samples of sound `name` at `sampleRate` Hz, mono, in -1..1; empty for an unknown name.
std::vector<float> SynthesizeSound(std::string_view name, int sampleRate);

// The short effects SynthesizeSound knows, in a fixed order.
const std::vector<std::string>& SynthesizedSoundNames();
// The loops it knows (played looping, longer than a second).
const std::vector<std::string>& SynthesizedLoopNames();

}  // namespace ng
