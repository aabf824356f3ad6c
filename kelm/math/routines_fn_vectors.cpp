// Opcode routines on vectors and list images: copy() between slots and image
// buffers, the cross and dot products, searches, resizing, reversal, shift
// and sort of vectors, and the resize and sort of an image of the output
// list in place. Changes of list images are made under mutex slot 6; nothing
// that may throw runs while it is held.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kelm/core/mutex.h"
#include "kelm/math/parser.h"

namespace kelm_library {

// Vectors live in the slot table with their elements starting one slot after the slot the record
// names, hence the + 1 in the element addresses. Routines take raw record entries through word()
// and the values of the slots they name through arg(); those with a vector result write it into
// the table themselves and return NaN. copy() resolves both sides to a Pointer, checks both ranges
// and only then moves data. The four searches differ in where their values come from and share two
// templates, in which -1 means not found. List images are picked by list_index, so their callers
// first deal with an empty list.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;

// Wraps an index into 0..n-1, counting negative ones from the end: with n = 5, 7 gives 2 and -1
// gives 4, because % keeps the sign of the dividend. n must not be 0, as the remainder would be
// undefined.
unsigned int list_index(double v, unsigned int n) {
  const std::int64_t m = int64_of(v) % static_cast<std::int64_t>(n);
  return static_cast<unsigned int>(m < 0 ? m + n : m);
}

// One side of a copy: a run of slots or of image values.
struct Pointer {
  // At most one of slots and values is set. Both stay null when the reference leads to no image or
  // to an empty one; size is then 0, which makes check_range refuse any copy.
  double* slots = nullptr;
  float* values = nullptr;
  // Counted from the base of the whole buffer, and possibly negative or too large until
  // check_range has accepted it.
  std::int64_t start = 0;
  uint64 size = 0;  // slots or values addressable
};

// Decodes one side of copy() from the reference that starts at ref_row. Its first entry is the
// kind: 0 is a slot, 1 an element of a vector, and from 2 on an image value, where even kinds give
// a linear offset and odd ones coordinates. The start is not checked here.
Pointer pointer_of(mparser& mp, unsigned int first_slot_row, unsigned int ref_row) {
  const uint64* const ref = mp.current_record.data + ref_row;
  double* const mem = mp.slot_values.data;
  Pointer p;
  const uint64 kind = ref[0];
  if (kind < 2) {
    p.slots = mem;
    p.size = mp.slot_values.width;
    // This start holds for kind 0. Kind 1 replaces it: a vector at slot 40 with index 2 starts at
    // 40 + 1 + 2 = 43.
    p.start = static_cast<std::int64_t>(mp.word(first_slot_row));
    // An element of a vector; an index beyond every slot gives an invalid start.
    if (kind == 1 && __builtin_add_overflow(static_cast<std::int64_t>(ref[1]) + 1, int64_of(mem[ref[2]]), &p.start))
      p.start = -1;
    return p;
  }
  const Kelm<float>* img = mp.input_image;
  // The entry names the slot that holds a list index; the all-ones value means no index was given
  // and keeps the current input image.
  if (ref[1] != 0xFFFFFFFFULL) {
    const unsigned int n = mp.input_list.width;
    img = n ? mp.input_list.data + list_index(mem[ref[1]], n) : nullptr;
  }
  if (!img || img->is_empty()) return p;
  // The const is cast away because the same function resolves the destination, whose values are
  // written through this pointer.
  p.values = const_cast<float*>(img->data);
  p.size = img->size();
  // Sizes are held as doubles so that products of large coordinates do not wrap as integers would.
  // With w = 10, h = 5 and d = 1, position (3,2,0,1) is 3 + 10 * (2 + 5 * (0 + 1 * 1)) = 73.
  const double w = img->width, h = img->height, d = img->depth;
  const bool is_relative = ref[2] == 1;
  const auto offset_at = [&](double x, double y, double z, double c) {
    return static_cast<double>(int64_of(x)) +
           w * (static_cast<double>(int64_of(y)) +
                h * (static_cast<double>(int64_of(z)) + d * static_cast<double>(int64_of(c))));
  };
  double off;
  // Only kind 3 carries a channel entry; other odd kinds use channel 0.
  if (kind % 2 == 0) off = static_cast<double>(int64_of(mem[ref[3]]));
  else off = offset_at(mem[ref[3]], mem[ref[4]], mem[ref[5]], kind == 3 ? mem[ref[6]] : 0);
  // A relative reference is counted from the position held in slots 30 to 33, taken in the order
  // x, y, z, c.
  if (is_relative) off += offset_at(mem[30], mem[31], mem[32], mem[33]);
  p.start = int64_of(off);
  return p;
}

// Checks that start and the last position lie inside the pointer's range.
void check_range(const Pointer& p, std::int64_t len, std::int64_t inc) {
  // Positions advance by a constant step, so testing both ends covers those between: start 10,
  // length 4 and increment -3 end at 1. The overflow builtins keep a huge increment from wrapping
  // back into range. len must be at least 1.
  std::int64_t span = 0, last = 0;
  const bool is_overflow = __builtin_mul_overflow(inc, len - 1, &span) || __builtin_add_overflow(p.start, span, &last);
  if (!is_overflow && p.start >= 0 && last >= 0 && static_cast<uint64>(p.start) < p.size &&
      static_cast<uint64>(last) < p.size)
    return;
  // A pointer with neither buffer set is reported as an image one, since only an image reference
  // can end up that way.
  if (p.values || !p.slots)
    throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function 'copy()': Out-of-bounds image pointer "
                                "(length: %ld, increment: %ld, offset start: %ld, offset end: %ld, offset max: %lu).",
                                static_cast<long>(len), static_cast<long>(inc), static_cast<long>(p.start),
                                static_cast<long>(is_overflow ? 0 : last),
                                static_cast<unsigned long>(p.size ? p.size - 1 : 0));
  throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function 'copy()': Out-of-bounds variable pointer "
                              "(length: %ld, increment: %ld, offset start: %ld, offset end: %ld, offset max: %u).",
                              static_cast<long>(len), static_cast<long>(inc), static_cast<long>(p.start),
                              static_cast<long>(is_overflow ? 0 : last),
                              static_cast<unsigned int>(p.size ? p.size - 1 : 0));
}

}  // namespace

