// TextPrefStore: the preference store over a store of text keys and text values (the browser's
// localStorage on the web).
//
//   Prefs::Install(std::make_unique<TextPrefStore>(std::make_unique<LocalStorageBackend>()));
//
// Every Set and DeleteKey goes to the backend at once (localStorage writes are immediate and
// survive a closed tab). The store's keys live under a prefix
// ("nailgame:") beside whatever else the page keeps there, which All() and the reads ignore.
// Keys and values are escaped to printable ASCII (every byte outside 0x20..0x7E, and '%',
// becomes %XX) so any byte string survives the trip through JavaScript's UTF-16 strings
// unchanged; a value is stored with its kind ("s:" text, "i:" integer), so a text is never read
// back as an integer.
//
// A backend write that fails (the quota, storage blocked, a private window) keeps the value in
// memory: reads answer it, Persistent() answers false, and every unwritten key is tried again
// at the next write and at Flush; once all of them reached the backend Persistent() is true
// again. The failure is a warning, not an error: the game goes on, and it is the game that
// tells the player saving does not work.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/PrefStore.h"

namespace ng {

// Text keys to text values; the platform supplies it.
class KeyValueBackend {
 public:
  virtual ~KeyValueBackend() = default;
  virtual std::optional<std::string> Get(const std::string& key) const = 0;
  virtual bool Set(const std::string& key, const std::string& value) = 0;  // false: not stored
  virtual void Remove(const std::string& key) = 0;
  virtual std::vector<std::string> Keys() const = 0;
};

class TextPrefStore final : public PrefStore {
 public:
  static constexpr const char* kPrefix = "nailgame:";

  explicit TextPrefStore(std::unique_ptr<KeyValueBackend> backend);

  bool HasKey(const std::string& key) const override;
  std::string GetString(const std::string& key, const std::string& def = {}) const override;
  int64_t GetInt(const std::string& key, int64_t def = 0) const override;
  void SetString(const std::string& key, const std::string& value) override;
  void SetInt(const std::string& key, int64_t value) override;
  void DeleteKey(const std::string& key) override;
  void Flush() override { Retry(); }
  std::map<std::string, PrefValue> All() const override;
  bool Persistent() const override { return unwritten_.empty(); }

  // The escaping of keys and values (exposed for the tests and the page's own tools).
  static std::string Escape(const std::string& raw);
  // Undoes Escape; a malformed escape is kept as it is.
  static std::string Unescape(const std::string& text);

 private:
  std::optional<PrefValue> Read(const std::string& key) const;
  void Write(const std::string& key, const std::string& stored);
  void Retry();  // tries every unwritten key once; says when saving works again

  std::unique_ptr<KeyValueBackend> backend_;
  std::map<std::string, std::string> unwritten_;  // backend key -> stored text not yet in the backend
};

}  // namespace ng
