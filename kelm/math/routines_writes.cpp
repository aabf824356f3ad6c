// Opcode routines that write: pixels of the output image or of an image of
// the output list (one value or all channels, at a linear offset or at
// coordinates, absolute or relative to the current position), elements of
// vectors, and the fill of vectors from values and from packed strings.
// Writes never fail: a position outside the target writes nothing.
#include "kelm/math/parser.h"

namespace kelm_library {

// Each routine decodes one record: it picks the target image, reads the value and the position
// from the slots the record names, turns the position into an offset or into coordinates, and
// stores after a bounds check. The value comes back as the result even when nothing was stored.
// The parser's slots are the shared state, and slots 30 to 33 hold the current position that
// relative forms add. Templates carry the variants, and the parser's members at the end only
// choose their flags. The vector routines write straight into slots instead of pixels.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;

// Target of a list routine: the image of the output list at the index
// modulo the size of that list; none when it is empty.
Kelm<float>* list_target(mparser& mp, double index) {
  // The size is held as a signed number because the index may be negative; an unsigned operand
  // would turn -1 into a huge value before the remainder.
  const std::int64_t n = mp.output_list.width;
  // This comes before the modulo, since a remainder by zero is undefined. Callers test for null.
  if (!n) return nullptr;
  // The remainder of a negative number is negative in C++, so n is added and the modulo taken
  // again: with n = 3, index -1 gives -1, then 2, then 2, the last image.
  return &mp.output_list.data[((int64_of(index) % n) + n) % n];
}

// Current position, truncated.
struct Position {
  std::int64_t x, y, z, c;
  explicit Position(const mparser& mp) {
    const double* const mem = mp.slot_values.data;
    x = int32_of(mem[30]);
    y = int32_of(mem[31]);
    z = int32_of(mem[32]);
    c = int32_of(mem[33]);
  }
};

// The cast makes the whole product 64-bit. It is also the distance between the same pixel in two
// consecutive channels, which the pixel writers use as their step.
inline uint64 whd_of(const Kelm<float>& img) { return static_cast<uint64>(img.width) * img.height * img.depth; }

// Offset o, plus the current position for relative writes (wrapping 64-bit
// arithmetic: any overflow lands outside).
std::int64_t target_offset(const mparser& mp, const Kelm<float>& img, double offset, bool is_relative) {
  std::int64_t o = int64_of(offset);
  if (is_relative) {
    const Position p(mp);
    // Negative coordinates become large unsigned numbers and still give the right sum modulo 2^64.
    // In a 10x5x1 image, position (3,2,0,1) gives 3 + 10 * (2 + 5 * 1) = 73, and a relative offset
    // of -1 then makes 72.
    const uint64 rel = static_cast<uint64>(p.x) +
                       img.width * (static_cast<uint64>(p.y) +
                                    img.height * (static_cast<uint64>(p.z) + static_cast<uint64>(img.depth) * static_cast<uint64>(p.c)));
    o = static_cast<std::int64_t>(static_cast<uint64>(o) + rel);
  }
  return o;
}

// The sign is tested before the cast to unsigned. The target may be null or have no data, and both
// cases write nothing.
void set_value_at_offset(Kelm<float>* img, std::int64_t o, double value) {
  if (img && img->data && o >= 0 && static_cast<uint64>(o) < img->size()) img->data[o] = static_cast<float>(value);
}

// All channels at offset o of channel 0: from the n elements of a vector
// (values), or the one value.
void set_pixel_at_offset(Kelm<float>* img, std::int64_t o, const double* values, uint64 n, double value) {
  if (!img || !img->data) return;
  const uint64 whd = whd_of(*img);
  // The offset must lie in channel 0; stepping by whd from there reaches each channel without
  // leaving the image.
  if (o < 0 || static_cast<uint64>(o) >= whd) return;
  // The shorter of vector and channel count wins: 2 values on a 3-channel image leave the third
  // channel unchanged, and 4 values lose the last one.
  const uint64 count = values ? (n < img->spectrum ? n : img->spectrum) : img->spectrum;
  float* p = img->data + o;
  for (uint64 k = 0; k < count; ++k, p += whd) *p = static_cast<float>(values ? values[k] : value);
}

// Coordinates, absolute or relative, truncated.
struct Coordinates {
  std::int64_t x, y, z, c;
  // The position is added before truncation, not after: slot 30 at 1 with an offset of -0.5 gives
  // 0.5 and so column 0. The array must have four readable entries, even for callers that use only
  // x, y and z.
  Coordinates(const mparser& mp, const double* v, bool is_relative) {
    const double* const mem = mp.slot_values.data;
    x = int32_of(is_relative ? mem[30] + v[0] : v[0]);
    y = int32_of(is_relative ? mem[31] + v[1] : v[1]);
    z = int32_of(is_relative ? mem[32] + v[2] : v[2]);
    c = int32_of(is_relative ? mem[33] + v[3] : v[3]);
  }
  // The channel is left out because pixel writes cover all channels; set_value_at tests it
  // separately.
  bool is_inside_xyz(const Kelm<float>& img) const {
    return x >= 0 && y >= 0 && z >= 0 && x < img.width && y < img.height && z < img.depth;
  }
};

// Reads the slots named by record entries first .. first + n - 1.
struct Slots {
  // Entries that are not read stay 0, so the three-coordinate forms hand Coordinates a defined
  // fourth value.
  double v[4] = {0, 0, 0, 0};
  Slots(mparser& mp, unsigned int first, unsigned int n) {
    for (unsigned int k = 0; k < n; ++k) v[k] = mp.arg(first + k);
  }
};

void set_value_at(Kelm<float>* img, const Coordinates& p, double value) {
  // All range tests run on the 64-bit coordinates before they are narrowed to unsigned.
  if (img && img->data && p.is_inside_xyz(*img) && p.c >= 0 && p.c < img->spectrum)
    (*img)(static_cast<unsigned int>(p.x), static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.z),
           static_cast<unsigned int>(p.c)) = static_cast<float>(value);
}

