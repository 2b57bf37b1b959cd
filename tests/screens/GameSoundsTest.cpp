// The game's sound on the real scene, over the headless audio output: every verdict has its own
// sound, hits differ from one to the next, the music loops under the effects and ducks for
// them, and with the sound off nothing is heard.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/Audio.h"
#include "hitting/NailLevel.h"
#include "screens/GameSounds.h"
#include "screens/OptionsPanel.h"
#include "support/GameRig.h"

using namespace ng;
using testing_support::Game;

namespace {

// Holds the finger until the obstacle has `remaining` hits left (or broke), then lifts it and
// waits for the verdict.
bool PressTo(Game& g, int remaining, bool breakIt = false) {
  if (!g.rt.RunUntil([&] { return g.Open(); }, 600)) return false;
  Obstacle* o = g.model()->CurrentObstacle.get();
  const int before = g.Verdicts();
  g.rt.FingerDown();
  bool ok = g.rt.RunUntil([&] { return breakIt ? g.arena->toolBroke : o->RemainingHits() <= remaining; }, 600);
  g.rt.FingerUp();
  ok = ok && g.rt.RunUntil([&] { return g.Verdicts() > before; }, 600);
  g.lastJudged = o;
  return ok;
}

int CountOf(const std::vector<HeadlessAudioOutput::Record>& plays, size_t from, const std::string& clip) {
  int n = 0;
  for (size_t i = from; i < plays.size(); ++i) n += plays[i].clip == clip;
  return n;
}

}  // namespace

TEST(GameSounds, EveryVerdictHasItsSoundHitsVaryAndTheMusicDucksUnderThem) {
  Game g;
  // Marks of 1 to 7 hits, so each verdict can be reached on some mark.
  ASSERT_TRUE(g.Start(0, false, 8, 3.0));
  HeadlessAudioOutput& out = AudioOutput::Headless();
  GameSounds* sounds = GameSounds::Instance();
  ASSERT_NE(sounds, nullptr);
  AudioSource* music = sounds->musicSource.get();
  ASSERT_NE(music, nullptr) << "the scene has no music";
  const float full = music->volume;

  // The music started with the scene, looping.
  bool looping = false;
  for (const auto& r : out.Plays()) looping = looping || (r.clip == "music_loop" && r.loop);
  EXPECT_TRUE(looping);
  EXPECT_TRUE(music->isPlaying());

  // Each verdict in turn, on the first mark whose hits allow it.
  const std::vector<std::pair<NailFeedback, std::string>> wanted = {{NailFeedback::Perfect, "verdict_perfect"},
                                                                    {NailFeedback::Good, "verdict_good"},
                                                                    {NailFeedback::NotEnough, "verdict_notenough"},
                                                                    {NailFeedback::Broken, "nail_break"}};
  std::set<std::string> heard;
  for (const auto& [verdict, clip] : wanted) {
    SCOPED_TRACE(clip);
    bool done = false;
    for (int tries = 0; tries < 8 && !done && !g.Ended(); ++tries) {
      ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600));
      const int h = g.model()->CurrentObstacle->RemainingHits();
      const size_t from = out.Plays().size();
      const int perfect = g.model()->NailsProgressPerfect, good = g.model()->NailsProgressGood,
                bad = g.model()->NailsProgressBad;
      bool pressed = false;
      if (verdict == NailFeedback::Perfect) pressed = PressTo(g, 0);
      if (verdict == NailFeedback::Good && h >= 2) pressed = PressTo(g, 1);
      if (verdict == NailFeedback::NotEnough && h >= 4) pressed = PressTo(g, h - 1);
      if (verdict == NailFeedback::Broken) pressed = PressTo(g, 0, true);
      if (!pressed) {
        ASSERT_TRUE(PressTo(g, 0));  // not this mark: drive it in and try the next
        continue;
      }
      const bool got = verdict == NailFeedback::Perfect ? g.model()->NailsProgressPerfect > perfect
                       : verdict == NailFeedback::Good  ? g.model()->NailsProgressGood > good
                                                        : g.model()->NailsProgressBad > bad;
      ASSERT_TRUE(got) << "the press did not give the verdict";
      EXPECT_EQ(CountOf(out.Plays(), from, clip), 1) << "its sound, once";
      for (const auto& [other, otherClip] : wanted) {
        if (otherClip != clip && otherClip != "nail_break") {
          EXPECT_EQ(CountOf(out.Plays(), from, otherClip), 0);
        }
      }
      heard.insert(clip);
      done = true;
    }
  }
  EXPECT_EQ(heard.size(), wanted.size());

  // Hits: one to the next, pitch or level differs.
  std::vector<HeadlessAudioOutput::Record> hits;
  for (const auto& r : out.Plays())
    if (r.clip == "hammer_hit") hits.push_back(r);
  ASSERT_GE(hits.size(), 6u);
  for (size_t i = 1; i < hits.size(); ++i)
    EXPECT_TRUE(hits[i].pitch != hits[i - 1].pitch || hits[i].volume != hits[i - 1].volume) << "hit " << i;

  // Ducked under an effect, back up once the effects have been quiet a while.
  ASSERT_TRUE(g.rt.RunUntil([&] { return g.Open(); }, 600) || g.Ended());
  if (!g.Ended()) {
    g.rt.FingerDown();
    ASSERT_TRUE(g.rt.RunUntil([&] { return out.Count("hammer_hit") > static_cast<int>(hits.size()); }, 600));
    g.rt.Step();
    EXPECT_LT(music->volume, full * 0.5f);
    g.rt.FingerUp();
  }
  g.rt.RunUntil([&] { return false; }, 90);  // a second and a half with no effect
  // The level may have ended meanwhile (stars and offers make their own sounds): only look once
  // a quiet second has passed since the latest effect.
  EXPECT_TRUE(g.rt.RunUntil([&] { return music->volume == full; }, 600));
}

TEST(GameSounds, WithTheSoundOffNothingIsHeard) {
  Game g;
  ASSERT_TRUE(g.Start(0, false, 4, 3.0));
  OptionsPanel* options = OptionsPanel::Instance();
  ASSERT_NE(options, nullptr);
  options->SetSound(false);
  HeadlessAudioOutput& out = AudioOutput::Headless();
  const size_t from = out.Plays().size();
  g.PlayMark();
  g.PlayMark();
  ASSERT_GT(out.Plays().size(), from);
  for (size_t i = from; i < out.Plays().size(); ++i)
    EXPECT_EQ(out.Plays()[i].masterVolume, 0.0f) << out.Plays()[i].clip << " was heard";
  EXPECT_EQ(AudioOutput::MasterVolume(), 0.0f);  // the music, already playing, is silent too
  options->SetSound(true);
  EXPECT_EQ(AudioOutput::MasterVolume(), 1.0f);
}
