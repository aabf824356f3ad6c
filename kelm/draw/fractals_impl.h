// Fractals: Mandelbrot and Julia sets through a complex window and a palette,
// and the plasma fractal by midpoint displacement with the library's random
// generator. Long loops test the current run's abort flag once per row.
// Included only by instantiation units.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/random.h"

namespace kelm_library {

namespace kelm {
namespace fractal_detail {

// Value of an escaped point with the fractional count nu, read along the
// palette entries e[0], e[1], ... e[n - 1] of one channel.
inline float palette_at(const float* e, uint64 n, float nu) {
  if (nu < 0) return e[0];
  uint64 i = 0;
  float d = nu;  // a count that is not a number reads entry 0 and stays not a number
  if (nu == nu) {
    const float f = nu < static_cast<float>(n - 1) ? nu : static_cast<float>(n - 1);
    i = cast_saturate<uint64>(f);
    if (i > n - 1) i = n - 1;  // the float of n - 1 may round above it
    d = f - static_cast<float>(i);
  }
  const uint64 j = d > 0 && i + 1 < n ? i + 1 : i;
  return (e[j] - e[i]) * d + e[i];
}

// floor modulo: the non-negative remainder of a by n.
inline std::int64_t wrap(std::int64_t a, std::int64_t n) {
  const std::int64_t r = a % n;
  return r < 0 ? r + n : r;
}

}  // namespace fractal_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::draw_mandelbrot(int x0, int y0, int x1, int y1, const Kelm<T>& colormap, float opacity,
                                  double z0r, double z0i, double z1r, double z1i, unsigned int iteration_max,
                                  bool is_normalized_iteration, bool is_julia_set, double param_r,
                                  double param_i) {
  if (is_empty()) return *this;
  // Palette: P entries of s channels, the colour map's values in storage order.
  const float* palette = nullptr;
  uint64 P = 0;
  if (colormap.data && colormap.size()) {
    if (colormap.spectrum != spectrum)
      throw KelmArgumentException(KELM_INSTANCE "draw_mandelbrot(): Instance and specified colormap "
                                                "(%u,%u,%u,%u,%p) have incompatible dimensions.",
                                  KELM_INSTANCE_ARGS, colormap.width, colormap.height, colormap.depth,
                                  colormap.spectrum, static_cast<const void*>(colormap.data));
    palette = colormap.data;
    P = colormap.size() / colormap.spectrum;
  }
  const std::int64_t W = width, H = height;
  auto clamp = [](std::int64_t v, std::int64_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  const std::int64_t px0 = clamp(x0, W), px1 = clamp(x1, W), py0 = clamp(y0, H), py1 = clamp(y1, H);
  if (py0 > py1 || px0 > px1) return *this;

  const bool is_replace = opacity >= 1;
  const float nopacity = opacity < 0 ? -opacity : opacity, copacity = 1 - (opacity > 0 ? opacity : 0.0f);
  const uint64 plane = static_cast<uint64>(width) * height * depth;
  const float ln2 = 0.693147182f;
  for (std::int64_t q = py0; q <= py1; ++q) {
    kelm::test_abort();
    const double y = static_cast<double>(q) * (z1i - z0i) / H + z0i;
    for (std::int64_t p = px0; p <= px1; ++p) {
      const double x = static_cast<double>(p) * (z1r - z0r) / W + z0r;
      double zr, zi, cr, ci;
      if (is_julia_set) { zr = x; zi = y; cr = param_r; ci = param_i; }
      else { zr = param_r; zi = param_i; cr = x; ci = y; }
      // The count runs past iteration_max, so it is held in 64 bits.
      uint64 n = 1;
      bool is_inside = false;
      double m = 0;
      for (;;) {
        if (n > iteration_max) { is_inside = true; break; }
        if (!(n & 0xFFFFF)) kelm::test_abort();  // a huge iteration count takes long even for one pixel
        m = zr * zr + zi * zi;
        if (m > 4 || m != m) break;
        const double nzr = (zr * zr - zi * zi) + cr;
        zi = zi * (zr + zr) + ci;
        zr = nzr;
        ++n;
      }
      float nu = 0;
      if (!is_inside && is_normalized_iteration) {
        const float mf = static_cast<float>(m);
        nu = std::log(std::log(std::fabs(mf))) / -ln2 + static_cast<float>(n + 1);
      }
      T* ptrd = data + (p + q * W);
      for (unsigned int c = 0; c < spectrum; ++c, ptrd += plane) {
        const float* const e = palette ? palette + static_cast<uint64>(c) * P : nullptr;
        float v;
        if (is_inside) v = e ? e[0] : 0.0f;
        else if (!is_normalized_iteration) v = e ? e[n < P - 1 ? n : P - 1] : static_cast<float>(n);
        else v = e ? kelm::fractal_detail::palette_at(e, P, nu) : nu;
        *ptrd = is_replace ? v : *ptrd * copacity + v * nopacity;
      }
    }
  }
  return *this;
}

template<typename T>
Kelm<T> Kelm<T>::get_draw_mandelbrot(const Kelm<T>& colormap, float opacity, double z0r, double z0i, double z1r,
                                     double z1i, unsigned int iteration_max, bool is_normalized_iteration,
                                     bool is_julia_set, double param_r, double param_i) const {
  Kelm<T> res(*this, false);
  const int xm = static_cast<int>(res.width < 0x80000000U ? res.width - 1 : 0x7FFFFFFFU),
            ym = static_cast<int>(res.height < 0x80000000U ? res.height - 1 : 0x7FFFFFFFU);
  res.draw_mandelbrot(0, 0, xm, ym, colormap, opacity, z0r, z0i, z1r, z1i, iteration_max, is_normalized_iteration,
                      is_julia_set, param_r, param_i);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::draw_plasma(float alpha, float beta, unsigned int scale) {
  if (is_empty() || scale == 0 || scale >= 31) return *this;  // 2^31 and above give no step
  using kelm::fractal_detail::wrap;
  const std::int64_t delta0 = std::int64_t(1) << scale, w = width, h = height;
  for (unsigned int c = 0; c < spectrum; ++c)
    for (unsigned int z = 0; z < depth; ++z) {
      Kelm<T> plane = get_shared_slices(z, z, c);
      T* const p = plane.data;
      for (std::int64_t delta = delta0; delta > 1; delta /= 2) {
        const std::int64_t half = delta / 2;
        const double R = static_cast<double>(static_cast<float>(delta) * alpha + beta);
        // The new value of a point from the float sum of its four terms.
        auto displaced = [R](float sum) {
          const double u = kelm::_rand(0, false) / 16777215.0, noise = R * ((u + u) - 1);
          const float mean = 0.25f * sum;
          const double v = static_cast<double>(mean) + noise;
          if (v > FLT_MAX) return FLT_MAX;
          if (v < -FLT_MAX) return -FLT_MAX;
          return static_cast<float>(v);
        };
        auto at = [p, w](std::int64_t x, std::int64_t y) -> T& { return p[x + y * w]; };
        // Centres of the cells.
        for (std::int64_t ya = 0; ya < h; ya += delta) {
          kelm::test_abort();
          for (std::int64_t xa = 0; xa < w; xa += delta) {
            const std::int64_t xb = (xa + delta) % w, yb = (ya + delta) % h, xc = (xa + half) % w,
                               yc = (ya + half) % h;
            at(xc, yc) = displaced(at(xa, ya) + at(xa, yb) + at(xb, ya) + at(xb, yb));
          }
        }
        // Midpoints of the horizontal cell edges.
        for (std::int64_t y = -half; y < h; y += delta) {
          kelm::test_abort();
          for (std::int64_t xa = 0; xa < w; xa += delta) {
            const std::int64_t ym = wrap(y, h), xb = (xa + delta) % w, yb = wrap(y + delta, h),
                               xc = (xa + half) % w, yc = wrap(y + half, h);
            at(xc, yc) = displaced(at(xc, ym) + at(xa, yc) + at(xc, yb) + at(xb, yc));
          }
        }
        // Midpoints of the vertical cell edges.
        for (std::int64_t ya = 0; ya < h; ya += delta) {
          kelm::test_abort();
          for (std::int64_t x = -half; x < w; x += delta) {
            const std::int64_t xm = wrap(x, w), xb = wrap(x + delta, w), yb = (ya + delta) % h,
                               xc = wrap(x + half, w), yc = (ya + half) % h;
            at(xc, yc) = displaced(at(xc, ya) + at(xm, yc) + at(xc, yb) + at(xb, yc));
          }
        }
        // The grid corners again, from the edge midpoints around them.
        for (std::int64_t y = -half; y < h; y += delta) {
          kelm::test_abort();
          for (std::int64_t x = -half; x < w; x += delta) {
            const std::int64_t ym = wrap(y, h), xm = wrap(x, w), xb = wrap(x + delta, w), yb = wrap(y + delta, h),
                               xc = wrap(x + half, w), yc = wrap(y + half, h);
            at(xc, yc) = displaced(at(xc, ym) + at(xm, yc) + at(xc, yb) + at(xb, yc));
          }
        }
      }
    }
  return *this;
}

}  // namespace kelm_library
