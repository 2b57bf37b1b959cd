// Audio sources against the headless output (what was played, at what volume and when; how
// long voices sound; stopping), and the object pool (spawn, return, reuse, prewarm, the
// objects it refuses, and authoring it in a prefab).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Audio.h"
#include "core/Content.h"
#include "core/Engine.h"
#include "core/Pool.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {

// Counts its hooks, so tests can tell a reused object from a new one.
class PoolProbe : public Component {
  NG_COMPONENT(PoolProbe, Component)
 public:
  int awakes = 0, enables = 0, disables = 0;
  static void Describe(TypeBuilder<PoolProbe>&) {}

 protected:
  void Awake() override { ++awakes; }
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};

class AudioPool : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderTypes();
    PoolProbe::StaticType();
    Content::SetRoot(NG_TEST_DATA_DIR);
    std::string error;
    ASSERT_TRUE(Materials::LoadFile("render/materials.json", error)) << error;  // props.json names them
  }
  // A source configured before it comes to life (so playOnAwake sees its settings).
  AudioSource* Source(const char* name, std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
    GameObject* go = GameObject::Create(name);
    go->SetActive(false);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = std::move(clip);
    s->playOnAwake = playOnAwake;
    go->SetActive(true);
    return s;
  }
  // A pool of probes, its template kept in a template scene like a loaded prefab.
  ObjectPool* Pool(Vector3 templatePosition = {}) {
    GameObject* tpl = templates_.CreateObject("Coin");
    tpl->AddComponent<PoolProbe>();
    tpl->transform().SetLocalPosition(templatePosition);
    GameObject* holder = GameObject::Create("Pools");
    holder->SetActive(false);
    auto* pool = holder->AddComponent<ObjectPool>();
    pool->prefab = tpl;
    holder->SetActive(true);
    return pool;
  }
  HeadlessAudioOutput& out() { return AudioOutput::Headless(); }

  TestScene ts;
  Scene templates_{false};
};

}  // namespace

TEST_F(AudioPool, SourcesRecordEveryPlayWithItsVolumeAndTime) {
  auto coin = AudioClip::Named("coin");
  EXPECT_EQ(coin, AudioClip::Named("coin"));
  AudioSource* src = Source("Menu", AudioClip::Named("music"));
  src->volume = 0.5f;
  ts.Step(3);

  src->Play();
  src->PlayOneShot(coin);
  src->PlayOneShot(coin, 0.4f);
  src->PlayOneShot(nullptr);  // nothing
  src->mute = true;
  src->PlayOneShot(coin);
  const auto& plays = out().Plays();
  ASSERT_EQ(plays.size(), 4u);
  EXPECT_EQ(plays[0].clip, "music");
  EXPECT_FALSE(plays[0].oneShot);
  EXPECT_EQ(plays[0].volume, 0.5f);
  EXPECT_EQ(plays[1].clip, "coin");
  EXPECT_TRUE(plays[1].oneShot);
  EXPECT_EQ(plays[1].volume, 0.5f);
  EXPECT_FLOAT_EQ(plays[2].volume, 0.2f);  // source volume times the scale
  EXPECT_EQ(plays[3].volume, 0.0f);        // muted
  EXPECT_EQ(plays[0].frame, 3);
  EXPECT_DOUBLE_EQ(plays[0].time, Time::unscaledTimeAsDouble());
  EXPECT_EQ(plays[0].source, src->InstanceId());
  EXPECT_EQ(out().Count("coin"), 3);

  // A source that is not enabled and active plays nothing; one without a clip neither.
  src->mute = false;
  src->SetEnabled(false);
  src->Play();
  src->PlayOneShot(coin);
  Source("Silent", nullptr)->Play();
  EXPECT_EQ(out().Plays().size(), 4u);

  // Play on awake plays the clip as the source comes to life; the prefab field names clips.
  Source("Auto", AudioClip::Named("ambience"), true);
  EXPECT_EQ(out().Plays().back().clip, "ambience");
  LoadResult r = Assets::LoadPrefab("render/props.json");
  ASSERT_TRUE(r) << r.error;
  auto* speaker = Instantiate(r.root)->transform().Find("Speaker")->gameObject()->GetComponent<AudioSource>();
  EXPECT_EQ(speaker->clip, coin);
  EXPECT_EQ(speaker->volume, 0.5f);
  EXPECT_TRUE(speaker->loop);
  EXPECT_EQ(out().Count("coin"), 3);  // not played on awake
}

