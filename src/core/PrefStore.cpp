/*
 * Implements the in-memory store and holds the process's current store, which Install and Reset
 * replace.
 */
#include "core/PrefStore.h"

namespace ng {

bool MemoryPrefStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

std::string MemoryPrefStore::GetString(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  // get_if gives null when the key holds an integer, which leads to the default.
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return def;
}

int64_t MemoryPrefStore::GetInt(const std::string& key, int64_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<int64_t>(&it->second)) return *v;
  return def;
}

// Assigning replaces the old value whatever its kind, so a key can change from integer to text.
void MemoryPrefStore::SetString(const std::string& key, const std::string& value) { values_[key] = value; }
void MemoryPrefStore::SetInt(const std::string& key, int64_t value) { values_[key] = value; }
bool MemoryPrefStore::ReadsBack(const std::string& key, const std::string& value) {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  auto* s = std::get_if<std::string>(&it->second);
  return s != nullptr && *s == value;
}

void MemoryPrefStore::DeleteKey(const std::string& key) { values_.erase(key); }

namespace {
// Built on first use, so Get works before any Install.
std::unique_ptr<PrefStore>& Current() {
  static std::unique_ptr<PrefStore> store = std::make_unique<MemoryPrefStore>();
  return store;
}
}  // namespace

PrefStore& Prefs::Get() { return *Current(); }
// The previous store is destroyed here, so references from an earlier Get must not be used
// afterwards. The new pointer must not be null, since Get dereferences it unchecked.
void Prefs::Install(std::unique_ptr<PrefStore> store) { Current() = std::move(store); }
void Prefs::Reset() { Current() = std::make_unique<MemoryPrefStore>(); }

}  // namespace ng
