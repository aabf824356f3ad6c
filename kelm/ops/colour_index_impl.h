// Colour indexing of Kelm<T> by exhaustive nearest-colour search, with or
// without error diffusion over two working lines, and the reverse mapping of
// colour numbers through a colormap with a boundary condition. Included only
// by instantiation units.
#pragma once

#include <algorithm>
#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace colour_index_detail {

// Number of the colour nearest to the S values v[0], v[stride], ... among the
// N colours of cmap (channel c of colour k at k + c*N): squared distances
// summed over the channels in order, in single precision; the first strictly
// smaller distance wins. S_fixed > 0 unrolls the channel loop.
template<int S_fixed>
inline uint64 nearest(const float* v, uint64 stride, unsigned int S, const float* cmap, uint64 N) {
  float best = 3.4028235e38f;
  uint64 res = 0;
  if (S_fixed == 1) {
    const float v0 = v[0];
    for (uint64 k = 0; k < N; ++k) {
      const float d0 = cmap[k] - v0, dist = d0 * d0;
      if (dist < best) { best = dist; res = k; }
    }
  } else if (S_fixed == 2) {
    const float v0 = v[0], v1 = v[stride];
    const float *c0 = cmap, *c1 = cmap + N;
    for (uint64 k = 0; k < N; ++k) {
      const float d0 = c0[k] - v0, d1 = c1[k] - v1, dist = d0 * d0 + d1 * d1;
      if (dist < best) { best = dist; res = k; }
    }
  } else if (S_fixed == 3) {
    const float v0 = v[0], v1 = v[stride], v2 = v[2 * stride];
    const float *c0 = cmap, *c1 = cmap + N, *c2 = cmap + 2 * N;
    for (uint64 k = 0; k < N; ++k) {
      const float d0 = c0[k] - v0, d1 = c1[k] - v1, d2 = c2[k] - v2, dist = d0 * d0 + d1 * d1 + d2 * d2;
      if (dist < best) { best = dist; res = k; }
    }
  } else {
    for (uint64 k = 0; k < N; ++k) {
      float dist = 0;
      for (unsigned int c = 0; c < S; ++c) {
        const float d = cmap[k + c * N] - v[c * stride];
        dist += d * d;
      }
      if (dist < best) { best = dist; res = k; }
    }
  }
  return res;
}

inline uint64 nearest_any(const float* v, uint64 stride, unsigned int S, const float* cmap, uint64 N) {
  switch (S) {
    case 1: return nearest<1>(v, stride, S, cmap, N);
    case 2: return nearest<2>(v, stride, S, cmap, N);
    case 3: return nearest<3>(v, stride, S, cmap, N);
    default: return nearest<0>(v, stride, S, cmap, N);
  }
}

// Writes the output of one pixel at offset off of res (channel stride whd).
inline void write_pixel(float* res, uint64 off, uint64 whd, bool map_indexes, unsigned int S, const float* cmap,
                        uint64 N, uint64 k) {
  if (map_indexes)
    for (unsigned int c = 0; c < S; ++c) res[off + c * whd] = cmap[k + c * N];
  else
    res[off] = static_cast<float>(k);
}

// Colour number of a value under a boundary condition; false when the zero
// condition leaves the value outside the colormap.
inline bool colour_number(float v, unsigned int boundary_conditions, uint64 N, uint64& k) {
  const int64 t = kelm::cast<int64>(v);  // NaN, infinities, |v| >= 2^63: -2^63
  const uint64 u = static_cast<uint64>(t);
  switch (boundary_conditions) {
    case 1: k = t < 0 ? 0 : (static_cast<uint64>(t) >= N ? N - 1 : static_cast<uint64>(t)); return true;
    case 2: k = u % N; return true;
    case 3: {
      const uint64 r = u % (2 * N);
      k = r < N ? r : 2 * N - 1 - r;
      return true;
    }
    default: k = u; return u < N;
  }
}

}  // namespace colour_index_detail
}  // namespace kelm

