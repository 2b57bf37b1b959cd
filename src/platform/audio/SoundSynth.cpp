#include "platform/audio/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ng {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Each sound draws its noise from its own fixed seed, so it is the same on every run.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  float Next() {  // -1..1
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0x800000) - 1.0f;
  }

 private:
  uint32_t state_;
};

// A two-pole band-pass: gives noise a pitch (a knock's body, a ratchet's tooth).
class BandPass {
 public:
  BandPass(float centreHz, float q, float sampleRate) {
    // Past Nyquist the filter would turn unstable at low sample rates.
    float w = kTwoPi * std::min(centreHz, 0.45f * sampleRate) / sampleRate;
    float alpha = std::sin(w) / (2 * q);
    float a0 = 1 + alpha;
    b0_ = alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  float Process(float x) {
    float y = b0_ * x - b0_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  float b0_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole low-pass; `hz` is the corner frequency.
class LowPass {
 public:
  LowPass(float hz, float sampleRate) : k_(1 - std::exp(-kTwoPi * hz / sampleRate)) {}
  float Process(float x) { return y_ += k_ * (x - y_); }

 private:
  float k_;
  float y_ = 0;
};

struct Buffer {
  std::vector<float> s;
  float rate;
  Buffer(float seconds, float sampleRate)
      : s(static_cast<size_t>(std::lround(seconds * sampleRate)), 0.0f), rate(sampleRate) {}
  size_t At(float seconds) const { return std::min(s.size(), static_cast<size_t>(std::max(0.0f, seconds) * rate)); }
  float TimeOf(size_t i) const { return static_cast<float>(i) / rate; }
};

// A decaying sine from `start`: amplitude amp * exp(-t / tau), frequency gliding from hz to
// endHz over `glide` seconds (a plucked or struck partial).
void AddPartial(Buffer& b, float start, float hz, float amp, float tau, float endHz = 0, float glide = 0) {
  float phase = 0;
  for (size_t i = b.At(start); i < b.s.size(); ++i) {
    float t = b.TimeOf(i) - start;
    float env = amp * std::exp(-t / tau);
    if (env < 1e-5f) break;
    float f = hz;
    if (endHz > 0 && glide > 0) f = hz + (endHz - hz) * std::min(t / glide, 1.0f);
    phase += kTwoPi * f / b.rate;
    if (phase > kTwoPi) phase -= kTwoPi;
    b.s[i] += env * std::sin(phase);
  }
}

// A burst of noise through a band-pass (bandHz > 0) or a low-pass (bandHz < 0: its corner),
// decaying with tau after a `rise`-second swell.
void AddNoise(Buffer& b, Noise& n, float start, float amp, float tau, float bandHz, float q = 1.0f, float rise = 0.0f) {
  BandPass bp(bandHz > 0 ? bandHz : 1000.0f, q, b.rate);
  LowPass lp(bandHz < 0 ? -bandHz : 1000.0f, b.rate);
  for (size_t i = b.At(start); i < b.s.size(); ++i) {
    float t = b.TimeOf(i) - start;
    float env = amp * std::exp(-t / tau);
    if (rise > 0 && t < rise) env *= t / rise;
    if (t > rise && env < 1e-5f) break;
    float x = n.Next();
    b.s[i] += env * (bandHz > 0 ? bp.Process(x) : lp.Process(x));
  }
}

// Fades in over `in` and out over `out` seconds (raised cosine), so the first and last samples
// are exactly silent, then scales the peak to `peak`.
std::vector<float> Finish(Buffer& b, float in, float out, float peak) {
  size_t n = b.s.size();
  if (n == 0) return {};
  size_t fadeIn = std::max<size_t>(1, std::min(n / 2, static_cast<size_t>(in * b.rate)));
  size_t fadeOut = std::max<size_t>(1, std::min(n / 2, static_cast<size_t>(out * b.rate)));
  for (size_t i = 0; i < fadeIn; ++i)
    b.s[i] *= 0.5f - 0.5f * std::cos(3.14159265f * static_cast<float>(i) / static_cast<float>(fadeIn));
  for (size_t i = 0; i < fadeOut; ++i)
    b.s[n - 1 - i] *= 0.5f - 0.5f * std::cos(3.14159265f * static_cast<float>(i) / static_cast<float>(fadeOut));
  float max = 0;
  for (float v : b.s) max = std::max(max, std::fabs(v));
  if (max > 0) {
    float gain = peak / max;
    for (float& v : b.s) v *= gain;
  }
  return std::move(b.s);
}

// A wooden knock (the hammer's body on the nail and board) with a metallic click on top.
std::vector<float> HammerHit(float rate) {
  Buffer b(0.32f, rate);
  Noise n(0x4A11u);
  AddNoise(b, n, 0, 1.6f, 0.018f, 240.0f, 2.5f);  // the thud of the board
  AddPartial(b, 0, 180.0f, 0.55f, 0.045f, 150.0f, 0.05f);
  AddPartial(b, 0, 410.0f, 0.30f, 0.030f);
  // Inharmonic, fast-dying partials: steel on steel.
  AddPartial(b, 0, 2450.0f, 0.22f, 0.020f);
  AddPartial(b, 0, 3710.0f, 0.16f, 0.014f);
  AddPartial(b, 0, 5230.0f, 0.10f, 0.009f);
  AddNoise(b, n, 0, 0.5f, 0.004f, 4200.0f, 1.2f);  // the contact click
  return Finish(b, 0.0015f, 0.03f, 0.82f);
}

// A short ratchet burr: a quick run of pitched ticks, the last ones fading.
std::vector<float> ScrewTurn(float rate) {
  Buffer b(0.30f, rate);
  Noise n(0x5C3Eu);
  constexpr int kTeeth = 9;
  for (int i = 0; i < kTeeth; ++i) {
    float start = 0.004f + 0.027f * static_cast<float>(i);
    float amp = 1.0f - 0.07f * static_cast<float>(i);
    AddNoise(b, n, start, 1.8f * amp, 0.0035f, 2600.0f + 90.0f * static_cast<float>(i % 3), 3.0f);
    AddPartial(b, start, 1350.0f, 0.16f * amp, 0.005f);
  }
  AddNoise(b, n, 0, 0.10f, 0.09f, 700.0f, 0.8f);  // the driver's grind under the ticks
  return Finish(b, 0.002f, 0.03f, 0.70f);
}

// A snap: a sharp crack, a falling metallic ping and a little crackle of the broken pieces.
std::vector<float> NailBreak(float rate) {
  Buffer b(0.40f, rate);
  Noise n(0xB4EAu);
  AddNoise(b, n, 0, 2.2f, 0.010f, 3200.0f, 0.7f);
  AddNoise(b, n, 0, 0.8f, 0.025f, 900.0f, 1.5f);
  AddPartial(b, 0, 2100.0f, 0.30f, 0.06f, 1150.0f, 0.08f);
  AddPartial(b, 0, 3350.0f, 0.12f, 0.035f, 1900.0f, 0.08f);
  for (int i = 0; i < 4; ++i)
    AddNoise(b, n, 0.06f + 0.045f * static_cast<float>(i) + 0.01f * static_cast<float>(i % 2),
             0.5f - 0.1f * static_cast<float>(i), 0.004f, 4500.0f, 2.0f);
  return Finish(b, 0.001f, 0.04f, 0.85f);
}

// A bright two-tone ping: a short B, then a ringing E above it.
std::vector<float> Coin(float rate) {
  Buffer b(0.55f, rate);
  AddPartial(b, 0, 987.8f, 0.50f, 0.06f);
  AddPartial(b, 0, 1975.5f, 0.12f, 0.04f);
  AddPartial(b, 0.075f, 1318.5f, 0.60f, 0.16f);
  AddPartial(b, 0.075f, 2637.0f, 0.16f, 0.09f);
  AddPartial(b, 0.075f, 3955.5f, 0.05f, 0.05f);
  return Finish(b, 0.002f, 0.06f, 0.70f);
}

// A rising sparkle: a quick major arpeggio of small bells with a shimmer of high noise.
std::vector<float> Star(float rate) {
  Buffer b(0.80f, rate);
  Noise n(0x57A2u);
  const float notes[] = {1046.5f, 1318.5f, 1568.0f, 2093.0f, 2637.0f};
  for (int i = 0; i < 5; ++i) {
    float start = 0.055f * static_cast<float>(i);
    float amp = 0.45f + 0.05f * static_cast<float>(i);
    AddPartial(b, start, notes[i], amp, 0.10f + 0.03f * static_cast<float>(i));
    AddPartial(b, start, notes[i] * 2.76f, 0.10f * amp, 0.03f);  // a bell's upper partial
  }
  AddNoise(b, n, 0.02f, 0.25f, 0.18f, 7000.0f, 2.0f, 0.12f);
  return Finish(b, 0.002f, 0.10f, 0.72f);
}

// A cash register: the drawer's clack ("cha") then the bell ("ching") ringing out.
std::vector<float> OfferTaken(float rate) {
  Buffer b(0.90f, rate);
  Noise n(0xCA5Bu);
  AddNoise(b, n, 0, 1.5f, 0.030f, 1800.0f, 0.9f, 0.004f);
  AddNoise(b, n, 0.012f, 0.9f, 0.020f, 5200.0f, 1.2f);
  AddPartial(b, 0, 320.0f, 0.25f, 0.03f);  // the drawer hitting its stop
  const float start = 0.12f;
  AddPartial(b, start, 2093.0f, 0.50f, 0.28f);
  AddPartial(b, start, 2637.0f, 0.40f, 0.24f);
  AddPartial(b, start, 5360.0f, 0.10f, 0.07f);
  AddPartial(b, start, 7180.0f, 0.05f, 0.04f);
  AddNoise(b, n, start, 0.5f, 0.006f, 6000.0f, 1.5f);  // the striker on the bell
  return Finish(b, 0.0015f, 0.12f, 0.80f);
}

// A soft click: a short, dull tick, quieter than everything else.
std::vector<float> ButtonClick(float rate) {
  Buffer b(0.07f, rate);
  Noise n(0xB077u);
  AddPartial(b, 0, 1150.0f, 0.6f, 0.008f, 700.0f, 0.02f);
  AddNoise(b, n, 0, 0.6f, 0.004f, -3000.0f);
  return Finish(b, 0.001f, 0.02f, 0.45f);
}

// Perfect: a bright rising chime, two bells a fifth apart.
std::vector<float> VerdictPerfect(float rate) {
  Buffer b(0.60f, rate);
  Noise n(0xBE11u);
  AddPartial(b, 0, 1568.0f, 0.45f, 0.09f);
  AddPartial(b, 0, 1568.0f * 2.76f, 0.06f, 0.03f);
  AddPartial(b, 0.07f, 2349.3f, 0.55f, 0.16f);
  AddPartial(b, 0.07f, 2349.3f * 2.0f, 0.12f, 0.07f);
  AddPartial(b, 0.07f, 2349.3f * 2.76f, 0.06f, 0.04f);
  AddNoise(b, n, 0.07f, 0.12f, 0.05f, 8000.0f, 2.0f, 0.01f);  // a shimmer on the second bell
  return Finish(b, 0.002f, 0.08f, 0.62f);
}

// Good: one warm, softer note.
std::vector<float> VerdictGood(float rate) {
  Buffer b(0.40f, rate);
  AddPartial(b, 0, 1046.5f, 0.50f, 0.09f);
  AddPartial(b, 0, 2093.0f, 0.10f, 0.05f);
  AddPartial(b, 0, 523.3f, 0.15f, 0.07f);
  return Finish(b, 0.003f, 0.06f, 0.50f);
}

// Not enough: a dull, falling thud with no ring to it.
std::vector<float> VerdictNotEnough(float rate) {
  Buffer b(0.35f, rate);
  Noise n(0xD011u);
  AddPartial(b, 0, 220.0f, 0.70f, 0.08f, 130.0f, 0.20f);
  AddPartial(b, 0, 330.0f, 0.20f, 0.05f, 190.0f, 0.20f);
  AddNoise(b, n, 0, 0.6f, 0.03f, -600.0f);
  return Finish(b, 0.004f, 0.06f, 0.55f);
}

// AddPartial for long notes: a steady pitch, made by turning a phasor (a multiply a sample, no
// sine), and stopped at -60 dB, so ten seconds of music cost a few milliseconds at load.
void AddTone(Buffer& b, float start, float hz, float amp, float tau) {
  const double w = kTwoPi * static_cast<double>(hz) / b.rate;
  const double cw = std::cos(w), sw = std::sin(w);
  const double decay = std::exp(-1.0 / (static_cast<double>(tau) * b.rate));
  double re = 1, im = 0, env = amp;
  const double floor = 1e-3 * amp;
  for (size_t i = b.At(start); i < b.s.size() && env > floor; ++i) {
    const double nre = re * cw - im * sw;
    im = re * sw + im * cw;
    re = nre;
    b.s[i] += static_cast<float>(env * im);
    env *= decay;
  }
}

// A soft marimba note: a sine with a quick fourth partial on its attack.
void AddMallet(Buffer& b, float start, float hz, float amp, float tau) {
  AddTone(b, start, hz, amp, tau);
  AddTone(b, start, hz * 4.0f, 0.18f * amp, 0.25f * tau);
  AddTone(b, start, hz * 10.0f, 0.04f * amp, 0.06f * tau);
}

// The music: a light, ten-second loop at 96 beats a minute, C - Am - F - G, a mallet tune over
// a soft bass. Notes that ring past the end are wrapped onto its start, so it loops with no seam.
std::vector<float> MusicLoop(float rate) {
  constexpr float kBeat = 60.0f / 96.0f;
  constexpr int kBeats = 16;
  const float length = kBeat * kBeats;
  const float tail = 1.5f;
  Buffer b(length + tail, rate);
  // Per bar: bass root, and a tune of eighth notes (0: rest), in Hz.
  const float roots[4] = {130.81f, 110.00f, 87.31f, 98.00f};  // C3 A2 F2 G2
  const float tune[4][8] = {
      {523.25f, 0, 659.26f, 783.99f, 0, 659.26f, 587.33f, 0},        // C: C E G E D
      {440.00f, 0, 523.25f, 659.26f, 0, 587.33f, 523.25f, 0},        // Am: A C E D C
      {349.23f, 440.00f, 0, 523.25f, 587.33f, 0, 523.25f, 440.00f},  // F: F A C D C A
      {392.00f, 0, 493.88f, 587.33f, 0, 783.99f, 0, 587.33f},        // G: G B D G D
  };
  for (int bar = 0; bar < 4; ++bar) {
    const float at = kBeat * 4.0f * static_cast<float>(bar);
    AddTone(b, at, roots[bar], 0.40f, 0.90f);
    AddTone(b, at + 2 * kBeat, roots[bar] * 1.5f, 0.25f, 0.60f);  // the fifth on beat three
    for (int i = 0; i < 8; ++i) {
      if (tune[bar][i] <= 0) continue;
      AddMallet(b, at + 0.5f * kBeat * static_cast<float>(i), tune[bar][i], i % 2 ? 0.20f : 0.28f, 0.35f);
    }
  }
  const size_t loop = static_cast<size_t>(std::lround(length * rate));
  for (size_t i = loop; i < b.s.size(); ++i) b.s[i - loop] += b.s[i];
  b.s.resize(loop);
  float max = 0;
  for (float v : b.s) max = std::max(max, std::fabs(v));
  if (max > 0)
    for (float& v : b.s) v *= 0.6f / max;
  return std::move(b.s);
}

}  // namespace

const std::vector<std::string>& SynthesizedSoundNames() {
  static const std::vector<std::string> names = {"hammer_hit",   "screw_turn",       "nail_break", "coin",
                                                 "star",         "offer_taken",      "button",     "verdict_perfect",
                                                 "verdict_good", "verdict_notenough"};
  return names;
}

const std::vector<std::string>& SynthesizedLoopNames() {
  static const std::vector<std::string> names = {"music_loop"};
  return names;
}

std::vector<float> SynthesizeSound(std::string_view name, int sampleRate) {
  if (sampleRate < 1000) return {};
  float rate = static_cast<float>(sampleRate);
  if (name == "hammer_hit") return HammerHit(rate);
  if (name == "screw_turn") return ScrewTurn(rate);
  if (name == "nail_break") return NailBreak(rate);
  if (name == "coin") return Coin(rate);
  if (name == "star") return Star(rate);
  if (name == "offer_taken") return OfferTaken(rate);
  if (name == "button") return ButtonClick(rate);
  if (name == "verdict_perfect") return VerdictPerfect(rate);
  if (name == "verdict_good") return VerdictGood(rate);
  if (name == "verdict_notenough") return VerdictNotEnough(rate);
  if (name == "music_loop") return MusicLoop(rate);
  return {};
}

}  // namespace ng
