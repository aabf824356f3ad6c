// Shifting of Kelm<T>: whole-pixel offsets in place, axis by axis, by block
// moves inside the buffer (the mirror condition through a crop), and
// fractional offsets by linear interpolation into a new image. Included
// only by instantiation units.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/convert.h"
#include "kelm/geometry/crop_impl.h"
#include "kelm/geometry/interpolate_impl.h"

namespace kelm_library {

namespace kelm {
namespace shift_detail {

// An offset rounded to whole pixels (halves up). Offsets beyond the 32-bit
// range saturate; NaN gives the most negative offset, far outside.
inline int round_offset(float v) {
  // A tie goes toward positive infinity: 2.5 gives 3, while -2.5 gives -2.
  const float r = std::floor(v + 0.5f);
  if (r != r) return -2147483647 - 1;
  return kelm::cast_saturate<int>(r);
}

// Planes of one axis: 'plane' values each, N per line, 'lines' lines.
struct axis_layout {
  // plane * N * lines is the size of the whole buffer for each of the four axes. plane is also the
  // distance between neighbouring positions on the axis.
  std::uint64_t plane, N, lines;
};

// Periodic rotation of an axis: plane i takes old plane (i + r) mod N, |r| <=
// N / 2; 0 when the axis does not change.
inline std::int64_t periodic_turn(std::int64_t n, std::int64_t N) {
  // The remainder takes the sign of -n, hence the correction below. Turning the shorter way keeps
  // the saved part to at most half the axis: with N = 10, n = 3 gives -3, then 7, then r = -3.
  std::int64_t m = (-n) % N;
  if (m < 0) m += N;
  return m <= N / 2 ? m : m - N;
}

// Plane i of a line takes old plane i - n, in place. For boundary 0 the caller must ensure |n| <
// N, or N - k would wrap around. For boundary 2, tmp must hold |r| planes; the other branches do
// not touch it.
template<typename T>
void shift_lines(T* data, const axis_layout& a, std::int64_t n, unsigned int boundary, T* tmp) {
  const std::uint64_t P = a.plane, N = a.N;
  const std::size_t bytes = static_cast<std::size_t>(P * sizeof(T));
  Abort_poll poll;
  for (std::uint64_t l = 0; l < a.lines; ++l) {
    poll(2 * P * N);
    T* const L = data + l * P * N;
    if (boundary == 1) {
      // Capping at N - 1 leaves one plane to move, the edge that the fill then repeats. With N = 5
      // and n = 9, k is 4: plane 0 moves to plane 4 and is copied back over planes 0 to 3.
      const std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(n < 0 ? -n : n), N - 1);
      if (n < 0) {
        // Source and destination overlap, so this must be memmove.
        std::memmove(static_cast<void*>(L), static_cast<const void*>(L + k * P), (N - k) * bytes);
        // The old last plane now sits at N - 1 - k. With N = 5 and k = 2, planes 2, 3, 4 have
        // moved to 0, 1, 2, and planes 3 and 4 are filled from plane 2.
        for (std::uint64_t i = N - k; i < N; ++i)
          std::memcpy(static_cast<void*>(L + i * P), static_cast<const void*>(L + (N - 1 - k) * P), bytes);
      } else {
        std::memmove(static_cast<void*>(L + k * P), static_cast<const void*>(L), (N - k) * bytes);
        // The old first plane is now at k, so the fill has to follow the move.
        for (std::uint64_t i = 0; i < k; ++i)
          std::memcpy(static_cast<void*>(L + i * P), static_cast<const void*>(L + k * P), bytes);
      }
    } else if (boundary == 2) {
      const std::int64_t r = periodic_turn(n, static_cast<std::int64_t>(N));
      if (r > 0) {
        const std::uint64_t q = static_cast<std::uint64_t>(r);
        // The first q planes are saved before the move overwrites them, then return at the end: A
        // B C D E with n = -2 becomes C D E A B.
        std::memcpy(static_cast<void*>(tmp), static_cast<const void*>(L), q * bytes);
        std::memmove(static_cast<void*>(L), static_cast<const void*>(L + q * P), (N - q) * bytes);
        std::memcpy(static_cast<void*>(L + (N - q) * P), static_cast<const void*>(tmp), q * bytes);
      } else {
        const std::uint64_t q = static_cast<std::uint64_t>(-r);
        // Here the tail is saved and returns at the front: A B C D E with n = 2 has r = -2 and
        // becomes D E A B C.
        std::memcpy(static_cast<void*>(tmp), static_cast<const void*>(L + (N - q) * P), q * bytes);
        std::memmove(static_cast<void*>(L + q * P), static_cast<const void*>(L), (N - q) * bytes);
        std::memcpy(static_cast<void*>(L), static_cast<const void*>(tmp), q * bytes);
      }
    } else {  // zero, |n| < N
      const std::uint64_t k = static_cast<std::uint64_t>(n < 0 ? -n : n);
      if (n < 0) {
        std::memmove(static_cast<void*>(L), static_cast<const void*>(L + k * P), (N - k) * bytes);
        std::memset(static_cast<void*>(L + (N - k) * P), 0, k * bytes);
      } else {
        std::memmove(static_cast<void*>(L + k * P), static_cast<const void*>(L), (N - k) * bytes);
        std::memset(static_cast<void*>(L), 0, k * bytes);
      }
    }
  }
}

}  // namespace shift_detail
}  // namespace kelm

