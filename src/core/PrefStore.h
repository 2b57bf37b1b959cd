// PrefStore: the persistent key/value preference store (text and integer values).
//
// The game reaches the store through Prefs::Get(); the platform installs the implementation
// (SQLite on the desktop, memory in tests). A failed write is logged by the implementation and
// the game goes on: callers never see an error.
//   Prefs::Get().SetString("save", json);  Prefs::Get().Flush();
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ng {

using PrefValue = std::variant<std::string, int64_t>;

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  virtual bool HasKey(const std::string& key) const = 0;
  // A missing key, or one that holds the other kind of value, answers the default.
  virtual std::string GetString(const std::string& key, const std::string& def = {}) const = 0;
  virtual int64_t GetInt(const std::string& key, int64_t def = 0) const = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void SetInt(const std::string& key, int64_t value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  // Every completed Set survives a process kill; Flush also makes it survive power loss.
  virtual void Flush() = 0;
  // Every key with its value, in key order.
  virtual std::map<std::string, PrefValue> All() const = 0;
  // True while everything set so far has reached storage. A store that can't write (a full
  // disk, a read-only folder, a browser's quota) answers false and keeps the values in memory,
  // retrying at the next write or Flush; callers never report such a save as done.
  virtual bool Persistent() const { return true; }
  // True when storage itself gives `value` back under `key` (a store with a file reads the file,
  // not its copy in memory). A save is reported as done only then.
  virtual bool ReadsBack(const std::string& key, const std::string& value) {
    return Persistent() && HasKey(key) && GetString(key, value + "!") == value;  // "!": a default never matches
  }
  // True when the storage found at launch was damaged and was kept aside, so this store started
  // empty: the player's progress could not be read and is told so.
  virtual bool StartedAfresh() const { return false; }
};

// Keeps everything in memory; used by tests and as the fallback when no store can be opened.
class MemoryPrefStore final : public PrefStore {
 public:
  bool HasKey(const std::string& key) const override;
  std::string GetString(const std::string& key, const std::string& def = {}) const override;
  int64_t GetInt(const std::string& key, int64_t def = 0) const override;
  void SetString(const std::string& key, const std::string& value) override;
  void SetInt(const std::string& key, int64_t value) override;
  void DeleteKey(const std::string& key) override;
  void Flush() override {}
  std::map<std::string, PrefValue> All() const override { return values_; }
  bool ReadsBack(const std::string& key, const std::string& value) override;  // compares in place

 private:
  std::map<std::string, PrefValue> values_;
};

// The process-wide store. Until one is installed, a MemoryPrefStore serves.
class Prefs {
 public:
  static PrefStore& Get();
  static void Install(std::unique_ptr<PrefStore> store);
  static void Reset();  // back to a fresh memory store (test harness)
};

}  // namespace ng