// Copies len values between two strided runs, optionally blended with what the destination holds,
// and returns the value of entry 1. Both ranges are checked before the first write, so a refused
// copy leaves the destination untouched.
double mparser::mp_memcopy(mparser& mp) {
  const std::int64_t len = int64_of(mp.arg(4));
  // A length of zero or less is not an error: it returns before either pointer is resolved or
  // checked.
  if (len <= 0) return mp.arg(1);
  const std::int64_t inc_d = int64_of(mp.arg(5)), inc_s = int64_of(mp.arg(6));
  const double o = mp.arg(7);
  const Pointer dst = pointer_of(mp, 2, 8), src = pointer_of(mp, 3, 15);
  check_range(dst, len, inc_d);
  check_range(src, len, inc_s);
  const auto get = [&](std::int64_t k) {
    const std::int64_t at = src.start + k * inc_s;
    return src.slots ? src.slots[at] : static_cast<double>(src.values[at]);
  };
  const auto put = [&](std::int64_t k, double v) {
    const std::int64_t at = dst.start + k * inc_d;
    double previous = dst.slots ? dst.slots[at] : static_cast<double>(dst.values[at]);
    // An opacity of 1 or more is a plain copy. With o = 0.25 the result is a quarter of the new
    // value plus three quarters of the old; with o = -0.5 half of the new value is added to the
    // whole old one. A NaN opacity takes this branch too and gives NaN.
    if (!(o >= 1)) v = v * std::fabs(o) + previous * (1 - std::max(o, 0.0));
    if (dst.slots) dst.slots[at] = v;
    else dst.values[at] = static_cast<float>(v);
  };
  const bool is_same_buffer = (dst.slots && dst.slots == src.slots) || (dst.values && dst.values == src.values);
  // Contiguous opaque copies inside one buffer need no temporary, because memmove allows the two
  // ranges to overlap.
  if (is_same_buffer && inc_d == 1 && inc_s == 1 && o >= 1) {
    if (dst.slots)
      std::memmove(dst.slots + dst.start, src.slots + src.start, static_cast<std::size_t>(len) * sizeof(double));
    else std::memmove(dst.values + dst.start, src.values + src.start, static_cast<std::size_t>(len) * sizeof(float));
    return mp.arg(1);
  }
  bool is_overlapping = false;
  if (is_same_buffer) {
    // Increments may be negative, so the lowest and highest positions come from min and max of
    // both ends. Interleaved runs that share no position still count as overlapping, which costs
    // only the temporary buffer.
    const std::int64_t d0 = std::min(dst.start, dst.start + (len - 1) * inc_d),
                       d1 = std::max(dst.start, dst.start + (len - 1) * inc_d),
                       s0 = std::min(src.start, src.start + (len - 1) * inc_s),
                       s1 = std::max(src.start, src.start + (len - 1) * inc_s);
    is_overlapping = d0 <= s1 && s0 <= d1;
  }
  if (is_overlapping) {
    // All source values are read before the first write. Copying from 0 to 1 in one pass would
    // overwrite element 1 before it was read as the second source value.
    std::vector<double> values(static_cast<std::size_t>(len));
    for (std::int64_t k = 0; k < len; ++k) values[static_cast<std::size_t>(k)] = get(k);
    for (std::int64_t k = 0; k < len; ++k) put(k, values[static_cast<std::size_t>(k)]);
  } else {
    for (std::int64_t k = 0; k < len; ++k) put(k, get(k));
  }
  return mp.arg(1);
}

