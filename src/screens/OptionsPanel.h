// OptionsPanel: the small options panel opened from the HUD's gear button: sound and vibration
// on or off, kept in the preference store across launches.
//
//   {"type": "OptionsPanel", "panel": {"ref": "Options/Panel"},
//    "soundIcon": {"ref": "Options/Panel/Card/SoundRow/Toggle/Icon"},
//    "vibrationIcon": {"ref": "Options/Panel/Card/VibrationRow/Toggle/Icon"}}
//   // buttons: {"ref": "Options", "op": "Open"} / "Close" / "ToggleSound" / "ToggleVibration"
//   if (auto* o = OptionsPanel::Instance(); o && o->IsOpen()) o->Close();   // Escape
//
// Settings: "options.sound" and "options.vibration" in Prefs (1 on, 0 off; missing: on), read at
// Awake and written (and flushed) at every toggle. Sound off sets the master volume to 0 (every
// sound still plays, silently, so turning it back on mid-sound is heard); vibration off turns
// Vibrator off. The panel starts closed; it is shown through `panel`'s active flag. While open,
// its canvas (sorted above the HUD and end screen) covers the screen with a backdrop that takes
// every press, so nothing reaches the tool; a press on the backdrop closes it.
#pragma once
#include <string>

#include "core/GameObject.h"
#include "core/Object.h"
#include "core/Singleton.h"
#include "core/UIWidgets.h"

namespace ng {

class OptionsPanel : public Singleton<OptionsPanel> {
  NG_COMPONENT(OptionsPanel, Singleton<OptionsPanel>)
 public:
  static constexpr const char* kSoundKey = "options.sound";
  static constexpr const char* kVibrationKey = "options.vibration";

  Ref<GameObject> panel;       // backdrop and card; active while open
  Ref<Image> soundIcon;        // "sound_on" / "sound_off"
  Ref<Image> vibrationIcon;    // "vibration_on" / "vibration_off"
  Ref<Text> soundLabel;        // optional: "On" / "Off" beside the sound toggle
  Ref<Text> vibrationLabel;    // optional: "On" / "Off" beside the vibration toggle
  Ref<Image> soundToggle;      // optional: the toggle's background, onColor / offColor
  Ref<Image> vibrationToggle;  // optional: the same for vibration
  Color onColor{0.30f, 0.78f, 0.40f, 1};
  Color offColor{0.62f, 0.64f, 0.68f, 1};

  static void Describe(TypeBuilder<OptionsPanel>& t);

  bool IsOpen() const;
  void Open();
  void Close();
  void Toggle();
  void ToggleSound();
  void ToggleVibration();
  // Sets and stores one setting (the toggles go through these).
  void SetSound(bool on);
  void SetVibration(bool on);

  bool soundOn() const { return sound_; }
  bool vibrationOn() const { return vibration_; }

 protected:
  void Awake() override;

 private:
  void Apply();
  void Refresh();
  bool sound_ = true;
  bool vibration_ = true;
};

}  // namespace ng
