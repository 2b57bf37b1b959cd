// LocalSocial: the social platform of the desktop build. It initialises at once and has no
// screens of its own; the game counts as covered while its window is hidden (or the app is in
// the background), so the visibility callback follows the window.
//
//   auto social = std::make_unique<LocalSocial>();
//   LocalSocial* s = social.get();  Services::Install(std::move(social));
//   s->SetGameShown(false);   // the window was hidden: the game freezes at the next frame
//
// The scene's pause reaches it through the service pump (OnAppPaused), so the headless
// runtime's SetPaused drives it too. Repeating the current state raises nothing.
#pragma once
#include "core/Services.h"

namespace ng {

class LocalSocial final : public SocialService {
 public:
  bool IsInitialized() override { return initialized_; }
  void ActivateApp() override;
  void OnAppPaused(bool paused) override { SetGameShown(!paused); }

  // The window was shown (true) or hidden; queues the visibility callback on a change.
  void SetGameShown(bool shown);
  bool GameShown() const { return shown_; }
  int Activations() const { return activations_; }

 protected:
  void StartPlatform() override;

 private:
  bool initialized_ = false;
  bool shown_ = true;
  int activations_ = 0;
};

}  // namespace ng
