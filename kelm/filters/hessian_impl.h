// The Hessian of Kelm<float>: second derivatives by central differences, one
// image per pair of axes; the two full sets (xx, xy, yy and the six pairs of
// a volume) are filled from one sweep. Neighbours outside the image are read
// as the nearest pixel inside. Included only by instantiation units.
#pragma once

#include <cstring>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"
#include "kelm/core/list.h"
#include "kelm/filters/neighbours.h"

namespace kelm_library {

namespace kelm {
namespace hessian_detail {

using filters_detail::next_of;
using filters_detail::previous_of;
using filters_detail::row_window;

// The pairs, in the order of the full volume set.
enum pair_index { xx = 0, xy, xz, yy, yz, zz, pair_count };

// Second derivatives of one channel of W x H x D values into the images of
// out[] that are not null (indexed by pair_index). xx, xy and yy read only
// the plane of the pixel; xz, yz and zz the planes before and after it.
inline void hessian_channel(const float* const src, const unsigned int W, const unsigned int H, const unsigned int D,
                            float* const* const out) {
  const uint64 slice = static_cast<uint64>(W) * H;
  float* const oxx = out[xx], * const oxy = out[xy], * const oxz = out[xz];
  float* const oyy = out[yy], * const oyz = out[yz], * const ozz = out[zz];
  Abort_poll poll;
  for (unsigned int z = 0; z < D; ++z) {
    const float* const plane = src + z * slice;
    const float* const before = src + previous_of(z) * slice;
    const float* const after = src + next_of(z, D) * slice;
    for (unsigned int y = 0; y < H; ++y) {
      poll(W);
      const uint64 row = static_cast<uint64>(y) * W;
      const uint64 row_m = static_cast<uint64>(previous_of(y)) * W, row_p = static_cast<uint64>(next_of(y, H)) * W;
      // Rows: (y, z) and its neighbours along y in the plane, along z
      // (zm, zp), and along both (read at x only).
      row_window c, ym, yp, zm, zp;
      c.start(plane + row, W);
      ym.start(plane + row_m, W);
      yp.start(plane + row_p, W);
      zm.start(before + row, W);
      zp.start(after + row, W);
      const float* const zmym = before + row_m, * const zmyp = before + row_p;
      const float* const zpym = after + row_m, * const zpyp = after + row_p;
      const uint64 o = z * slice + row;
      for (unsigned int x = 0; x < W; ++x) {
        const float I = c.centre;
        if (oxx) oxx[o + x] = c.prev + c.next - 2 * I;
        if (oxy) oxy[o + x] = (ym.prev + yp.next - yp.prev - ym.next) * 0.25f;
        if (oxz) oxz[o + x] = (zm.prev + zp.next - zp.prev - zm.next) * 0.25f;
        if (oyy) oyy[o + x] = ym.centre + yp.centre - 2 * I;
        if (oyz) oyz[o + x] = (zmym[x] + zpyp[x] - zpym[x] - zmyp[x]) * 0.25f;
        if (ozz) ozz[o + x] = zm.centre + zp.centre - 2 * I;
        c.advance(x);
        ym.advance(x);
        yp.advance(x);
        zm.advance(x);
        zp.advance(x);
      }
    }
  }
}

// Fills the requested pair images (null: not requested) of img's sizes,
// channel by channel.
inline void hessian_images(const Kelm<float>& img, Kelm<float>* const* const images) {
  if (img.is_empty()) return;
  const uint64 channel = static_cast<uint64>(img.width) * img.height * img.depth;
  for (unsigned int c = 0; c < img.spectrum; ++c) {
    float* out[pair_count];
    for (int k = 0; k < pair_count; ++k) out[k] = images[k] ? images[k]->data + c * channel : nullptr;
    hessian_channel(img.data + c * channel, img.width, img.height, img.depth, out);
  }
}

// Does s equal the lower-case reference ref, letters compared without case?
inline bool equals_ignoring_case(const char* s, const char* ref) {
  for (; *s && *ref; ++s, ++ref) {
    const char a = *s >= 'A' && *s <= 'Z' ? static_cast<char>(*s - 'A' + 'a') : *s;
    if (a != *ref) return false;
  }
  return !*s && !*ref;
}

// The pair named by letters a and b (in either order, lower case only), or
// pair_count for none.
inline int pair_of(char a, char b) {
  if (a > b) {
    const char t = a;
    a = b;
    b = t;
  }
  if (a == 'x') return b == 'x' ? xx : b == 'y' ? xy : b == 'z' ? xz : pair_count;
  if (a == 'y') return b == 'y' ? yy : b == 'z' ? yz : pair_count;
  if (a == 'z' && b == 'z') return zz;
  return pair_count;
}

}  // namespace hessian_detail
}  // namespace kelm

template<typename T>
KelmList<T> Kelm<T>::get_hessian(const char* axes) const {
  using namespace kelm::hessian_detail;
  static const char* const all_pairs_3d = "xxxyxzyyyzzz";
  static const char* const all_pairs_2d = "xxxyyy";
  if (!axes) axes = depth > 1 ? all_pairs_3d : all_pairs_2d;
  const std::size_t length = std::strlen(axes);
  if (length % 2)
    throw KelmArgumentException(KELM_INSTANCE "get_hessian(): Invalid specified axes '%s'.", KELM_INSTANCE_ARGS, axes);
  KelmList<T> res;
  const unsigned int n = static_cast<unsigned int>(length / 2);
  if (!n) return res;
  res.assign(n);
  for (unsigned int k = 0; k < n; ++k) res[k].assign(width, height, depth, spectrum);

  Kelm<T>* images[pair_count] = {};
  if (equals_ignoring_case(axes, all_pairs_3d)) {
    for (int k = 0; k < pair_count; ++k) images[k] = &res[k];
    hessian_images(*this, images);
  } else if (equals_ignoring_case(axes, all_pairs_2d)) {
    images[xx] = &res[0];
    images[xy] = &res[1];
    images[yy] = &res[2];
    hessian_images(*this, images);
  } else {
    for (unsigned int k = 0; k < n; ++k) {
      const int pair = pair_of(axes[2 * k], axes[2 * k + 1]);
      if (pair == pair_count)
        throw KelmArgumentException(KELM_INSTANCE "get_hessian(): Invalid specified axes '%s'.", KELM_INSTANCE_ARGS,
                                    axes);
      images[pair] = &res[k];
      hessian_images(*this, images);
      images[pair] = nullptr;
    }
  }
  return res;
}

}  // namespace kelm_library