void set_pixel_at(Kelm<float>* img, const Coordinates& p, const double* values, uint64 n, double value) {
  if (!img || !img->data || !p.is_inside_xyz(*img)) return;
  const uint64 whd = whd_of(*img);
  // The same rule as in set_pixel_at_offset: extra values are ignored and channels without a value
  // keep theirs.
  const uint64 count = values ? (n < img->spectrum ? n : img->spectrum) : img->spectrum;
  float* q = img->data + img->offset(static_cast<unsigned int>(p.x), static_cast<unsigned int>(p.y),
                                     static_cast<unsigned int>(p.z));
  for (uint64 k = 0; k < count; ++k, q += whd) *q = static_cast<float>(values ? values[k] : value);
}

// The routines, by form: [routine, value, (index,) position..., (n)].
template<bool is_list, bool is_relative> double set_off(mparser& mp) {
  // List forms carry the image index in entry 2, which moves the position from entry 2 to entry 3.
  Kelm<float>* const img = is_list ? list_target(mp, mp.arg(2)) : mp.output_image;
  const double value = mp.arg(1);
  // The target is tested here because target_offset needs its dimensions.
  if (img) set_value_at_offset(img, target_offset(mp, *img, mp.arg(is_list ? 3 : 2), is_relative), value);
  return value;
}

template<bool is_list, bool is_relative, bool is_vector> double set_pixel_off(mparser& mp) {
  Kelm<float>* const img = is_list ? list_target(mp, mp.arg(2)) : mp.output_image;
  const unsigned int at = is_list ? 3 : 2;
  // In the vector forms entry 1 names the vector's head slot and its elements start one slot
  // later, so this number is used by the scalar forms only.
  const double value = mp.arg(1);
  if (img)
    set_pixel_at_offset(img, target_offset(mp, *img, mp.arg(at), is_relative),
                        is_vector ? mp.slot_values.data + mp.word(1) + 1 : nullptr, is_vector ? mp.word(at + 1) : 0,
                        value);
  // A vector has no single value to return, so its forms give NaN, as mp_vector_init does.
  return is_vector ? nan_value() : value;
}

template<bool is_list, bool is_relative> double set_xyzc(mparser& mp) {
  Kelm<float>* const img = is_list ? list_target(mp, mp.arg(2)) : mp.output_image;
  const double value = mp.arg(1);
  // The temporary Slots lives until the end of the full expression, long enough for Coordinates to
  // copy what it needs from the array.
  if (img) set_value_at(img, Coordinates(mp, Slots(mp, is_list ? 3 : 2, 4).v, is_relative), value);
  return value;
}

template<bool is_list, bool is_relative, bool is_vector> double set_pixel_xyz(mparser& mp) {
  Kelm<float>* const img = is_list ? list_target(mp, mp.arg(2)) : mp.output_image;
  const unsigned int at = is_list ? 3 : 2;
  const double value = mp.arg(1);
  // Three position entries start at 'at', so the vector length follows at at + 3.
  if (img)
    set_pixel_at(img, Coordinates(mp, Slots(mp, at, 3).v, is_relative),
                 is_vector ? mp.slot_values.data + mp.word(1) + 1 : nullptr, is_vector ? mp.word(at + 3) : 0, value);
  return is_vector ? nan_value() : value;
}

}  // namespace

