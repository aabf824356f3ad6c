// One-operand value functions of Kelm<T>: the mathematical functions applied
// value by value, clamping, rounding to a multiple, random filling, powers
// with a scalar exponent, running sums, normalisation, the per-pixel norm
// across channels and the norm of the whole image. Included only by
// instantiation units.
#pragma once

#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/random.h"

namespace kelm_library {

namespace kelm {
namespace functions_detail {

// f applied to every value of img, in place (in runs, the abort flag
// polled between them).
template<typename T, typename F> void map(Kelm<T>& img, F f) {
  // Each result overwrites its input at once, so a function that needs figures of the whole image,
  // such as the minimum in normalize(), must have captured them before the call.
  T* const b = img.data;
  for_polled_runs(img.size(), 4, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) b[k] = f(b[k]);
  });
}

// The same on a copy.
template<typename T, typename F> Kelm<T> map_copy(const Kelm<T>& img, F f) {
  // map() writes into res, so res needs values of its own, or the const source would change.
  Kelm<T> res(img, false);
  map(res, f);
  return res;
}

template<typename T> inline T in_double(double (*f)(double), T v) {
  return static_cast<T>(f(static_cast<double>(v)));
}

}  // namespace functions_detail
}  // namespace kelm

// The expression sees each value as v. A comma outside parentheses in it would be split into a
// further macro argument.
#define KELM_VALUE_FUNCTION(name, expression)                                      \
  template<typename T>                                                             \
  Kelm<T> Kelm<T>::name() const {                                                  \
    return kelm::functions_detail::map_copy(*this, [](const T v) -> T { return expression; }); \
  }

