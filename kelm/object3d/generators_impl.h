// The object generators of Kelm<float>: elevation surfaces (one quadrangle
// per grid cell), isolines (marching squares), isosurfaces (marching cubes),
// spheres (a subdivided icosahedron) and the appending of one object to
// another. Included only by instantiation units.
#pragma once

#include <cmath>
#include <cstring>
#include <new>
#include <utility>


#include "kelm/core/abort.h"
#include "kelm/core/convert.h"
#include "kelm/core/list.h"
#include "kelm/core/memory.h"
#include "kelm/object3d/field_functors.h"
#include "kelm/object3d/marching_tables.h"

namespace kelm_library {

namespace kelm {
namespace object3d_detail {

// Entries of k values gathered one after another (the x, y, z of vertices,
// the indices of primitives) in the rows of an image of width k, whose
// height doubles as it fills: a growth that cannot be met fails with the
// image's allocation error. At most 2^31 - 1 entries, so that an entry's
// index is also an int.
template<typename t, unsigned int k>
class gathered_entries {
 public:
  unsigned int size() const { return count_; }
  const t* entry(unsigned int i) const { return rows_.data + static_cast<uint64>(k) * i; }
  // The k values of a new last entry, to be set.
  t* add() {
    if (count_ == rows_.height) grow();
    return rows_.data + static_cast<uint64>(k) * count_++;
  }

