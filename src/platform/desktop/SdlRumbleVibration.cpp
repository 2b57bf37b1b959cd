/*
 * Vibration requests become timed rumbles on one game controller. RumblePattern steps through a
 * list of alternating waits and rumbles and, when polled, tells how long to rumble from now; the
 * service passes that to SDL, which stops the motors itself when the time is up. A pattern moves
 * on only through Update, so it needs regular calls while one runs, and HandleEvent needs SDL's
 * device events to follow controllers coming and going.
 */
#include "platform/desktop/SdlRumbleVibration.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "core/Log.h"

namespace ng {

// ---- pattern -----------------------------------------------------------------------------

void RumblePattern::Start(const std::vector<int64_t>& pattern, int32_t repeat, int64_t nowMs) {
  steps_.assign(pattern.begin(), pattern.end());
  for (int64_t& s : steps_) s = std::max<int64_t>(s, 0);
  repeat_ = repeat >= 0 && static_cast<size_t>(repeat) < steps_.size() ? repeat : -1;
  if (repeat_ >= 0) {
    // A repeated part that takes no time would keep Poll looping forever, so such a pattern plays
    // once.
    int64_t loopTime = 0;
    for (size_t i = static_cast<size_t>(repeat_); i < steps_.size(); ++i) loopTime += steps_[i];
    if (loopTime <= 0) repeat_ = -1;
  }
  index_ = 0;
  stepStart_ = nowMs;
  started_ = false;
  active_ = !steps_.empty();
}

// Even entries wait, odd ones rumble, and each rumble is reported once. With {0, 100, 50, 200}
// started at 1000, Poll(1000) gives 100, Poll(1120) gives 0 and Poll(1160) gives 190, since the
// last part ends at 1350.
int64_t RumblePattern::Poll(int64_t nowMs) {
  int64_t on = 0;
  while (active_) {
    int64_t end = stepStart_ + steps_[index_];
    if (index_ % 2 == 1 && !started_) {
      started_ = true;
      if (end > nowMs) on = end - nowMs;  // what is left of it; a part already over is skipped
    }
    if (nowMs < end) break;
    // The next part starts when this one was due to end, not at nowMs, so late polls do not add up
    // to a drift.
    stepStart_ = end;
    started_ = false;
    if (++index_ >= steps_.size()) {
      if (repeat_ < 0) {
        active_ = false;
      } else {
        index_ = static_cast<size_t>(repeat_);
      }
    }
  }
  return on;
}

// ---- service -----------------------------------------------------------------------------

SdlRumbleVibration::SdlRumbleVibration() {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      Log::Info(std::string("no controllers: ") + SDL_GetError() + " (vibration does nothing)");
      return;
    }
    // Remembered so that the destructor shuts the subsystem down only if this object started it.
    subsystem_ = true;
  }
  OpenFirst();
}

SdlRumbleVibration::~SdlRumbleVibration() {
  if (controller_) SDL_GameControllerClose(controller_);
  controller_ = nullptr;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlRumbleVibration::OpenFirst() {
  if (controller_ || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
      controller_ = c;
      // Removal events carry the instance id, not the device index the controller was opened with.
      instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      const char* name = SDL_GameControllerName(c);
      Log::Info(std::string("vibration through the controller ") + (name ? name : "(unnamed)") +
                (SDL_GameControllerHasRumble(c) ? "" : " (it cannot rumble)"));
      return;
    }
  }
}

void SdlRumbleVibration::HandleEvent(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    OpenFirst();
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED && controller_ && e.cdevice.which == instance_) {
    SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    instance_ = -1;
    OpenFirst();  // another one may still be there
  }
}

void SdlRumbleVibration::Rumble(int64_t milliseconds) {
  if (!controller_ || milliseconds <= 0) return;
  // The cap is applied in 64 bits, before the narrowing, so a huge duration cannot wrap to a short
  // one.
  Uint32 ms = static_cast<Uint32>(std::min<int64_t>(milliseconds, 10000));
  // Both motors: the strong one gives the knock, the weak one the buzz of a phone.
  if (SDL_GameControllerRumble(controller_, 0xC000, 0xFFFF, ms) == 0) ++rumbles_;
}

void SdlRumbleVibration::Vibrate(int64_t milliseconds) {
  pattern_.Cancel();
  Rumble(milliseconds);
}

void SdlRumbleVibration::Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) {
  if (!controller_) return;
  pattern_.Start(pattern, repeat, static_cast<int64_t>(SDL_GetTicks64()));
  Update();  // a pattern that starts without a wait rumbles now
}

void SdlRumbleVibration::Update() {
  if (!pattern_.active()) return;
  if (int64_t on = pattern_.Poll(static_cast<int64_t>(SDL_GetTicks64()))) Rumble(on);
}

}  // namespace ng
