// Opcode routines that read one value of the input image, or of an image of
// the input list, at a linear offset (absolute, or relative to the current
// position), with the boundary conditions of the language.
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;

// Value of img at linear offset o, or by the boundary rule outside.
double value_at_offset(const Kelm<float>& img, std::int64_t o, std::int64_t boundary) {
  const std::int64_t n = static_cast<std::int64_t>(img.size());
  if (img.data && o >= 0 && o < n) return img.data[o];
  if (!img.data || !n) return 0;
  switch (boundary) {
    case 1: return img.data[o < 0 ? 0 : n - 1];
    case 2: return img.data[((o % n) + n) % n];
    case 3: {
      const std::int64_t n2 = 2 * n, m = ((o % n2) + n2) % n2;
      return img.data[m < n ? m : n2 - m - 1];
    }
    default: return 0;
  }
}

// Linear offset of the current position (slots 30 to 33) in img, in
// wrapping 64-bit arithmetic.
std::int64_t current_offset(const mparser& mp, const Kelm<float>& img) {
  const double* const mem = mp.slot_values.data;
  const uint64 x = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[30]))),
               y = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[31]))),
               z = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[32]))),
               c = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[33])));
  return static_cast<std::int64_t>(x + img.width * (y + img.height * (z + static_cast<uint64>(img.depth) * c)));
}

// Image of the input list named by an index value: trunc(index) modulo the
// list size, made non-negative.
const Kelm<float>* list_image(const mparser& mp, double index) {
  const std::int64_t n = mp.input_list.width;
  if (!n) return nullptr;
  return &mp.input_list.data[((int64_of(index) % n) + n) % n];
}

inline std::int64_t add_wrapping(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<uint64>(a) + static_cast<uint64>(b));
}

}  // namespace

double mparser::mp_ioff(mparser& mp) {
  return value_at_offset(mp.input_image, int64_of(mp.arg(2)), int64_of(mp.arg(3)));
}

double mparser::mp_joff(mparser& mp) {
  return value_at_offset(mp.input_image, add_wrapping(int64_of(mp.arg(2)), current_offset(mp, mp.input_image)),
                         int64_of(mp.arg(3)));
}

double mparser::mp_list_ioff(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  return img ? value_at_offset(*img, int64_of(mp.arg(3)), int64_of(mp.arg(4))) : 0;
}

double mparser::mp_list_joff(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  return img ? value_at_offset(*img, add_wrapping(int64_of(mp.arg(3)), current_offset(mp, *img)), int64_of(mp.arg(4)))
             : 0;
}

}  // namespace kelm_library
