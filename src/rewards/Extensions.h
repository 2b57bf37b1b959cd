// Extensions: the reward effects shared by the end screen and the gallery. Stateless; every
// operation builds tweens into a sequence and returns it so a caller can chain onto it.
//
//   Extensions::SetLayer(&model->transform(), 9);          // the model and all below it
//   Extensions::ShowAmountPopup(&coinsHolder->transform(), start, 250,
//       [] { /* last coin landed */ }, [] { /* one coin's share counted */ }, moneyLabel.get());
//   Extensions::SetIncrementBounce(label, 5, 20, nullptr);  // label 80 reads 85 at the hop's top
//
// ShowReward3D flies one object: it pops up while kicked aside at `timeOffset`, settles to 90 %,
// then shrinks to half size while diving to the destination 0.8 s later; onFinish runs when it
// arrives (0.9 to 1.2 s after timeOffset). ShowAmountPopup splits an amount into coins from the
// pools singleton's coin pool (each a tenth of what is left, at least 1), launches them 0.01 s
// apart, returns each coin to the pool the moment it lands and bumps the label by its share with
// the game frame's coin sound, each coin a little higher than the last so the sale climbs as it
// lands; its onFinish runs when the last flight ends. The bumps run as
// their own sequences, outside the returned one. Nobody should kill the returned sequence: the
// coins go back to the pool from its callbacks.
#pragma once
#include <functional>
#include <vector>

#include "core/Audio.h"
#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Sequence.h"
#include "core/Transform.h"
#include "core/UIWidgets.h"
#include "screens/SoundClip.h"

namespace ng {

class Extensions {
 public:
  Extensions() = delete;

  // Puts trans's object and every descendant on `layer` (parent before children).
  static void SetLayer(Transform* trans, int layer);

  // Flies rewardGo from initialPosition to finalPosition (world positions); see the banner.
  // Appends into `seq` when given, else into a new sequence; returns the sequence used.
  static Sequence* ShowReward3D(Vector3 initialPosition, Vector3 finalPosition, GameObject* rewardGo,
                                std::function<void()> onFinish, float scaleMultiplier = 1, float timeOffset = 0,
                                float displaceMultiplier = 1, Sequence* seq = nullptr);

  // Hops the label (or bounceOther) up by `height` and back over `duration`; at the top it plays
  // the clip on the source (when both are given, at playback rate `pitch`) and adds `increment`
  // to the whole number the label shows. A label that does not hold a whole number is left as
  // it is (warning logged).
  static Sequence* SetIncrementBounce(Text* textbox, int increment, float height, std::function<void()> onFinish,
                                      float duration = 0.3f, Sequence* sequence = nullptr,
                                      AudioSource* audioSource = nullptr, const SoundClip* audioClip = nullptr,
                                      GameObject* bounceOther = nullptr, float pitch = 1);

  // Counts `amount` into destinationText with flying coins; see the banner. effectHolder is
  // accepted for the callers' sake and not used. With `onCoinLanded` each landing coin hands its
  // share there the moment it lands and the label only hops: its number is the caller's to
  // write (the HUD's counter, which counts the whole sale in).
  static Sequence* ShowAmountPopup(Transform* coinsHolder, Vector3 initialPosition, int amount,
                                   std::function<void()> onFinish, std::function<void()> onFractionFinish,
                                   Text* destinationText, GameObject* effectHolder = nullptr,
                                   GameObject* bounceOther = nullptr,
                                   std::function<void(int share)> onCoinLanded = nullptr);

  // The shares ShowAmountPopup gives its coins, in launch order (empty below 1).
  static void SplitAmount(int amount, std::vector<int>& shares);
};

}  // namespace ng
