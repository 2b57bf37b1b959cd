// The reward effects: layers down a hierarchy, one reward's flight, the label bump and the coin
// popup that counts money into a label with coins borrowed from the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Audio.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Pool.h"
#include "core/Random.h"
#include "core/Time.h"
#include "core/UIWidgets.h"
#include "rewards/Extensions.h"
#include "screens/GameFrame.h"
#include "screens/PoolsHelper.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// A scene with what the effects reach for: the coin pool behind the pools singleton, the game
// frame's audio source and coin sound, a money label and a holder for the flying coins.
struct RewardEffects : ::testing::Test {
  TestScene ts;
  // Filled in by SetUp, in an order that matters: the pool needs its coin template and the pools
  // singleton needs the pool before any popup runs.
  ObjectPool* pool = nullptr;
  AudioSource* source = nullptr;
  GameFrame* frame = nullptr;
  Text* label = nullptr;
  GameObject* coinsHolder = nullptr;

  void SetUp() override {
    GameObject* coin = GameObject::Create("CoinTemplate");
    // The template stays inactive, so it only serves as the pool's prefab and never shows up as a
    // coin of its own.
    coin->SetActive(false);
    coin->AddComponent<Image>();
    pool = GameObject::Create("CoinPool")->AddComponent<ObjectPool>();
    pool->prefab = coin;
    GameObject::Create("Pools")->AddComponent<PoolsHelper>()->coins = pool;

    GameObject* frameGo = GameObject::Create("Frame");
    source = frameGo->AddComponent<AudioSource>();
    // Without this the source could play by itself and disturb the sound counts.
    source->playOnAwake = false;
    frame = frameGo->AddComponent<GameFrame>();
    frame->menuAudioSource = source;
    frame->coindSound.Clip = AudioClip::Named("coin");
    frame->coindSound.Volume = 0.6f;

    label = GameObject::Create("Money")->AddComponent<Text>();
    // With no parent, the local position equals this one, so a local Y that still reads 1800 later
    // proves that the label itself did not hop.
    label->transform().SetPosition({300, 1800, 0});
    coinsHolder = GameObject::Create("CoinsHolder");
    // The headless output is shared by the whole process, so plays left by an earlier test must go
    // before this one counts.
    AudioOutput::Headless().Reset();
  }
};

// Euler angles come back as 0 to 360, so a small tilt to the negative side reads as a large angle;
// 350 becomes -10 here, while 9 stays 9.
float SignedZ(const Transform& t) {
  float z = t.localEulerAngles().z;
  return z > 180 ? z - 360 : z;
}

// ---- SetLayer ---------------------------------------------------------------------------------

TEST_F(RewardEffects, SetLayerReachesEveryDescendantAndNothingElse) {
  GameObject* root = GameObject::Create("Model");
  GameObject* a = GameObject::Create("A", &root->transform());
  GameObject* b = GameObject::Create("B", &a->transform());
  GameObject* c = GameObject::Create("C", &root->transform());
  c->SetActive(false);  // inactive parts still belong to the model
  GameObject* d = GameObject::Create("D", &c->transform());
  GameObject* outside = GameObject::Create("Outside");
  outside->SetLayer(3);

  Extensions::SetLayer(&root->transform(), 9);
  // D hangs under the inactive C, so the walk has to pass through inactive objects and not merely
  // set them.
  for (GameObject* go : {root, a, b, c, d}) EXPECT_EQ(go->layer(), 9) << go->name();
  EXPECT_EQ(outside->layer(), 3);

  Extensions::SetLayer(&a->transform(), 5);  // a subtree only
  EXPECT_EQ(a->layer(), 5);
  EXPECT_EQ(b->layer(), 5);
  EXPECT_EQ(root->layer(), 9);
  EXPECT_EQ(c->layer(), 9);
  Extensions::SetLayer(nullptr, 1);  // nothing to do
}

// ---- ShowReward3D -----------------------------------------------------------------------------