// Mirror shifts build a new image through the crop. Other codes first plan all four axes, deciding
// which change and how much temporary space is needed, and only then move data.
template<typename T>
Kelm<T>& Kelm<T>::shift(int dx, int dy, int dz, int dc, unsigned int boundary_conditions) {
  using namespace kelm::shift_detail;
  if (is_empty()) return *this;
  // Widened to 64 bits so that negating the most negative int cannot overflow.
  const std::int64_t off[4] = { dx, dy, dz, dc };
  const std::int64_t W = width, H = height, D = depth, S = spectrum;
  // A box of the same size, displaced by the negated offsets: with W = 10 and dx = 2 it spans x
  // from -2 to 7, and the mirror condition supplies -2 and -1.
  if (boundary_conditions == 3)
    return kelm::geometry_detail::crop_box(*this, -off[0], -off[1], -off[2], -off[3], W - 1 - off[0], H - 1 - off[1],
                                           D - 1 - off[2], S - 1 - off[3], 3)
        .move_to(*this);
  const std::uint64_t WH = static_cast<std::uint64_t>(width) * height, WHD = WH * depth;
  const axis_layout layout[4] = { { 1, width, static_cast<std::uint64_t>(height) * depth * spectrum },
                                  { width, height, static_cast<std::uint64_t>(depth) * spectrum },
                                  { WH, depth, spectrum },
                                  { WHD, spectrum, 1 } };
  // Mirror has already returned, so any code other than 1 and 2 is treated as zero.
  const unsigned int bc = boundary_conditions == 1 || boundary_conditions == 2 ? boundary_conditions : 0;
  // Which axes change; with zeros, an offset of a whole axis or more leaves
  // nothing to move.
  bool changes[4];
  std::uint64_t tmp_count = 0;
  unsigned int tmp_axis = 0;
  for (unsigned int k = 0; k < 4; ++k) {
    const std::int64_t n = off[k], N = static_cast<std::int64_t>(layout[k].N);
    changes[k] = n != 0;
    if (!changes[k]) continue;
    // One axis shifted out completely empties the whole image, whatever the other offsets are.
    // This also guarantees the |n| < N that shift_lines needs.
    if (bc == 0 && (n <= -N || n >= N)) {
      std::memset(static_cast<void*>(data), 0, static_cast<std::size_t>(size() * sizeof(T)));
      return *this;
    }
    // With a single plane, the nearest edge is that plane itself.
    if (bc == 1 && N == 1) changes[k] = false;
    if (bc == 2) {
      const std::int64_t r = periodic_turn(n, N);
      if (!r) changes[k] = false;
      const std::uint64_t count = layout[k].plane * static_cast<std::uint64_t>(r < 0 ? -r : r);
      // One buffer serves all axes in turn, so the largest need counts, in values rather than
      // planes. For a 10 x 8 image, turning x by 3 needs 3 values but turning y by 2 needs 20.
      if (count > tmp_count) {
        tmp_count = count;
        tmp_axis = k;
      }
    }
  }
  // The periodic temporary is allocated before any axis moves, so that a
  // failure leaves the image as it was.
  Kelm<T> tmp;
  if (tmp_count) {
    // The division is exact and recovers the number of planes turned. The buffer is then shaped by
    // the image's own dimensions, since the total count may not fit one 32-bit dimension.
    const unsigned int r = static_cast<unsigned int>(tmp_count / layout[tmp_axis].plane);
    switch (tmp_axis) {
      case 0: tmp.assign(r, 1, 1, 1); break;
      case 1: tmp.assign(width, r, 1, 1); break;
      case 2: tmp.assign(width, height, r, 1); break;
      default: tmp.assign(width, height, depth, r);
    }
  }
  // The axes are independent, so successive one-axis passes add up to the full shift.
  for (unsigned int k = 0; k < 4; ++k)
    if (changes[k]) shift_lines(data, layout[k], off[k], bc, tmp.data);
  return *this;
}

