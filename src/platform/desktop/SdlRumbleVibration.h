// SdlRumbleVibration: the desktop's vibrator. A connected game controller rumbles for the
// milliseconds the game asks; without a controller nothing happens (and nothing fails).
//
//   auto rumble = std::make_unique<SdlRumbleVibration>();   // opens the first controller
//   SdlRumbleVibration* r = rumble.get();
//   Services::Install(std::move(rumble));
//   // the loop: r->HandleEvent(e) for every SDL event (controllers plugged in or out),
//   //           r->Update() once a frame (the "on" parts of a pattern)
//
// Patterns are the phone's: alternating wait and on durations in milliseconds, starting with a
// wait; `repeat` is the index to go back to at the end (-1: once). A new vibration, plain or
// pattern, replaces the one running. The pattern runs on the SDL millisecond clock from the
// frame loop, so its parts start on the frame after they are due.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Services.h"

union SDL_Event;
struct _SDL_GameController;

namespace ng {

// A pattern's timeline, apart from any device, so it can be stepped on any clock.
class RumblePattern {
 public:
  // Starts `pattern` at `nowMs`; a pattern with nothing to play, or a repeat with no time in
  // it, plays once (a zero-length loop would spin).
  void Start(const std::vector<int64_t>& pattern, int32_t repeat, int64_t nowMs);
  void Cancel() { active_ = false; }
  bool active() const { return active_; }
  // What is left at `nowMs` of an "on" part that began since the last poll; 0 when none did,
  // or when a slow frame let it pass entirely.
  int64_t Poll(int64_t nowMs);

 private:
  std::vector<int64_t> steps_;
  int32_t repeat_ = -1;
  size_t index_ = 0;
  int64_t stepStart_ = 0;
  bool started_ = false;  // the current step's "on" was handed out
  bool active_ = false;
};

class SdlRumbleVibration final : public VibrationService {
 public:
  SdlRumbleVibration();
  ~SdlRumbleVibration() override;
  SdlRumbleVibration(const SdlRumbleVibration&) = delete;
  SdlRumbleVibration& operator=(const SdlRumbleVibration&) = delete;

  void Vibrate(int64_t milliseconds) override;
  void Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) override;

  // Opens a controller plugged in while none is open; lets go of the one unplugged.
  void HandleEvent(const SDL_Event& e);
  // Starts the pattern's due "on" part.
  void Update();

  bool HasController() const { return controller_ != nullptr; }
  // Rumbles sent to a controller so far.
  int RumblesSent() const { return rumbles_; }
  bool PatternActive() const { return pattern_.active(); }

 private:
  void OpenFirst();
  void Rumble(int64_t milliseconds);

  _SDL_GameController* controller_ = nullptr;
  int32_t instance_ = -1;
  bool subsystem_ = false;
  RumblePattern pattern_;
  int rumbles_ = 0;
};

}  // namespace ng