TEST_F(AudioPool, VoicesSoundForTheirClipsLengthUntilStopped) {
  auto jingle = AudioClip::Named("jingle");
  jingle->length = 0.5f;
  AudioSource* src = Source("Src", jingle);
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  ts.Advance(0.5f - 1.0f / 60);
  EXPECT_TRUE(src->isPlaying());
  ts.Step();
  EXPECT_FALSE(src->isPlaying());

  // Sound runs on unscaled time: a paused game does not hold it.
  src->Play();
  Time::SetTimeScale(0);
  ts.Advance(0.6f);
  EXPECT_FALSE(src->isPlaying());
  Time::SetTimeScale(1);

  src->loop = true;
  src->Play();
  ts.Advance(3);
  EXPECT_TRUE(src->isPlaying());
  src->Stop();
  EXPECT_FALSE(src->isPlaying());

  // Playing again restarts: one voice from Play at a time; one-shots layer over it.
  src->Play();
  src->Play();
  src->PlayOneShot(jingle);
  EXPECT_EQ(out().PlayingCount(), 2);
  // Disabling stops everything the source started.
  src->gameObject()->SetActive(false);
  EXPECT_EQ(out().PlayingCount(), 0);
  EXPECT_FALSE(src->isPlaying());
}

TEST_F(AudioPool, SetVolumeReachesThePlayingVoice) {
  AudioSource* src = Source("Src", AudioClip::Named("music"));
  src->loop = true;
  src->Play();
  EXPECT_EQ(out().PlayingCount(), 1);
  AudioVoice voice = 1;  // the headless output numbers voices from 1
  EXPECT_EQ(out().VolumeOf(voice), 1.0f);
  src->SetVolume(0.3f);
  EXPECT_FLOAT_EQ(out().VolumeOf(voice), 0.3f);
  src->mute = true;
  src->SetVolume(0.8f);
  EXPECT_EQ(out().VolumeOf(voice), 0.0f);
}

TEST_F(AudioPool, PlaysGoToTheInstalledOutput) {
  struct Counting final : AudioOutput {
    int plays = 0;
    AudioVoice Play(const AudioPlay&) override { return static_cast<AudioVoice>(++plays); }
    void Stop(AudioVoice) override {}
    void StopSource(uint64_t) override {}
    void SetVolume(AudioVoice, float) override {}
    bool IsPlaying(AudioVoice) const override { return true; }
  } platform;
  AudioSource* src = Source("Src", AudioClip::Named("coin"));
  AudioOutput::Install(&platform);
  EXPECT_EQ(&AudioOutput::Current(), &platform);
  src->Play();
  src->PlayOneShot(src->clip);
  EXPECT_EQ(platform.plays, 2);
  EXPECT_TRUE(out().Plays().empty());
  AudioOutput::Install(nullptr);
  EXPECT_EQ(&AudioOutput::Current(), &AudioOutput::Headless());
  src->Play();
  EXPECT_EQ(out().Plays().size(), 1u);
}

TEST_F(AudioPool, PoolSpawnsReturnsAndReusesItsObjects) {
  ObjectPool* pool = Pool({0, 1, 0});
  GameObject* parent = GameObject::Create("Coins");

  GameObject* a = pool->Spawn(&parent->transform());
  ASSERT_TRUE(a);
  auto* probe = a->GetComponent<PoolProbe>();
  EXPECT_TRUE(a->activeInHierarchy());
  EXPECT_EQ(a->transform().parent(), &parent->transform());
  EXPECT_EQ(a->transform().localPosition(), (Vector3{0, 1, 0}));
  EXPECT_EQ(probe->awakes, 1);
  EXPECT_EQ(pool->activeCount(), 1);
  EXPECT_EQ(pool->idleCount(), 0);

  a->transform().SetLocalPosition({7, 7, 7});
  a->transform().SetLocalScale({3, 3, 3});
  EXPECT_TRUE(pool->Return(a));
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->transform().parent(), &pool->transform());
  EXPECT_EQ(probe->disables, 1);
  EXPECT_EQ(pool->activeCount(), 0);
  EXPECT_EQ(pool->idleCount(), 1);

  // The same object comes back, as the template placed it, without a second Awake.
  int objects = ts.scene().ObjectCount();
  GameObject* again = pool->Spawn(&parent->transform());
  EXPECT_EQ(again, a);
  EXPECT_EQ(ts.scene().ObjectCount(), objects);
  EXPECT_EQ(a->transform().localPosition(), (Vector3{0, 1, 0}));
  EXPECT_EQ(a->transform().localScale(), Vector3::one());
  EXPECT_EQ(probe->awakes, 1);
  EXPECT_EQ(probe->enables, 2);

  // Another while one is out: a new copy. A world pose places it.
  GameObject* b = pool->Spawn(nullptr, {5, 0, 0}, Quaternion::Euler(0, 90, 0));
  ASSERT_TRUE(b);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->transform().parent(), nullptr);
  EXPECT_EQ(b->transform().position(), (Vector3{5, 0, 0}));
  EXPECT_EQ(pool->activeCount(), 2);
  EXPECT_TRUE(pool->Owns(a));
  EXPECT_TRUE(pool->Owns(b));

  // ReturnAll, then a reused object placed by world pose.
  pool->ReturnAll();
  EXPECT_EQ(pool->idleCount(), 2);
  GameObject* c = pool->Spawn(&parent->transform(), {0, 0, 9}, Quaternion::identity());
  EXPECT_EQ(c, a);  // the most recently returned goes out first
  EXPECT_EQ(c->transform().position(), (Vector3{0, 0, 9}));
  EXPECT_EQ(pool->Spawn<PoolProbe>(&parent->transform())->gameObject(), b);
}