// Each result pixel reads the source at its own position minus the offsets. Offsets in x and y
// alone use cells computed ahead; a z or c offset goes through the general readers, pixel by
// pixel. The image must not be empty, which both callers check first.
template<typename T>
Kelm<T> Kelm<T>::_get_shift_linear(float dx, float dy, float dz, float dc, unsigned int boundary_conditions) const {
  using namespace kelm::geometry_detail;
  Kelm<T> res(width, height, depth, spectrum);
  const unsigned int bc = boundary_conditions;
  const bool is_clamped = bc >= 1 && bc <= 3;
  auto fold = [bc](float v, unsigned int n) {
    v = finite_position(v);  // an infinite offset lies outside, on its side
    return bc == 2 ? fold_periodic(v, n) : bc == 3 ? fold_mirror(v, n) : v;
  };
  T* ptrd = res.data;
  // The highest axis with a nonzero offset sets the number of axes interpolated; lower ones are
  // included even at offset 0. Written as !(d == 0), the test also counts NaN as an offset.
  const unsigned int axes = !(dc == 0) ? 4 : !(dz == 0) ? 3 : !(dy == 0) ? 2 : 1;
  if (axes <= 2) {
    // In the plane the cells and fractions of a column do not depend on the
    // row, nor those of a row on the column: found once per axis, then the
    // same arithmetic as linear_atX(Y)(_clamped) at every pixel; with zero
    // outside, a tap outside the plane reads 0.
    struct cell {
      std::uint64_t i0, i1;
      float d;
      bool in0, in1;
    };
    const auto cell_of = [&](float v, unsigned int n) -> cell {
      v = fold(v, n);
      if (is_clamped) {
        const kelm::interpolate_detail::clamped_cell C(v, n);
        return { C.i, C.next, C.d, true, true };
      }
      const kelm::interpolate_detail::out_cell C(v);
      // An index outside the axis is stored as 0 with its flag cleared, so a negative one is never
      // converted to unsigned.
      const bool in0 = C.inside(C.i, n), in1 = C.inside(C.i + 1, n);
      return { in0 ? static_cast<std::uint64_t>(C.i) : 0, in1 ? static_cast<std::uint64_t>(C.i + 1) : 0, C.d, in0,
               in1 };
    };
    std::vector<cell> columns;
    columns.reserve(width);
    for (unsigned int x = 0; x < width; ++x) columns.push_back(cell_of(static_cast<float>(x) - dx, width));
    const std::uint64_t W = width;
    // (the taps tested only when some may lie outside)
    const auto walk = [&](auto may_be_outside) {
      // The flag comes from the argument's type, making it a compile-time constant, so the clamped
      // version carries no tests in its inner loop.
      constexpr bool is_tested = decltype(may_be_outside)::value;
      const auto tap = [](const T* row, bool is_in, std::uint64_t i) {
        return !is_tested || (row && is_in) ? static_cast<float>(row[i]) : 0.0f;
      };
      kelm::Abort_poll poll;
      for (unsigned int c = 0; c < spectrum; ++c)
        for (unsigned int z = 0; z < depth; ++z) {
          // z and c are used unchanged because this path is taken only when dz and dc are 0.
          const T* const plane = data + offset(0, 0, z, c);
          for (unsigned int y = 0; y < height; ++y) {
            poll(4 * W);
            if (axes == 1) {
              const T* const row = plane + y * W;
              for (unsigned int x = 0; x < width; ++x) {
                const cell& X = columns[x];
                // With taps 10 and 20 and a fraction of 0.75, the result is (20 - 10) * 0.75 + 10
                // = 17.5.
                const float I0 = tap(row, X.in0, X.i0), I1 = tap(row, X.in1, X.i1);
                *ptrd++ = static_cast<T>((I1 - I0) * X.d + I0);
              }
              continue;
            }
            const cell Y = cell_of(static_cast<float>(y) - dy, height);
            // A null row marks one outside the image; tap then gives 0 for all its pixels.
            const T* const row0 = Y.in0 ? plane + Y.i0 * W : nullptr;
            const T* const row1 = Y.in1 ? plane + Y.i1 * W : nullptr;
            const float fy = Y.d;
            for (unsigned int x = 0; x < width; ++x) {
              const cell& X = columns[x];
              // The first digit is the column and the second the row. Taps I00 = 0, I10 = 10, I01
              // = 20, I11 = 30 with both fractions 0.5 give 10 + (0 + 10) * 0.5 + 0 = 15.
              const float I00 = tap(row0, X.in0, X.i0), I10 = tap(row0, X.in1, X.i1), I01 = tap(row1, X.in0, X.i0),
                          I11 = tap(row1, X.in1, X.i1);
              *ptrd++ =
                  static_cast<T>((I01 - I00) * fy + (((I11 + I00 - I01 - I10) * fy + (I10 - I00)) * X.d + I00));
            }
          }
        }
    };
    if (is_clamped) walk(std::false_type());
    else walk(std::true_type());
    return res;
  }
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c) {
    // Each coordinate is folded in the outermost loop where it is fixed, so c, z and y are not
    // folded again for each pixel.
    const float fc = fold(static_cast<float>(c) - dc, spectrum);
    for (unsigned int z = 0; z < depth; ++z) {
      const float fz = fold(static_cast<float>(z) - dz, depth);
      for (unsigned int y = 0; y < height; ++y) {
        poll(16 * static_cast<uint64>(width));  // up to 16 taps a value
        const float fy = fold(static_cast<float>(y) - dy, height);
        for (unsigned int x = 0; x < width; ++x) {
          const float fx = fold(static_cast<float>(x) - dx, width);
          float v;
          switch (axes) {
            case 4: v = is_clamped ? linear_atXYZC_clamped(fx, fy, fz, fc) : linear_atXYZC(fx, fy, fz, fc, 0); break;
            case 3: v = is_clamped ? linear_atXYZ_clamped(fx, fy, fz, c) : linear_atXYZ(fx, fy, fz, c, 0); break;
            case 2: v = is_clamped ? linear_atXY_clamped(fx, fy, z, c) : linear_atXY(fx, fy, z, c, 0); break;
            default: v = is_clamped ? linear_atX_clamped(fx, y, z, c) : linear_atX(fx, y, z, c, 0);
          }
          *ptrd++ = static_cast<T>(v);
        }
      }
    }
  }
  return res;
}

