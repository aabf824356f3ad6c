// Matrix basics of Kelm<T>: the matrix product, transposition, diagonal and
// identity matrices, trace, dot and cross products. The rotation matrix lives
// with the rotations (kelm/geometry/rotate_impl.h). Included only by
// instantiation units.
#pragma once

#include <algorithm>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

template<typename T>
Kelm<T> Kelm<T>::operator*(const Kelm<T>& img) const {
  if (width != img.height || depth != 1 || spectrum != 1)
    throw KelmArgumentException(KELM_INSTANCE
                                "operator*(): Invalid multiplication of instance by specified matrix (%u,%u,%u,%u,%p)",
                                KELM_INSTANCE_ARGS, img.width, img.height, img.depth, img.spectrum,
                                static_cast<const void*>(img.data));
  // Only img's first slice and first channel take part.
  const unsigned int W = img.width, K = width;
  Kelm<T> res(W, height, 1, 1);
  T* ptrd = res.data;
  kelm::Abort_poll poll;
  for (unsigned int j = 0; j < height; ++j) {
    poll(static_cast<uint64>(W) * K);  // a large product takes long: the abort flag is polled once per row
    const T* const row = data + static_cast<uint64>(j) * K;
    for (unsigned int i = 0; i < W; ++i) {
      double sum = 0;
      const T* col = img.data + i;
      for (unsigned int k = 0; k < K; ++k, col += W) {
        const T prod = row[k] * *col;  // formed in T
        sum += static_cast<double>(prod);
      }
      *ptrd++ = static_cast<T>(sum);
    }
  }
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::operator*=(const Kelm<T>& img) {
  return (*this * img).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::transpose() {
  if (width == 1) {
    width = height;
    height = 1;
    return *this;
  }
  if (height == 1) {
    height = width;
    width = 1;
    return *this;
  }
  if (width == height) {
    const uint64 wh = static_cast<uint64>(width) * height;
    for (uint64 s = 0, ns = static_cast<uint64>(depth) * spectrum; s < ns; ++s) {
      T* const slice = data + s * wh;
      for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = y + 1; x < width; ++x)
          std::swap(slice[x + static_cast<uint64>(y) * width], slice[y + static_cast<uint64>(x) * width]);
    }
    return *this;
  }
  return get_permute_axes("yxzc").move_to(*this);
}

template<typename T>
Kelm<T> Kelm<T>::get_diagonal() const {
  if (is_empty()) return Kelm<T>();
  const uint64 n = size();
  // A diagonal of more than 2^32 - 1 values cannot be held; the request for
  // the largest expressible matrix fails with the allocation error instead.
  if (n > 0xFFFFFFFFULL) return Kelm<T>(0xFFFFFFFFU, 0xFFFFFFFFU, 1, 1);
  const unsigned int N = static_cast<unsigned int>(n);
  Kelm<T> res(N, N, 1, 1, T(0));
  for (uint64 k = 0; k < n; ++k) res.data[k * (n + 1)] = data[k];
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::diagonal() {
  return get_diagonal().move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::identity_matrix() {
  const unsigned int n = std::max(width, height);
  if (!n) return assign();
  Kelm<T> res(n, n, 1, 1, T(0));
  for (uint64 k = 0; k < n; ++k) res.data[k * (static_cast<uint64>(n) + 1)] = T(1);
  return res.move_to(*this);
}

template<typename T>
double Kelm<T>::trace() const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "trace(): Empty instance.", KELM_INSTANCE_ARGS);
  // A matrix that is not square sums its leading min(width, height) diagonal.
  const unsigned int n = std::min(width, height);
  double res = 0;
  for (uint64 k = 0; k < n; ++k) res += static_cast<double>(data[k * (static_cast<uint64>(width) + 1)]);
  return res;
}

template<typename T>
double Kelm<T>::dot(const Kelm<T>& img) const {
  if (is_empty()) throw KelmInstanceException(KELM_INSTANCE "dot(): Empty instance.", KELM_INSTANCE_ARGS);
  if (img.is_empty())
    throw KelmArgumentException(KELM_INSTANCE "dot(): Empty specified image.", KELM_INSTANCE_ARGS);
  const uint64 n = std::min(size(), img.size());
  double res = 0;
  for (uint64 i = 0; i < n; ++i) res += static_cast<double>(data[i]) * static_cast<double>(img.data[i]);
  return res;
}

template<typename T>
Kelm<T>& Kelm<T>::cross(const Kelm<T>& img) {
  if (width != 1 || height < 3 || img.width != 1 || img.height < 3)
    throw KelmInstanceException(KELM_INSTANCE
                                "cross(): Instance and/or specified image (%u,%u,%u,%u,%p) are not 3d vectors.",
                                KELM_INSTANCE_ARGS, img.width, img.height, img.depth, img.spectrum,
                                static_cast<const void*>(img.data));
  const double x = static_cast<double>(data[0]), y = static_cast<double>(data[1]), z = static_cast<double>(data[2]),
               u = static_cast<double>(img.data[0]), v = static_cast<double>(img.data[1]),
               w = static_cast<double>(img.data[2]);
  data[0] = static_cast<T>(y * w - z * v);
  data[1] = static_cast<T>(z * u - x * w);
  data[2] = static_cast<T>(x * v - y * u);
  return *this;
}

}  // namespace kelm_library