 private:
  void grow() {
    if (count_ >= 0x7FFFFFFFU) throw std::bad_alloc();
    const unsigned int rows = count_ < 1024 ? 1024 : count_ >= 0x40000000U ? 0x7FFFFFFFU : 2 * count_;
    Kelm<t> larger(k, rows, 1, 1);
    if (count_) std::memcpy(larger.data, rows_.data, sizeof(t) * k * static_cast<uint64>(count_));
    larger.swap(rows_);
  }
  Kelm<t> rows_;
  unsigned int count_ = 0;
};

typedef gathered_entries<float, 3> gathered_vertices;

// The (N,3) vertex image of the gathered vertices.
inline Kelm<float> vertex_image(const gathered_vertices& xyz) {
  const unsigned int n = xyz.size();
  if (!n) return Kelm<float>();
  Kelm<float> res(n, 3, 1, 1);
  float *const px = res.data, *const py = px + n, *const pz = py + n;
  for (unsigned int i = 0; i < n; ++i) {
    const float* const v = xyz.entry(i);
    px[i] = v[0];
    py[i] = v[1];
    pz[i] = v[2];
  }
  return res;
}

// A list of n images of k values each (its records and their buffers: the
// primitives or the colours of an object) must fit in the memory the
// process can get before it is built: one that cannot fails at once with
// the list's allocation error, instead of after millions of small buffers.
template<typename t>
void check_list_fits(const KelmList<t>& list, uint64 n, unsigned int k) {
  // The records of the list's capacity (16 or the power of two not below
  // n), and n buffers of k values.
  uint64 capacity = 16;
  while (capacity < n && capacity < (1ULL << 62)) capacity <<= 1;
  const uint64 most = ~static_cast<uint64>(0), record = sizeof(Kelm<t>), each = k * sizeof(t),
               records = capacity > most / record ? most : capacity * record,
               buffers = n > most / each ? most : n * each, bytes = records > most - buffers ? most : records + buffers;
  if (n <= 0x80000000ULL && kelm::fits_in_memory(bytes)) return;
  throw KelmInstanceException("[instance(%u,%u,%p)] KelmList<%s>::assign(): Failed to allocate memory (%s) for %lu "
                              "images.",
                              list.width, list.allocated_width, static_cast<const void*>(list.data),
                              KelmList<t>::pixel_type(),
                              kelm::strbuffersize(bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes)),
                              static_cast<unsigned long>(n));
}

// The primitives of k indices each, in order: n entries of k values.
inline void primitive_list(const unsigned int* indices, unsigned int n, unsigned int k,
                           KelmList<unsigned int>& primitives) {
  check_list_fits(primitives, n, k);
  primitives.assign(n);
  for (unsigned int i = 0; i < n; ++i) {
    unsigned int* const p = primitives[i].assign(1, k, 1, 1).data;
    for (unsigned int j = 0; j < k; ++j) p[j] = indices[static_cast<uint64>(k) * i + j];
  }
}

template<unsigned int k>
inline void primitive_list(const gathered_entries<unsigned int, k>& indices, KelmList<unsigned int>& primitives) {
  primitive_list(indices.size() ? indices.entry(0) : nullptr, indices.size(), k, primitives);
}

// Sample count of the isoline and isosurface family: s >= 0 a count, s < 0
// a percentage of the extent plus one, rounded; below 1 (a reversed box) and
// 0 count 1.
inline unsigned int marching_count(int s, float extent) {
  if (s >= 0) return s ? static_cast<unsigned int>(s) : 1U;
  const float v = std::floor(static_cast<float>(-static_cast<int64>(s)) * extent / 100 + 1 + 0.5f);
  if (!(v >= 1)) return 1U;
  return kelm::cast_saturate<unsigned int>(v);
}

// Marching cubes over nx x ny x nz samples. 'upper' fills the value of
// corners 4 to 7 of a cell (and stores them in the upper plane): the formula
// form evaluates them cell by cell, the voxel form reads a plane filled once
// per slab. Both give the same values for a field without side effects. With
// is_skipping (the voxel form, whose planes are whole before their cells are
// visited), a row of cells whose four sample rows lie all on one side is
// passed over: it makes nothing.
template<bool is_skipping, typename Lower, typename Slab, typename Upper>
void march_cubes(unsigned int nx, unsigned int ny, unsigned int nz, float x0, float y0, float z0, float dx,
                 float dy, float dz, float isovalue, Lower fill_lower, Slab start_slab, Upper upper,
                 gathered_vertices& xyz, gathered_entries<unsigned int, 3>& triangles) {
  // The value planes: filled by the field (formula form; the voxel form
  // reads the image's own slices, as the two callbacks give them), and the
  // vertex slots of the edges along x, y and z of each sample of a plane.
  Kelm<float> lower_store, upper_store;
  if (!is_skipping) {
    lower_store.assign(nx, ny, 1, 1);
    upper_store.assign(nx, ny, 1, 1);
  }
  Kelm<int> lower_slots(3, nx, ny, 1, -1), upper_slots(3, nx, ny, 1, -1);
  Kelm<unsigned char> lower_dirty(ny, 1, 1, 1, 0), upper_dirty(ny, 1, 1, 1, 0);
  // Per sample row: 0 all not below, 1 all below, 2 both; per sample: 1
  // below, 0 not.
  Kelm<unsigned char> lower_rows, upper_rows, lower_flags, upper_flags;
  if (is_skipping) {
    lower_rows.assign(ny, 1, 1, 1);
    upper_rows.assign(ny, 1, 1, 1);
    lower_flags.assign(nx, ny, 1, 1);
    upper_flags.assign(nx, ny, 1, 1);
  }
  const float* lower_values = fill_lower(lower_store.data);
  float* upper_values = nullptr;
  const auto summarize = [&](const float* values, unsigned char* rows, unsigned char* flags) {
    for (unsigned int y = 0; y < ny; ++y) {
      const uint64 o = static_cast<uint64>(nx) * y;
      unsigned int below = 0;
      for (unsigned int x = 0; x < nx; ++x) below += (flags[o + x] = values[o + x] < isovalue);
      rows[y] = below == nx ? 1 : below ? 2 : 0;
    }
  };
  if (is_skipping) summarize(lower_values, lower_rows.data, lower_flags.data);
  float Z = z0;
  for (unsigned int zi = 0; zi + 1 < nz; ++zi) {
    kelm::test_abort();
    const float nZ = Z + dz;
    // The upper slots all -1 again: only the rows that cells wrote into.
    for (unsigned int y = 0; y < ny; ++y)
      if (upper_dirty[y]) {
        std::fill(upper_slots.data + 3 * static_cast<uint64>(nx) * y,
                  upper_slots.data + 3 * static_cast<uint64>(nx) * (y + 1), -1);
        upper_dirty[y] = 0;
      }
    // The spare buffer: the one the lower plane does not use.
    float* const spare = lower_values == lower_store.data ? upper_store.data : lower_store.data;
    upper_values = start_slab(zi, spare);
    if (is_skipping) summarize(upper_values, upper_rows.data, upper_flags.data);
    float Y = y0;
    for (unsigned int yi = 0; yi + 1 < ny; ++yi) {
      const float nY = Y + dy;
      if (is_skipping) {
        const unsigned char r = lower_rows[yi];
        if (r != 2 && lower_rows[yi + 1] == r && upper_rows[yi] == r && upper_rows[yi + 1] == r) {
          Y = nY;
          continue;
        }
      }
      float X = x0;
      for (unsigned int xi = 0; xi + 1 < nx; ++xi) {
        if (is_skipping && xi + 8 <= nx) {
          // Seven cells whose eight corner columns lie all on one side.
          const uint64 o = xi + static_cast<uint64>(nx) * yi;
          uint64 a, b, c, d;
          std::memcpy(&a, &lower_flags[o], 8);
          std::memcpy(&b, &lower_flags[o + nx], 8);
          std::memcpy(&c, &upper_flags[o], 8);
          std::memcpy(&d, &upper_flags[o + nx], 8);
          if ((a == 0 || a == 0x0101010101010101ULL) && a == b && a == c && a == d) {
            for (unsigned int k = 0; k < 7; ++k) X = X + dx;
            xi += 6;
            continue;
          }
        }
        const float nX = X + dx;
        const uint64 o = xi + static_cast<uint64>(nx) * yi;
        const float val0 = lower_values[o], val1 = lower_values[o + 1], val2 = lower_values[o + 1 + nx],
                    val3 = lower_values[o + nx];
        float val4, val5, val6, val7;
        upper(o, X, Y, nX, nY, nZ, upper_values, val4, val5, val6, val7);
        const unsigned int c = (val0 < isovalue ? 1U : 0U) | (val1 < isovalue ? 2U : 0U) |
                               (val2 < isovalue ? 4U : 0U) | (val3 < isovalue ? 8U : 0U) |
                               (val4 < isovalue ? 16U : 0U) | (val5 < isovalue ? 32U : 0U) |
                               (val6 < isovalue ? 64U : 0U) | (val7 < isovalue ? 128U : 0U);
        if (c && c != 255) {
          lower_dirty[yi] = lower_dirty[yi + 1] = upper_dirty[yi] = upper_dirty[yi + 1] = 1;
          const unsigned int edges = marching_cubes_edges[c];
          int slot_vertex[12];
          const auto vertex = [&](int& slot, float x, float y, float z) {
            if (slot < 0) {
              slot = static_cast<int>(xyz.size());
              float* const v = xyz.add();
              v[0] = x;
              v[1] = y;
              v[2] = z;
            }
            return slot;
          };
          int *const lo = lower_slots.data, *const up = upper_slots.data;
          const uint64 o1 = o + 1, on = o + nx, o1n = o + 1 + nx;
          if (edges & 1) slot_vertex[0] = vertex(lo[3 * o], (isovalue - val0) * dx / (val1 - val0) + X, Y, Z);
          if (edges & 2) slot_vertex[1] = vertex(lo[3 * o1 + 1], nX, (isovalue - val1) * dy / (val2 - val1) + Y, Z);
          if (edges & 4) slot_vertex[2] = vertex(lo[3 * on], (isovalue - val3) * dx / (val2 - val3) + X, nY, Z);
          if (edges & 8) slot_vertex[3] = vertex(lo[3 * o + 1], X, (isovalue - val0) * dy / (val3 - val0) + Y, Z);
          if (edges & 16) slot_vertex[4] = vertex(up[3 * o], (isovalue - val4) * dx / (val5 - val4) + X, Y, nZ);
          if (edges & 32)
            slot_vertex[5] = vertex(up[3 * o1 + 1], nX, (isovalue - val5) * dy / (val6 - val5) + Y, nZ);
          if (edges & 64) slot_vertex[6] = vertex(up[3 * on], (isovalue - val7) * dx / (val6 - val7) + X, nY, nZ);
          if (edges & 128)
            slot_vertex[7] = vertex(up[3 * o + 1], X, (isovalue - val4) * dy / (val7 - val4) + Y, nZ);
          if (edges & 256) slot_vertex[8] = vertex(lo[3 * o + 2], X, Y, (isovalue - val0) * dz / (val4 - val0) + Z);
          if (edges & 512)
            slot_vertex[9] = vertex(lo[3 * o1 + 2], nX, Y, (isovalue - val1) * dz / (val5 - val1) + Z);
          if (edges & 1024)
            slot_vertex[10] = vertex(lo[3 * o1n + 2], nX, nY, (isovalue - val2) * dz / (val6 - val2) + Z);
          if (edges & 2048)
            slot_vertex[11] = vertex(lo[3 * on + 2], X, nY, (isovalue - val3) * dz / (val7 - val3) + Z);
          const signed char* const t = marching_cubes_triangles[c];
          for (unsigned int k = 0; t[k] >= 0; k += 3) {
            unsigned int* const triangle = triangles.add();
            triangle[0] = static_cast<unsigned int>(slot_vertex[t[k]]);
            triangle[1] = static_cast<unsigned int>(slot_vertex[t[k + 2]]);
            triangle[2] = static_cast<unsigned int>(slot_vertex[t[k + 1]]);
          }
        }
        X = nX;
      }
      Y = nY;
    }
    lower_values = upper_values;
    lower_slots.swap(upper_slots);
    lower_dirty.swap(upper_dirty);
    lower_rows.swap(upper_rows);
    lower_flags.swap(upper_flags);
    Z = nZ;
  }
}

}  // namespace object3d_detail
}  // namespace kelm