template<typename T>
Kelm<T> Kelm<T>::get_shift(float dx, float dy, float dz, float dc, unsigned int boundary_conditions,
                           bool interpolation) const {
  using kelm::shift_detail::round_offset;
  if (is_empty()) return Kelm<T>(Kelm<T>::empty());
  const int nx = round_offset(dx), ny = round_offset(dy), nz = round_offset(dz), nc = round_offset(dc);
  // An offset is fractional when rounding changes it: 2.0 passes, 2.5 does not. A single
  // fractional offset sends all four through interpolation; without the flag, 2.5 shifts by 3
  // pixels.
  if (interpolation && (static_cast<float>(nx) != dx || static_cast<float>(ny) != dy ||
                        static_cast<float>(nz) != dz || static_cast<float>(nc) != dc))
    return _get_shift_linear(dx, dy, dz, dc, boundary_conditions);
  Kelm<T> res(*this, false);
  res.shift(nx, ny, nz, nc, boundary_conditions);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::shift(float dx, float dy, float dz, float dc, unsigned int boundary_conditions,
                        bool interpolation) {
  using kelm::shift_detail::round_offset;
  if (is_empty()) return *this;
  const int nx = round_offset(dx), ny = round_offset(dy), nz = round_offset(dz), nc = round_offset(dc);
  // Interpolation reads neighbouring source pixels, so it cannot overwrite them as it goes: the
  // result is built apart and then moved into this image.
  if (interpolation && (static_cast<float>(nx) != dx || static_cast<float>(ny) != dy ||
                        static_cast<float>(nz) != dz || static_cast<float>(nc) != dc))
    return _get_shift_linear(dx, dy, dz, dc, boundary_conditions).move_to(*this);
  // Five integer arguments select the whole-pixel overload, which works on this image directly.
  return shift(nx, ny, nz, nc, boundary_conditions);
}

}  // namespace kelm_library
