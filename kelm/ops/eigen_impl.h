// Eigen-decompositions of Kelm<T>: the closed form of general 1 x 1 and
// 2 x 2 matrices, symmetric matrices of any size through the singular value
// decomposition (sign test, shifted retry, decreasing sort), and tensor
// fields pixel by pixel. Included only by instantiation units.
#pragma once

#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

// Only the first n values of val and the top left n x n block of vec are written; larger images
// passed in keep their size and their other values. The matrix need not be symmetric.
template<typename T>
const Kelm<T>& Kelm<T>::eigen(Kelm<T>& val, Kelm<T>& vec) const {
  if (is_empty()) {
    val.assign();
    vec.assign();
    return *this;
  }
  if (width != height || depth != 1 || spectrum != 1)
    throw KelmInstanceException(KELM_INSTANCE "eigen(): Instance is not a square matrix.", KELM_INSTANCE_ARGS);
  const unsigned int n = width;
  const uint64 nn = static_cast<uint64>(n) * n;
  if (val.size() < n) val.assign(1, n, 1, 1);
  // Columns are addressed with vec's own width: it must hold n x n.
  if (vec.size() < nn || vec.width < n || vec.height < n) vec.assign(n, n, 1, 1);
  const uint64 vw = vec.width;
  switch (n) {
    case 1:
      val.data[0] = data[0];
      vec.data[0] = T(1);
      break;
    case 2: {
      // The matrix is stored by rows as (p, q; r, t), and D is the squared trace minus four times
      // the determinant. For (2, 1; 1, 2), D = 16 - 12 = 4 and the eigenvalues are 3 and 1, the
      // larger first.
      const double p = data[0], q = data[1], r = data[2], t = data[3];
      const double tr = p + t, D = (t * p - q * r) * (-4) + tr * tr;
      // Only a warning: the square root of a negative D is NaN, so both eigenvalues are stored as
      // NaN and the vectors fall back to (1, 0).
      if (D < 0)
        kelm::print_warning(KELM_INSTANCE "eigen(): Complex eigenvalues found.", KELM_INSTANCE_ARGS);
      const double sD = std::sqrt(D), l1 = (tr + sD) * 0.5, l2 = (tr - sD) * 0.5;
      val.data[0] = static_cast<T>(l1);
      val.data[1] = static_cast<T>(l2);
      const double lambda[2] = { l1, l2 };
      for (unsigned int k = 0; k < 2; ++k) {
        // The first row of the matrix gives the vector (q, lambda - p), scaled here to unit
        // length. When both parts are zero there is no direction to scale and (1, 0) is stored, so
        // a multiple of the identity gets the same vector twice.
        const double lp = lambda[k] - p, mk = std::sqrt(lp * lp + q * q);
        if (mk > 0) {
          vec.data[k] = static_cast<T>(q / mk);
          vec.data[k + vw] = static_cast<T>(lp / mk);
        } else {
          vec.data[k] = T(1);
          vec.data[k + vw] = T(0);
        }
      }
      break;
    }
    default:
      throw KelmInstanceException(KELM_INSTANCE
                                  "eigen(): Eigenvalues computation of general matrices is limited to 2x2 matrices.",
                                  KELM_INSTANCE_ARGS);
  }
  return *this;
}

// Only symmetry makes this valid, and it is not tested. The singular values of a symmetric matrix
// are the absolute values of its eigenvalues, so the work after the SVD is to recover the signs
// and restore the order.
template<typename T>
const Kelm<T>& Kelm<T>::symmetric_eigen(Kelm<T>& val, Kelm<T>& vec) const {
  if (is_empty()) {
    val.assign();
    vec.assign();
    return *this;
  }
  if (width != height || depth != 1 || spectrum != 1)
    throw KelmInstanceException(KELM_INSTANCE "eigen(): Instance is not a square matrix.", KELM_INSTANCE_ARGS);
  const unsigned int n = width;
  val.assign(1, n, 1, 1);
  // A vec that holds data is cut to exactly n x n, because the 2 x 2 case below addresses its
  // second row at index 2. An empty one is sized by eigen() in that case.
  if (vec.data) vec.assign(n, n, 1, 1);
  if (n <= 2) {
    eigen(val, vec);
    // The second vector is rebuilt from the first so that the pair stays orthogonal even for a
    // multiple of the identity, where eigen() returns (1, 0) twice.
    if (n == 2) {
      // The second eigenvector is the first turned by a quarter turn.
      vec.data[1] = -vec.data[2];
      vec.data[3] = vec.data[0];
    }
    return *this;
  }
  Kelm<T> V(n, n, 1, 1);
  T vmax;
  const T vmin = min_max(vmax);
  // g is the largest absolute value, but at least 1, so large matrices are scaled down to [-1,1]
  // and small ones are left alone.
  T g = std::abs(vmin) > 1 ? std::abs(vmin) : T(1);
  if (std::abs(vmax) > g) g = std::abs(vmax);
  // The scaling is done on a copy, as the retry below needs the instance unscaled.
  Kelm<T> A(*this, false);
  for (uint64 k = 0, nk = A.size(); k < nk; ++k) A.data[k] /= g;
  A.SVD(vec, val, V, false, 40, 0);
  if (g != 1)
    for (unsigned int k = 0; k < val.height; ++k) val.data[k] *= g;

  // Sign pass: a singular value whose left and right vectors point against
  // each other is a negative eigenvalue; a dot product far from +-1 means the
  // pairs are not told apart and the decomposition is retried on a shift.
  float eig = 0;
  bool is_ambiguous = false;
  const T threshold = static_cast<T>(0.9f);
  for (unsigned int p = 0; p < val.height; ++p) {
    const T w = val.data[p];
    // d is the dot product of column p of vec and column p of V, both of unit length: near 1 for a
    // positive eigenvalue, near -1 for a negative one. Eigenvalues 3 and -3 share the singular
    // value 3, so their vectors may mix and d may fall anywhere between.
    T d = 0;
    for (unsigned int r = 0; r < vec.height; ++r)
      d += vec.data[p + static_cast<uint64>(r) * vec.width] * V.data[p + static_cast<uint64>(r) * V.width];
    if (std::abs(d) < threshold) is_ambiguous = true;
    if (d < 0) val.data[p] = -w;
    // w is the value before the sign change, so eig becomes the largest absolute eigenvalue.
    if (w > eig) eig = static_cast<float>(w);
  }
  if (is_ambiguous) {
    // With every eigenvalue in [-eig, eig], the shift makes them all at least eig + 1, so singular
    // values and eigenvalues coincide. For 3 and -3 the shift is 7, the shifted values are 10 and
    // 4, and subtracting 7 restores the signs. The signs set in the first pass are overwritten.
    const float lambda = 2 * eig + 1;
    SVD(vec, val, V, false, 40, lambda);
    for (unsigned int k = 0; k < val.height; ++k) val.data[k] -= static_cast<T>(lambda);
  }

  Kelm<int> perm;
  // Sign changes break the decreasing order of the singular values: 5, 3, 1 may have become -5, 3,
  // 1. perm then holds 1, 2, 0, the old column of each new position.
  val.sort(perm, false);
  Kelm<T> row(n, 1, 1, 1);
  for (unsigned int r = 0; r < vec.height; ++r) {
    T* const vr = vec.data + static_cast<uint64>(r) * vec.width;
    // Each row is gathered in a buffer first, since permuting in place would overwrite values
    // still to be read.
    for (unsigned int x = 0; x < n; ++x) row.data[x] = vr[perm.data[x]];
    for (unsigned int x = 0; x < n; ++x) vr[x] = row.data[x];
  }
  return *this;
}