double mparser::mp_cross(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), a = mp.word(2), b = mp.word(3);
  Kelm<double> va(mem + a + 1, 1, 3, 1, 1, false);
  const Kelm<double> vb(mem + b + 1, 1, 3, 1, 1, true);
  // va brings in the first operand and holds the product afterwards, so it is va that is copied to
  // the result.
  va.cross(vb);
  std::memcpy(mem + r + 1, va.data, 3 * sizeof(double));
  return nan_value();
}

// Both operands have the one length n from entry 4; the result is a scalar, returned directly.
double mparser::mp_dot(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const unsigned int n = static_cast<unsigned int>(mp.word(4));
  const Kelm<double> va(mem + mp.word(2) + 1, 1, n, 1, 1, true), vb(mem + mp.word(3) + 1, 1, n, 1, 1, true);
  return va.dot(vb);
}

namespace {

// The start of a search: the given one, or the first (forward) or last
// (backward) position when the start slot is the default NaN slot.
std::int64_t search_start(const mparser& mp, unsigned int start_row, bool is_forward, uint64 n) {
  // The slot number is compared, not its value, so a given start that evaluates to NaN does not
  // count as the default. With n = 0 a backward search gets -1, which the search functions reject.
  if (mp.word(start_row) == mparser::nan_slot) return is_forward ? 0 : static_cast<std::int64_t>(n) - 1;
  return int64_of(mp.slot_values.data[mp.word(start_row)]);
}

// Returns the first matching position in the search direction. A start outside 0..n-1 yields -1
// and is not clamped. Values are compared as doubles, so a float pixel holding 0.1 does not equal
// the double 0.1, and NaN matches nothing.
template<typename T> double find_value(const T* values, uint64 n, double v, bool is_forward, std::int64_t start) {
  if (start < 0 || static_cast<uint64>(start) >= n) return -1;
  if (is_forward) {
    for (uint64 k = static_cast<uint64>(start); k < n; ++k)
      if (static_cast<double>(values[k]) == v) return static_cast<double>(k);
  } else {
    // k is signed so that the loop can end by passing below 0.
    for (std::int64_t k = start; k >= 0; --k)
      if (static_cast<double>(values[k]) == v) return static_cast<double>(k);
  }
  return -1;
}

template<typename T>
double find_sequence(const T* values, uint64 n, const double* seq, uint64 m, bool is_forward, std::int64_t start) {
  if (start < 0 || static_cast<uint64>(start) >= n) return -1;
  const auto is_at = [&](uint64 p) {
    // A match must fit entirely before n. Searching backward for 2 values among 5 starts at 4,
    // where 4 + 2 > 5 fails, and goes on to 3. An empty sequence matches at the start itself.
    if (p + m > n) return false;
    for (uint64 j = 0; j < m; ++j)
      if (!(static_cast<double>(values[p + j]) == seq[j])) return false;
    return true;
  };
  if (is_forward) {
    for (uint64 p = static_cast<uint64>(start); p < n; ++p)
      if (is_at(p)) return static_cast<double>(p);
  } else {
    for (std::int64_t p = start; p >= 0; --p)
      if (is_at(static_cast<uint64>(p))) return static_cast<double>(p);
  }
  return -1;
}

}  // namespace

