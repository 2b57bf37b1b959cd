// Layers: the 32 render layers an object can be on, with names for the ones the game uses.
//
// A layer is a number 0..31 (GameObject::layer()); cameras and UI views draw the layers in
// their mask. Default (0) and UI (5) are named from the start; content may name more.
//   go->SetLayer(Layers::NameToLayer("UI"));
//   uint32_t mask = Layers::Mask(Layers::Default, 9);
//   uint32_t ui = Layers::Mask("UI");
//   Layers::SetName(9, "Preview");
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ng {

class Layers {
 public:
  static constexpr int Count = 32;
  static constexpr int Default = 0;
  static constexpr int UI = 5;

  // The layer of that name, or of that number written as text ("9"); -1 when unknown.
  static int NameToLayer(std::string_view name);
  // The layer's name; "" for an unnamed layer or a number out of range.
  static const std::string& LayerToName(int layer);
  // Names (or renames) a layer; an empty name clears it. False for a layer out of range.
  static bool SetName(int layer, std::string_view name);

  static constexpr bool IsValid(int layer) { return layer >= 0 && layer < Count; }
  // One bit per layer; layers out of range add nothing.
  static constexpr uint32_t Bit(int layer) { return IsValid(layer) ? (1u << layer) : 0u; }
  static constexpr uint32_t Mask(std::initializer_list<int> layers) {
    uint32_t m = 0;
    for (int l : layers) m |= Bit(l);
    return m;
  }
  template <class... L>
  static constexpr uint32_t Mask(int first, L... rest) {
    return Mask({first, static_cast<int>(rest)...});
  }
  // By name; unknown names add nothing.
  static uint32_t Mask(std::initializer_list<std::string_view> names);
  template <class... L>
  static uint32_t Mask(const char* first, L... rest) {
    return Mask({std::string_view(first), std::string_view(rest)...});
  }
  static constexpr bool Contains(uint32_t mask, int layer) { return (mask & Bit(layer)) != 0; }
  static constexpr uint32_t Everything = 0xFFFFFFFFu;
};

}  // namespace ng
