/*
 * Startup finishes inside StartPlatform itself, and visibility is raised only on a real change.
 */
#include "platform/LocalSocial.h"

#include "core/Log.h"

namespace ng {

void LocalSocial::StartPlatform() {
  // Set first, so IsInitialized is already true when the callback is raised.
  initialized_ = true;
  RaiseInitDone();
}

void LocalSocial::ActivateApp() {
  ++activations_;
  Log::Info("local social: app activated");
}

void LocalSocial::SetGameShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  RaiseVisibility(shown);
}

}  // namespace ng
