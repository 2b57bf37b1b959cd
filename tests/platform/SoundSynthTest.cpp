// The game's synthesized sounds: every named sound is short, in range, silent at both ends (no
// click when a voice starts or stops), the same on every call, and actually makes a sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/SoundSynth.h"

namespace ng {
namespace {

float Peak(const std::vector<float>& s, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

// How strongly the sound holds `hz` (one bin of a plain DFT: enough to tell pitches apart).
float Loudness(const std::vector<float>& s, float hz, int rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double ph = 2 * 3.14159265358979 * hz * static_cast<double>(i) / rate;
    re += s[i] * std::cos(ph);
    im += s[i] * std::sin(ph);
  }
  return static_cast<float>(std::sqrt(re * re + im * im) / static_cast<double>(s.size()));
}

TEST(SoundSynth, EverySoundIsShortInRangeAndStartsAndEndsSilent) {
  const std::vector<std::string> expected = {"hammer_hit",   "screw_turn",       "nail_break", "coin",
                                             "star",         "offer_taken",      "button",     "verdict_perfect",
                                             "verdict_good", "verdict_notenough"};
  EXPECT_EQ(SynthesizedSoundNames(), expected);
  for (int rate : {22050, 44100, 48000}) {
    for (const std::string& name : SynthesizedSoundNames()) {
      SCOPED_TRACE(name + " at " + std::to_string(rate));
      std::vector<float> s = SynthesizeSound(name, rate);
      ASSERT_GT(s.size(), static_cast<size_t>(rate) / 50);  // longer than 20 ms
      EXPECT_LT(s.size(), static_cast<size_t>(rate));       // shorter than a second
      for (float v : s) ASSERT_TRUE(std::isfinite(v));
      const float peak = Peak(s, 0, s.size());
      EXPECT_LT(peak, 0.9f);
      EXPECT_GT(peak, 0.3f);  // heard, not a whisper
      // Silent edges: a swell over the first millisecond or more (a struck sound may rise that
      // fast, not in a single sample) and a fade that has settled by the last millisecond.
      EXPECT_EQ(s.front(), 0.0f);
      EXPECT_EQ(s.back(), 0.0f);
      const size_t ms = static_cast<size_t>(rate) / 1000;
      EXPECT_LT(Peak(s, 0, ms / 4), 0.1f);
      EXPECT_LT(Peak(s, s.size() - ms, s.size()), 0.02f);
      // Deterministic: the same samples again.
      EXPECT_EQ(SynthesizeSound(name, rate), s);
    }
  }
}

// The music loops without a seam: its last sample runs on into its first as smoothly as any two
// neighbours inside it, it stays quiet enough to sit under the effects, and it is made the same.
TEST(SoundSynth, TheMusicLoopsWithoutASeam) {
  ASSERT_EQ(SynthesizedLoopNames(), std::vector<std::string>{"music_loop"});
  const int rate = 48000;
  std::vector<float> s = SynthesizeSound("music_loop", rate);
  ASSERT_GT(s.size(), static_cast<size_t>(5 * rate));
  float maxStep = 0;
  for (size_t i = 1; i < s.size(); ++i) maxStep = std::max(maxStep, std::fabs(s[i] - s[i - 1]));
  EXPECT_LE(std::fabs(s.front() - s.back()), maxStep);
  const float peak = Peak(s, 0, s.size());
  EXPECT_LE(peak, 0.65f);
  EXPECT_GT(peak, 0.3f);
  // Music all through, not a few notes and silence.
  for (size_t second = 0; second + rate <= s.size(); second += static_cast<size_t>(rate))
    EXPECT_GT(Peak(s, second, second + static_cast<size_t>(rate)), 0.05f) << "second " << second / rate;
  EXPECT_EQ(SynthesizeSound("music_loop", rate), s);
}

TEST(SoundSynth, UnknownNamesAndUnusableRatesGiveNothing) {
  EXPECT_TRUE(SynthesizeSound("", 48000).empty());
  EXPECT_TRUE(SynthesizeSound("music", 48000).empty());
  EXPECT_TRUE(SynthesizeSound("Coin", 48000).empty());
  EXPECT_TRUE(SynthesizeSound("coin", 0).empty());
  EXPECT_TRUE(SynthesizeSound("coin", -44100).empty());
}

TEST(SoundSynth, SoundsAreTheirOwnAndTheCoinRingsItsTwoTones) {
  const int rate = 48000;
  // No two sounds are the same (a copy-paste slip would make two moments sound alike).
  const auto& names = SynthesizedSoundNames();
  for (size_t a = 0; a < names.size(); ++a)
    for (size_t b = a + 1; b < names.size(); ++b)
      EXPECT_NE(SynthesizeSound(names[a], rate), SynthesizeSound(names[b], rate)) << names[a] << " " << names[b];

  // The coin: B then E above it; both far louder than a tone between them.
  std::vector<float> coin = SynthesizeSound("coin", rate);
  const float b = Loudness(coin, 987.8f, rate), e = Loudness(coin, 1318.5f, rate);
  const float between = Loudness(coin, 1150.0f, rate);
  EXPECT_GT(b, 4 * between);
  EXPECT_GT(e, 4 * between);
  // E starts later: the first 60 ms is the B alone.
  std::vector<float> head(coin.begin(), coin.begin() + rate * 60 / 1000);
  EXPECT_GT(Loudness(head, 987.8f, rate), 3 * Loudness(head, 1318.5f, rate));

  // The star rises: its loudest pitch late in the sound is higher than early on.
  std::vector<float> star = SynthesizeSound("star", rate);
  auto window = [&](float from, float to) {
    return std::vector<float>(star.begin() + static_cast<long>(from * rate),
                              star.begin() + static_cast<long>(to * rate));
  };
  std::vector<float> early = window(0.0f, 0.05f), late = window(0.22f, 0.30f);
  EXPECT_GT(Loudness(early, 1046.5f, rate), Loudness(early, 2637.0f, rate));
  EXPECT_GT(Loudness(late, 2637.0f, rate), Loudness(late, 1046.5f, rate));

  // The button click is the shortest, softest sound: it plays on every press.
  std::vector<float> click = SynthesizeSound("button", rate);
  for (const std::string& n : names) {
    if (n == "button") continue;
    std::vector<float> s = SynthesizeSound(n, rate);
    EXPECT_LT(click.size(), s.size()) << n;
    EXPECT_LE(Peak(click, 0, click.size()), Peak(s, 0, s.size())) << n;
  }
}

}  // namespace
}  // namespace ng