//--- Elevation surfaces ----------------------------------------------------------------

template<typename T>
template<typename tfunc>
Kelm<T> Kelm<T>::elevation3d(KelmList<unsigned int>& primitives, const tfunc& func, float x0, float y0, float x1,
                             float y1, int size_x, int size_y) {
  const float nx0 = x0 < x1 ? x0 : x1, nx1 = x0 < x1 ? x1 : x0, ny0 = y0 < y1 ? y0 : y1, ny1 = y0 < y1 ? y1 : y0;
  const auto count = [](int s, float extent) {
    if (s >= 0) return static_cast<int64>(s);
    return kelm::cast<int64>(static_cast<float>(-static_cast<int64>(s)) * extent / 100);
  };
  int64 nx = count(size_x, nx1 - nx0), ny = count(size_y, ny1 - ny0);
  if (!nx) nx = 1;
  if (!ny) ny = 1;
  if (nx < 2 || ny < 2 || nx > 4294967295LL || ny > 4294967295LL)
    throw KelmArgumentException("Kelm<%s>::elevation3d(): Invalid specified size (%d,%d).", pixel_type(),
                                kelm::cast_saturate<int>(nx), kelm::cast_saturate<int>(ny));
  const uint64 nv = static_cast<uint64>(nx) * static_cast<uint64>(ny);
  if (nv > 4294967295ULL)
    throw KelmArgumentException("Kelm<%s>::elevation3d(): Invalid specified size (%d,%d).", pixel_type(),
                                kelm::cast_saturate<int>(nx), kelm::cast_saturate<int>(ny));
  const unsigned int NX = static_cast<unsigned int>(nx), NY = static_cast<unsigned int>(ny);
  kelm::object3d_detail::check_list_fits(primitives, static_cast<uint64>(NX - 1) * (NY - 1), 4);
  Kelm<T> vertices(static_cast<unsigned int>(nv), 3, 1, 1);
  T *const px = vertices.data, *const py = px + nv, *const pz = py + nv;
  for (unsigned int y = 0; y < NY; ++y) {
    kelm::test_abort();
    const float Y = (ny1 - ny0) * y / (NY - 1) + ny0;
    for (unsigned int x = 0; x < NX; ++x) {
      const float X = (nx1 - nx0) * x / (NX - 1) + nx0;
      const uint64 p = x + static_cast<uint64>(NX) * y;
      px[p] = static_cast<float>(x);
      py[p] = static_cast<float>(y);
      pz[p] = func(X, Y);
    }
  }
  primitives.assign((NX - 1) * (NY - 1));
  unsigned int l = 0;
  for (unsigned int y = 0; y + 1 < NY; ++y)
    for (unsigned int x = 0; x + 1 < NX; ++x) {
      const unsigned int p = x + NX * y;
      unsigned int* const q = primitives[l++].assign(1, 4, 1, 1).data;
      q[0] = p;
      q[1] = p + NX;
      q[2] = p + NX + 1;
      q[3] = p + 1;
    }
  return vertices;
}

