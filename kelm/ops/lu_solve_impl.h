// Determinant, LU decomposition and substitution, matrix inversion (closed
// forms, LU or singular value decomposition), matrix division and the linear
// solvers of Kelm<T>. Every order of evaluation is fixed: the results are
// reproducible to the last bit. Included only by instantiation units.
#pragma once

#include <cmath>

#include "kelm/core/abort.h"
#include "kelm/core/image.h"

namespace kelm_library {

namespace kelm {
namespace lu_detail {

// The zero pivot replacement, nearest 1e-20 in T.
template<typename T> inline T tiny_pivot() { return static_cast<T>(1e-20); }
// Written over a pivot that is exactly 0, so that its reciprocal stays finite: 1 / 1e-20 is about
// 1e20, well inside the float range.
template<> inline float tiny_pivot<float>() { return 1e-20f; }

// The test that det() and invert() make before they read any value; a width of 0 fails it as well
// as missing data.
inline bool is_square_matrix(unsigned int w, unsigned int h, unsigned int d, unsigned int s, bool has_data) {
  return has_data && w && w == h && d == 1 && s == 1;
}

}  // namespace lu_detail
}  // namespace kelm

template<typename T>
double Kelm<T>::det() const {
  if (!kelm::lu_detail::is_square_matrix(width, height, depth, spectrum, data != nullptr))
    throw KelmInstanceException(KELM_INSTANCE "det(): Instance is not a square matrix.", KELM_INSTANCE_ARGS);
  // Sizes 1 to 3 use closed forms in double on the values as stored, row by row; larger sizes go
  // through a decomposed copy, so the instance stays unchanged.
  switch (width) {
    case 1: return static_cast<double>(data[0]);
    case 2:
      return static_cast<double>(data[3]) * static_cast<double>(data[0]) -
             static_cast<double>(data[1]) * static_cast<double>(data[2]);
    case 3: {
      // The letters run along the rows: a b c, then d e f, then g h i.
      const double a = data[0], b = data[1], c = data[2], d = data[3], e = data[4], f = data[5], g = data[6],
                   h = data[7], i = data[8];
      return ((((a * i * e - a * f * h) - i * d * b) + d * c * h) + b * g * f) - c * g * e;
    }
    default: {
      Kelm<T> lu(*this, false);
      Kelm<unsigned int> indices;
      bool is_even;
      lu._lu_decompose(indices, is_even);
      // Each row exchange flips the sign of the determinant. L has a unit diagonal, so the product
      // of U's diagonal gives the rest; for width 4 that is offsets 0, 5, 10 and 15. A matrix with
      // a zero row comes back from the decomposition filled with 0, which makes the product 0.
      double res = is_even ? 1.0 : -1.0;
      for (uint64 i = 0; i < width; ++i) res *= static_cast<double>(lu.data[i * (static_cast<uint64>(width) + 1)]);
      return res;
    }
  }
}

// Works column by column on the matrix in place. For the rows (1,2) and (3,4) the scales are 1/2
// and 1/4, so column 0 compares 0.5 with 0.75 and exchanges the rows. The result is (3, 4) over
// (1/3, 2/3) with is_even false, and det() would form -(3 * 2/3) = -2 from it.
template<typename T> template<typename I>
Kelm<T>& Kelm<T>::_lu_decompose(Kelm<I>& indices, bool& is_even) {
  const unsigned int N = width;
  indices.assign(1, N, 1, 1);
  Kelm<T> scale(1, N, 1, 1);
  is_even = true;
  T* const a = data;
  const uint64 W = N;
  for (unsigned int r = 0; r < N; ++r) {
    T vmax = 0;
    const T* const row = a + r * W;
    for (unsigned int c = 0; c < N; ++c) {
      const T t = std::abs(row[c]);
      if (t > vmax) vmax = t;
    }
    if (vmax == 0) {
      // A zero row: nothing to decompose; the indices and the matrix become 0.
      for (unsigned int k = 0; k < N; ++k) indices.data[k] = I(0);
      for (uint64 k = 0, n = size(); k < n; ++k) data[k] = T(0);
      return *this;
    }
    // The reciprocal of the row's largest magnitude. It only weighs the pivot candidates against
    // each other; the matrix values themselves are not scaled.
    scale.data[r] = T(1) / vmax;
  }
  kelm::Abort_poll poll;
  for (unsigned int j = 0; j < N; ++j) {
    poll(static_cast<uint64>(N) * N);  // O(N^3) in all: the abort flag is polled once per column
    // Entries above the diagonal: each subtracts products of L values in its row and U values
    // higher in this column, so r must run downwards.
    for (unsigned int r = 0; r < j; ++r) {
      T sum = a[j + r * W];
      for (unsigned int k = 0; k < r; ++k) sum -= a[k + r * W] * a[j + k * W];
      a[j + r * W] = sum;
    }
    T vmax = 0;
    unsigned int p = j;  // stays j when no scaled value compares (NaN column)
    for (unsigned int r = j; r < N; ++r) {
      T sum = a[j + r * W];
      for (unsigned int k = 0; k < j; ++k) sum -= a[k + r * W] * a[j + k * W];
      a[j + r * W] = sum;
      const T t = scale.data[r] * std::abs(sum);
      // With >= the lowest row wins a tie. A NaN fails the comparison and is passed over.
      if (t >= vmax) {
        vmax = t;
        p = r;
      }
    }
    if (p != j) {
      T* const rp = a + p * W;
      T* const rj = a + j * W;
      // The whole row moves, including the L values already stored to the left, so that L follows
      // the row order recorded in indices.
      for (unsigned int k = 0; k < N; ++k) {
        const T t = rp[k];
        rp[k] = rj[k];
        rj[k] = t;
      }
      is_even = !is_even;
      // One direction is enough: row j is finished and later columns read scales only from row j +
      // 1 on.
      scale.data[p] = scale.data[j];
    }
    indices.data[j] = static_cast<I>(p);
    T& pivot = a[j + j * W];
    if (pivot == 0) pivot = kelm::lu_detail::tiny_pivot<T>();
    // Dividing by the pivot completes L's part of the column; the last column has nothing below
    // its diagonal.
    if (j + 1 < N) {
      const T t = T(1) / pivot;
      for (unsigned int r = j + 1; r < N; ++r) a[j + r * W] *= t;
    }
  }
  return *this;
}

// With the decomposition of (1,2) and (3,4) and the right-hand side (5, 11), the exchange gives
// (11, 5), the forward pass (11, 4/3) and the backward pass (1, 2).
template<typename T>
Kelm<T>& Kelm<T>::_lu_solve(const Kelm<T>& lu, const Kelm<T>& indices) {
  const uint64 n = size();
  const uint64 W = lu.width;
  const T* const a = lu.data;
  T* const b = data;
  // Index of the first nonzero value met in the forward pass, -1 until then. The values before it
  // are 0 and add nothing to the sums, so the inner loop starts there.
  int64 first = -1;
  for (uint64 i = 0; i < n; ++i) {
    // The exchanges are replayed one by one in step order, interleaved with the substitution,
    // because indices holds successive exchanges and not a finished permutation.
    const uint64 p = kelm::cast<unsigned int>(indices.data[i]);
    T sum = b[p];
    b[p] = b[i];
    if (first >= 0) {
      for (uint64 k = static_cast<uint64>(first); k < i; ++k) sum -= a[k + i * W] * b[k];
    } else if (sum != 0) {
      first = static_cast<int64>(i);
    }
    b[i] = sum;
  }
  // The backward pass divides by U's diagonal; counting down with i-- > 0 ends correctly for an
  // unsigned index.
  for (uint64 i = n; i-- > 0;) {
    T sum = b[i];
    for (uint64 k = i + 1; k < n; ++k) sum -= a[k + i * W] * b[k];
    b[i] = sum / a[i + i * W];
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::invert(bool use_LU) {
  if (!kelm::lu_detail::is_square_matrix(width, height, depth, spectrum, data != nullptr))
    throw KelmInstanceException(KELM_INSTANCE "invert(): Instance is not a square matrix.", KELM_INSTANCE_ARGS);
  const unsigned int N = width;
  if (N <= 3) {
    const double D = det();
    if (D != 0 && N > 1) {  // a NaN determinant takes the closed form too
      if (N == 2) {
        // The values are copied out first, since the writes below overwrite the matrix they are
        // computed from.
        const double a = data[0], b = data[1], c = data[2], d = data[3];
        data[0] = static_cast<T>(d / D);
        data[1] = static_cast<T>(-b / D);
        data[2] = static_cast<T>(-c / D);
        data[3] = static_cast<T>(a / D);
      } else {
        const double a = data[0], b = data[1], c = data[2], d = data[3], e = data[4], f = data[5], g = data[6],
                     h = data[7], i = data[8];
        data[0] = static_cast<T>((e * i - h * f) / D);
        data[1] = static_cast<T>((h * c - i * b) / D);
        data[2] = static_cast<T>((f * b - e * c) / D);
        data[3] = static_cast<T>((g * f - i * d) / D);
        data[4] = static_cast<T>((i * a - g * c) / D);
        data[5] = static_cast<T>((d * c - a * f) / D);
        data[6] = static_cast<T>((h * d - e * g) / D);
        data[7] = static_cast<T>((g * b - a * h) / D);
        data[8] = static_cast<T>((e * a - b * d) / D);
      }
      return *this;
    }
  }
  // Reached by sizes above 3, by a 1 x 1 matrix and by a 2 x 2 or 3 x 3 matrix whose determinant
  // is 0.
  if (use_LU) {
    Kelm<T> lu(*this, false), indices, col(1, N, 1, 1);
    bool is_even;
    lu._lu_decompose(indices, is_even);
    kelm::Abort_poll poll;
    // Solves for one unit vector at a time; solution i is column i of the inverse. The
    // decomposition is held in lu, so writing into data does not disturb later solves.
    for (unsigned int i = 0; i < N; ++i) {
      poll(static_cast<uint64>(N) * N);
      for (unsigned int r = 0; r < N; ++r) col.data[r] = T(0);
      col.data[i] = T(1);
      col._lu_solve(lu, indices);
      for (unsigned int r = 0; r < N; ++r) data[i + static_cast<uint64>(r) * N] = col.data[r];
    }
    return *this;
  }
  Kelm<T> U(N, N, 1, 1), S(1, N, 1, 1), V(N, N, 1, 1);
  SVD(U, S, V, false, 40, 0);
  U.transpose();
  // Singular values of 0 stay 0 instead of being inverted, which makes the product V * S * U, with
  // U transposed, a pseudo-inverse for a singular matrix.
  for (unsigned int k = 0; k < S.height; ++k)
    if (S.data[k] != 0) S.data[k] = T(1) / S.data[k];
  S.diagonal();
  return ((V * S) * U).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::operator/=(const Kelm<T>& img) {
  // The inversion runs on a copy, so img keeps its values; invert() throws if img is not square.
  Kelm<T> Q(img, false);
  Q.invert(true);
  return (*this * Q).move_to(*this);
}

template<typename T>
Kelm<T>& Kelm<T>::solve(const Kelm<T>& A) {
  if (depth != 1 || spectrum != 1 || A.depth != 1 || A.spectrum != 1 || height != A.height)
    throw KelmArgumentException(KELM_INSTANCE
                                "solve(): Instance and specified matrix (%u,%u,%u,%u,%p) have incompatible dimensions.",
                                KELM_INSTANCE_ARGS, A.width, A.height, A.depth, A.spectrum,
                                static_cast<const void*>(A.data));
  // The product has A.width rows, so the height of this image changes here.
  if (A.width != A.height) return (A.get_pseudoinvert() * *this).move_to(*this);
  if (width > 1) {
    // One system per column, each decomposing A afresh.
    Kelm<T> res(width, height, 1, 1);
    // Each column is solved through the single-column path below and placed in res; this image is
    // replaced only after the last one.
    for (unsigned int i = 0; i < width; ++i) {
      Kelm<T> col = get_crop(static_cast<int>(i), 0, 0, 0, static_cast<int>(i), static_cast<int>(height - 1), 0, 0);
      col.solve(A);
      res.draw_image(static_cast<int>(i), 0, 0, 0, col, 1);
    }
    return res.move_to(*this);
  }
  // A is decomposed in a copy. The indices are held in T because _lu_solve takes them in that
  // type.
  Kelm<T> lu(A, false), indices;
  bool is_even;
  lu._lu_decompose(indices, is_even);
  return _lu_solve(lu, indices);
}

// Elimination down the rows, then substitution back up. For the rows (0,2,1) and (1,2,0) with
// right-hand side (3, 3), w is 0.5, the second diagonal becomes 1.5 and its value 1.5, so the
// solution is (1, 1). The lower value of the first row and the upper value of the last row are not
// read.
template<typename T>
Kelm<T>& Kelm<T>::solve_tridiagonal(const Kelm<T>& A) {
  const uint64 n = size();
  if (A.width != 3 || A.height != n)
    throw KelmArgumentException(KELM_INSTANCE
                                "solve_tridiagonal(): Instance and tridiagonal matrix (%u,%u,%u,%u,%p) have "
                                "incompatible dimensions.",
                                KELM_INSTANCE_ARGS, A.width, A.height, A.depth, A.spectrum,
                                static_cast<const void*>(A.data));
  const T guard_value = static_cast<T>(1e-4f);
  // Guards the divisors only: a diagonal value of 0 is divided by as 1e-4 but stays 0 in diag.
  const auto g = [guard_value](T v) { return v != 0 ? v : guard_value; };  // a NaN is not 0
  const T* const a = A.data;
  Kelm<T> diag(1, A.height, 1, 1), d(*this, false);
  for (uint64 i = 0; i < n; ++i) diag.data[i] = a[1 + 3 * i];
  for (uint64 i = 1; i < n; ++i) {
    const T w = a[3 * i] / g(diag.data[i - 1]);
    diag.data[i] = diag.data[i] - w * a[2 + 3 * (i - 1)];
    d.data[i] = d.data[i] - w * d.data[i - 1];
  }
  // The solution x takes the place of d' from the last value back.
  d.data[n - 1] = d.data[n - 1] / g(diag.data[n - 1]);
  for (uint64 i = n - 1; i-- > 0;) d.data[i] = (d.data[i] - a[2 + 3 * i] * d.data[i + 1]) / g(diag.data[i]);
  for (uint64 i = 0; i < n; ++i) data[i] = d.data[i];
  return *this;
}

}  // namespace kelm_library
