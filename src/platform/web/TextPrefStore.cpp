/*
 * Keeps typed preferences as tagged text in a key-value backend, with a map of pending writes in
 * front of it. A write enters the map first and leaves it only when the backend accepts it, so the
 * map doubles as the retry queue and as the persistence flag. Reads look in the map before the
 * backend, and both sources go through the same decoding, which treats text it cannot parse as an
 * absent key.
 */
#include "platform/web/TextPrefStore.h"

#include <charconv>
#include <iterator>

#include "core/Log.h"
#include "core/PercentEncoding.h"

namespace ng {
namespace {

// Printable ASCII but '%' is written as it is. Never change this set: the escaped keys name the
// progress already stored under them.
bool PlainInStore(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '%'; }

// The size test must come first because it guards stored[1]; "s:" alone passes and is an empty
// string.
std::optional<PrefValue> Decode(const std::string& stored) {
  if (stored.size() < 2 || stored[1] != ':') return std::nullopt;
  std::string body = stored.substr(2);
  if (stored[0] == 's') return PrefValue(TextPrefStore::Unescape(body));
  if (stored[0] == 'i') {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole body must be one number that fits int64_t: "i:42" gives 42, while "i:", "i:42x"
    // and an overflowing value count as absent.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return PrefValue(v);
  }
  return std::nullopt;  // written by something else: not ours to read
}

}  // namespace

TextPrefStore::TextPrefStore(std::unique_ptr<KeyValueBackend> backend) : backend_(std::move(backend)) {}

std::string TextPrefStore::Escape(const std::string& raw) { return PercentEncode(raw, PlainInStore); }

std::string TextPrefStore::Unescape(const std::string& text) { return PercentDecode(text); }

std::optional<PrefValue> TextPrefStore::Read(const std::string& key) const {
  const std::string stored_key = kPrefix + Escape(key);
  // A pending value is newer than whatever the backend still holds under that key, so it must win.
  if (auto it = unwritten_.find(stored_key); it != unwritten_.end()) return Decode(it->second);
  std::optional<std::string> stored = backend_->Get(stored_key);
  if (!stored) return std::nullopt;
  return Decode(*stored);
}

void TextPrefStore::Write(const std::string& key, const std::string& stored) {
  // Taken before the insertion below, which itself makes Persistent() false; comparing before and
  // after limits the warning to the write that starts a run of failures.
  const bool wasPersistent = Persistent();
  unwritten_[kPrefix + Escape(key)] = stored;
  Retry();
  if (wasPersistent && !Persistent())
    Log::Warning(
        "preferences: could not store \"" + key +
        "\" (the browser's storage is full or refused it); keeping it in memory and trying again at the next save");
}

void TextPrefStore::Retry() {
  if (unwritten_.empty()) return;
  // A refused entry stays and the loop moves on, so one value that does not fit cannot hold back
  // the others.
  for (auto it = unwritten_.begin(); it != unwritten_.end();)
    it = backend_->Set(it->first, it->second) ? unwritten_.erase(it) : std::next(it);
  if (unwritten_.empty()) Log::Info("preferences: everything is stored again");
}

bool TextPrefStore::HasKey(const std::string& key) const { return Read(key).has_value(); }

std::string TextPrefStore::GetString(const std::string& key, const std::string& def) const {
  std::optional<PrefValue> v = Read(key);
  // A value of the other kind yields the default: after SetInt(key, 5), GetString(key, "x")
  // returns "x".
  if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
  return def;
}

int64_t TextPrefStore::GetInt(const std::string& key, int64_t def) const {
  std::optional<PrefValue> v = Read(key);
  if (v && std::holds_alternative<int64_t>(*v)) return std::get<int64_t>(*v);
  return def;
}

void TextPrefStore::SetString(const std::string& key, const std::string& value) { Write(key, "s:" + Escape(value)); }

void TextPrefStore::SetInt(const std::string& key, int64_t value) { Write(key, "i:" + std::to_string(value)); }

void TextPrefStore::DeleteKey(const std::string& key) {
  // The pending entry must go too, or reads would still find it and the next Retry would store the
  // deleted key again.
  unwritten_.erase(kPrefix + Escape(key));
  backend_->Remove(kPrefix + Escape(key));
}

std::map<std::string, PrefValue> TextPrefStore::All() const {
  std::map<std::string, PrefValue> all;
  const std::string prefix = kPrefix;
  auto add = [&](const std::string& stored, const std::string& text) {
    if (std::optional<PrefValue> v = Decode(text)) all[Unescape(stored.substr(prefix.size()))] = *v;
  };
  for (const std::string& stored : backend_->Keys()) {
    // Pending keys are left to the last loop, since their backend copy may be outdated.
    if (stored.compare(0, prefix.size(), prefix) != 0 || unwritten_.count(stored)) continue;
    if (std::optional<std::string> text = backend_->Get(stored)) add(stored, *text);
  }
  for (const auto& [stored, text] : unwritten_) add(stored, text);
  return all;
}

}  // namespace ng