double mparser::mp_find(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  const uint64 n = mp.word(3);
  const bool is_forward = mp.arg(5) != 0;
  return find_value(mem + mp.word(2) + 1, n, mp.arg(4), is_forward, search_start(mp, 6, is_forward, n));
}

double mparser::mp_find_seq(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  const uint64 n = mp.word(3), m = mp.word(5);
  const bool is_forward = mp.arg(6) != 0;
  return find_sequence(mem + mp.word(2) + 1, n, mem + mp.word(4) + 1, m, is_forward,
                       search_start(mp, 7, is_forward, n));
}

double mparser::mp_list_find(mparser& mp) {
  const unsigned int count = mp.input_list.width;
  if (!count) return -1;
  const Kelm<float>& img = mp.input_list.data[list_index(mp.arg(2), count)];
  const bool is_forward = mp.arg(4) != 0;
  // The result is a linear offset into the whole image buffer, not a coordinate.
  return find_value(img.data, img.size(), mp.arg(3), is_forward, search_start(mp, 5, is_forward, img.size()));
}

double mparser::mp_list_find_seq(mparser& mp) {
  const unsigned int count = mp.input_list.width;
  if (!count) return -1;
  const Kelm<float>& img = mp.input_list.data[list_index(mp.arg(2), count)];
  const double* const mem = mp.slot_values.data;
  const bool is_forward = mp.arg(5) != 0;
  return find_sequence(img.data, img.size(), mem + mp.word(3) + 1, mp.word(4), is_forward,
                       search_start(mp, 6, is_forward, img.size()));
}

// Resizes a vector or scalar to N elements by treating it as an image of height 1.
double mparser::mp_vector_resize(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), N = mp.word(2), a = mp.word(3), n = mp.word(4);
  const int interpolation = int32_of(mp.arg(5));
  const std::int32_t b = int32_of(mp.arg(6));
  const unsigned int boundary = b >= 0 && b <= 3 ? static_cast<unsigned int>(b) : 0;
  Kelm<double> res;
  // Length 0 marks a scalar, whose value lies in slot a itself and not in a + 1; it becomes a
  // one-value image.
  if (n) {
    const Kelm<double> values(mem + a + 1, static_cast<unsigned int>(n), 1, 1, 1, true);
    res = values.get_resize(static_cast<int>(N), 1, 1, 1, interpolation, boundary);
  } else {
    res.assign(1, 1, 1, 1);
    res.data[0] = mem[a];
    res.resize(static_cast<int>(N), 1, 1, 1, interpolation, boundary);
  }
  // The copy is bounded by both the result and the room for N elements.
  const uint64 m = res.size() < N ? res.size() : N;
  std::memcpy(mem + r + 1, res.data, static_cast<std::size_t>(m) * sizeof(double));
  return nan_value();
}

