// FrameSignature: everything a frame's picture is made from, as bytes, so a frame whose picture
// would be the same as the last one can be told apart without drawing it.
//
//   FrameSignature now, last;
//   now.Clear();
//   now.Add(width); now.AddArray(instances.data(), instances.size());  ...
//   if (now == last) skip; else { draw; }  last.Swap(now);
//
// Values go in field by field (never a struct with padding, whose unset bytes could differ
// every frame). The comparison is exact, byte for byte: two frames that differ in any value
// drawn differ here, and a float that only changed sign at zero counts as a change (one frame
// drawn that needed not be, never one missed). The storage is kept, so once grown a frame's
// signature allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ng {

class FrameSignature {
 public:
  void Clear() { bytes_.clear(); }

  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && (std::is_arithmetic_v<T> || std::is_enum_v<T>),
                  "add plain values one by one: a struct's padding is not part of the picture");
    AddBytes(&value, sizeof value);
  }
  // An array of values without padding (floats, InstanceData, vertices of packed fields).
  template <class T>
  void AddArray(const T* values, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    Add(static_cast<uint64_t>(count));
    AddBytes(values, count * sizeof(T));
  }
  void AddBytes(const void* data, size_t size) {
    if (size == 0) return;
    const size_t at = bytes_.size();
    bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, data, size);
  }

  size_t size() const { return bytes_.size(); }
  bool operator==(const FrameSignature& o) const {
    return bytes_.size() == o.bytes_.size() &&
           (bytes_.empty() || std::memcmp(bytes_.data(), o.bytes_.data(), bytes_.size()) == 0);
  }
  void Swap(FrameSignature& o) { bytes_.swap(o.bytes_); }
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace ng