struct Flight {
  GameObject* go = nullptr;
  Vector3 from, to;
  // -1 means not landed yet; the finish callback puts the frame number here, and the sampling loop
  // and the landing checks both read it.
  int finishedAt = -1;
  Vector3 posAtFinish, scaleAtFinish;
  // Each minimum starts far above and each maximum far below any real offset, so the first sampled
  // frame replaces both.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, maxZ = 0, maxScale = 0;
};

TEST_F(RewardEffects, ARewardPopsKicksAsideWithinItsBoundsAndLandsWithinTheFlightTime) {
  // The fixed seed makes the 200 draws the same on each run, so the checks on how far the draws
  // spread cannot fail by chance.
  Random::InitState(12345);
  constexpr int kFlights = 200;
  constexpr float kOffset = 0.5f;
  // Sized once and never grown: each finish callback keeps a reference to its element, which a
  // reallocation would leave dangling.
  std::vector<Flight> flights(kFlights);
  std::vector<float> startAngles;
  Sequence* shared = Tweens::NewSequence();
  for (int i = 0; i < kFlights; ++i) {
    Flight& f = flights[static_cast<size_t>(i)];
    f.go = GameObject::Create("Reward");
    f.go->SetActive(false);
    // A scale that the call must overwrite: the checks below expect zero right after the call, not
    // 3.
    f.go->transform().SetLocalScale({3, 3, 3});
    f.from = {1.0f * static_cast<float>(i), 2, 3};
    // Odd flights land where they started, so every frame of them shows the kick alone.
    f.to = i % 2 ? f.from : Vector3(-50, 40, 10);
    // The first flight shares one sequence with a later one: the one passed in is used.
    Sequence* into = i == 0 || i == 1 ? shared : nullptr;
    Sequence* used = Extensions::ShowReward3D(
        f.from, f.to, f.go,
        [&f, this] {
          f.finishedAt = Time::frameCount();
          f.posAtFinish = f.go->transform().position();
          f.scaleAtFinish = f.go->transform().localScale();
        },
        1.5f, kOffset, 0.4f, into);
    if (into) {
      EXPECT_EQ(used, shared);
    }
    // A null sequence argument is allowed; the call then makes a sequence itself and returns it.
    EXPECT_NE(used, nullptr);
    EXPECT_TRUE(f.go->activeSelf());
    // These hold before any frame has run, so the reward never shows for a frame at its old place
    // or at its old size.
    EXPECT_EQ(f.go->transform().position(), f.from);
    EXPECT_EQ(f.go->transform().localScale(), Vector3::zero());
    startAngles.push_back(SignedZ(f.go->transform()));
    EXPECT_NEAR(f.go->transform().localEulerAngles().x, 0, 1e-3f);
  }
  for (float z : startAngles) EXPECT_NEAR(z, std::round(z), 1e-3f) << "whole degrees";
  // The tilt is a whole number of degrees from -10 up to but not including 10, and 200 draws are
  // enough to meet both end values.
  EXPECT_NEAR(*std::min_element(startAngles.begin(), startAngles.end()), -10, 1e-3f);
  EXPECT_NEAR(*std::max_element(startAngles.begin(), startAngles.end()), 9, 1e-3f);

  const int startFrame = Time::frameCount();
  // 120 frames are 2 s at 60 frames a second, beyond the latest landing allowed: 0.5 + 1.2 s and
  // one frame, about 103 frames.
  for (int frame = 0; frame < 120; ++frame) {
    ts.Step();
    for (Flight& f : flights) {
      // The landing frame itself is still sampled, because the callback stores the current frame
      // number; only later frames are skipped.
      if (f.finishedAt >= 0 && f.finishedAt < Time::frameCount()) continue;
      const Vector3 p = f.go->transform().position() - f.from;
      // For the other flights the offset mixes the kick with the travel to the destination, so its
      // extremes would say nothing about the kick's box.
      if (f.to == f.from) {
        f.minX = std::min(f.minX, p.x), f.maxX = std::max(f.maxX, p.x);
        f.minY = std::min(f.minY, p.y), f.maxY = std::max(f.maxY, p.y);
        f.maxZ = std::max(f.maxZ, std::fabs(p.z));
      }
      f.maxScale = std::max(f.maxScale, f.go->transform().localScale().x);
    }
  }

  float allMinX = 0, allMaxX = 0, allMinY = 0, allMaxY = 0;
  float firstLanding = 1e9f, lastLanding = 0;
  for (const Flight& f : flights) {
    ASSERT_GE(f.finishedAt, 0) << "every reward lands";
    // The sequence is k frames in on the k-th frame after the call.
    const float landedAt = static_cast<float>(f.finishedAt - startFrame) / 60.0f;
    // With the 0.5 s offset, a landing is due between 1.4 s and 1.7 s; the upper bound gets one
    // more frame because an end that falls between two frames is only seen on the next.
    EXPECT_GE(landedAt, kOffset + 0.9f - 1e-4f);
    EXPECT_LE(landedAt, kOffset + 1.2f + 1.0f / 60.0f + 1e-4f);
    firstLanding = std::min(firstLanding, landedAt);
    lastLanding = std::max(lastLanding, landedAt);
    EXPECT_NEAR((f.posAtFinish - f.to).magnitude(), 0, 1e-3f) << "lands on the destination";
    EXPECT_NEAR(f.scaleAtFinish.x, 0.5f, 1e-5f);
    EXPECT_NEAR(f.scaleAtFinish.z, 0.5f, 1e-5f);
    EXPECT_LE(f.maxScale, 1.5f + 1e-5f);
    // The peak seen must lie between 1.35 and 1.5: the pop never overshoots the size passed in,
    // and it comes within a tenth of it.
    EXPECT_GE(f.maxScale, 1.5f * 0.9f - 1e-5f) << "pops to full size";
    if (f.to == f.from) {
      // The box is lopsided in Y, 1.6 down but only 0.6 up, and flat in Z.
      EXPECT_GE(f.minX, -0.8f - 1e-5f);
      EXPECT_LE(f.maxX, 0.8f + 1e-5f);
      EXPECT_GE(f.minY, -1.6f - 1e-5f);
      EXPECT_LE(f.maxY, 0.6f + 1e-5f);
      EXPECT_EQ(f.maxZ, 0);
      allMinX = std::min(allMinX, f.minX), allMaxX = std::max(allMaxX, f.maxX);
      allMinY = std::min(allMinY, f.minY), allMaxY = std::max(allMaxY, f.maxY);
    }
  }
  // The kicks spread over their whole box and the pops over their whole range.
  EXPECT_LT(allMinX, -0.7f);
  // The bounds above would also pass for a kick that hardly moves, so the extremes over all
  // flights must come close to each edge of the box.
  EXPECT_GT(allMaxX, 0.7f);
  EXPECT_LT(allMinY, -1.4f);
  EXPECT_GT(allMaxY, 0.5f);
  // Likewise for the flight time: some reward lands within 0.05 s of the earliest moment and some
  // other within 0.05 s of the latest.
  EXPECT_LT(firstLanding, kOffset + 0.95f);
  EXPECT_GT(lastLanding, kOffset + 1.15f);
}

