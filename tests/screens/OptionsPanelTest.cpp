// The options panel: its settings read from and written to the preference store, what each
// toggle changes (icons, master volume, vibration), and on the real game scene the HUD's gear
// button, presses on the open panel kept from the tool, and closing it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Audio.h"
#include "core/Content.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Rendering.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameTypes.h"
#include "hitting/Obstacle.h"
#include "model/Model.h"
#include "platform/HeadlessRuntime.h"
#include "screens/OptionsPanel.h"
#include "screens/ScreensTypes.h"
#include "screens/Vibrator.h"
#include "support/GameScene.h"
#include "support/RecordingVibration.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"

namespace ng {
namespace {

using testing_support::TestScene;

// A panel as the scene authors it, without the rest of the game.
struct PanelRig {
  OptionsPanel* options = nullptr;
  GameObject* panel = nullptr;
  Image* soundIcon = nullptr;
  Image* vibrationIcon = nullptr;
  Text* soundLabel = nullptr;
  Image* soundToggle = nullptr;

  // Awake reads the store, so the store must hold what the test wants before this.
  PanelRig() {
    GameObject* root = GameObject::Create("Options");
    root->AddComponent<Canvas>();
    panel = GameObject::Create("Panel", &root->transform());
    auto child = [&](const char* name) { return GameObject::Create(name, &panel->transform()); };
    soundIcon = child("SoundIcon")->AddComponent<Image>();
    vibrationIcon = child("VibrationIcon")->AddComponent<Image>();
    soundLabel = child("SoundLabel")->AddComponent<Text>();
    soundToggle = child("SoundToggle")->AddComponent<Image>();
    root->SetActive(false);  // wired before Awake, as a loaded scene is
    options = root->AddComponent<OptionsPanel>();
    options->panel = panel;
    options->soundIcon = soundIcon;
    options->vibrationIcon = vibrationIcon;
    options->soundLabel = soundLabel;
    options->soundToggle = soundToggle;
    root->SetActive(true);
  }
};

TEST(OptionsPanel, ReadsTheStoredSettingsAtAwake) {
  struct Case {
    const char* what;
    std::optional<int64_t> sound;  // nullopt: no key
    std::optional<int64_t> vibration;
    bool soundOn, vibrationOn;
  };
  const Case cases[] = {
      {"a first launch", std::nullopt, std::nullopt, true, true},
      {"both off", 0, 0, false, false},
      {"sound off only", 0, 1, false, true},
      {"vibration off only", 1, 0, true, false},
      {"an odd stored number counts as on", 7, -3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    TestScene ts;
    if (c.sound) Prefs::Get().SetInt(OptionsPanel::kSoundKey, *c.sound);
    if (c.vibration) Prefs::Get().SetInt(OptionsPanel::kVibrationKey, *c.vibration);
    PanelRig rig;
    EXPECT_EQ(rig.options->soundOn(), c.soundOn);
    EXPECT_EQ(rig.options->vibrationOn(), c.vibrationOn);
    EXPECT_EQ(AudioOutput::MasterVolume(), c.soundOn ? 1.0f : 0.0f);
    EXPECT_EQ(Vibrator::Enabled(), c.vibrationOn);
    EXPECT_EQ(rig.soundIcon->sprite, c.soundOn ? "sound_on" : "sound_off");
    EXPECT_EQ(rig.vibrationIcon->sprite, c.vibrationOn ? "vibration_on" : "vibration_off");
    EXPECT_FALSE(rig.options->IsOpen());  // the panel always starts closed
  }
}

TEST(OptionsPanel, TheTextValueOfAKeyDoesNotSilenceTheGame) {
  // A store holding a text under the key (an older build, a hand edit) reads as the default.
  TestScene ts;
  Prefs::Get().SetString(OptionsPanel::kSoundKey, "0");
  PanelRig rig;
  EXPECT_TRUE(rig.options->soundOn());
  EXPECT_EQ(AudioOutput::MasterVolume(), 1.0f);
}

TEST(OptionsPanel, TogglesChangeIconsVolumeVibrationAndTheStore) {
  TestScene ts;
  RecordingVibration* vib = RecordingVibration::Install();
  PanelRig rig;
  OptionsPanel& o = *rig.options;

  o.ToggleSound();
  EXPECT_FALSE(o.soundOn());
  EXPECT_EQ(AudioOutput::MasterVolume(), 0.0f);
  EXPECT_EQ(rig.soundIcon->sprite, "sound_off");
  EXPECT_EQ(rig.soundLabel->text, "Off");
  EXPECT_EQ(rig.soundToggle->color, o.offColor);
  EXPECT_EQ(Prefs::Get().GetInt(OptionsPanel::kSoundKey, -1), 0);
  EXPECT_EQ(rig.vibrationIcon->sprite, "vibration_on");  // the other setting is left alone

  Vibrator::Vibrate(40);
  o.ToggleVibration();
  Vibrator::Vibrate(40);
  Vibrator::Vibrate({0, 30, 60, 30}, -1);
  EXPECT_EQ(vib->Requests().size(), 1u);  // only the one asked while vibration was on
  EXPECT_EQ(rig.vibrationIcon->sprite, "vibration_off");
  EXPECT_EQ(Prefs::Get().GetInt(OptionsPanel::kVibrationKey, -1), 0);

  o.ToggleSound();
  o.ToggleVibration();
  Vibrator::Vibrate(70);
  EXPECT_EQ(vib->Requests().size(), 2u);
  EXPECT_EQ(AudioOutput::MasterVolume(), 1.0f);
  EXPECT_EQ(rig.soundIcon->sprite, "sound_on");
  EXPECT_EQ(rig.soundLabel->text, "On");
  EXPECT_EQ(rig.soundToggle->color, o.onColor);
  EXPECT_EQ(Prefs::Get().GetInt(OptionsPanel::kSoundKey, -1), 1);
  EXPECT_EQ(Prefs::Get().GetInt(OptionsPanel::kVibrationKey, -1), 1);

  o.Toggle();
  EXPECT_TRUE(o.IsOpen());
  o.Toggle();
  EXPECT_FALSE(o.IsOpen());
}

TEST(OptionsPanel, MasterVolumeIsClampedAndRecordedWithEveryPlay) {
  TestScene ts;
  GameObject* go = GameObject::Create("Speaker");
  auto* src = go->AddComponent<AudioSource>();
  src->playOnAwake = false;
  const std::pair<float, float> cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {std::nanf(""), 0.0f}};
  for (auto [set, expected] : cases) {
    AudioOutput::SetMasterVolume(set);
    EXPECT_EQ(AudioOutput::MasterVolume(), expected) << set;
    src->PlayOneShot(AudioClip::Named("coin"), 0.8f);
    const auto& rec = AudioOutput::Headless().Plays().back();
    EXPECT_EQ(rec.masterVolume, expected);
    EXPECT_FLOAT_EQ(rec.volume, 0.8f);  // the voice keeps its own volume; the mix applies the master
  }
  ResetProcessState();
  EXPECT_EQ(AudioOutput::MasterVolume(), 1.0f);
  EXPECT_TRUE(Vibrator::Enabled());
}

// ---- on the real game scene ------------------------------------------------------------------

// One launch of the game scene on the headless runtime; the preference store is kept between
// launches, the class-wide sound and vibration switches start fresh as in a new process.
struct GameLaunch {
  std::unique_ptr<HeadlessRuntime> rt;

