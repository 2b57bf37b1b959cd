// KeptStorage: the heap buffers of containers that outlive the objects that held them.
//
// When a scene object is released, the buffers of its components' containers (texts, lists)
// are kept here, emptied, instead of going back to the heap; the next clone that copies a
// text or list into a fresh component takes one that is large enough. A level that clones and
// destroys the same kinds of obstacle mark after mark so reaches a steady state in which the
// copies allocate nothing.
//   detail::KeptContainers<std::string>::Keep(s);      // s is empty now, its buffer kept
//   detail::KeptContainers<std::string>::Fit(t, 40);   // t has room for 40 characters
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace ng::detail {

template <class C>
class KeptContainers {
 public:
  // Takes c's buffer (its contents dropped); c is left empty. Nothing when c has no heap buffer.
  static void Keep(C& c) {
#ifdef NG_ALLOC_NO_KEPT
    return;
#endif
    if (c.capacity() <= EmptyCapacity()) return;
    auto& kept = List();
    if (kept.size() >= kMaxKept) return;  // plenty kept already: it goes with its owner
    c.clear();
    kept.insert(Room(kept, c.capacity() + 1), std::move(c));  // sorted by room, equal ones in order
    c = C();
  }
  // Gives c room for n elements from a kept buffer when it has less (its contents dropped
  // then), the smallest that fits, so a small copy never takes the buffer a large one needs.
  // Without one large enough c is left as it is and grows as usual.
  static void Fit(C& c, std::size_t n) {
#ifdef NG_ALLOC_NO_KEPT
    return;
#endif
    if (c.capacity() >= n) return;
    auto& kept = List();
    auto it = Room(kept, n);
    if (it == kept.end()) return;
    c.clear();
    C taken = std::move(*it);
    kept.erase(it);
    Keep(c);  // what c had goes back
    c = std::move(taken);
  }
  static std::size_t KeptCount() { return List().size(); }

 private:
  static constexpr std::size_t kMaxKept = 4096;
  static std::size_t EmptyCapacity() {
    static const std::size_t empty = C().capacity();  // a short text's inline room
    return empty;
  }
  // The first kept buffer with room for at least n.
  static typename std::vector<C>::iterator Room(std::vector<C>& kept, std::size_t n) {
    return std::lower_bound(kept.begin(), kept.end(), n, [](const C& k, std::size_t want) { return k.capacity() < want; });
  }
  static std::vector<C>& List() {
    static std::vector<C>* kept = new std::vector<C>();  // lives for the whole process
    return *kept;
  }
};

}  // namespace ng::detail
