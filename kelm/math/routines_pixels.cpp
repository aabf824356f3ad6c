// Opcode routines that read the input image, or an image of the input list:
// one value or all channels of a pixel, at a linear offset or at
// coordinates (absolute, or relative to the current position), nearest or
// linearly interpolated, with the boundary conditions of the language
// (0 zero, 1 nearest edge, 2 periodic, 3 mirror; other codes act as 0).
#include <cmath>

#include "kelm/math/parser.h"

namespace kelm_library {

// Fetches image values for the expression evaluator: the routines take operands from the current
// record and slot memory, then hand them to a shared reader. Offset routines end in
// value_at_offset or pixel_at_offset, coordinate routines in value_at or pixel_at, and mp_i in
// value_at_pixel. Relative variants first add the current position, and list variants first choose
// their image with list_image. Routines for one value return it, whereas those for a whole pixel
// write the channels into the slots after their target slot and return NaN.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;
using kelm::math_detail::list_image;
using kelm::math_detail::value_at;
using kelm::math_detail::pixel_at;
using kelm::math_detail::pixel_at_offset;

// Value of img at linear offset o, or by the boundary rule outside.
double value_at_offset(const Kelm<float>& img, std::int64_t o, std::int64_t boundary) {
  const std::int64_t n = static_cast<std::int64_t>(img.size());
  if (img.data && o >= 0 && o < n) return img.data[o];
  // Leaving here for an empty image keeps n above 0, which the remainders and the edge reads below
  // depend on.
  if (!img.data || !n) return 0;
  switch (boundary) {
    case 1: return img.data[o < 0 ? 0 : n - 1];
    // In C++ the remainder takes the sign of o, hence the added n: with n = 5 and o = -1, -1 % 5
    // is -1, then 4.
    case 2: return img.data[((o % n) + n) % n];
    case 3: {
      // The period is 2n, the second half running backwards. With n = 5, offset 5 gives m = 5 and
      // reads 4; offset -1 gives m = 9 and reads 0.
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
  // Going through int64 first sign-extends a negative position, so that it still subtracts
  // correctly in the unsigned sum.
  const uint64 x = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[30]))),
               y = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[31]))),
               z = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[32]))),
               c = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[33])));
  // For a 10 x 5 x 1 image, position (2, 3, 0, 1) gives 2 + 10 * (3 + 5 * 1) = 82. A position
  // outside the image is not rejected; the caller's boundary rule deals with the resulting offset.
  return static_cast<std::int64_t>(x + img.width * (y + img.height * (z + static_cast<uint64>(img.depth) * c)));
}

// Signed overflow is undefined in C++, so the sum is made on unsigned values. A wrapped result is
// just another offset for the boundary rule.
inline std::int64_t add_wrapping(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<uint64>(a) + static_cast<uint64>(b));
}

}  // namespace

double mparser::mp_ioff(mparser& mp) {
  return value_at_offset(*mp.input_image, int64_of(mp.arg(2)), int64_of(mp.arg(3)));
}

double mparser::mp_joff(mparser& mp) {
  // The shift is applied to the linear offset, not to x: +1 from the last pixel of a row reaches
  // the first pixel of the next row.
  return value_at_offset(*mp.input_image, add_wrapping(int64_of(mp.arg(2)), current_offset(mp, *mp.input_image)),
                         int64_of(mp.arg(3)));
}

double mparser::mp_list_ioff(mparser& mp) {
  // The list index takes operand 2, so offset and boundary code sit one operand later than in
  // mp_ioff. An empty list makes the result 0.
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  return img ? value_at_offset(*img, int64_of(mp.arg(3)), int64_of(mp.arg(4))) : 0;
}

double mparser::mp_list_joff(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  // The current position is turned into an offset with the dimensions of the chosen image, which
  // may differ from those of the input image.
  return img ? value_at_offset(*img, add_wrapping(int64_of(mp.arg(3)), current_offset(mp, *img)), int64_of(mp.arg(4)))
             : 0;
}

