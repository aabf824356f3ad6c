// Slot memory of a compiled expression: constant slots and their sorted
// cache, new scalar and vector slots, growth by doubling and the shrink
// after compiling.
#include <cstring>

#include "kelm/math/parser.h"

namespace kelm_library {

// Slots are handed out in rising order from first_free_slot, with slot_values holding the numbers
// and slot_types, at the same index, their kind: 1 for a constant, n + 1 for the head of a vector
// of n. Both arrays grow together before a slot beyond their width is used. Growing can move the
// storage, so code keeps slot numbers rather than pointers across these calls.
typedef Kelm<float>::_kelm_math_parser mparser;

void mparser::grow_memory() {
  slot_values.resize(-200, 1, 1, 1, 0, 0);
  slot_types.resize(static_cast<int>(slot_values.width), 1, 1, 1, 0, 0);
}

// The width passed to resize is an int, so a larger capacity is refused before the cast could
// wrap.
void mparser::grow_memory_to(uint64 capacity) {
  if (capacity > 0x7FFFFFFFULL)
    throw KelmInstanceException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<double>::resize(): Failed to allocate "
                                "memory (%s) for image (%lu,1,1,1).",
                                slot_values.width, slot_values.height, slot_values.depth, slot_values.spectrum,
                                static_cast<const void*>(slot_values.data), kelm::shared_word(slot_values.is_shared),
                                kelm::strbuffersize(capacity > SIZE_MAX / sizeof(double)
                                                        ? SIZE_MAX
                                                        : static_cast<std::size_t>(capacity * sizeof(double))),
                                static_cast<unsigned long>(capacity));
  slot_values.resize(static_cast<int>(capacity), 1, 1, 1, 0, 0);
  slot_types.resize(static_cast<int>(capacity), 1, 1, 1, 0, 0);
}

// Writes neither value nor type, so the slot keeps the type it already has.
unsigned int mparser::new_scalar_slot() {
  if (first_free_slot >= slot_values.width) grow_memory();
  return first_free_slot++;
}

// Takes n + 1 consecutive slots: the head p, which carries the type, then the elements p + 1 to p
// + n.
unsigned int mparser::new_vector_slot(unsigned int n) {
  // Slot p + n must exist too. With width 100, first free slot 98 and n = 2, slot 100 is needed
  // and the capacity becomes 202. The sum is 64-bit so that it cannot wrap.
  if (static_cast<uint64>(first_free_slot) + n >= slot_values.width)
    grow_memory_to(2ULL * slot_values.width + n);
  const unsigned int p = first_free_slot;
  slot_values.data[p] = kelm::math_detail::nan_value();
  slot_types.data[p] = static_cast<int>(n + 1);
  first_free_slot += n + 1;
  return p;
}

unsigned int mparser::new_vector_slot(unsigned int n, double value) {
  const unsigned int p = new_vector_slot(n);
  for (unsigned int k = 1; k <= n; ++k) slot_values.data[p + k] = value;
  return p;
}

void mparser::shrink_memory() {
  const unsigned int capacity = slot_values.width;
  // Shrinks only when at least half is free: 300 used of 1024 is cut to 300, while 600 used stays.
  if (capacity >= 256 && capacity - first_free_slot >= capacity / 2)
    slot_values.resize(static_cast<int>(first_free_slot), 1, 1, 1, -1);
}

// Equal constants share a slot where possible, which lets the operators recognise 0, 1 or 0.5 by
// slot number alone.
unsigned int mparser::constant_slot(double value) {
  // Fixed slots: 0 to 10, -1 to -5, 0.5 and NaN.
  const std::int32_t iv = kelm::math_detail::int32_of(value);
  if (value == static_cast<double>(iv)) {
    if (iv >= 0 && iv <= 10) return static_cast<unsigned int>(iv);
    // -1 to -5 map to slots 11 to 15.
    if (iv >= -5 && iv <= -1) return static_cast<unsigned int>(10 - iv);
  }
  if (value == 0.5) return 16;
  // NaN has to leave here, because it compares false with everything and would break the sorted
  // search.
  if (value != value) return nan_slot;

  // The cache of other constants, sorted ascending, while it has room.
  int pos = -1;
  // Once 1024 constants are cached the cache is no longer consulted, pos stays -1, and every
  // further constant takes a new slot.
  if (constant_count < 1024) {
    if (!constant_count) {
      constant_values.assign(16, 1, 1, 1);
      constant_value_slots.assign(16, 1, 1, 1);
      std::memset(static_cast<void*>(constant_values.data), 0, 16 * sizeof(double));
      std::memset(static_cast<void*>(constant_value_slots.data), 0, 16 * sizeof(unsigned int));
      constant_values.data[0] = value;
      constant_count = 1;
      pos = 0;
    } else {
      const unsigned int n = constant_count;
      const double* vals = constant_values.data;
      unsigned int at;
      if (value <= vals[0]) at = 0;
      else if (value == vals[n - 1]) at = n - 1;
      else if (value > vals[n - 1]) at = n;
      else {
        // The ends are already ruled out, so only 1 to n - 2 are searched. On a miss lo is the
        // insertion place: 25 in {12, 20, 30, 40} ends with lo = 2.
        int lo = 1, hi = static_cast<int>(n) - 2;
        bool found = false;
        while (lo <= hi) {
          const int mid = (lo + hi) / 2;
          if (vals[mid] == value) { lo = mid; found = true; break; }
          if (vals[mid] < value) lo = mid + 1;
          else hi = mid - 1;
        }
        kelm::ignore_value(found);
        at = static_cast<unsigned int>(lo);
      }
      if (!(at < n && vals[at] == value)) {
        ++constant_count;
        if (constant_count > constant_values.width) {
          constant_values.resize(-200, 1, 1, 1, 0, 0);
          constant_value_slots.resize(-200, 1, 1, 1, 0, 0);
        }
        // Pointers are taken after the resize, which may have moved the data.
        double* const v = constant_values.data;
        unsigned int* const s = constant_value_slots.data;
        std::memmove(v + at + 1, v + at, (n - at) * sizeof(double));
        std::memmove(s + at + 1, s + at, (n - at) * sizeof(unsigned int));
        v[at] = value;
        s[at] = 0;
      }
      pos = static_cast<int>(at);
    }
    // 0 marks an entry without a slot yet; no cached constant can own slot 0, which belongs to the
    // number 0.
    if (constant_value_slots.data[pos]) return constant_value_slots.data[pos];
  }
  if (first_free_slot >= slot_values.width) grow_memory();
  const unsigned int p = first_free_slot++;
  slot_values.data[p] = value;
  slot_types.data[p] = 1;
  if (pos >= 0) constant_value_slots.data[pos] = p;
  return p;
}

}  // namespace kelm_library