// Values outside a function's domain follow the maths library: the square root or logarithm of -1
// is NaN. The sign of NaN is 0, since both comparisons fail, and sinc tests for 0 first because 0
// / 0 would give NaN instead of the limit 1.
KELM_VALUE_FUNCTION(get_abs, std::fabs(v))
KELM_VALUE_FUNCTION(get_sqr, v * v)
KELM_VALUE_FUNCTION(get_sqrt, std::sqrt(v))
KELM_VALUE_FUNCTION(get_sign, static_cast<T>(v < 0 ? -1 : v > 0 ? 1 : 0))
KELM_VALUE_FUNCTION(get_cos, static_cast<T>(std::cos(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_sin, static_cast<T>(std::sin(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_tan, static_cast<T>(std::tan(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_acos, static_cast<T>(std::acos(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_asin, static_cast<T>(std::asin(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_atan, static_cast<T>(std::atan(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_cosh, static_cast<T>(std::cosh(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_sinh, static_cast<T>(std::sinh(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_tanh, static_cast<T>(std::tanh(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_exp, static_cast<T>(std::exp(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_log, static_cast<T>(std::log(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_log2, static_cast<T>(std::log(static_cast<double>(v)) / 0.6931471805599453))
KELM_VALUE_FUNCTION(get_log10, static_cast<T>(std::log10(static_cast<double>(v))))
KELM_VALUE_FUNCTION(get_sinc, v == 0 ? T(1) : static_cast<T>(std::sin(static_cast<double>(v)) / static_cast<double>(v)))

#undef KELM_VALUE_FUNCTION

template<typename T>
Kelm<T> Kelm<T>::get_cut(const T& min_value, const T& max_value) const {
  // Bounds 5 and 2 become lo = 2 and hi = 5, so 7 is cut to 5. Without the ordering, the lambda's
  // first test would send 3 to 5.
  const T lo = min_value < max_value ? min_value : max_value, hi = min_value < max_value ? max_value : min_value;
  return kelm::functions_detail::map_copy(*this, [lo, hi](const T v) -> T { return v < lo ? lo : v > hi ? hi : v; });
}

template<typename T>
Kelm<T> Kelm<T>::get_round(double rounding_value, int rounding_type) const {
  using kelm::functions_detail::map_copy;
  const double x = rounding_value;
  // Written as a negated test so that NaN is caught along with 0 and negatives; the divisions by x
  // below rely on x being positive.
  if (!(x > 0)) return Kelm<T>(*this, false);
  if (x == 1) {
    // Adding a half before the floor sends halves upwards on both sides of zero: 2.5 gives 3 and
    // -2.5 gives -2.
    if (rounding_type == 0) return map_copy(*this, [](const T v) -> T { return std::floor(v + T(0.5)); });
    if (rounding_type == 1) return map_copy(*this, [](const T v) -> T { return std::ceil(v); });
    return map_copy(*this, [](const T v) -> T { return std::floor(v); });
  }
  if (rounding_type < 0)
    return map_copy(*this, [x](const T v) -> T { return static_cast<T>(std::floor(v / x) * x); });
  if (rounding_type > 0)
    return map_copy(*this, [x](const T v) -> T { return static_cast<T>(std::ceil(v / x) * x); });
  return map_copy(*this, [x](const T v) -> T {
    // q - f is the fraction above the lower multiple. With x = 5, 7 gives q = 1.4 and goes down to
    // 5, while 7.5 gives 1.5 and goes up to 10; -7.5 has f = -2 and a fraction of 0.5, so it goes
    // up to -5.
    const double q = v / x, f = std::floor(q);
    return static_cast<T>((q - f < 0.5 ? f : std::ceil(q)) * x);
  });
}

template<typename T>
Kelm<T> Kelm<T>::get_rand(const T& val_min, const T& val_max) const {
  Kelm<T> res(width, height, depth, spectrum);
  // The span is formed in double and may be negative, so reversed bounds work too: from 10 to 20 a
  // draw of 0.25 gives 12.5, from 20 to 10 it gives 17.5.
  const double m = static_cast<double>(val_min), d = static_cast<double>(val_max) - m;
  T* const r = res.data;
  // Runs under one hold of the generator, polled between them.
  kelm::for_polled_runs(res.size(), 4, [&](const uint64 begin, const uint64 end) {
    // Built anew for each run; declared outside the lambda, it would last across the polls as
    // well.
    kelm::Rand_draws draws;
    for (uint64 k = begin; k < end; ++k) r[k] = static_cast<T>(draws.unit() * d + m);
  });
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::pow(double p) {
  using kelm::functions_detail::map;
  if (is_empty()) return *this;
  // Exponents are matched exactly, so one that is merely close to 2 takes std::pow in the last
  // branch. The products stay in T: for v = 2 this one is 16, giving 0.0625. A zero value gives
  // infinity for the negative exponents, and p = 0 gives 1 even for NaN.
  if (p == -4) map(*this, [](const T v) -> T { return T(1) / (((v * v) * v) * v); });
  else if (p == -3) map(*this, [](const T v) -> T { return T(1) / ((v * v) * v); });
  else if (p == -2) map(*this, [](const T v) -> T { return T(1) / (v * v); });
  else if (p == -1) map(*this, [](const T v) -> T { return T(1) / v; });
  else if (p == -0.5) map(*this, [](const T v) -> T { return static_cast<T>(1 / std::sqrt(static_cast<double>(v))); });
  else if (p == 0) map(*this, [](const T) -> T { return T(1); });
  else if (p == 0.25) map(*this, [](const T v) -> T { return std::sqrt(std::sqrt(v)); });
  else if (p == 0.5) map(*this, [](const T v) -> T { return std::sqrt(v); });
  else if (p == 1) return *this;
  else if (p == 2) map(*this, [](const T v) -> T { return v * v; });
  else if (p == 3) map(*this, [](const T v) -> T { return (v * v) * v; });
  else if (p == 4) map(*this, [](const T v) -> T { return ((v * v) * v) * v; });
  else map(*this, [p](const T v) -> T { return static_cast<T>(std::pow(static_cast<double>(v), p)); });
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::cumulate(char axis) {
  if (is_empty()) return *this;
  if (axis >= 'A' && axis <= 'Z') axis = static_cast<char>(axis - 'A' + 'a');
  const uint64 n = size();
  // The stride between two values of a line along the axis, the line
  // length, and how many lines start in each block of stride*length values.
  uint64 stride = 0, length = 0;
  // For a 4x3x2 image with 3 channels, y has stride 4 and length 3, z has 12 and 2, c has 24 and
  // 3. The casts come first so that the products are formed in 64 bits.
  switch (axis) {
    case 'x': stride = 1; length = width; break;
    case 'y': stride = width; length = height; break;
    case 'z': stride = static_cast<uint64>(width) * height; length = depth; break;
    case 'c': stride = static_cast<uint64>(width) * height * depth; length = spectrum; break;
    default: {
      // The sum lives outside the lambda to carry over from one run to the next, so the runs must
      // be taken in order: 3, 1, 2 becomes 3, 4, 6.
      T s = 0;
      kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
        for (uint64 k = begin; k < end; ++k) data[k] = s = static_cast<T>(s + data[k]);
      });
      return *this;
    }
  }
  kelm::Abort_poll poll;
  if (stride == 1) {
    for (T *line = data, *const pe = data + n; line < pe; line += length) {
      // The sum restarts with every row; nothing carries over from the row before.
      T s = 0;
      for (uint64 k = 0; k < length; ++k) line[k] = s = static_cast<T>(s + line[k]);
      poll(length);
    }
    return *this;
  }
  // Lines across rows, slices or channels: whole runs of stride values are
  // added to the running sums of the previous run, which starts from 0.
  const uint64 block = stride * length;
  for (T* b = data; b < data + n; b += block) {
    // Adding 0 turns -0 into +0, as starting from s = 0 does on the x path, so all axes treat the
    // first value alike.
    for (uint64 k = 0; k < stride; ++k) b[k] = static_cast<T>(T(0) + b[k]);
    for (uint64 l = 1; l < length; ++l) {
      T* const cur = b + l * stride;
      const T* const prev = cur - stride;
      // prev already holds finished sums, so l must increase: rows (1, 2), (3, 4), (5, 6) along y
      // become (1, 2), (4, 6), (9, 12).
      for (uint64 k = 0; k < stride; ++k) cur[k] = static_cast<T>(prev[k] + cur[k]);
      poll(stride);
    }
  }
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_cumulate(const char* axes) const {
  Kelm<T> res(*this, false);
  // Each pass works on the result of the one before, so "xy" gives sums over rectangles from the
  // origin. A separator counts as an axis too: the comma in "x,y" would add a pass over the whole
  // buffer. Null gives a plain copy.
  if (axes)
    for (const char* a = axes; *a; ++a) res.cumulate(*a);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::normalize(const T& min_value, const T& max_value) {
  if (is_empty()) return *this;
  T m = 0;
  const T M = max_min(m);
  // A constant image has range 0, which would be a divisor below. The fill is min_value as passed,
  // not lo: bounds 255 and 0 give 255.
  if (m == M) {
    const T v = min_value;
    kelm::functions_detail::map(*this, [v](const T) -> T { return v; });
    return *this;
  }
  const T lo = min_value < max_value ? min_value : max_value, hi = min_value < max_value ? max_value : min_value;
  if (M == hi && m == lo) return *this;
  const T range = M - m, target = hi - lo;
  // With values from 10 to 20 and bounds 0 and 255, 15 becomes (5 / 10) * 255 + 0 = 127.5.
  // Reversed bounds do not invert the image, since lo and hi are already ordered.
  kelm::functions_detail::map(*this, [m, range, target, lo](const T v) -> T { return ((v - m) / range) * target + lo; });
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_norm(int norm_type) const {
  if (is_empty()) return Kelm<T>();
  // For a single value, every type but the count reduces to its magnitude, so no accumulation is
  // needed.
  if (norm_type != 0 && spectrum == 1) return get_abs();
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  // The zero fill is the starting accumulator for every type below.
  Kelm<T> res(width, height, depth, 1, T(0));
  T* const r = res.data;
  // Channel planes are combined one after the other, channel 0 first, so
  // every pixel meets its channel values in increasing order.
  const auto combine = [&](auto f) {
    for (unsigned int c = 0; c < spectrum; ++c) {
      const T* const s = data + c * whd;
      kelm::for_polled_runs(whd, 2, [&](const uint64 begin, const uint64 end) {
        for (uint64 k = begin; k < end; ++k) r[k] = f(r[k], s[k]);
      });
    }
  };
  // A pixel with channels 3 and -4 gives 2 for type 0, 7 for type 1, 5 for type 2 and 4 for type
  // -1. Roots are taken only after all channels are combined. Type -1 passes over NaN, because its
  // comparison fails.
  switch (norm_type) {
    case 0: combine([](const T acc, const T v) -> T { return v != 0 ? acc + 1 : acc; }); break;
    case 1: combine([](const T acc, const T v) -> T { return acc + std::fabs(v); }); break;
    case 2:
      combine([](const T acc, const T v) -> T { return acc + v * v; });
      kelm::functions_detail::map(res, [](const T v) -> T { return std::sqrt(v); });
      break;
    case -1: combine([](const T acc, const T v) -> T { const T a = std::fabs(v); return a > acc ? a : acc; }); break;
    default: {
      const T p = static_cast<T>(norm_type), ip = T(1) / p;
      combine([p](const T acc, const T v) -> T { return acc + std::pow(std::fabs(v), p); });
      kelm::functions_detail::map(res, [ip](const T v) -> T { return std::pow(v, ip); });
    }
  }
  return res;
}

template<typename T>
double Kelm<T>::magnitude(int magnitude_type) const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "magnitude(): Empty instance.", KELM_INSTANCE_ARGS);
  const T* const b = data;
  const uint64 n = size();
  // Shared by all runs through the capture, so it accumulates over the whole image and must be
  // updated by one run at a time.
  double res = 0;
  kelm::for_polled_runs(n, 1, [&](const uint64 begin, const uint64 end) {
    if (magnitude_type == 1) {
      for (uint64 k = begin; k < end; ++k) res += static_cast<double>(std::fabs(b[k]));
    } else if (magnitude_type == -1) {
      for (uint64 k = begin; k < end; ++k) {
        const double a = static_cast<double>(std::fabs(b[k]));
        if (a > res) res = a;
      }
    } else {
      for (uint64 k = begin; k < end; ++k) res += static_cast<double>(b[k] * b[k]);
    }
  });
  // Only the sum of squares needs a root: 3 and -4 sum to 25 and give 5.
  return magnitude_type == 1 || magnitude_type == -1 ? res : std::sqrt(res);
}

}  // namespace kelm_library