namespace {

// Non-negative remainder of v modulo n (n > 0).
inline std::int64_t positive_mod(std::int64_t v, std::int64_t n) { return ((v % n) + n) % n; }

// A coordinate of nearest reads mapped by the boundary code onto [0, n), or
// -1 when it lies outside and the code reads zeros there.
inline std::int64_t nearest_index(double v, unsigned int size, std::int64_t boundary) {
  // The size must not be 0, since codes 2 and 3 divide by it; value_at and pixel_at return early
  // on empty images for that reason.
  const std::int64_t n = size, k = int32_of(v);
  switch (boundary) {
    case 1: return k < 0 ? 0 : k >= n ? n - 1 : k;
    case 2: return positive_mod(k, n);
    case 3: {
      // With n = 4, coordinate 4 maps to 3, 5 maps to 2, and -1 gives m = 7 and so 0: the edge
      // value is repeated.
      const std::int64_t m = positive_mod(k, 2 * n);
      return m < n ? m : 2 * n - m - 1;
    }
    // Codes 1 to 3 always yield an index in range, so -1 can only come from here and callers may
    // test for a negative result.
    default: return k >= 0 && k < n ? k : -1;
  }
}

// A coordinate of linear reads, in single precision, mapped by the periodic
// and mirror codes (computed in double precision).
inline float linear_coordinate(double v, unsigned int size, std::int64_t boundary) {
  float f = static_cast<float>(v);
  const double n = size;
  if (boundary == 2) {
    // Subtracting whole periods with floor also handles negatives: for n = 4 and d = -0.5,
    // floor(-0.125) is -1 and the result is 3.5.
    const double d = f;
    f = static_cast<float>(d - std::floor(d / n) * n);
  } else if (boundary == 3) {
    // Whole coordinates land where nearest_index puts them: for n = 4, d = 5 gives m = 5 and then
    // 8 - 5 - 1 = 2.
    const double d = f, m = d - std::floor(d / (2 * n)) * (2 * n);
    f = static_cast<float>(m < n ? m : 2 * n - m - 1);
  }
  return f;
}

// Offset of the current (x, y, z) in the first channel of img.
std::int64_t current_pixel_offset(const mparser& mp, const Kelm<float>& img) {
  // The channel slot 33 is left out because pixel_at_offset walks through the channels itself,
  // starting from an offset in the first one.
  const double* const mem = mp.slot_values.data;
  const uint64 x = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[30]))),
               y = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[31]))),
               z = static_cast<uint64>(static_cast<std::int64_t>(int32_of(mem[32])));
  return static_cast<std::int64_t>(x + img.width * (y + img.height * z));
}

// Passed to the pixel readers when list_image returns null, so that they take their empty-image
// branch and zero all N result slots.
const Kelm<float> no_image;

}  // namespace

