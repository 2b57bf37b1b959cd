// The desktop's sound: the mixer's voices (called on a buffer as the audio callback does) and
// the SDL output on the dummy driver and with no device at all.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Audio.h"
#include "core/Engine.h"
#include "platform/desktop/SdlAudioOutput.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

namespace ng {
namespace {

struct Mixed {
  std::vector<float> out;
  float left(int frame) const { return out[2 * frame]; }
  float right(int frame) const { return out[2 * frame + 1]; }
};

Mixed Mix(SoundMixer& m, int frames, float master = 1) {
  Mixed r;
  r.out.assign(2 * frames, 99.0f);  // the mixer must write every sample, silence included
  m.Mix(r.out.data(), frames, master);
  return r;
}

TEST(SoundMixer, AddsVoicesAtTheirVolumesTimesTheMaster) {
  const std::vector<float> a = {0.5f, 0.5f, 0.5f, 0.5f};
  const std::vector<float> b = {0.2f, -0.2f};
  SoundMixer m;
  AudioVoice va = m.Start({a.data(), 4}, 1.0f, false, 1);
  AudioVoice vb = m.Start({b.data(), 2}, 0.5f, false, 2);
  ASSERT_NE(va, 0u);
  ASSERT_NE(vb, 0u);
  ASSERT_NE(va, vb);
  Mixed r = Mix(m, 6, 0.5f);
  const float want[] = {(0.5f + 0.1f) * 0.5f, (0.5f - 0.1f) * 0.5f, 0.25f, 0.25f, 0, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(r.left(i), want[i]) << i;
    EXPECT_FLOAT_EQ(r.right(i), want[i]) << i;
  }
  // Both ran out within the buffer.
  EXPECT_FALSE(m.IsPlaying(va));
  EXPECT_FALSE(m.IsPlaying(vb));
  EXPECT_EQ(m.PlayingCount(), 0);
  EXPECT_EQ(Mix(m, 2).left(1), 0.0f);
}

TEST(SoundMixer, LoopsAcrossBuffersUntilStopped) {
  const std::vector<float> s = {0.1f, 0.2f, 0.3f};
  SoundMixer m;
  AudioVoice v = m.Start({s.data(), 3}, 1, true, 7);
  Mixed r1 = Mix(m, 4);
  Mixed r2 = Mix(m, 4);
  const float want[] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(r1.left(i), want[i]) << i;
    EXPECT_FLOAT_EQ(r2.left(i), want[4 + i]) << i;
  }
  EXPECT_TRUE(m.IsPlaying(v));
  m.SetVolume(v, 0.5f);
  EXPECT_FLOAT_EQ(Mix(m, 1).left(0), 0.15f);
  m.Stop(v);
  EXPECT_FALSE(m.IsPlaying(v));
  EXPECT_FLOAT_EQ(Mix(m, 1).left(0), 0.0f);
}

TEST(SoundMixer, StopsBySourceAndClampsTheSum) {
  const std::vector<float> loud(8, 0.8f);
  SoundMixer m;
  AudioVoice a = m.Start({loud.data(), 8}, 1, false, 1);
  AudioVoice b = m.Start({loud.data(), 8}, 1, false, 1);
  AudioVoice c = m.Start({loud.data(), 8}, 1, false, 2);
  EXPECT_FLOAT_EQ(Mix(m, 1).left(0), 1.0f);  // 2.4 clamped
  m.StopSource(1);
  EXPECT_FALSE(m.IsPlaying(a));
  EXPECT_FALSE(m.IsPlaying(b));
  EXPECT_TRUE(m.IsPlaying(c));
  EXPECT_FLOAT_EQ(Mix(m, 1).left(0), 0.8f);
  // A muted game mixes silence and the voice still runs.
  EXPECT_FLOAT_EQ(Mix(m, 1, 0.0f).left(0), 0.0f);
  EXPECT_TRUE(m.IsPlaying(c));
  EXPECT_EQ(m.Start({loud.data(), 0}, 1, false, 3), 0u);  // an empty sound is no voice
  EXPECT_EQ(m.Start({nullptr, 8}, 1, false, 3), 0u);
}

TEST(SoundMixer, AFullTableGivesWayAtTheOneShotNearestItsEnd) {
  std::vector<float> s(100, 0.001f);
  std::vector<float> marker(100, 0.5f);
  SoundMixer m;
  std::vector<AudioVoice> v;
  AudioVoice looping = m.Start({s.data(), 100}, 1, true, 0);
  for (int i = 1; i < SoundMixer::kVoices; ++i) v.push_back(m.Start({s.data(), 100 - i}, 1, false, 0));
  EXPECT_EQ(m.PlayingCount(), SoundMixer::kVoices);
  Mix(m, 10);  // the shortest (90 frames) is the furthest along
  AudioVoice fresh = m.Start({marker.data(), 100}, 1, false, 0);
  ASSERT_NE(fresh, 0u);
  EXPECT_TRUE(m.IsPlaying(fresh));
  EXPECT_FALSE(m.IsPlaying(v.back()));
  EXPECT_TRUE(m.IsPlaying(looping));
  EXPECT_EQ(m.PlayingCount(), SoundMixer::kVoices);
  // An id of a voice that gave way does not reach the one now in its place.
  m.Stop(v.back());
  EXPECT_TRUE(m.IsPlaying(fresh));
}

TEST(SoundMixer, MixingAllocatesNothing) {
  std::vector<float> s(64, 0.1f);
  std::vector<float> out(2 * 512);
  SoundMixer m;
  m.Start({s.data(), 64}, 1, true, 0);
  m.Mix(out.data(), 512, 1);
  uint64_t before = testing_support::AllocationCount();
  for (int i = 0; i < 10; ++i) {
    AudioVoice v = m.Start({s.data(), 64}, 1, false, 0);
    m.Mix(out.data(), 512, 0.7f);
    m.Stop(v);
  }
  EXPECT_EQ(testing_support::AllocationCount() - before, 0u);
}

// SDL's audio driver for one test, put back after.
struct SdlAudio : ::testing::Test {
  std::string saved;
  bool had = false;
  void Use(const char* driver) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (const char* d = getenv("SDL_AUDIODRIVER")) {
      had = true;
      saved = d;
    }
    setenv("SDL_AUDIODRIVER", driver, 1);
  }
  void TearDown() override {
    AudioOutput::Install(nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (had)
      setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
  }
};

TEST_F(SdlAudio, LoadsEveryNamedClipAndPlaysThroughTheGameSources) {
  Use("dummy");
  testing_support::TestScene ts;
  std::shared_ptr<AudioClip> coin = AudioClip::Named("coin");
  SdlAudioOutput out;
  ASSERT_TRUE(out.Open());
  AudioOutput::Install(&out);
  // Named before Open: made then.
  EXPECT_NE(coin->platformHandle, 0u);
  EXPECT_GT(coin->length, 0.0f);
  EXPECT_LT(coin->length, 1.0f);
  // Named later: made on its first play, through a real source.
  auto* src = GameObject::Create("Audio")->AddComponent<AudioSource>();
  src->playOnAwake = false;
  std::shared_ptr<AudioClip> star = AudioClip::Named("star");
  EXPECT_EQ(star->platformHandle, 0u);
  src->clip = star;
  src->loop = true;
  src->Play();
  EXPECT_NE(star->platformHandle, 0u);
  EXPECT_GT(star->length, 0.0f);
  EXPECT_TRUE(src->isPlaying());
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  // A name no sound has plays nothing, and nothing breaks.
  src->clip = AudioClip::Named("no_such_sound");
  src->Play();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_FLOAT_EQ(AudioClip::Named("no_such_sound")->length, 0.0f);
  src->PlayOneShot(coin);
  EXPECT_EQ(out.mixer().PlayingCount(), 1);
  Destroy(src->gameObject());
  EXPECT_EQ(out.mixer().PlayingCount(), 0);
}

TEST_F(SdlAudio, NoDeviceDropsTheSoundsAndTheGameGoesOn) {
  Use("no-such-driver");
  SdlAudioOutput out;
  EXPECT_FALSE(out.Open());
  EXPECT_FALSE(out.isOpen());
  AudioOutput::Install(&out);
  std::shared_ptr<AudioClip> coin = AudioClip::Named("coin");
  EXPECT_EQ(out.Play({coin, 1, false, true, 1}), 0u);
  EXPECT_FALSE(out.IsPlaying(0));
  out.SetPaused(true);
  out.Stop(0);
  out.StopSource(1);
}

}  // namespace
}  // namespace ng