template<typename T>
Kelm<T> Kelm<T>::get_elevation3d(KelmList<unsigned int>& primitives, KelmList<float>& colors,
                                 const Kelm<float>& elevation) const {
  if (elevation.width != width || elevation.height != height || elevation.depth > 1 || elevation.spectrum > 1)
    throw KelmArgumentException(KELM_INSTANCE "get_elevation3d(): Instance and specified elevation (%u,%u,%u,%u,%p) "
                                              "have incompatible dimensions.",
                                KELM_INSTANCE_ARGS, elevation.width, elevation.height, elevation.depth,
                                elevation.spectrum, static_cast<const void*>(elevation.data));
  if (is_empty()) return Kelm<T>(*this, false);
  float m = data[0], M = data[0];
  for (uint64 k = 1, n = size(); k < n; ++k) {
    if (data[k] < m) m = data[k];
    if (data[k] > M) M = data[k];
  }
  if (M == m) M = m + 1;
  const float range = M - m;
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  colors.assign();
  if (width > 1 && height > 1) {
    kelm::object3d_detail::check_list_fits(colors, static_cast<uint64>(width - 1) * (height - 1), 3);
    colors.assign((width - 1) * (height - 1));
    unsigned int l = 0;
    const auto level = [&](float v) { return static_cast<float>(kelm::cast<int>((v - m) * 255 / range)); };
    for (unsigned int y = 0; y + 1 < height; ++y)
      for (unsigned int x = 0; x + 1 < width; ++x) {
        const uint64 o = x + static_cast<uint64>(width) * y;
        float* const k = colors[l++].assign(1, 3, 1, 1).data;
        k[0] = level(data[o]);
        k[1] = spectrum > 1 ? level(data[o + whd]) : k[0];
        k[2] = spectrum > 2 ? level(data[o + 2 * whd]) : spectrum > 1 ? 0 : k[0];
      }
  }
  const pixel_functor2d func(elevation);
  return elevation3d(primitives, func, 0, 0, width - 1.0f, height - 1.0f, static_cast<int>(width),
                     static_cast<int>(height));
}

