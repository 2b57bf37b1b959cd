#include "platform/web/browser/BrowserServices.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstdlib>
#include <cstring>

#include "core/Log.h"

// localStorage. Strings come back malloc'd (the caller frees them); keys and values are
// printable ASCII already (TextPrefStore escapes them), so UTF-8 conversion cannot change them.
// The page's JavaScript below keeps its own layout (its operators are not C++'s).
// clang-format off
EM_JS(char*, ng_storage_get, (const char* key), {
  var v = null;
  try { v = window.localStorage.getItem(UTF8ToString(key)); } catch (e) {}
  if (v === null) return 0;
  var n = lengthBytesUTF8(v) + 1;
  var p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});

// setItem throws when the browser refuses the write, so the catch is what turns a full quota into
// the false that Set returns.
EM_JS(int, ng_storage_set, (const char* key, const char* value), {
  try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; } catch (e) { return 0; }
});

EM_JS(void, ng_storage_remove, (const char* key), {
  try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
});

// Every key, each followed by a newline.
EM_JS(char*, ng_storage_keys, (), {
  var s = "";
  try {
    // Merely touching window.localStorage can throw when storage is blocked, so the access sits
    // inside the try; the list then stays empty.
    var ls = window.localStorage;
    // Escaped keys hold no newline, as that byte lies outside 0x20..0x7E, so the separator cannot
    // split one of the store's own keys.
    for (var i = 0; i < ls.length; ++i) s += ls.key(i) + "\n";
  } catch (e) {}
  var n = lengthBytesUTF8(s) + 1;
  var p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});

// Asks the browser to keep the site's storage under storage pressure (it may say no, or ask the
// player); window.nailgameStoragePersisted tells the page's tests the answer.
EM_JS(void, ng_storage_ask_persist, (), {
  if (!navigator.storage || !navigator.storage.persist) { window.nailgameStoragePersisted = 'unavailable'; return; }
  navigator.storage.persisted()
    .then(function (already) { return already || navigator.storage.persist(); })
    .then(function (granted) { window.nailgameStoragePersisted = granted; })
    .catch(function () { window.nailgameStoragePersisted = false; });
});

// navigator.vibrate with one duration or a pattern (vibration first).
EM_JS(void, ng_vibrate, (const double* pattern, int count), {
  if (!navigator.vibrate) return;
  var p = [];
  for (var i = 0; i < count; ++i) p.push(HEAPF64[(pattern >> 3) + i]);
  try { navigator.vibrate(p.length === 1 ? p[0] : p); } catch (e) {}
});
// clang-format on

namespace ng {
namespace {

// Takes ownership of a malloc'd string from the JavaScript side: it is copied, then freed. Null
// gives an empty string.
std::string TakeString(char* p) {
  if (!p) return {};
  std::string s(p);
  std::free(p);
  return s;
}

// ---- fetch ---------------------------------------------------------------------------------

class FetchRequest final : public WebRequest {
 public:
  FetchRequest(const std::string& url, long timeoutMs) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // Zero, used for a time-out of 0 or less, sets no limit.
    attr.timeoutMSecs = timeoutMs > 0 ? static_cast<unsigned long>(timeoutMs) : 0;
    // The callbacks find the request through this pointer, so the object must not move while the
    // fetch runs; the unique_ptr that Get returns keeps it in place.
    attr.userData = this;
    attr.onsuccess = &FetchRequest::Finished;
    attr.onerror = &FetchRequest::Finished;
    fetch_ = emscripten_fetch(&attr, url.c_str());
    if (!fetch_) {
      result_.networkError = true;
      result_.error = "the request could not be started";
      // A request that never started counts as finished, so a polling caller gets the error
      // instead of waiting forever.
      done_ = true;
    }
  }

  ~FetchRequest() override {
    if (fetch_) {
      // Cancelled in flight: closing calls the error handler at once, which must not find us.
      fetch_->userData = nullptr;
      emscripten_fetch_close(fetch_);
    }
  }

  bool Poll() override { return done_; }
  void Wait() override {
    if (!done_) Log::Error("web request: Wait called on the page's main thread, which cannot block");
  }
  const WebResult& Result() const override { return result_; }

 private:
  static void Finished(emscripten_fetch_t* f) {
    auto* self = static_cast<FetchRequest*>(f->userData);
    if (!self) return;  // cancelled: the destructor closes it
    // The body has to be copied before the close below, which frees the fetch's buffer. Clearing
    // fetch_ keeps the destructor from closing it a second time.
    self->Take(f);
    self->fetch_ = nullptr;
    emscripten_fetch_close(f);
  }

  void Take(emscripten_fetch_t* f) {
    done_ = true;
    // Status 0 means that no HTTP response arrived. A 404 takes the path below instead: it keeps
    // its status and any body, and gets an error text without being marked a network error.
    if (f->status == 0) {
      result_.networkError = true;
      result_.error = "no answer (offline, refused, timed out or not allowed across origins)";
      return;
    }
    result_.status = f->status;
    if (f->data && f->numBytes > 0) result_.body.assign(f->data, static_cast<size_t>(f->numBytes));
    if (f->status >= 400) result_.error = "HTTP " + std::to_string(f->status) + " " + f->statusText;
  }

  emscripten_fetch_t* fetch_ = nullptr;
  WebResult result_;
  bool done_ = false;
};

}  // namespace

LocalStorageBackend::LocalStorageBackend() { ng_storage_ask_persist(); }

std::optional<std::string> LocalStorageBackend::Get(const std::string& key) const {
  char* p = ng_storage_get(key.c_str());
  // Null means the key is missing; a key stored with empty text comes back as an empty value
  // instead.
  if (!p) return std::nullopt;
  return TakeString(p);
}

bool LocalStorageBackend::Set(const std::string& key, const std::string& value) {
  return ng_storage_set(key.c_str(), value.c_str()) != 0;
}

void LocalStorageBackend::Remove(const std::string& key) { ng_storage_remove(key.c_str()); }

std::vector<std::string> LocalStorageBackend::Keys() const {
  std::string all = TakeString(ng_storage_keys());
  std::vector<std::string> keys;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    // Each key ends with a newline, so "a\nb\n" gives "a" and "b" and nothing is left over after
    // the loop.
    if (all[i] != '\n') continue;
    keys.push_back(all.substr(start, i - start));
    start = i + 1;
  }
  return keys;
}

void BrowserVibration::Vibrate(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  // The JavaScript side reads 64-bit floats from the heap, and does so before the call returns, so
  // a local variable is enough.
  double ms = static_cast<double>(milliseconds);
  ng_vibrate(&ms, 1);
}

void BrowserVibration::Vibrate(const std::vector<int64_t>& pattern, int32_t) {
  if (pattern.empty()) return;
  // The page's patterns start with a vibration, the game's with a wait.
  std::vector<double> p;
  p.reserve(pattern.size() + 1);
  // A vibration of length 0 shifts the order: {200, 100}, wait then buzz, is sent as {0, 200,
  // 100}. Negative entries become 0 instead of being dropped, since removing one would swap waits
  // and vibrations after it.
  p.push_back(0);
  for (int64_t v : pattern) p.push_back(static_cast<double>(v < 0 ? 0 : v));
  ng_vibrate(p.data(), static_cast<int>(p.size()));
}

std::unique_ptr<WebRequest> FetchWebRequests::Get(const std::string& url) {
  return std::make_unique<FetchRequest>(url, timeoutMs_);
}

}  // namespace ng