// The flags are, in order, list, relative and vector. Which member a record names is decided when
// emit_pixel_write builds it, so no form is tested at run time.
double mparser::mp_set_ioff(mparser& mp) { return set_off<false, false>(mp); }
double mparser::mp_set_joff(mparser& mp) { return set_off<false, true>(mp); }
double mparser::mp_list_set_ioff(mparser& mp) { return set_off<true, false>(mp); }
double mparser::mp_list_set_joff(mparser& mp) { return set_off<true, true>(mp); }
double mparser::mp_set_Ioff_s(mparser& mp) { return set_pixel_off<false, false, false>(mp); }
double mparser::mp_set_Joff_s(mparser& mp) { return set_pixel_off<false, true, false>(mp); }
double mparser::mp_list_set_Ioff_s(mparser& mp) { return set_pixel_off<true, false, false>(mp); }
double mparser::mp_list_set_Joff_s(mparser& mp) { return set_pixel_off<true, true, false>(mp); }
double mparser::mp_set_Ioff_v(mparser& mp) { return set_pixel_off<false, false, true>(mp); }
double mparser::mp_set_Joff_v(mparser& mp) { return set_pixel_off<false, true, true>(mp); }
double mparser::mp_list_set_Ioff_v(mparser& mp) { return set_pixel_off<true, false, true>(mp); }
double mparser::mp_list_set_Joff_v(mparser& mp) { return set_pixel_off<true, true, true>(mp); }
double mparser::mp_set_ixyzc(mparser& mp) { return set_xyzc<false, false>(mp); }
double mparser::mp_set_jxyzc(mparser& mp) { return set_xyzc<false, true>(mp); }
double mparser::mp_list_set_ixyzc(mparser& mp) { return set_xyzc<true, false>(mp); }
double mparser::mp_list_set_jxyzc(mparser& mp) { return set_xyzc<true, true>(mp); }
double mparser::mp_set_Ixyz_s(mparser& mp) { return set_pixel_xyz<false, false, false>(mp); }
double mparser::mp_set_Jxyz_s(mparser& mp) { return set_pixel_xyz<false, true, false>(mp); }
double mparser::mp_list_set_Ixyz_s(mparser& mp) { return set_pixel_xyz<true, false, false>(mp); }
double mparser::mp_list_set_Jxyz_s(mparser& mp) { return set_pixel_xyz<true, true, false>(mp); }
double mparser::mp_set_Ixyz_v(mparser& mp) { return set_pixel_xyz<false, false, true>(mp); }
double mparser::mp_set_Jxyz_v(mparser& mp) { return set_pixel_xyz<false, true, true>(mp); }
double mparser::mp_list_set_Ixyz_v(mparser& mp) { return set_pixel_xyz<true, false, true>(mp); }
double mparser::mp_list_set_Jxyz_v(mparser& mp) { return set_pixel_xyz<true, true, true>(mp); }

double mparser::mp_vector_set_off(mparser& mp) {
  const uint64 V = mp.word(2), n = mp.word(3);
  const std::int32_t k = int32_of(mp.arg(4));
  const double value = mp.arg(5);
  // Elements follow the head slot: with V = 40 and n = 3, k = 2 writes slot 43, while k = 3 or k =
  // -1 writes nothing.
  if (k >= 0 && static_cast<uint64>(k) < n) mp.slot_values.data[V + 1 + static_cast<uint64>(k)] = value;
  return value;
}

// The record holds the routine, the head slot R, a length L, the element count n and then the
// slots of the values, from entry 4 up to L. The head slot itself is not written here.
double mparser::mp_vector_init(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64* const rec = mp.current_record.data;
  const uint64 R = rec[1], L = rec[2], n = rec[3];
  if (L == 4) {
    for (uint64 j = 1; j <= n; ++j) mem[R + j] = 0;
  } else if (L < 6) {
    // One value fills the vector. The length word 1 that the assignments in variables.cpp pass to
    // emit_record and a length of 5 are both below 6, so both fit this branch.
    const double v = mem[rec[4]];
    for (uint64 j = 1; j <= n; ++j) mem[R + j] = v;
  } else {
    uint64 q = 4;
    for (uint64 j = 1; j <= n; ++j) {
      mem[R + j] = mem[rec[q]];
      // The values are repeated when there are fewer than n: with L = 6 and n = 5, q runs 4, 5, 4,
      // 5, 4.
      if (++q >= L) q = 4;
    }
  }
  return nan_value();
}

double mparser::mp_string_init(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64* const rec = mp.current_record.data;
  const uint64 R = rec[1], n = rec[2];
  for (uint64 i = 0; i < n; ++i) {
    // Eight characters share a word, lowest byte first: character 9 is in rec[4], shifted down by
    // 8 bits.
    const unsigned char byte = static_cast<unsigned char>(rec[3 + i / 8] >> (8 * (i % 8)));
    // The signed cast fixes the sign on every platform, whatever plain char is there: byte 200 is
    // stored as -56.
    mem[R + 1 + i] = static_cast<signed char>(byte);
  }
  return nan_value();
}

}  // namespace kelm_library
