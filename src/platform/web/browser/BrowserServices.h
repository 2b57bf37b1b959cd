// BrowserServices: the browser's doors for the game's services.
//
//   Prefs::Install(std::make_unique<TextPrefStore>(std::make_unique<LocalStorageBackend>()));
//   Services::Install(std::make_unique<BrowserVibration>());
//   Fetcher::InstallWebRequests(std::make_unique<FetchWebRequests>(5000));
//
// LocalStorageBackend: window.localStorage as text keys and values; a write the browser refuses
//   (quota, storage turned off) answers false. Without localStorage every read is empty. Made,
//   it asks the browser to keep the site's storage (navigator.storage.persist) so the progress
//   is not evicted when the phone runs short of space.
// BrowserVibration: navigator.vibrate. A pattern (waits and vibrations, starting with a wait)
//   is played once: the page cannot loop one, so `repeat` is not honoured. Where the browser
//   has no vibrator the calls do nothing.
// FetchWebRequests: GETs through the browser's fetch (emscripten's fetch); Poll never blocks,
//   each attempt bounded by the time-out. No answer at all (offline, refused, time-out, a
//   cross-origin refusal) is a network error; an answer of 400 or more an HTTP error with its
//   status line ("HTTP 500 Internal Server Error"). Wait cannot wait on the page's only
//   thread: it logs an error and returns with the request still pending.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "platform/web/TextPrefStore.h"
#include "tuning/LaunchServices.h"

namespace ng {

class LocalStorageBackend final : public KeyValueBackend {
 public:
  LocalStorageBackend();
  std::optional<std::string> Get(const std::string& key) const override;
  bool Set(const std::string& key, const std::string& value) override;
  void Remove(const std::string& key) override;
  std::vector<std::string> Keys() const override;
};

class BrowserVibration final : public VibrationService {
 public:
  void Vibrate(int64_t milliseconds) override;
  void Vibrate(const std::vector<int64_t>& pattern, int32_t repeat) override;
};

class FetchWebRequests final : public WebRequestService {
 public:
  explicit FetchWebRequests(long timeoutMs = 5000) : timeoutMs_(timeoutMs) {}
  std::unique_ptr<WebRequest> Get(const std::string& url) override;

 private:
  long timeoutMs_;
};

}  // namespace ng