//--- Isolines ----------------------------------------------------------------------------

template<typename T>
template<typename tfunc>
Kelm<T> Kelm<T>::isoline3d(KelmList<unsigned int>& primitives, const tfunc& func, float isovalue, float x0,
                           float y0, float x1, float y1, int size_x, int size_y) {
  using namespace kelm::object3d_detail;
  const unsigned int nx = marching_count(size_x, x1 - x0), ny = marching_count(size_y, y1 - y0);
  primitives.assign();
  if (nx == 1 || ny == 1) return Kelm<T>();
  const float dx = (x1 - x0) / (nx - 1), dy = (y1 - y0) / (ny - 1);
  // Two rows of values and the vertex slots of their edges (along x, then
  // along y, per sample).
  Kelm<float> lower(nx, 1, 1, 1), upper(nx, 1, 1, 1);
  Kelm<int> lower_slots(2, nx, 1, 1, -1), upper_slots(2, nx, 1, 1, -1);
  gathered_vertices xyz;
  gathered_entries<unsigned int, 2> segments;
  // Edge pairs of each configuration (edge 0: corners 0-1, 1: 1-2, 2: 3-2,
  // 3: 0-3), -1 ending the row.
  static const signed char segment_table[16][5] = {
    {-1}, {0, 3, -1}, {0, 1, -1}, {1, 3, -1}, {1, 2, -1}, {0, 1, 2, 3, -1}, {0, 2, -1}, {2, 3, -1},
    {2, 3, -1}, {0, 2, -1}, {0, 3, 1, 2, -1}, {1, 2, -1}, {1, 3, -1}, {0, 1, -1}, {0, 3, -1}, {-1},
  };
  float X = x0;
  for (unsigned int xi = 0; xi < nx; ++xi, X += dx) lower[xi] = func(X, y0);
  float Y = y0;
  try {
    for (unsigned int yi = 0; yi + 1 < ny; ++yi) {
      kelm::test_abort();
      const float nY = Y + dy;
      std::fill(upper_slots.data, upper_slots.data + 2 * static_cast<uint64>(nx), -1);
      X = x0;
      for (unsigned int xi = 0; xi + 1 < nx; ++xi) {
        const float nX = X + dx;
        const float val0 = lower[xi], val1 = lower[xi + 1];
        const float val2 = func(nX, nY), val3 = func(X, nY);
        upper[xi + 1] = val2;
        upper[xi] = val3;
        const unsigned int c = (val0 < isovalue ? 1U : 0U) | (val1 < isovalue ? 2U : 0U) |
                               (val2 < isovalue ? 4U : 0U) | (val3 < isovalue ? 8U : 0U);
        if (c && c != 15) {
          int edge_vertex[4] = {-1, -1, -1, -1};
          const auto vertex = [&](int& slot, float x, float y) {
            if (slot < 0) {
              slot = static_cast<int>(xyz.size());
              float* const v = xyz.add();
              v[0] = x;
              v[1] = y;
              v[2] = 0;
            }
            return slot;
          };
          const bool b0 = c & 1, b1 = (c >> 1) & 1, b2 = (c >> 2) & 1, b3 = (c >> 3) & 1;
          const uint64 o = 2 * static_cast<uint64>(xi);
          if (b0 != b1) edge_vertex[0] = vertex(lower_slots[o], (isovalue - val0) * dx / (val1 - val0) + X, Y);
          if (b1 != b2) edge_vertex[1] = vertex(lower_slots[o + 3], nX, (isovalue - val1) * dy / (val2 - val1) + Y);
          if (b3 != b2) edge_vertex[2] = vertex(upper_slots[o], (isovalue - val3) * dx / (val2 - val3) + X, nY);
          if (b0 != b3) edge_vertex[3] = vertex(lower_slots[o + 1], X, (isovalue - val0) * dy / (val3 - val0) + Y);
          const signed char* const s = segment_table[c];
          for (unsigned int k = 0; s[k] >= 0; k += 2) {
            unsigned int* const segment = segments.add();
            segment[0] = static_cast<unsigned int>(edge_vertex[s[k]]);
            segment[1] = static_cast<unsigned int>(edge_vertex[s[k + 1]]);
          }
        }
        X = nX;
      }
      lower.swap(upper);
      lower_slots.swap(upper_slots);
      Y = nY;
    }
  } catch (...) {
    // A field that fails (a formula's error) leaves the segments found so far.
    primitive_list(segments, primitives);
    throw;
  }
  primitive_list(segments, primitives);
  return vertex_image(xyz);
}

