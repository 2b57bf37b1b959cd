/*
 * Keeps the table of layer names and turns names into layer numbers and bit masks. The table is a
 * function-local static, so it is built on first use, whatever the order of static initialisation.
 */
#include "core/UILayers.h"

#include <array>
#include <charconv>

#include "core/ProcessState.h"

namespace ng {
namespace {
std::array<std::string, Layers::Count>& Names() {
  static std::array<std::string, Layers::Count> names;
  return names;
}
void ResetNames() {
  auto& n = Names();
  for (auto& s : n) s.clear();
  n[Layers::Default] = "Default";
  n[Layers::UI] = "UI";
}
// The built-in names exist before the first test resets anything.
const bool g_namesReady = (ResetNames(), true);
ResetHook g_resetNames([] { ResetNames(); });
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  // Unnamed layers hold empty strings, so an empty name would match the first of them.
  if (name.empty()) return -1;
  const auto& n = Names();
  for (int i = 0; i < Count; ++i)
    if (n[static_cast<size_t>(i)] == name) return i;
  int v = -1;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
  // Names are tried first; a number must fill the whole text, so "9" can give 9 while "9a" and
  // "32" are refused as numbers.
  if (ec == std::errc() && end == name.data() + name.size() && IsValid(v)) return v;
  return -1;
}

const std::string& Layers::LayerToName(int layer) {
  static const std::string empty;
  (void)g_namesReady;
  return IsValid(layer) ? Names()[static_cast<size_t>(layer)] : empty;
}

bool Layers::SetName(int layer, std::string_view name) {
  if (!IsValid(layer)) return false;
  Names()[static_cast<size_t>(layer)] = std::string(name);
  return true;
}

uint32_t Layers::Mask(std::initializer_list<std::string_view> names) {
  uint32_t m = 0;
  for (auto n : names) m |= Bit(NameToLayer(n));
  return m;
}

}  // namespace ng