TEST_F(AudioPool, PoolRefusesWhatItDidNotLendAndForgetsTheDestroyed) {
  ObjectPool* pool = Pool();
  GameObject* stranger = GameObject::Create("Stranger");
  LogCapture log;
  EXPECT_FALSE(pool->Return(stranger));
  EXPECT_TRUE(log.Contains("'Stranger' did not come from this pool"));
  EXPECT_TRUE(stranger->activeSelf());  // left alone
  EXPECT_EQ(stranger->transform().parent(), nullptr);
  EXPECT_FALSE(pool->Return(nullptr));

  GameObject* a = pool->Spawn();
  ASSERT_TRUE(pool->Return(a));
  EXPECT_FALSE(pool->Return(a));
  EXPECT_TRUE(log.Contains("'Coin' was already returned"));
  EXPECT_EQ(pool->idleCount(), 1);

  GameObject* b = pool->Spawn();
  GameObject* c = pool->Spawn();
  Destroy(b);
  EXPECT_EQ(pool->activeCount(), 1);
  EXPECT_FALSE(pool->Owns(b));
  ts.Step();  // b's memory is released; the pool holds no dangling pointer
  EXPECT_EQ(pool->activeCount(), 1);
  EXPECT_TRUE(pool->Return(c));
  EXPECT_EQ(pool->idleCount(), 1);

  ObjectPool* empty = GameObject::Create("Empty")->AddComponent<ObjectPool>();
  EXPECT_EQ(empty->Spawn(), nullptr);
  EXPECT_TRUE(log.Contains("has no template to spawn"));
}

TEST_F(AudioPool, PrewarmMakesIdleCopiesUpFront) {
  ObjectPool* pool = Pool();
  pool->Prewarm(3);
  EXPECT_EQ(pool->idleCount(), 3);
  int objects = ts.scene().ObjectCount();
  std::vector<GameObject*> out;
  for (int i = 0; i < 3; ++i) out.push_back(pool->Spawn());
  EXPECT_EQ(ts.scene().ObjectCount(), objects);  // no new copies
  pool->Spawn();
  EXPECT_EQ(ts.scene().ObjectCount(), objects + 1);
  pool->Prewarm(2);  // only tops up the idle ones
  EXPECT_EQ(pool->idleCount(), 2);
  EXPECT_EQ(pool->activeCount(), 4);

  // Authored: a prefab pool prewarms when it awakes; its copies come from the named prefab.
  LoadResult r = Assets::LoadPrefab("render/props.json");
  ASSERT_TRUE(r) << r.error;
  GameObject* props = Instantiate(r.root);
  auto* authored = props->transform().Find("Pool")->gameObject()->GetComponent<ObjectPool>();
  EXPECT_EQ(authored->idleCount(), 3);
  EXPECT_EQ(authored->transform().childCount(), 3);
  GameObject* coin = authored->Spawn();
  EXPECT_EQ(coin->name(), "Coin");
  EXPECT_TRUE(coin->GetComponent<MeshRenderer>());
  // Destroying the pool takes its idle objects with it; a lent-out one stays.
  Destroy(authored->gameObject());
  EXPECT_TRUE(IsAlive(coin));
}