template<typename T>
Kelm<T> Kelm<T>::get_isoline3d(KelmList<unsigned int>& primitives, float isovalue, int size_x, int size_y) const {
  if (spectrum > 1)
    throw KelmInstanceException(KELM_INSTANCE "get_isoline3d(): Instance is not a scalar image.", KELM_INSTANCE_ARGS);
  if (depth > 1)
    throw KelmInstanceException(KELM_INSTANCE "get_isoline3d(): Instance is not a 2d image.", KELM_INSTANCE_ARGS);
  primitives.assign();
  if (is_empty()) return Kelm<T>(*this, false);
  if ((size_x == -100 && size_y == -100) || (size_x == static_cast<int>(width) && size_y == static_cast<int>(height))) {
    const pixel_functor2d func(*this);
    return isoline3d(primitives, func, isovalue, 0, 0, width - 1.0f, height - 1.0f, static_cast<int>(width),
                     static_cast<int>(height));
  }
  const linear_pixel_functor2d func(*this);
  return isoline3d(primitives, func, isovalue, 0, 0, width - 1.0f, height - 1.0f, size_x, size_y);
}

//--- Isosurfaces -------------------------------------------------------------------------

template<typename T>
template<typename tfunc>
Kelm<T> Kelm<T>::isosurface3d(KelmList<unsigned int>& primitives, const tfunc& func, float isovalue, float x0,
                              float y0, float z0, float x1, float y1, float z1, int size_x, int size_y,
                              int size_z) {
  using namespace kelm::object3d_detail;
  const unsigned int nx = marching_count(size_x, x1 - x0), ny = marching_count(size_y, y1 - y0),
                     nz = marching_count(size_z, z1 - z0);
  // The list is assigned at the end: its records and their 1x3 buffers are
  // reused where the list already holds them (repeated extractions).
  if (nx == 1 || ny == 1 || nz == 1) {
    primitives.assign();
    return Kelm<T>();
  }
  const float dx = (x1 - x0) / (nx - 1), dy = (y1 - y0) / (ny - 1), dz = (z1 - z0) / (nz - 1);
  gathered_vertices xyz;
  gathered_entries<unsigned int, 3> triangles;
  const auto fill_lower = [&](float* values) -> const float* {
    float Y = y0;
    for (unsigned int yi = 0; yi < ny; ++yi, Y += dy) {
      float X = x0;
      for (unsigned int xi = 0; xi < nx; ++xi, X += dx) values[xi + static_cast<uint64>(nx) * yi] = func(X, Y, z0);
    }
    return values;
  };
  const auto start_slab = [](unsigned int, float* spare) { return spare; };
  const auto upper = [&](uint64 o, float X, float Y, float nX, float nY, float nZ, float* values, float& v4,
                         float& v5, float& v6, float& v7) {
    v4 = func(X, Y, nZ);
    v5 = func(nX, Y, nZ);
    v6 = func(nX, nY, nZ);
    v7 = func(X, nY, nZ);
    values[o] = v4;
    values[o + 1] = v5;
    values[o + 1 + nx] = v6;
    values[o + nx] = v7;
  };
  try {
    march_cubes<false>(nx, ny, nz, x0, y0, z0, dx, dy, dz, isovalue, fill_lower, start_slab, upper, xyz, triangles);
  } catch (...) {
    // A field that fails (a formula's error) leaves the triangles found so far.
    primitive_list(triangles, primitives);
    throw;
  }
  primitive_list(triangles, primitives);
  return vertex_image(xyz);
}