// The channels hold the upper triangle row by row, and the lower one is mirrored from it: channels
// 1 to 6 give the rows (1, 2, 3), (2, 4, 5), (3, 5, 6).
template<typename T>
Kelm<T> Kelm<T>::get_tensor_at(unsigned int x, unsigned int y, unsigned int z) const {
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  const T* const p = data + offset(x, y, z);
  if (spectrum == 6) {
    Kelm<T> res(3, 3, 1, 1);
    const T c0 = p[0], c1 = p[whd], c2 = p[2 * whd], c3 = p[3 * whd], c4 = p[4 * whd], c5 = p[5 * whd];
    res.data[0] = c0; res.data[1] = c1; res.data[2] = c2;
    res.data[3] = c1; res.data[4] = c3; res.data[5] = c4;
    res.data[6] = c2; res.data[7] = c4; res.data[8] = c5;
    return res;
  }
  if (spectrum == 3) {
    Kelm<T> res(2, 2, 1, 1);
    res.data[0] = p[0]; res.data[1] = p[whd];
    res.data[2] = p[whd]; res.data[3] = p[2 * whd];
    return res;
  }
  Kelm<T> res(1, 1, 1, 1);
  res.data[0] = p[0];
  return res;
}

// val and vec must be images other than the instance, because they are resized before the tensors
// are read.
template<typename T>
const Kelm<T>& Kelm<T>::symmetric_eigen_field(Kelm<T>& val, Kelm<T>& vec) const {
  if (spectrum != 3 && spectrum != 6) return symmetric_eigen(val, vec);
  const bool is_3d = spectrum == 6;
  val.assign(width, height, depth, is_3d ? 3 : 2);
  // Only the leading vectors are kept, two in 3D and one in 2D. The last one is perpendicular to
  // them and can be rebuilt up to its sign.
  vec.assign(width, height, depth, is_3d ? 6 : 2);
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  Kelm<T> values, vectors;
  // off follows the x, y, z loop order, which is the storage order within a channel.
  uint64 off = 0;
  kelm::Abort_poll poll;
  for (unsigned int z = 0; z < depth; ++z)
    for (unsigned int y = 0; y < height; ++y) {
      poll(256 * static_cast<uint64>(width));  // a decomposition a pixel
      for (unsigned int x = 0; x < width; ++x, ++off) {
        get_tensor_at(x, y, z).symmetric_eigen(values, vectors);
        const uint64 vw = vectors.width;
        if (is_3d) {
          val.data[off] = values.data[0];
          val.data[off + whd] = values.data[1];
          val.data[off + 2 * whd] = values.data[2];
          // Vectors are stored one after the other, components in successive channels: 0 to 2 take
          // the first column of vectors, 3 to 5 the second.
          vec.data[off] = vectors.data[0];
          vec.data[off + whd] = vectors.data[vw];
          vec.data[off + 2 * whd] = vectors.data[2 * vw];
          vec.data[off + 3 * whd] = vectors.data[1];
          vec.data[off + 4 * whd] = vectors.data[1 + vw];
          vec.data[off + 5 * whd] = vectors.data[1 + 2 * vw];
        } else {
          val.data[off] = values.data[0];
          val.data[off + whd] = values.data[1];
          vec.data[off] = vectors.data[0];
          vec.data[off + whd] = vectors.data[vw];
        }
      }
    }
  return *this;
}

}  // namespace kelm_library