template<typename T>
Kelm<T> Kelm<T>::get_index(const Kelm<T>& colormap, float dithering, bool map_indexes) const {
  using namespace kelm::colour_index_detail;
  const uint64 N = static_cast<uint64>(colormap.width) * colormap.height * colormap.depth;
  if (colormap.spectrum != spectrum || (!is_empty() && (!colormap.data || !N)))
    throw KelmArgumentException(KELM_INSTANCE
                                "index(): Instance and specified colormap (%u,%u,%u,%u,%p) have incompatible "
                                "dimensions.",
                                KELM_INSTANCE_ARGS, colormap.width, colormap.height, colormap.depth,
                                colormap.spectrum, static_cast<const void*>(colormap.data));
  if (is_empty()) return Kelm<T>();
  const unsigned int W = width, H = height, D = depth, S = spectrum;
  const uint64 whd = static_cast<uint64>(W) * H * D;
  const T* const cmap = colormap.data;
  Kelm<T> res(W, H, D, map_indexes ? S : 1);
  T* const out = res.data;

  // Each pixel's search is a unit of the work polled for the abort (a
  // colormap can be as large as an image).
  const uint64 search = N * S;
  if (!(dithering > 0)) {
    kelm::for_polled_runs(whd, search, [&](const uint64 begin, const uint64 end) {
      for (uint64 off = begin; off < end; ++off)
        write_pixel(out, off, whd, map_indexes, S, cmap, N, nearest_any(data + off, whd, S, cmap, N));
    });
    return res;
  }

  const float f = (dithering > 1 ? 1.0f : dithering) * 0.0625f;
  T m, M = max_min(m);
  if (m == M && m >= 0 && m <= 255) {
    m = 0;
    M = 255;
  }
  // Two working lines of W + 2 values per channel: one margin value on each
  // side absorbs the error pushed past the edges. Line l, channel c starts at
  // lines + L*(l + 2*c).
  const uint64 L = static_cast<uint64>(W) + 2;
  // (A width of 2^32 - 2 or more cannot be held: the request for the largest
  // expressible lines fails with the allocation error.)
  Kelm<T> lines = L > 0xFFFFFFFFULL ? Kelm<T>(0xFFFFFFFFU, 0xFFFFFFFFU, 2, S)
                                    : Kelm<T>(static_cast<unsigned int>(L), 2, 1, S, T(0));
  const auto row_into = [&](unsigned int line, unsigned int y, unsigned int z) {
    for (unsigned int c = 0; c < S; ++c) {
      T* const dst = lines.data + L * (line + 2 * static_cast<uint64>(c)) + 1;
      if (y < H) std::memcpy(static_cast<void*>(dst), data + offset(0, y, z, c), sizeof(T) * W);
      else std::memset(static_cast<void*>(dst), 0, sizeof(T) * W);
    }
  };
  Kelm<T> clamped(S, 1, 1, 1);  // the clamped values of one pixel
  T* const vals = clamped.data;
  kelm::Abort_poll poll;
  {
    unsigned int cur = 0;
    for (unsigned int z = 0; z < D; ++z) {
      cur = 0;
      row_into(0, 0, z);
      row_into(1, 1, z);
      for (unsigned int y = 0; y < H; ++y) {
        const unsigned int nxt = 1 - cur;
        for (unsigned int x = 0; x < W; ++x) {
          for (unsigned int c = 0; c < S; ++c) {
            T& v = lines.data[L * (cur + 2 * static_cast<uint64>(c)) + x + 1];
            if (v < m) v = m;
            if (v > M) v = M;
            vals[c] = v;
          }
          poll(search);
          const uint64 k = nearest_any(vals, 1, S, cmap, N);
          for (unsigned int c = 0; c < S; ++c) {
            T* const pc = lines.data + L * (cur + 2 * static_cast<uint64>(c)) + x;
            T* const pn = lines.data + L * (nxt + 2 * static_cast<uint64>(c)) + x;
            const T e = (vals[c] - cmap[k + c * N]) * f;
            pc[2] = 7 * e + pc[2];
            pn[0] = 3 * e + pn[0];
            pn[1] = 5 * e + pn[1];
            pn[2] = e + pn[2];
          }
          write_pixel(out, x + W * (y + static_cast<uint64>(H) * z), whd, map_indexes, S, cmap, N, k);
        }
        // The next line becomes the current one; the other takes row y + 2
        // when the slice has one (its margins are left as they are).
        if (y + 2 < H)
          for (unsigned int c = 0; c < S; ++c)
            std::memcpy(static_cast<void*>(lines.data + L * (cur + 2 * static_cast<uint64>(c)) + 1),
                        data + offset(0, y + 2, z, c), sizeof(T) * W);
        cur = nxt;
      }
    }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::index(const Kelm<T>& colormap, float dithering, bool map_indexes) {
  return get_index(colormap, dithering, map_indexes).move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_map(const Kelm<T>& colormap, unsigned int boundary_conditions) const {
  using namespace kelm::colour_index_detail;
  if (spectrum != 1 && colormap.spectrum != 1)
    throw KelmArgumentException(KELM_INSTANCE
                                "map(): Instance and specified colormap (%u,%u,%u,%u,%p) have incompatible "
                                "dimensions.",
                                KELM_INSTANCE_ARGS, colormap.width, colormap.height, colormap.depth,
                                colormap.spectrum, static_cast<const void*>(colormap.data));
  const uint64 N = static_cast<uint64>(colormap.width) * colormap.height * colormap.depth;
  const unsigned int S = colormap.spectrum == 1 ? spectrum : colormap.spectrum;
  if (is_empty() || !colormap.data || !N || !S) return Kelm<T>();
  Kelm<T> res(width, height, depth, S);
  const T* const cmap = colormap.data;
  T* const out = res.data;
  if (colormap.spectrum == 1) {
    kelm::for_polled_runs(size(), 1, [&](const uint64 begin, const uint64 end) {
      for (uint64 off = begin; off < end; ++off) {
        uint64 k;
        out[off] = colour_number(data[off], boundary_conditions, N, k) ? cmap[k] : T(0);
      }
    });
    return res;
  }
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  kelm::for_polled_runs(whd, S, [&](const uint64 begin, const uint64 end) {
    for (uint64 off = begin; off < end; ++off) {
      uint64 k;
      if (colour_number(data[off], boundary_conditions, N, k))
        for (unsigned int c = 0; c < S; ++c) out[off + c * whd] = cmap[k + c * N];
      else
        for (unsigned int c = 0; c < S; ++c) out[off + c * whd] = T(0);
    }
  });
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::map(const Kelm<T>& colormap, unsigned int boundary_conditions) {
  return get_map(colormap, boundary_conditions).move_to(*this);
}

}  // namespace kelm_library