template<typename T>
Kelm<T> Kelm<T>::get_isosurface3d(KelmList<unsigned int>& primitives, float isovalue, int size_x, int size_y,
                                  int size_z) const {
  using namespace kelm::object3d_detail;
  if (spectrum > 1)
    throw KelmInstanceException(KELM_INSTANCE "get_isosurface3d(): Instance is not a scalar image.",
                                KELM_INSTANCE_ARGS);
  if (is_empty()) {
    primitives.assign();
    return Kelm<T>(*this, false);
  }
  if ((size_x == -100 && size_y == -100 && size_z == -100) ||
      (size_x == static_cast<int>(width) && size_y == static_cast<int>(height) &&
       size_z == static_cast<int>(depth))) {
    // One sample per voxel: the planes are the image's slices (the same
    // values as a pixel functor gives, read once per slab).
    if (width == 1 || height == 1 || depth == 1) {
      primitives.assign();
      return Kelm<T>();
    }
    const uint64 plane = static_cast<uint64>(width) * height;
    gathered_vertices xyz;
    gathered_entries<unsigned int, 3> triangles;
    // The image's slices themselves, only read.
    T* const slices = const_cast<T*>(data);
    const auto fill_lower = [slices](float*) -> const float* { return slices; };
    const auto start_slab = [slices, plane](unsigned int zi, float*) { return slices + plane * (zi + 1); };
    const unsigned int w = width;
    const auto upper = [w](uint64 o, float, float, float, float, float, float* values, float& v4, float& v5,
                           float& v6, float& v7) {
      v4 = values[o];
      v5 = values[o + 1];
      v6 = values[o + 1 + w];
      v7 = values[o + w];
    };
    march_cubes<true>(width, height, depth, 0, 0, 0, (width - 1.0f) / (width - 1), (height - 1.0f) / (height - 1),
                (depth - 1.0f) / (depth - 1), isovalue, fill_lower, start_slab, upper, xyz, triangles);
    primitive_list(triangles, primitives);
    return vertex_image(xyz);
  }
  const linear_pixel_functor3d func(*this);
  return isosurface3d(primitives, func, isovalue, 0, 0, 0, width - 1.0f, height - 1.0f, depth - 1.0f, size_x,
                      size_y, size_z);
}

//--- Spheres -----------------------------------------------------------------------------

