/*
 * Keeps the sound and vibration switches, stored as preferences, and the panel that shows them.
 * Awake loads both; after that each change goes through a setter that updates the member, writes
 * and flushes the preference, then calls Apply. Apply passes both values to the audio output and
 * the vibrator and redraws the widgets, so the members are the one source for what is heard, felt
 * and shown.
 */
#include "screens/OptionsPanel.h"

#include "core/Audio.h"
#include "core/PrefStore.h"
#include "screens/Vibrator.h"

namespace ng {

void OptionsPanel::Describe(TypeBuilder<OptionsPanel>& t) {
  t.Field("panel", &OptionsPanel::panel)
      .Field("soundIcon", &OptionsPanel::soundIcon)
      .Field("vibrationIcon", &OptionsPanel::vibrationIcon)
      .Field("soundLabel", &OptionsPanel::soundLabel)
      .Field("vibrationLabel", &OptionsPanel::vibrationLabel)
      .Field("soundToggle", &OptionsPanel::soundToggle)
      .Field("vibrationToggle", &OptionsPanel::vibrationToggle)
      .Field("onColor", &OptionsPanel::onColor)
      .Field("offColor", &OptionsPanel::offColor)
      .Op("Open", &OptionsPanel::Open)
      .Op("Close", &OptionsPanel::Close)
      .Op("Toggle", &OptionsPanel::Toggle)
      .Op("ToggleSound", &OptionsPanel::ToggleSound)
      .Op("ToggleVibration", &OptionsPanel::ToggleVibration);
}

void OptionsPanel::Awake() {
  // Anything but an explicit 0 is on: a damaged or foreign value must not silence the game.
  const PrefStore& prefs = Prefs::Get();
  sound_ = prefs.GetInt(kSoundKey, 1) != 0;
  vibration_ = prefs.GetInt(kVibrationKey, 1) != 0;
  // Applied at start so that stored settings take effect even if the panel is never opened.
  Apply();
  if (GameObject* p = panel.get()) p->SetActive(false);
}

bool OptionsPanel::IsOpen() const {
  const GameObject* p = panel.get();
  // Asks for the hierarchy's state, so a panel under an inactive parent counts as closed and
  // Toggle will call Open for it.
  return p && p->activeInHierarchy();
}

void OptionsPanel::Open() {
  if (GameObject* p = panel.get()) p->SetActive(true);
  // The widgets are redrawn on every opening from the members, not from the preference store.
  Refresh();
}

void OptionsPanel::Close() {
  if (GameObject* p = panel.get()) p->SetActive(false);
}

void OptionsPanel::Toggle() {
  if (IsOpen())
    Close();
  else
    Open();
}

void OptionsPanel::ToggleSound() { SetSound(!sound_); }
void OptionsPanel::ToggleVibration() { SetVibration(!vibration_); }

void OptionsPanel::SetSound(bool on) {
  sound_ = on;
  PrefStore& prefs = Prefs::Get();
  prefs.SetInt(kSoundKey, on ? 1 : 0);
  prefs.Flush();
  Apply();
}

void OptionsPanel::SetVibration(bool on) {
  vibration_ = on;
  PrefStore& prefs = Prefs::Get();
  prefs.SetInt(kVibrationKey, on ? 1 : 0);
  prefs.Flush();
  Apply();
}

void OptionsPanel::Apply() {
  // Sound off is a master volume of 0: playback calls elsewhere need no check of this setting.
  AudioOutput::SetMasterVolume(sound_ ? 1.0f : 0.0f);
  Vibrator::SetEnabled(vibration_);
  Refresh();
}

// Only draws, changing no setting, so Open can call it freely. Each widget is optional, and a
// panel may have any mix of icons, labels and toggles.
void OptionsPanel::Refresh() {
  if (Image* i = soundIcon.get()) i->sprite = sound_ ? "sound_on" : "sound_off";
  if (Image* i = vibrationIcon.get()) i->sprite = vibration_ ? "vibration_on" : "vibration_off";
  if (Text* t = soundLabel.get()) t->SetText(sound_ ? "On" : "Off");
  if (Text* t = vibrationLabel.get()) t->SetText(vibration_ ? "On" : "Off");
  if (Image* i = soundToggle.get()) i->color = sound_ ? onColor : offColor;
  if (Image* i = vibrationToggle.get()) i->color = vibration_ ? onColor : offColor;
}

}  // namespace ng
