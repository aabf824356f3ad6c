// The bilateral filter of Kelm<float> through a bilateral grid: the values
// are splatted into cells over space and guide value, the grid is blurred
// with Deriche's filter, and each value is read back by linear
// interpolation. Guide values that are not finite take no part: they splat
// nothing and their pixels keep their values. Included only by
// instantiation units.
#pragma once

#include <cmath>
#include <vector>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/filters/arguments.h"
#include "kelm/geometry/interpolate_impl.h"

namespace kelm_library {

namespace kelm {
namespace filters_detail {

// Cell index of a position, clamped to the grid's n cells.
inline std::uint64_t grid_cell(float position, std::int64_t margin, unsigned int n) {
  const std::int64_t i = kelm::cast_saturate<std::int64_t>(std::floor(position + 0.5f));
  const std::int64_t c = i > INT64_MAX - margin ? INT64_MAX : i + margin;
  return static_cast<std::uint64_t>(c < 0 ? 0 : c >= static_cast<std::int64_t>(n) ? n - 1 : c);
}

// Grid size trunc(f), 0 for a size that is not positive or not a number.
inline unsigned int grid_size(float f) { return f >= 1 ? kelm::cast_saturate<unsigned int>(f) : 0; }

}  // namespace filters_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::blur_bilateral(const Kelm<T>& guide, float sigma_x, float sigma_y, float sigma_z, float sigma_r,
                                 float sampling_x, float sampling_y, float sampling_z, float sampling_r) {
  using namespace kelm::filters_detail;
  if (guide.width != width || guide.height != height || guide.depth != depth || (!is_empty() && guide.is_empty()))
    throw KelmArgumentException(KELM_INSTANCE "blur_bilateral(): Invalid size for specified guide image "
                                "(%u,%u,%u,%u,%p).",
                                KELM_INSTANCE_ARGS, guide.width, guide.height, guide.depth, guide.spectrum,
                                static_cast<const void*>(guide.data));
  if (is_empty() || (!sigma_x && !sigma_y && !sigma_z)) return *this;
  // A guide that shares values with the image, other than the image itself,
  // is read from a copy: the filtered channels must not guide the others.
  const bool is_self = guide.data == data && guide.spectrum == spectrum;
  const Kelm<T> guide_copy = !is_self && guide.is_overlapped(*this) ? Kelm<T>(guide, false) : Kelm<T>();
  const Kelm<T>& G = guide_copy.is_empty() ? guide : guide_copy;
  // Value range of the finite guide values.
  bool has_range = false;
  float edge_min = 0, edge_max = 0;
  kelm::for_polled_runs(G.size(), 1, [&](const uint64 begin, const uint64 end) {
    for (uint64 k = begin; k < end; ++k) {
      const float e = G.data[k];
      if (!std::isfinite(e)) continue;
      if (!has_range) { edge_min = edge_max = e; has_range = true; }
      else if (e < edge_min) edge_min = e;
      else if (e > edge_max) edge_max = e;
    }
  });
  if (!has_range) return *this;
  if (edge_min == edge_max) {
    if (width > 1) deriche(sigma_x, 0, 'x', true);
    if (height > 1) deriche(sigma_y, 0, 'y', true);
    if (depth > 1) deriche(sigma_z, 0, 'z', true);
    return *this;
  }
  const float edge_delta = edge_max - edge_min;
  sigma_x = percentage_of(sigma_x, width);
  sigma_y = percentage_of(sigma_y, height);
  sigma_z = percentage_of(sigma_z, depth);
  if (sigma_r < 0) sigma_r = edge_delta * sigma_r / -100;
  if (!sampling_x) sampling_x = std::max(1.0f, sigma_x);
  if (!sampling_y) sampling_y = std::max(1.0f, sigma_y);
  if (!sampling_z) sampling_z = std::max(1.0f, sigma_z);
  if (!sampling_r) sampling_r = std::max(edge_delta / 256, sigma_r);
  const float ds_x = sigma_x / sampling_x, ds_y = sigma_y / sampling_y, ds_z = sigma_z / sampling_z,
              ds_r = sigma_r / sampling_r;
  const float pf_x = std::trunc(2 * ds_x) + 1, pf_y = std::trunc(2 * ds_y) + 1, pf_z = std::trunc(2 * ds_z) + 1,
              pf_r = std::trunc(2 * ds_r) + 1;
  const unsigned int b_x = grid_size((width - 1) / sampling_x + 1 + 2 * pf_x),
                     b_y = grid_size((height - 1) / sampling_y + 1 + 2 * pf_y),
                     b_z = grid_size((depth - 1) / sampling_z + 1 + 2 * pf_z),
                     b_r = grid_size(edge_delta / sampling_r + 1 + 2 * pf_r);
  if (!b_x || !b_y || !b_z || !b_r) return *this;
  const bool is_3d = depth > 1;
  Kelm<T> grid_values, grid_weights, grid;
  if (is_3d) {
    grid_values.assign(b_x, b_y, b_z, b_r);
    grid_weights.assign(b_x, b_y, b_z, b_r);
  } else {
    grid.assign(b_x, b_y, b_r, 2);
  }
  // The margins are below the grid sizes, which fit 32 bits.
  const std::int64_t p_x = kelm::cast_saturate<std::int64_t>(pf_x), p_y = kelm::cast_saturate<std::int64_t>(pf_y),
                     p_z = kelm::cast_saturate<std::int64_t>(pf_z), p_r = kelm::cast_saturate<std::int64_t>(pf_r);
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  // The cells along x, the same for every row and channel: where a value is
  // splatted, and where it is read back (2D).
  using kelm::interpolate_detail::clamped_cell;
  std::vector<uint64> splat_x;
  std::vector<clamped_cell> slice_x;
  splat_x.reserve(width);
  if (!is_3d) slice_x.reserve(width);
  for (unsigned int x = 0; x < width; ++x) {
    splat_x.push_back(grid_cell(x / sampling_x, p_x, b_x));
    if (!is_3d) slice_x.emplace_back(x / sampling_x + p_x, grid.width);
  }
  kelm::Abort_poll poll;
  for (unsigned int c = 0; c < spectrum; ++c) {
    T* const values = data + whd * c;
    const T* const edges = G.data + whd * (c % G.spectrum);
    Kelm<T>& sums = is_3d ? grid_values : grid;
    const uint64 wc = is_3d ? grid_weights.size() : 0;
    std::fill(sums.data, sums.data + sums.size(), 0.0f);
    if (is_3d) std::fill(grid_weights.data, grid_weights.data + wc, 0.0f);
    // Splat.
    const uint64 GW = b_x, GWH = static_cast<uint64>(b_x) * b_y, GR = is_3d ? GWH * b_z : GWH,
                 G2 = static_cast<uint64>(GWH) * b_r;
    for (unsigned int z = 0; z < depth; ++z)
      for (unsigned int y = 0; y < height; ++y) {
        poll(width);
        const uint64 row = (static_cast<uint64>(z) * height + y) * width;
        const uint64 Y = grid_cell(y / sampling_y, p_y, b_y), Z = is_3d ? grid_cell(z / sampling_z, p_z, b_z) : 0;
        for (unsigned int x = 0; x < width; ++x) {
          const float e = edges[row + x];
          if (!std::isfinite(e)) continue;
          const uint64 X = splat_x[x], R = grid_cell((e - edge_min) / sampling_r, p_r, b_r);
          const uint64 cell = X + Y * GW + Z * GWH + R * GR;
          sums.data[cell] += values[row + x];
          if (is_3d) grid_weights.data[cell] += 1;
          else grid.data[cell + G2] += 1;
        }
      }
    // Blur: space with neumann borders, the range axis with zero borders.
    for (Kelm<T>* g : { &sums, is_3d ? &grid_weights : static_cast<Kelm<T>*>(nullptr) }) {
      if (!g) continue;
      if (g->width > 1) g->deriche(ds_x, 0, 'x', true);
      if (g->height > 1) g->deriche(ds_y, 0, 'y', true);
      if (is_3d) {
        if (g->depth > 1) g->deriche(ds_z, 0, 'z', true);
        g->deriche(ds_r, 0, 'c', false);
      } else {
        g->deriche(ds_r, 0, 'z', false);
      }
    }
    // Slice.
    for (unsigned int z = 0; z < depth; ++z)
      for (unsigned int y = 0; y < height; ++y) {
        poll(16 * static_cast<uint64>(width));  // two trilinear reads a value
        const uint64 row = (static_cast<uint64>(z) * height + y) * width;
        const float Yf = y / sampling_y + p_y, Zf = z / sampling_z + p_z;
        if (!is_3d) {
          // The sums and the weights at the same point of the grid, as
          // volume_point reads them, with the cells along x and y of the row.
          const clamped_cell cy(Yf, grid.height);
          const uint64 gw = grid.width, y0 = cy.i * gw, y1 = cy.next * gw;
          const float* const sums_plane = grid.data, * const weights_plane = grid.data + GWH * grid.depth;
          for (unsigned int x = 0; x < width; ++x) {
            const float e = edges[row + x];
            if (!std::isfinite(e)) continue;
            const clamped_cell& cx = slice_x[x];
            const clamped_cell cz((e - edge_min) / sampling_r + p_r, grid.depth);
            const uint64 z0 = cz.i * GWH, z1 = cz.next * GWH;
            const uint64 i0 = cx.i + y0 + z0, i1 = cx.next + y0 + z0, i2 = cx.i + y1 + z0, i3 = cx.next + y1 + z0,
                         i4 = cx.i + y0 + z1, i5 = cx.next + y0 + z1, i6 = cx.i + y1 + z1, i7 = cx.next + y1 + z1;
            const auto at = [&](const float* const v) {
              return kelm::interpolate_detail::trilinear(v[i0], v[i1], v[i2], v[i3], v[i4], v[i5], v[i6], v[i7],
                                                         cx.d, cy.d, cz.d);
            };
            values[row + x] = at(sums_plane) / at(weights_plane);
          }
          continue;
        }
        for (unsigned int x = 0; x < width; ++x) {
          const float e = edges[row + x];
          if (!std::isfinite(e)) continue;
          const float Xf = x / sampling_x + p_x, Rf = (e - edge_min) / sampling_r + p_r;
          float S, W;
          if (is_3d) {
            S = grid_values.linear_atXYZC_clamped(Xf, Yf, Zf, Rf);
            W = grid_weights.linear_atXYZC_clamped(Xf, Yf, Zf, Rf);
          } else {
            // The sums and the weights at the same point of the grid.
            const kelm::interpolate_detail::volume_point P(Xf, Yf, Rf, grid.width, grid.height, grid.depth);
            S = P.at(grid.data);
            W = P.at(grid.data + GWH * grid.depth);
          }
          values[row + x] = S / W;
        }
      }
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::blur_bilateral(const Kelm<T>& guide, float sigma_s, float sigma_r, float sampling_s,
                                 float sampling_r) {
  const float s = kelm::filters_detail::percentage_of(sigma_s, kelm::filters_detail::max_whd(*this));
  return blur_bilateral(guide, s, s, s, sigma_r, sampling_s, sampling_s, sampling_s, sampling_r);
}

template<typename T>
Kelm<T> Kelm<T>::get_blur_bilateral(const Kelm<T>& guide, float sigma_s, float sigma_r, float sampling_s,
                                    float sampling_r) const {
  Kelm<T> res(*this, false);
  res.blur_bilateral(guide, sigma_s, sigma_r, sampling_s, sampling_r);
  return res;
}

}  // namespace kelm_library