template<typename T>
Kelm<T> Kelm<T>::sphere3d(KelmList<unsigned int>& primitives, float radius, unsigned int subdivisions) {
  using namespace kelm::object3d_detail;
  // After s levels the mesh has 20 * 4^s triangles and 10 * 4^s + 2
  // vertices: everything is sized (and checked, the list of primitives
  // first, the largest part) before the first level.
  const uint64 most = ~static_cast<uint64>(0);
  const uint64 power = subdivisions < 32 ? 1ULL << (2 * subdivisions) : most;
  check_list_fits(primitives, power > most / 20 ? most : 20 * power, 3);
  // Here 20 * 4^s <= 2^31: s <= 13.
  const unsigned int nt = static_cast<unsigned int>(20 * power), nv = static_cast<unsigned int>(10 * power + 2);
  Kelm<T> vertices(nv, 3, 1, 1);
  T *const px = vertices.data, *const py = px + nv, *const pz = py + nv;
  const float b = 0.8506508107373089f, a = 0.5257311082596874f;
  const float start_vertices[36] = { b, a, 0, -b, a, 0, -b, -a, 0, b, -a, 0, a, 0, b, a, 0, -b,
                                     -a, 0, -b, -a, 0, b, 0, b, a, 0, -b, a, 0, -b, -a, 0, b, -a };
  const unsigned int start_triangles[60] = { 4, 8, 7, 4, 7, 9, 5, 6, 11, 5, 10, 6, 0, 4, 3, 0, 3, 5, 2, 7, 1, 2,
                                             1, 6, 8, 0, 11, 8, 11, 1, 9, 10, 3, 9, 2, 10, 8, 4, 0, 11, 0, 5, 4, 9,
                                             3, 5, 3, 10, 7, 8, 1, 6, 1, 11, 7, 2, 9, 6, 10, 2 };
  for (unsigned int i = 0; i < 12; ++i) {
    px[i] = start_vertices[3 * i];
    py[i] = start_vertices[3 * i + 1];
    pz[i] = start_vertices[3 * i + 2];
  }
  // The triangles of a level and of the next: the last level writes the
  // whole list, the one before it a quarter of it, and so on.
  Kelm<unsigned int> whole(3, nt, 1, 1), quarter(3, subdivisions ? nt / 4 : 0, 1, 1);
  Kelm<unsigned int>* from = subdivisions % 2 ? &quarter : &whole;
  Kelm<unsigned int>* to = from == &whole ? &quarter : &whole;
  std::memcpy(from->data, start_triangles, sizeof(start_triangles));
  // Each edge's midpoint is made once: the edge is kept at its smaller
  // vertex with the midpoint's index (the same vertex as a scan for one
  // nearer than the half-edge length would find). A vertex of the
  // subdivided icosahedron has 5 or 6 neighbours, so 6 places each, for
  // the vertices at the start of the last level.
  const unsigned int known_vertices = subdivisions ? (nv - 2) / 4 + 2 : 0;
  Kelm<unsigned int> edges(12, known_vertices, 1, 1);
  Kelm<unsigned char> edge_counts(known_vertices, 1, 1, 1);
  unsigned int count = 12, triangle_count = 20;
  kelm::Abort_poll poll;
  for (unsigned int level = 0; level < subdivisions; ++level) {
    kelm::test_abort();
    std::memset(edge_counts.data, 0, count);
    const auto midpoint = [&](unsigned int p, unsigned int q) {
      const unsigned int lo = p < q ? p : q, hi = p < q ? q : p;
      unsigned int* const known = edges.data + 12 * static_cast<uint64>(lo);
      unsigned char& n = edge_counts.data[lo];
      for (unsigned int k = 0; k < n; ++k)
        if (known[2 * k] == hi) return known[2 * k + 1];
      const float mx = (px[p] + px[q]) / 2, my = (py[p] + py[q]) / 2, mz = (pz[p] + pz[q]) / 2;
      const float norm = std::sqrt(mx * mx + my * my + mz * mz);
      const unsigned int ind = count++;
      px[ind] = mx / norm;
      py[ind] = my / norm;
      pz[ind] = mz / norm;
      known[2 * n] = hi;
      known[2 * n + 1] = ind;
      ++n;
      return ind;
    };
    const unsigned int* in = from->data;
    unsigned int* out = to->data;
    for (unsigned int t = 0; t < triangle_count; ++t, in += 3, out += 12) {
      poll(4);  // a triangle split in four
      const unsigned int p0 = in[0], p1 = in[1], p2 = in[2];
      const unsigned int i0 = midpoint(p0, p1), i1 = midpoint(p0, p2), i2 = midpoint(p1, p2);
      const unsigned int four[12] = { p0, i0, i1, i0, p1, i2, i1, i2, p2, i1, i0, i2 };
      std::memcpy(out, four, sizeof(four));
    }
    triangle_count *= 4;
    std::swap(from, to);
  }
  for (uint64 k = 0, n = vertices.size(); k < n; ++k) vertices.data[k] *= radius;
  quarter.assign();
  edges.assign();
  primitive_list(whole.data, nt, 3, primitives);
  return vertices;
}

//--- Appended objects --------------------------------------------------------------------

template<typename T>
Kelm<T>& Kelm<T>::append_object3d(KelmList<unsigned int>& primitives, const Kelm<float>& obj_vertices,
                                  const KelmList<unsigned int>& obj_primitives) {
  if (!obj_vertices.data || !obj_primitives.width) return *this;
  if (obj_vertices.height != 3 || obj_vertices.depth > 1 || obj_vertices.spectrum > 1)
    throw KelmInstanceException(KELM_INSTANCE "append_object3d(): Specified vertice image (%u,%u,%u,%u,%p) is not a "
                                              "set of 3d vertices.",
                                KELM_INSTANCE_ARGS, obj_vertices.width, obj_vertices.height, obj_vertices.depth,
                                obj_vertices.spectrum, static_cast<const void*>(obj_vertices.data));
  if (is_empty()) {
    primitives.assign(obj_primitives, false);
    return assign(obj_vertices.data, obj_vertices.width, obj_vertices.height, obj_vertices.depth,
                  obj_vertices.spectrum);
  }
  if (height != 3 || depth > 1 || spectrum != 1)
    throw KelmInstanceException(KELM_INSTANCE "append_object3d(): Instance is not a set of 3d vertices.",
                                KELM_INSTANCE_ARGS);
  const unsigned int N = width, P = primitives.width;
  get_append(obj_vertices, 'x', 0).move_to(*this);
  primitives.insert(obj_primitives);
  for (unsigned int l = P; l < primitives.width; ++l) {
    Kelm<unsigned int>& p = primitives[l];
    const uint64 n = p.size();
    const unsigned int k = n == 1 ? 1 : (n == 2 || n == 5 || n == 6) ? 2 : (n == 3 || n == 9) ? 3
                                      : (n == 4 || n == 12) ? 4 : 0;
    for (unsigned int j = 0; j < k; ++j) p.data[j] += N;
  }
  return *this;
}

}  // namespace kelm_library