namespace kelm {
namespace math_detail {

// Image of the input list named by an index value: trunc(index) modulo the
// list size, made non-negative; none when the list is empty.
const Kelm<float>* list_image(const mparser& mp, double index) {
  const std::int64_t n = mp.input_list.width;
  // This test also guards the remainder below against a zero divisor. With 3 images, index -1
  // selects image 2 and index 4 selects image 1.
  if (!n) return nullptr;
  return &mp.input_list.data[((int64_of(index) % n) + n) % n];
}

// One value at (x, y, z, c) of img.
double value_at(const Kelm<float>& img, double x, double y, double z, double c, double interpolation,
                double boundary_value) {
  if (img.is_empty()) return 0;
  const std::int64_t b = int64_of(boundary_value);
  // Any interpolation value that converts to a non-zero integer selects linear reads.
  if (int32_of(interpolation)) {
    const float fx = linear_coordinate(x, img.width, b), fy = linear_coordinate(y, img.height, b),
                fz = linear_coordinate(z, img.depth, b), fc = linear_coordinate(c, img.spectrum, b);
    // Codes 2 and 3 arrive here already folded, while code 1 passes its coordinates unchanged and
    // relies on the clamped read. Other codes use the read that is given 0 as its last argument.
    if (b >= 1 && b <= 3) return img.linear_atXYZC_clamped(fx, fy, fz, fc);
    return img.linear_atXYZC(fx, fy, fz, fc, 0);
  }
  const std::int64_t X = nearest_index(x, img.width, b), Y = nearest_index(y, img.height, b),
                     Z = nearest_index(z, img.depth, b), C = nearest_index(c, img.spectrum, b);
  if (X < 0 || Y < 0 || Z < 0 || C < 0) return 0;
  return img(static_cast<unsigned int>(X), static_cast<unsigned int>(Y), static_cast<unsigned int>(Z),
             static_cast<unsigned int>(C));
}

// Values go to R[1] onwards; R[0] is never written, so R must point to the target slot and have N
// slots after it.
void pixel_at(const Kelm<float>& img, double* R, uint64 N, double x, double y, double z, double interpolation,
              double boundary_value) {
  if (img.is_empty()) {
    for (uint64 k = 1; k <= N; ++k) R[k] = 0;
    return;
  }
  // Capping at the spectrum keeps the channel loops from reading past the last channel of the
  // image.
  const uint64 n = N < img.spectrum ? N : img.spectrum;
  const std::int64_t b = int64_of(boundary_value);
  if (int32_of(interpolation)) {
    const float fx = linear_coordinate(x, img.width, b), fy = linear_coordinate(y, img.height, b),
                fz = linear_coordinate(z, img.depth, b);
    // Only x, y and z are interpolated; the channel is a whole index, unlike in value_at, where c
    // is interpolated too.
    for (uint64 k = 0; k < n; ++k)
      R[k + 1] = b >= 1 && b <= 3 ? img.linear_atXYZ_clamped(fx, fy, fz, static_cast<unsigned int>(k))
                                  : img.linear_atXYZ(fx, fy, fz, static_cast<unsigned int>(k), 0);
    return;
  }
  const std::int64_t X = nearest_index(x, img.width, b), Y = nearest_index(y, img.height, b),
                     Z = nearest_index(z, img.depth, b);
  if (X < 0 || Y < 0 || Z < 0) {
    for (uint64 k = 1; k <= N; ++k) R[k] = 0;
    return;
  }
  // Channels are stored one after another, so the same pixel in the next channel lies whd values
  // further on.
  const uint64 whd = static_cast<uint64>(img.width) * img.height * img.depth;
  const float* p = img.data + img.offset(static_cast<unsigned int>(X), static_cast<unsigned int>(Y),
                                         static_cast<unsigned int>(Z));
  for (uint64 k = 0; k < n; ++k, p += whd) R[k + 1] = *p;
}

// Here the offset and its boundary rule cover the whd positions of one channel, whereas
// value_at_offset counts over the whole buffer. R is laid out as in pixel_at.
void pixel_at_offset(const Kelm<float>& img, double* R, uint64 N, std::int64_t o, std::int64_t boundary) {
  const std::int64_t whd = static_cast<std::int64_t>(static_cast<uint64>(img.width) * img.height * img.depth);
  if (!img.data || !whd) {
    for (uint64 k = 1; k <= N; ++k) R[k] = 0;
    return;
  }
  // After this block o lies in [0, whd), as the channel loop requires. With whd = 6, offset 7
  // becomes 1 under code 2 and 4 under code 3.
  if (o < 0 || o >= whd) {
    switch (boundary) {
      case 1: o = o < 0 ? 0 : whd - 1; break;
      case 2: o = positive_mod(o, whd); break;
      case 3: {
        const std::int64_t m = positive_mod(o, 2 * whd);
        o = m < whd ? m : 2 * whd - m - 1;
        break;
      }
      default:
        for (uint64 k = 1; k <= N; ++k) R[k] = 0;
        return;
    }
  }
  const uint64 n = N < img.spectrum ? N : img.spectrum;
  const float* p = img.data + o;
  for (uint64 k = 0; k < n; ++k, p += whd) R[k + 1] = *p;
}

double value_at_pixel(const Kelm<float>& img, double dx, double dy, double dz, double dc) {
  // Signed 64-bit copies keep the comparisons with the unsigned dimensions exact; in 32 bits a
  // negative coordinate would be converted to a large unsigned value.
  const std::int64_t x = int32_of(dx), y = int32_of(dy), z = int32_of(dz), c = int32_of(dc);
  if (!img.data || x < 0 || y < 0 || z < 0 || c < 0 || x >= img.width || y >= img.height || z >= img.depth ||
      c >= img.spectrum)
    return 0;
  return img(static_cast<unsigned int>(x), static_cast<unsigned int>(y), static_cast<unsigned int>(z),
             static_cast<unsigned int>(c));
}

}  // namespace math_detail
}  // namespace kelm

double mparser::mp_i(mparser& mp) {
  // The current position is read directly, with neither a boundary code nor interpolation: outside
  // the image the value is 0.
  const double* const mem = mp.slot_values.data;
  return kelm::math_detail::value_at_pixel(*mp.input_image, mem[30], mem[31], mem[32], mem[33]);
}

