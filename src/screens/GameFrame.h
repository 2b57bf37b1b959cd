// GameFrameBase / GameFrame: a passive singleton that holds the menu's audio source and the coin
// sound the reward effects play through it. GameFrame is the class placed in the scene. It lives
// with the screens because what it holds is theirs (a SoundClip).
#pragma once
#include "core/Audio.h"
#include "core/Singleton.h"
#include "screens/SoundClip.h"

namespace ng {

class GameFrameBase : public Singleton<GameFrameBase> {
  NG_COMPONENT(GameFrameBase, Singleton<GameFrameBase>)
 public:
  Ref<AudioSource> menuAudioSource;
  SoundClip coindSound;

  static void Describe(TypeBuilder<GameFrameBase>& t) {
    t.Field("menuAudioSource", &GameFrameBase::menuAudioSource).Field("coindSound", &GameFrameBase::coindSound);
  }

 protected:
  GameFrameBase() = default;  // only its concrete frame is placed
};

class GameFrame final : public GameFrameBase {
  NG_COMPONENT(GameFrame, GameFrameBase)
 public:
  GameFrame() = default;
};

}  // namespace ng
