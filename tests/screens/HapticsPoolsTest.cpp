// Vibrations reaching the installed vibrator service, the coin pool behind the pools singleton,
// and the sound record: read from JSON, copied with its owner, played on an audio source.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Audio.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "screens/PoolsHelper.h"
#include "screens/ScreensTypes.h"
#include "screens/SoundClip.h"
#include "screens/Vibrator.h"
#include "support/RecordingVibration.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

TEST(Vibration, RequestsReachTheInstalledServiceInOrder) {
  Vibrator::Vibrate(40);  // the default service: a device without a vibrator, nothing happens

  // Installing swaps the service behind the handle, so the 40 sent above went to the default one
  // and must not show up in this record.
  RecordingVibration* vib = RecordingVibration::Install();
  EXPECT_EQ(&Vibrator::VibratorHandle(), vib);
  Vibrator::Vibrate(40);
  // 5000000000 is above 4294967296; cut to 32 bits it would arrive as 705032704.
  Vibrator::Vibrate(int64_t{5000000000});  // a Java long: past 32 bits stays whole
  Vibrator::Vibrate({0, 30, 60, 30}, -1);
  Vibrator::Vibrate({100, 200}, 0);
  // Durations lists single vibrations alone, while Requests keeps patterns as well in the same
  // sequence. Four calls therefore give two durations, and the patterns sit at indexes 2 and 3.
  EXPECT_EQ(vib->Durations(), (std::vector<int64_t>{40, 5000000000}));
  ASSERT_EQ(vib->Requests().size(), 4u);
  EXPECT_TRUE(vib->Requests()[2].isPattern);
  EXPECT_EQ(vib->Requests()[2].pattern, (std::vector<int64_t>{0, 30, 60, 30}));
  EXPECT_EQ(vib->Requests()[2].repeat, -1);
  EXPECT_EQ(vib->Requests()[3].repeat, 0);

  // A service installed later takes over at once: the handle is never a stale one.
  RecordingVibration* second = RecordingVibration::Install();
  Vibrator::Vibrate(70);
  // The new recorder starts empty: the four requests made to the first one do not carry over.
  EXPECT_EQ(second->Durations(), (std::vector<int64_t>{70}));

  Services::Reset();  // what ResetProcessState does between tests
  EXPECT_EQ(dynamic_cast<RecordingVibration*>(&Vibrator::VibratorHandle()), nullptr);
}

TEST(Vibration, TheArenasFailedObstacleAndRefusedPaymentVibrate70And80) {
  TestScene ts;
  RecordingVibration* vib = RecordingVibration::Install();
  GameObject* go = GameObject::Create("Arena");
  // Must come before AddComponent, since a component added to an active object would have its
  // hooks run.
  go->SetActive(false);  // only the two operations, none of the level's hooks
  Arena* arena = go->AddComponent<Arena>();
  arena->ObstacleFailed();
  arena->ShowNoMoney();
  // Each operation asks for exactly one vibration, in call order: 70 from ObstacleFailed, then 80
  // from ShowNoMoney.
  EXPECT_EQ(vib->Durations(), (std::vector<int64_t>{70, 80}));
}

// ---- pools ---------------------------------------------------------------------------------

struct Pools : ::testing::Test {
  TestScene ts;
  void SetUp() override {
    // Type registration and the content root both have to be in place before a test body loads a
    // scene or prefab; paths such as screens/hud.json are resolved against this root.
    RegisterScreensTypes();
    Content::SetRoot(NG_TEST_DATA_DIR);
  }
};

TEST_F(Pools, OnlyTheDerivedHelperCanBePlaced) {
  EXPECT_TRUE(PoolsHelperBase::StaticType().IsAbstract());
  EXPECT_FALSE(PoolsHelper::StaticType().IsAbstract());
  EXPECT_TRUE(PoolsHelper::StaticType().IsA(PoolsHelperBase::StaticType()));
  EXPECT_EQ(PoolsHelperBase::Instance(), nullptr);
  auto* helper = GameObject::Create("Pools")->AddComponent<PoolsHelper>();
  EXPECT_EQ(PoolsHelperBase::Instance(), helper);
  Destroy(helper);
  // Checked with no frame stepped in between, so destroying the helper has to clear the instance
  // at once.
  EXPECT_EQ(PoolsHelperBase::Instance(), nullptr);
}