  void Start() {
    AudioOutput::SetMasterVolume(1);
    Vibrator::SetEnabled(true);
    rt = std::make_unique<HeadlessRuntime>();
    std::string error;
    ASSERT_TRUE(testing_support::LoadGameScene(*rt, error)) << error;
    rt->Step();
  }
  void Quit() {
    rt->SetPaused(true);
    Scene::SetActive(nullptr);
    rt.reset();
  }
  ~GameLaunch() {
    if (rt) Quit();
  }
  // "Root/Child/..." from a root object of the scene.
  static GameObject* Find(std::string_view path) {
    size_t slash = path.find('/');
    GameObject* go = Scene::Active()->Find(path.substr(0, slash));
    if (go && slash != std::string_view::npos) {
      Transform* t = go->transform().Find(path.substr(slash + 1));
      go = t ? t->gameObject() : nullptr;
    }
    EXPECT_NE(go, nullptr) << path;
    return go;
  }
  static bool Press(std::string_view path) { return UI::PressButton(Find(path)); }
  static Vector2 CentreOf(std::string_view path) {
    GameObject* go = Find(path);
    return go ? go->GetComponent<RectTransform>()->ScreenCenter() : Vector2{};
  }
};

TEST(OptionsPanelGame, TheHudGearOpensThePanelAndSettingsSurviveARelaunch) {
  GameLaunch game;
  game.Start();
  OptionsPanel* o = OptionsPanel::Instance();
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->IsOpen());
  ASSERT_TRUE(GameLaunch::Press("HUD/OptionsButton"));
  EXPECT_TRUE(o->IsOpen());