TEST_F(RewardEffects, OneSeedFliesOneWay) {
  // Seeds the generator, flies one reward and records its position for 20 frames. Start and end
  // are the same point, so the path holds nothing but the random kick; the null callback shows
  // that a finish action is optional.
  auto flight = [this](uint64_t seed) {
    Random::InitState(seed);
    GameObject* go = GameObject::Create("Reward");
    Extensions::ShowReward3D({0, 0, 0}, {0, 0, 0}, go, nullptr, 1, 0, 1);
    std::vector<Vector3> path;
    for (int i = 0; i < 20; ++i) {
      ts.Step();
      path.push_back(go->transform().position());
    }
    return path;
  };
  EXPECT_EQ(flight(7), flight(7));
  // Guards against a path that ignores the generator, which would pass the equality check above.
  EXPECT_NE(flight(7), flight(8));
}

// ---- SetIncrementBounce -------------------------------------------------------------------------

TEST_F(RewardEffects, TheNumberChangesAtTheTopOfTheHopWithTheCoinSound) {
  struct Case {
    const char* what;
    bool other;
  };
  for (const Case& c : {Case{"the label hops", false}, Case{"another object hops", true}}) {
    SCOPED_TRACE(c.what);
    label->SetText("80");
    label->transform().SetLocalPosition({0, 0, 0});
    GameObject* other = c.other ? GameObject::Create("Other") : nullptr;
    if (other) other->transform().SetLocalPosition({4, 7, 0});  // snapped to local Y 0 first
    // The transform expected to move; the label is watched separately when another object hops in
    // its place.
    Transform& hopper = other ? other->transform() : label->transform();
    AudioOutput::Headless().Reset();
    int finished = 0, finishFrame = -1;
    const int start = Time::frameCount();
    // Adds 5 with a hop 20 high that lasts 0.3 s, which is 18 frames: the top comes at frame 9 and
    // the end at frame 18.
    Extensions::SetIncrementBounce(
        label, 5, 20, [&] { ++finished, finishFrame = Time::frameCount(); }, 0.3f, nullptr, source, &frame->coindSound,
        other);
    // Already true before the first frame, so the hop starts from local Y 0 wherever the object
    // stood, as the label at 1800 and the other object at 7 would show.
    EXPECT_EQ(hopper.localPosition().y, 0);

    int changedAt = -1;
    float yWhenChanged = -1, topY = 0;
    for (int i = 0; i < 30; ++i) {
      ts.Step();
      topY = std::max(topY, hopper.localPosition().y);
      // Only the first change is recorded; a second one would show up in the final text, which
      // must be 85 and not 90.
      if (changedAt < 0 && label->text != "80") {
        changedAt = Time::frameCount() - start;
        yWhenChanged = hopper.localPosition().y;
        EXPECT_EQ(AudioOutput::Headless().Count("coin"), 1) << "the sound plays with the bump";
      }
      if (other) {
        EXPECT_EQ(label->transform().localPosition().y, 0);
      }
    }
    EXPECT_EQ(label->text, "85");
    EXPECT_EQ(changedAt, 9) << "0.15 s: half the duration";
    EXPECT_FLOAT_EQ(yWhenChanged, 20);
    EXPECT_FLOAT_EQ(topY, 20);
    EXPECT_EQ(hopper.localPosition().y, 0);
    if (other) {
      // Only Y is snapped and moved; X keeps the 4 it was given.
      EXPECT_EQ(other->transform().localPosition().x, 4);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(finishFrame - start, 18);
    ASSERT_EQ(AudioOutput::Headless().Count("coin"), 1);
    EXPECT_FLOAT_EQ(AudioOutput::Headless().Plays().back().volume, 0.6f);
    // The sound's own volume is put on the source as well, so it stays there after the play.
    EXPECT_FLOAT_EQ(source->volume, 0.6f);
  }
}

TEST_F(RewardEffects, OverlappingBumpsEachAddToWhatTheLabelShowsThen) {
  label->SetText("10");
  Sequence* chained = Tweens::NewSequence();
  Sequence* used = Extensions::SetIncrementBounce(label, 3, 20, nullptr, 0.3f, chained);
  EXPECT_EQ(used, chained);
  // Four frames in, the first hop is still rising; the second one then starts on the same label
  // and peaks at frame 13, four frames after the first.
  ts.Step(4);
  Extensions::SetIncrementBounce(label, 4, 20, nullptr);  // no sound: no source given
  ts.Step(5);
  // Frame 9 is the top of the first hop: 10 + 3.
  EXPECT_EQ(label->text, "13");
  label->SetText("100");  // someone else writes the label before the second bump's top
  ts.Step(4);
  // The sum is made at the top, from the text shown at that moment: 100 + 4. Had the bump stored
  // its target when it was started, this would read 14 or 17.
  EXPECT_EQ(label->text, "104");
  ts.Step(20);
  EXPECT_EQ(label->text, "104");
  EXPECT_EQ(label->transform().localPosition().y, 0) << "both hops end at rest";
  EXPECT_EQ(AudioOutput::Headless().Plays().size(), 0u);
}

TEST_F(RewardEffects, OnlyAWholeNumberIsBumpedAnythingElseStaysAndIsLogged) {
  struct Case {
    const char* shown;
    const char* after;  // null: left as it is, with a warning
  };
  // Spaces around the number and a single leading sign are accepted. 2147483647 + 5 gives
  // 2147483652, so the sum does not wrap at the int limit, while 99999999999 is refused because
  // the shown number itself does not fit. Text that is a number only in part, such as 12.5 or 8 8,
  // is refused as a whole.
  const Case cases[] = {
      {"-3", "2"},       {" 42 ", "47"}, {"+7", "12"},     {"2147483647", "2147483652"}, {"abc", nullptr},
      {"12.5", nullptr}, {"", nullptr},  {"1e3", nullptr}, {"99999999999", nullptr},     {"8 8", nullptr},
      {"++1", nullptr},  {"-", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    LogCapture log;
    label->SetText(c.shown);
    int finished = 0;
    Extensions::SetIncrementBounce(
        label, 5, 20, [&] { ++finished; }, 0.3f, nullptr, source, &frame->coindSound);
    // Two frames more than the 18 of the hop, so the finish callback has run for refused text as
    // well.
    ts.Step(20);
    EXPECT_EQ(label->text, c.after ? c.after : c.shown);
    EXPECT_EQ(finished, 1) << "the hop goes on";
    const bool warned = log.Contains("not a whole number");
    EXPECT_EQ(warned, c.after == nullptr);
  }
}

// ---- ShowAmountPopup ----------------------------------------------------------------------------

TEST(RewardEffectShares, EachCoinCarriesATenthOfWhatIsLeftAndAtLeastOne) {
  struct Case {
    int amount;
    size_t coins;
  };
  for (const Case& c :
       {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{10, 10}, Case{25, 22}, Case{50, 29}, Case{100, 36}, Case{1000, 59}}) {
    SCOPED_TRACE(c.amount);
    std::vector<int> shares;
    Extensions::SplitAmount(c.amount, shares);
    EXPECT_EQ(shares.size(), c.coins);
    int sum = 0, left = c.amount;
    for (int s : shares) {
      // Integer division, applied to what is left and not to the whole amount, so the shares
      // shrink as the count goes on.
      EXPECT_EQ(s, std::max(1, left / 10));
      left -= s;
      sum += s;
    }
    // A negative amount gives no shares at all, hence a sum of 0.
    EXPECT_EQ(sum, std::max(c.amount, 0));
  }
  std::vector<int> shares;
  Extensions::SplitAmount(25, shares);
  // 25, 23 and 21 each give 2; from 19 on a tenth rounds down to 1, so 19 coins of 1 follow, 22 in
  // all.
  std::vector<int> expect25 = {2, 2, 2};
  expect25.resize(22, 1);
  EXPECT_EQ(shares, expect25);
  // The same vector is passed again without clearing it, so SplitAmount has to replace its
  // contents rather than append.
  Extensions::SplitAmount(50, shares);
  std::vector<int> expect50 = {5, 4, 4, 3, 3, 3, 2, 2, 2, 2, 2};
  expect50.resize(29, 1);
  EXPECT_EQ(shares, expect50);
}

TEST_F(RewardEffects, CoinsFlyFromThePoolIntoTheLabelAndGoBack) {
  Random::InitState(99);
  GameObject* other = GameObject::Create("MoneyIcon");
  // Running total over the cases; each case starts from the label the last one left, so the coins
  // also add to a number that is not zero.
  int shown = 0;
  // The most coins out at once so far. A pool that reuses its coins never owns more than this.
  size_t mostOut = 0;
  struct Case {
    int amount;
    int coins;
  };
  for (const Case& c : {Case{1, 1}, Case{10, 10}, Case{25, 22}, Case{50, 29}, Case{100, 36}, Case{1000, 59}}) {
    SCOPED_TRACE(c.amount);
    AudioOutput::Headless().Reset();
    int fractions = 0, finished = 0, fractionsAtFinish = -1;
    std::string labelAtFinish;
    label->SetText(std::to_string(shown));
    const Vector3 start{540, 900, 0};
    Extensions::ShowAmountPopup(
        &coinsHolder->transform(), start, c.amount,
        [&] {
          ++finished;
          fractionsAtFinish = fractions;
          labelAtFinish = label->text;
          // Checked inside the callback, so the last coin has to be returned before onFinish is
          // called, not after.
          EXPECT_EQ(pool->activeCount(), 0) << "every coin is back when the last flight ends";
        },
        [&] { ++fractions; }, label, nullptr, other);
    // All coins are borrowed and parented within the call itself, before any frame runs.
    EXPECT_EQ(pool->activeCount(), c.coins);
    EXPECT_EQ(coinsHolder->transform().childCount(), c.coins);
    for (Transform* coin : coinsHolder->transform().children()) {
      EXPECT_TRUE(pool->Owns(coin->gameObject()));
      EXPECT_EQ(coin->position(), start);
    }
    mostOut = std::max(mostOut, static_cast<size_t>(c.coins));

    float otherTop = 0;
    // The predicate runs as the frames pass, so it also records the highest hop and watches the
    // label; the limit of 400 frames turns a lost coin into a failure instead of an endless loop.
    ASSERT_TRUE(ts.StepUntil(
        [&] {
          otherTop = std::max(otherTop, other->transform().localPosition().y);
          EXPECT_EQ(label->transform().localPosition().y, 1800) << "the other object hops, not the label";
          return fractions == c.coins;
        },
        400));
    shown += c.amount;
    EXPECT_EQ(finished, 1);
    // onFinish comes when the last coin lands, but that coin's hop has yet to finish, so its
    // fraction callback is due later and the label may still be short. A caller must not read the
    // final sum there.
    EXPECT_LT(fractionsAtFinish, c.coins) << "the last hops still run when onFinish comes";
    EXPECT_LT(std::stoi(labelAtFinish), shown);
    EXPECT_EQ(label->text, std::to_string(shown));
    // One play for each coin, though the call passes no sound: it is the one the fixture put on
    // the game frame.
    EXPECT_EQ(AudioOutput::Headless().Count("coin"), c.coins);
    EXPECT_FLOAT_EQ(otherTop, 20);
    EXPECT_EQ(pool->activeCount(), 0);
    EXPECT_EQ(coinsHolder->transform().childCount(), 0);
    EXPECT_EQ(static_cast<size_t>(pool->idleCount()), mostOut) << "coins are reused, not made anew";
    ts.Step(30);
    EXPECT_EQ(finished, 1);
  }
}

TEST_F(RewardEffects, NoCoinsStillFinishes) {
  struct Case {
    const char* what;
    int amount;
    bool pool;
  };
  for (const Case& c :
       {Case{"amount 0", 0, true}, Case{"a negative amount", -3, true}, Case{"no coin pool", 40, false}}) {
    SCOPED_TRACE(c.what);
    // Nothing puts the pool back, so this case has to stay last in the list.
    if (!c.pool) PoolsHelperBase::Instance()->coins = nullptr;
    LogCapture log;
    label->SetText("7");
    int finished = 0, fractions = 0;
    Extensions::ShowAmountPopup(
        &coinsHolder->transform(), {}, c.amount, [&] { ++finished; }, [&] { ++fractions; }, label);
    EXPECT_EQ(coinsHolder->transform().childCount(), 0);
    // The finish is put off to the next frame even with no coin to fly, so a caller can finish its
    // own setup after the call.
    EXPECT_EQ(finished, 0) << "not inside the call";
    ts.Step();
    EXPECT_EQ(finished, 1);
    ts.Step(100);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(fractions, 0);
    EXPECT_EQ(label->text, "7");
    EXPECT_EQ(log.Contains("no coin pool"), !c.pool);
  }
}

}  // namespace
}  // namespace ng