TEST_F(Pools, CoinsAreLentOutUnderAHolderAndTakenBack) {
  LoadResult r = LoadScene("screens/hud.json");
  ASSERT_TRUE(r) << r.error;
  PoolsHelperBase* pools = PoolsHelperBase::Instance();
  ASSERT_NE(pools, nullptr);
  EXPECT_NE(dynamic_cast<PoolsHelper*>(pools), nullptr);
  ObjectPool* coins = pools->coins.get();
  ASSERT_NE(coins, nullptr);
  EXPECT_EQ(coins->idleCount(), 3) << "prewarmed";

  GameObject* holder = GameObject::Create("CoinsHolder");
  std::vector<GameObject*> lent;
  // Five from a pool of three: the idle coins run out and the pool makes two more instead of
  // refusing.
  for (int i = 0; i < 5; ++i) lent.push_back(coins->Spawn(&holder->transform()));
  EXPECT_EQ(coins->activeCount(), 5);
  EXPECT_EQ(coins->idleCount(), 0);
  for (GameObject* coin : lent) {
    ASSERT_NE(coin, nullptr);
    EXPECT_TRUE(coin->activeInHierarchy());
    EXPECT_EQ(coin->transform().parent(), &holder->transform());
    EXPECT_NE(coin->GetComponent<Image>(), nullptr);
  }

  for (GameObject* coin : lent) EXPECT_TRUE(coins->Return(coin));
  EXPECT_EQ(coins->activeCount(), 0);
  // The two extra coins stay in the pool, so it now holds five idle, not the three it was
  // prewarmed with.
  EXPECT_EQ(coins->idleCount(), 5);
  for (GameObject* coin : lent) {
    EXPECT_FALSE(coin->activeSelf());
    EXPECT_EQ(coin->transform().parent(), &coins->transform());
  }
  // Coins went back in lending order, so lent.back() was returned last. The holder's single child
  // afterwards also shows that all five had left it.
  EXPECT_EQ(coins->Spawn(&holder->transform()), lent.back()) << "the last one back goes out first";
  EXPECT_EQ(holder->transform().childCount(), 1);
}

// ---- sound record ----------------------------------------------------------------------------

class FrameProbe : public Component {
  NG_COMPONENT(FrameProbe, Component)
 public:
  SoundClip coindSound;
  // The string is the key under which the loader looks for the field, so it has to match the
  // prefab's JSON, spelling included.
  static void Describe(TypeBuilder<FrameProbe>& t) { t.Field("coindSound", &FrameProbe::coindSound); }
};

TEST_F(Pools, SoundClipsLoadCopyAndPlayOnceAtTheirVolume) {
  // Called for its effect, with the result dropped: this type is local to the test, so
  // RegisterScreensTypes cannot cover it, and it has to be known before the prefab that uses it is
  // loaded.
  FrameProbe::StaticType();
  LoadResult r = Assets::LoadPrefab("screens/frame.json");
  ASSERT_TRUE(r) << r.error;
  // The checks below read the instantiated copy, not the prefab, so they cover both the JSON
  // reading and the cloning of the record.
  FrameProbe* probe = Instantiate(r.root->GetComponent<FrameProbe>());
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(probe->coindSound.HasClip());
  EXPECT_EQ(probe->coindSound.Clip, AudioClip::Named("coin"));
  EXPECT_FLOAT_EQ(probe->coindSound.Volume, 0.6f);

  auto* source = probe->gameObject()->AddComponent<AudioSource>();
  source->playOnAwake = false;
  HeadlessAudioOutput& out = AudioOutput::Headless();
  // Clears earlier plays, so the counts below start from zero.
  out.Reset();
  probe->coindSound.PlayOnce(*source);
  probe->coindSound.PlayOnce(*source);  // one-shots overlap
  EXPECT_EQ(out.Count("coin"), 2);
  // The volume counts once: the source is set to 0.6 too, yet the play is recorded at 0.6, not 0.6
  // * 0.6 = 0.36.
  EXPECT_FLOAT_EQ(out.Plays().back().volume, 0.6f);
  EXPECT_TRUE(out.Plays().back().oneShot);
  EXPECT_FLOAT_EQ(source->volume, 0.6f);

  SoundClip silent;  // no clip: nothing plays, the source keeps its volume
  EXPECT_FLOAT_EQ(silent.Volume, 1);
  // 0.3 differs from both the last clip's 0.6 and the empty record's 1, so any write to the source
  // would show.
  source->SetVolume(0.3f);
  silent.PlayOnce(*source);
  EXPECT_EQ(out.Plays().size(), 2u);
  EXPECT_FLOAT_EQ(source->volume, 0.3f);
}

}  // namespace
}  // namespace ng