  // Real taps on the rows' toggles.
  game.rt->Tap(GameLaunch::CentreOf("Options/Panel/Card/SoundRow/Toggle"));
  game.rt->Tap(GameLaunch::CentreOf("Options/Panel/Card/VibrationRow/Toggle"));
  EXPECT_FALSE(o->soundOn());
  EXPECT_FALSE(o->vibrationOn());
  EXPECT_EQ(o->soundIcon->sprite, "sound_off");
  EXPECT_EQ(o->vibrationIcon->sprite, "vibration_off");
  EXPECT_EQ(AudioOutput::MasterVolume(), 0.0f);
  ASSERT_TRUE(GameLaunch::Press("Options/Panel/Card/Close"));
  EXPECT_FALSE(o->IsOpen());
  game.Quit();

  game.Start();
  o = OptionsPanel::Instance();
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->soundOn());
  EXPECT_FALSE(o->vibrationOn());
  EXPECT_EQ(AudioOutput::MasterVolume(), 0.0f);
  EXPECT_FALSE(Vibrator::Enabled());
  EXPECT_EQ(o->soundIcon->sprite, "sound_off");
  EXPECT_FALSE(o->IsOpen());
  // Turned back on, and that is what the next launch finds.
  ASSERT_TRUE(GameLaunch::Press("HUD/OptionsButton"));
  ASSERT_TRUE(GameLaunch::Press("Options/Panel/Card/SoundRow/Toggle"));
  game.Quit();
  game.Start();
  EXPECT_TRUE(OptionsPanel::Instance()->soundOn());
  EXPECT_FALSE(OptionsPanel::Instance()->vibrationOn());
  EXPECT_EQ(AudioOutput::MasterVolume(), 1.0f);
}

TEST(OptionsPanelGame, PressesOnTheOpenPanelNeverStrikeTheTool) {
  GameLaunch game;
  game.Start();
  Arena* arena = Arena::Instance();
  ASSERT_NE(arena, nullptr);
  Model* model = arena->CurrentModel.get();
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(game.rt->RunUntil(
      [&] { return !arena->haltedInteraction && arena->CurrentTool && model->CurrentObstacle; }, 600));
  Obstacle* nail = model->CurrentObstacle.get();
  const int hits = nail->RemainingHits();
  const Vector2 middle = game.rt->scene().System<InputSystem>().ScreenSize() * 0.5f;
  OptionsPanel* o = OptionsPanel::Instance();
  ASSERT_TRUE(GameLaunch::Press("HUD/OptionsButton"));
  ASSERT_TRUE(o->IsOpen());

  // Held on the card in the middle of the screen, where the model is: the card takes it.
  game.rt->PointerDown(middle);
  game.rt->Advance(2.0f);
  game.rt->PointerUp(middle);
  game.rt->Advance(0.5f);
  EXPECT_EQ(nail->RemainingHits(), hits);
  EXPECT_TRUE(o->IsOpen());  // the card is not the backdrop
  EXPECT_EQ(AudioOutput::Headless().Count("hammer_hit"), 0);

  // The backdrop above the card closes the panel, and that press strikes nothing either.
  game.rt->Tap({middle.x, 40});
  EXPECT_FALSE(o->IsOpen());
  game.rt->Advance(1.0f);
  EXPECT_EQ(nail->RemainingHits(), hits);

  // What Escape does, then the same hold with the panel closed drives the nail.
  ASSERT_TRUE(GameLaunch::Press("HUD/OptionsButton"));
  o->Close();
  EXPECT_FALSE(o->IsOpen());
  game.rt->PointerDown(middle);
  ASSERT_TRUE(game.rt->RunUntil([&] { return nail->RemainingHits() < hits; }, 300));
  game.rt->PointerUp(middle);
}

}  // namespace
}  // namespace ng