double mparser::mp_image_resize(mparser& mp) {
  const unsigned int count = mp.output_list.width;
  if (!count) return nan_value();
  Kelm<float>& img = mp.output_list.data[list_index(mp.arg(2), count)];
  const unsigned int current[4] = {img.width, img.height, img.depth, img.spectrum};
  int sizes[4];
  for (unsigned int k = 0; k < 4; ++k) {
    const uint64 slot = mp.word(3 + k);
    double v = slot == 0xFFFFFFFFULL ? -100 : mp.slot_values.data[slot];
    // Negative sizes are percentages of the current one: -50 on a width of 200 gives 100, and the
    // -100 used for an absent size leaves it unchanged. NaN also passes here and stays NaN for the
    // next test.
    if (!(v >= 0)) v = v * current[k] / -100;
    // A size that no image can have (NaN included) keeps the current one.
    if (!(v >= 0 && v <= 2147483647.0)) v = current[k];
    sizes[k] = static_cast<int>(v);
  }
  // A resize replaces the buffer that the fill is writing to, so it is refused when the chosen
  // image has the same data as the output image.
  if (mp.is_fill && img.data && img.data == mp.output_image->data)
    throw KelmArgumentException("[nuxa_math_parser] Kelm<float>: Function 'resize()': Cannot both fill and resize "
                                "image (%u,%u,%u,%u) to new dimensions (%u,%u,%u,%u).",
                                current[0], current[1], current[2], current[3], static_cast<unsigned int>(sizes[0]),
                                static_cast<unsigned int>(sizes[1]), static_cast<unsigned int>(sizes[2]),
                                static_cast<unsigned int>(sizes[3]));
  const std::int32_t b = int32_of(mp.arg(8));
  const unsigned int boundary = b >= 0 && b <= 3 ? static_cast<unsigned int>(b) : 0;
  // The resized image is made aside, then exchanged under the lock.
  Kelm<float> res = img.get_resize(sizes[0], sizes[1], sizes[2], sizes[3], int32_of(mp.arg(7)), boundary,
                                   static_cast<float>(mp.arg(9)), static_cast<float>(mp.arg(10)),
                                   static_cast<float>(mp.arg(11)), static_cast<float>(mp.arg(12)));
  if (img.is_shared) {
    res.move_to(img);
  } else {
    // Only the exchange runs under the lock, not the slow resize. The guard ends with this block,
    // so the old pixels, now in res, are released after it.
    kelm::Mutex_lock guard(kelm::mutex_format);
    res.swap(img);
  }
  return nan_value();
}

double mparser::mp_vector_reverse(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), a = mp.word(2), n = mp.word(3);
  Kelm<double> values(mem + a + 1, static_cast<unsigned int>(n), 1, 1, 1, false);
  // The vector was laid out along x, so this axis reverses its elements.
  values.mirror('x');
  std::memcpy(mem + r + 1, values.data, static_cast<std::size_t>(n) * sizeof(double));
  return nan_value();
}

double mparser::mp_shift(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), a = mp.word(2), n = mp.word(3);
  const std::int32_t b = int32_of(mp.arg(5));
  const unsigned int boundary = b >= 0 && b <= 3 ? static_cast<unsigned int>(b) : 0;
  Kelm<double> values(mem + a + 1, static_cast<unsigned int>(n), 1, 1, 1, false);
  values.shift(int32_of(mp.arg(4)), 0, 0, 0, boundary);
  std::memcpy(mem + r + 1, values.data, static_cast<std::size_t>(n) * sizeof(double));
  return nan_value();
}

// Sorts a vector as rows of c values: n = 6 and c = 2 make three rows ordered along y, while c = 1
// sorts single values. c must be nonzero and divide n, since n values are copied back from an
// image of c * (n / c).
double mparser::mp_sort(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), a = mp.word(2), n = mp.word(3), c = mp.word(5);
  Kelm<double> values(mem + a + 1, static_cast<unsigned int>(c), static_cast<unsigned int>(n / c), 1, 1, false);
  values.sort(mp.arg(4) != 0, c > 1 ? 'y' : 0);
  std::memcpy(mem + r + 1, values.data, static_cast<std::size_t>(n) * sizeof(double));
  return nan_value();
}

double mparser::mp_image_sort(mparser& mp) {
  const unsigned int count = mp.output_list.width;
  if (!count) return nan_value();
  Kelm<float>& img = mp.output_list.data[list_index(mp.arg(2), count)];
  // The axis is accepted as a number from 0 to 3 or as the character code of its letter; other
  // values give 0, meaning no axis.
  const std::int32_t a = int32_of(mp.arg(4));
  const char axis = a == 0 || a == 120 ? 'x' : a == 1 || a == 121 ? 'y' : a == 2 || a == 122 ? 'z'
                                                                           : a == 3 || a == 99 ? 'c' : 0;
  const bool is_increasing = mp.arg(3) != 0;
  // Sorted aside (a failure must not be raised under the lock), then
  // copied back under it (a view keeps writing into its owner).
  Kelm<float> res(img, false);
  res.sort(is_increasing, axis);
  kelm::Mutex_lock guard(kelm::mutex_format);
  // The copy was taken before the lock, so the image may have changed size meanwhile; the sorted
  // values are then dropped instead of written past its end.
  if (res.size() == img.size() && img.data)
    std::memcpy(img.data, res.data, static_cast<std::size_t>(res.size()) * sizeof(float));
  return nan_value();
}

}  // namespace kelm_library
