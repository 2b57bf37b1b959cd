// Object and Ref: identity for scene objects and components, and weak references that know
// when their target has been destroyed.
//
// Every GameObject and Component is an Object with a slot in a process-wide table. Destroying
// it bumps the slot's generation, so every Ref to it tests false from that moment on, even
// while a field still holds it; the memory itself is released later, at a safe point of the
// frame, so raw pointers on the stack stay valid until the frame ends.
//   Ref<Tool> tool = ...;  if (tool) tool->Show();
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ng {

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // False from the moment Destroy was called on this object (or an ancestor).
  inline bool IsAlive() const;
  uint32_t Slot() const { return slot_; }
  uint32_t Generation() const { return gen_; }
  // A process-unique number, never reused; handy for stable ordering and logs.
  uint64_t InstanceId() const { return instanceId_; }

 protected:
  Object();
  // Called by the scene at destruction time: every Ref to this object goes false.
  void MarkDestroyed();

 private:
  friend class Scene;
  uint32_t slot_;
  uint32_t gen_;
  uint64_t instanceId_;
};

namespace detail {
// The process-wide slot table. Inline, as is the test below: every Ref read asks it, thousands
// of times a frame.
struct SlotTable {
  std::vector<uint32_t> gens;  // current generation of each slot; odd never used
  std::vector<uint8_t> alive;
  std::vector<uint32_t> freeList;
  uint64_t nextInstance = 1;
};
inline SlotTable g_slots;  // constant-initialised (empty vectors): there before any object
inline bool SlotAlive(uint32_t slot, uint32_t gen) {
  const SlotTable& t = g_slots;
  return slot < t.gens.size() && t.alive[slot] && t.gens[slot] == gen;
}
void ResetObjectSlots();  // test harness only, with no objects alive
}  // namespace detail

inline bool Object::IsAlive() const { return detail::SlotAlive(slot_, gen_); }

// Is this pointer non-null and not destroyed?
inline bool IsAlive(const Object* o) { return o && o->IsAlive(); }

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Assign(p); }  // NOLINT: implicit like a pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) {  // NOLINT
    // A dead source converts to an empty Ref: its pointer may already be released.
    if (U* p = o.get()) Assign(static_cast<T*>(p));
  }

  // The target, or null when unset or destroyed.
  T* get() const { return (ptr_ && detail::SlotAlive(slot_, gen_)) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }  // NOLINT: reads like a pointer

  // The pointer last assigned, alive or not (for remapping; never dereference it).
  T* Raw() const { return ptr_; }
  uint32_t Gen() const { return gen_; }
  void Reset() { ptr_ = nullptr; }

  template <class U>
  bool operator==(const Ref<U>& o) const {
    return get() == o.get();
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  void Assign(T* p) {
    ptr_ = p;
    if (p) {
      const Object* o = p;
      slot_ = o->Slot();
      gen_ = o->Generation();
    }
  }
  T* ptr_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
};

}  // namespace ng