double mparser::mp_ixyzc(mparser& mp) {
  return value_at(*mp.input_image, mp.arg(2), mp.arg(3), mp.arg(4), mp.arg(5), mp.arg(6), mp.arg(7));
}

double mparser::mp_jxyzc(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  // Positions and shifts are added as doubles and converted only afterwards, so fractions add up
  // before a nearest read, unlike in mp_joff.
  return value_at(*mp.input_image, mem[30] + mp.arg(2), mem[31] + mp.arg(3), mem[32] + mp.arg(4),
                  mem[33] + mp.arg(5), mp.arg(6), mp.arg(7));
}

double mparser::mp_list_ixyzc(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  return img ? value_at(*img, mp.arg(3), mp.arg(4), mp.arg(5), mp.arg(6), mp.arg(7), mp.arg(8)) : 0;
}

double mparser::mp_list_jxyzc(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  const double* const mem = mp.slot_values.data;
  return img ? value_at(*img, mem[30] + mp.arg(3), mem[31] + mp.arg(4), mem[32] + mp.arg(5), mem[33] + mp.arg(6),
                        mp.arg(7), mp.arg(8))
             : 0;
}

double mparser::mp_Ioff(mparser& mp) {
  // Word 1 is the target slot and word 4 the number of values wanted. The pixel is delivered
  // through the slots, so the returned NaN carries no data.
  pixel_at_offset(*mp.input_image, mp.slot_values.data + mp.word(1), mp.word(4), int64_of(mp.arg(2)),
                  int64_of(mp.arg(3)));
  return nan_value();
}

double mparser::mp_Joff(mparser& mp) {
  const Kelm<float>& img = *mp.input_image;
  pixel_at_offset(img, mp.slot_values.data + mp.word(1), mp.word(4),
                  add_wrapping(int64_of(mp.arg(2)), current_pixel_offset(mp, img)), int64_of(mp.arg(3)));
  return nan_value();
}

double mparser::mp_list_Ioff(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  // The extra list index moves the value count to word 5. With an empty list the target slots are
  // still written, with zeros.
  pixel_at_offset(img ? *img : no_image, mp.slot_values.data + mp.word(1), mp.word(5), int64_of(mp.arg(3)),
                  int64_of(mp.arg(4)));
  return nan_value();
}

double mparser::mp_list_Joff(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  // Binding the reference first lets the same image serve both for the position's offset and for
  // the read.
  const Kelm<float>& im = img ? *img : no_image;
  pixel_at_offset(im, mp.slot_values.data + mp.word(1), mp.word(5),
                  add_wrapping(int64_of(mp.arg(3)), current_pixel_offset(mp, im)), int64_of(mp.arg(4)));
  return nan_value();
}

double mparser::mp_Ixyz(mparser& mp) {
  pixel_at(*mp.input_image, mp.slot_values.data + mp.word(1), mp.word(7), mp.arg(2), mp.arg(3), mp.arg(4), mp.arg(5),
           mp.arg(6));
  return nan_value();
}

double mparser::mp_Jxyz(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  // Only three coordinates are shifted; the channel slot plays no part, since every requested
  // channel is read from the same (x, y, z).
  pixel_at(*mp.input_image, mp.slot_values.data + mp.word(1), mp.word(7), mem[30] + mp.arg(2), mem[31] + mp.arg(3),
           mem[32] + mp.arg(4), mp.arg(5), mp.arg(6));
  return nan_value();
}

double mparser::mp_list_Ixyz(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  pixel_at(img ? *img : no_image, mp.slot_values.data + mp.word(1), mp.word(8), mp.arg(3), mp.arg(4), mp.arg(5),
           mp.arg(6), mp.arg(7));
  return nan_value();
}

double mparser::mp_list_Jxyz(mparser& mp) {
  const Kelm<float>* const img = list_image(mp, mp.arg(2));
  const double* const mem = mp.slot_values.data;
  // The value count sits in word 8 here, one later than in mp_Jxyz, and an empty list again leads
  // to zeros.
  pixel_at(img ? *img : no_image, mp.slot_values.data + mp.word(1), mp.word(8), mem[30] + mp.arg(3),
           mem[31] + mp.arg(4), mem[32] + mp.arg(5), mp.arg(6), mp.arg(7));
  return nan_value();
}

}  // namespace kelm_library
