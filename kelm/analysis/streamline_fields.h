// Field functors of the streamline tracer over image vector fields: directed
// fields (plain vectors, read by bilinear or trilinear interpolation) and
// oriented fields (vectors known up to their sign, whose interpolation
// first turns every cell corner to agree with the cell's first corner).
// Each answers F(c, x, y, z), component c at a position; the oriented ones
// fill their corner cache on c = 0 and read it for c = 1 and 2.
#pragma once

#include <cmath>

#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace streamline_detail {

// The slice of a 2D field that a position reads: the integer part of z,
// kept inside [0, depth - 1] (NaN reads slice 0).
inline unsigned int slice_of(float z, unsigned int depth) {
  if (!(z >= 1) || depth < 2) return 0;
  const float last = static_cast<float>(depth - 1);
  return z >= last ? depth - 1 : static_cast<unsigned int>(z);
}

// Lower cell corner of an oriented read: the integer part of v, minus 1
// for a negative v (-1.5 gives -2, -2 gives -3), as a float so that no
// coordinate overflows.
inline float lower_corner(float v) { return v < 0 ? std::trunc(v) - 1 : std::trunc(v); }

// A corner coordinate kept inside [0, size - 1] (NaN gives 0).
inline unsigned int clamped_index(float v, unsigned int size) {
  if (!(v > 0) || size < 2) return 0;
  const float last = static_cast<float>(size - 1);
  return v >= last ? size - 1 : static_cast<unsigned int>(v);
}

// A corner fraction kept inside [0, 1] (NaN stays NaN).
inline float clamped_fraction(float d) { return d < 0 ? 0.0f : d > 1 ? 1.0f : d; }

}  // namespace streamline_detail
}  // namespace kelm

// A 2-channel field: components 0 and 1 by bilinear interpolation of the
// slice of z (coordinates clamped to the field), component 2 is 0.
class streamline_functor_2d_directed {
 public:
  explicit streamline_functor_2d_directed(const Kelm<float>& field) : ref(field) {}
  float operator()(unsigned int c, float x, float y, float z) const {
    if (c > 1) return 0;
    return ref.linear_atXY_clamped(x, y, kelm::streamline_detail::slice_of(z, ref.depth), c);
  }

 private:
  const Kelm<float>& ref;
};

// A 3-channel field read by trilinear interpolation, coordinates clamped.
class streamline_functor_3d_directed {
 public:
  explicit streamline_functor_3d_directed(const Kelm<float>& field) : ref(field) {}
  float operator()(unsigned int c, float x, float y, float z) const { return ref.linear_atXYZ_clamped(x, y, z, c); }

 private:
  const Kelm<float>& ref;
};

// A 2-channel field of vectors without sign: the four corners of the cell
// of (x, y) in the slice of z, each negated when it points against the
// first corner, then read bilinearly.
class streamline_functor_2d_oriented {
 public:
  explicit streamline_functor_2d_oriented(const Kelm<float>& field) : ref(field), cache(2, 2, 1, 2) {}
  float operator()(unsigned int c, float x, float y, float z) const {
    using namespace kelm::streamline_detail;
    if (c > 1) return 0;
    const float fx = lower_corner(x), fy = lower_corner(y);
    if (!c) {
      const unsigned int xs[2] = { clamped_index(fx, ref.width), clamped_index(fx + 1, ref.width) },
                         ys[2] = { clamped_index(fy, ref.height), clamped_index(fy + 1, ref.height) },
                         zz = slice_of(z, ref.depth);
      for (unsigned int j = 0; j < 2; ++j)
        for (unsigned int i = 0; i < 2; ++i) {
          cache(i, j, 0, 0) = ref(xs[i], ys[j], zz, 0);
          cache(i, j, 0, 1) = ref(xs[i], ys[j], zz, 1);
        }
      const float u = cache(0, 0, 0, 0), v = cache(0, 0, 0, 1);
      for (unsigned int k = 1; k < 4; ++k) {
        float &a = cache(k & 1, k >> 1, 0, 0), &b = cache(k & 1, k >> 1, 0, 1);
        if (a * u + b * v < 0) {
          a = -a;
          b = -b;
        }
      }
    }
    return cache.linear_atXY_clamped(clamped_fraction(x - fx), clamped_fraction(y - fy), 0, c);
  }

 private:
  const Kelm<float>& ref;
  mutable Kelm<float> cache;
};

// The same for a 3-channel field: the eight corners of the cell, read
// trilinearly.
class streamline_functor_3d_oriented {
 public:
  explicit streamline_functor_3d_oriented(const Kelm<float>& field) : ref(field), cache(2, 2, 2, 3) {}
  float operator()(unsigned int c, float x, float y, float z) const {
    using namespace kelm::streamline_detail;
    const float fx = lower_corner(x), fy = lower_corner(y), fz = lower_corner(z);
    if (!c) {
      const unsigned int xs[2] = { clamped_index(fx, ref.width), clamped_index(fx + 1, ref.width) },
                         ys[2] = { clamped_index(fy, ref.height), clamped_index(fy + 1, ref.height) },
                         zs[2] = { clamped_index(fz, ref.depth), clamped_index(fz + 1, ref.depth) };
      for (unsigned int k = 0; k < 2; ++k)
        for (unsigned int j = 0; j < 2; ++j)
          for (unsigned int i = 0; i < 2; ++i)
            for (unsigned int n = 0; n < 3; ++n) cache(i, j, k, n) = ref(xs[i], ys[j], zs[k], n);
      const float u = cache(0, 0, 0, 0), v = cache(0, 0, 0, 1), w = cache(0, 0, 0, 2);
      for (unsigned int k = 1; k < 8; ++k) {
        const unsigned int i = k & 1, j = (k >> 1) & 1, l = k >> 2;
        float &a = cache(i, j, l, 0), &b = cache(i, j, l, 1), &d = cache(i, j, l, 2);
        if (a * u + b * v + d * w < 0) {
          a = -a;
          b = -b;
          d = -d;
        }
      }
    }
    return cache.linear_atXYZ_clamped(clamped_fraction(x - fx), clamped_fraction(y - fy),
                                      clamped_fraction(z - fz), c);
  }

 private:
  const Kelm<float>& ref;
  mutable Kelm<float> cache;
};

}  // namespace kelm_library
