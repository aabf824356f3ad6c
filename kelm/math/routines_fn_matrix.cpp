// Opcode routines of the complex-number functions and of the matrix
// functions. Matrices are read through views of width columns over their
// element slots and computed by the library's double-precision matrix
// algebra; results are written into the result vector's elements.
#include <cmath>
#include <cstring>

#include "kelm/math/parser.h"

namespace kelm_library {

// Evaluates complex and matrix functions directly on the parser's slots. A record's entries name
// the slots and the dimensions, and the slot of a vector is followed by its elements, so data
// starts at slot + 1. Matrix routines wrap the operand as a view or a copy, let the library
// compute, and move the values back with write_values(). Routines with a vector result return NaN,
// which the caller stores in the vector's own slot, ahead of the elements.
typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::nan_value;

// A view of the vector at slot v as a matrix of w columns and h rows.
inline Kelm<double> view_of(double* mem, uint64 v, uint64 w, uint64 h) {
  return Kelm<double>(mem + v + 1, static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, 1, true);
}

// A copy of the same values.
inline Kelm<double> copy_of(double* mem, uint64 v, uint64 w, uint64 h) {
  // Needed where the algebra works in place: the operand's slots keep their values, and the result
  // may be written over them afterwards.
  return Kelm<double>(mem + v + 1, static_cast<unsigned int>(w), static_cast<unsigned int>(h), 1, 1, false);
}

inline void write_values(double* mem, uint64 r, const Kelm<double>& img, uint64 offset = 0) {
  // The amount copied follows from the size of img and is not checked here, so the result vector
  // must have room for offset + img.size() elements. memcpy() also requires img to have storage
  // apart from the target.
  std::memcpy(mem + r + 1 + offset, img.data, static_cast<std::size_t>(img.size()) * sizeof(double));
}

}  // namespace

double mparser::mp_complex_abs(mparser& mp) {
  const double a = std::fabs(mp.arg(2)), b = std::fabs(mp.arg(3));
  const double m = a > b ? a : b, n = a > b ? b : a;
  // Avoids 0 / 0 below. Dividing by the larger part keeps the squares small: for 3e200 and 4e200,
  // q is 0.75 and the result 4e200 * 1.25 = 5e200, whereas squaring the parts directly would
  // overflow.
  if (!(m > 0)) return 0;
  const double q = n / m;
  return m * std::sqrt(1 + q * q);
}

double mparser::mp_complex_conj(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), z = mp.word(2);
  // Both parts are read before the first write, so the result may share the operand's slots.
  const double a = mem[z + 1], b = mem[z + 2];
  mem[r + 1] = a;
  mem[r + 2] = -b;
  return nan_value();
}

double mparser::mp_complex_exp(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), z = mp.word(2);
  const double a = mem[z + 1], b = mem[z + 2], e = std::exp(a);
  mem[r + 1] = e * std::cos(b);
  mem[r + 2] = e * std::sin(b);
  return nan_value();
}

double mparser::mp_complex_log(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), z = mp.word(2);
  const double a = mem[z + 1], b = mem[z + 2];
  // Half the logarithm of the squared modulus equals the logarithm of the modulus and saves a
  // square root. For z = 0 the real part is minus infinity.
  mem[r + 1] = 0.5 * std::log(a * a + b * b);
  mem[r + 2] = std::atan2(b, a);
  return nan_value();
}

double mparser::mp_det(mparser& mp) {
  const uint64 n = mp.word(3);
  return view_of(mp.slot_values.data, mp.word(2), n, n).det();
}

double mparser::mp_trace(mparser& mp) {
  const uint64 n = mp.word(3);
  return view_of(mp.slot_values.data, mp.word(2), n, n).trace();
}

double mparser::mp_diag(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 n = mp.word(3);
  // The n values are viewed as one column. The matrix built from them has n * n values, so the
  // result needs that many elements.
  write_values(mem, mp.word(1), view_of(mem, mp.word(2), 1, n).get_diagonal());
  return nan_value();
}

double mparser::mp_eye(mparser& mp) {
  const uint64 n = mp.word(2);
  Kelm<double> res = view_of(mp.slot_values.data, mp.word(1), n, n);
  // Works through the view, so the result's slots are filled directly and no write_values() is
  // needed.
  res.identity_matrix();
  return nan_value();
}

double mparser::mp_matrix_eig(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), n = mp.word(3);
  Kelm<double> val, vec;
  copy_of(mem, mp.word(2), n, n).symmetric_eigen(val, vec);
  // Eigenvalues, then the eigenvectors (columns of vec) as rows.
  for (uint64 k = 0; k < n; ++k) mem[r + 1 + k] = val.data[k];
  // For n = 2 the eigenvalues go to r + 1 and r + 2, the first vector (vec.data[0] and [2]) to r +
  // 3 and r + 4, the second ([1] and [3]) to r + 5 and r + 6.
  for (uint64 k = 0; k < n; ++k)
    for (uint64 j = 0; j < n; ++j) mem[r + 1 + n + k * n + j] = vec.data[k + j * n];
  return nan_value();
}

double mparser::mp_matrix_inv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 n = mp.word(3);
  Kelm<double> m = copy_of(mem, mp.word(2), n, n);
  m.invert(true);
  write_values(mem, mp.word(1), m);
  return nan_value();
}

double mparser::mp_matrix_pseudoinv(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 k = mp.word(3), m = mp.word(4);
  write_values(mem, mp.word(1), view_of(mem, mp.word(2), k, m).get_pseudoinvert());
  return nan_value();
}

double mparser::mp_solve(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 n = mp.word(4), m = mp.word(5), p = mp.word(6);
  // X starts as the right-hand side with m rows and is replaced by the solution with n rows. For n
  // = 2, m = 3 and p = 1 it goes from 3 values to 2, and its new size decides how many are
  // written.
  Kelm<double> X = copy_of(mem, mp.word(3), p, m);
  X.solve(view_of(mem, mp.word(2), n, m));
  write_values(mem, mp.word(1), X);
  return nan_value();
}

double mparser::mp_matrix_svd(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), k = mp.word(3), m = mp.word(4);
  Kelm<double> U, S, V;
  view_of(mem, mp.word(2), k, m).SVD(U, S, V, true, 40, 0);
  // The three factors are packed one behind the other. With k = 2 and m = 3, U fills r + 1 to r +
  // 6, S r + 7 to r + 8, and V starts at r + 9.
  write_values(mem, r, U);
  write_values(mem, r, S, k * m);
  write_values(mem, r, V, k * m + k);
  return nan_value();
}

double mparser::mp_transp(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 k = mp.word(3), m = mp.word(4);
  // Swaps columns and rows: with k = 3 and m = 2 the values 1 2 3 4 5 6 become 1 4 2 5 3 6.
  write_values(mem, mp.word(1), view_of(mem, mp.word(2), k, m).get_permute_axes("yxzc"));
  return nan_value();
}

double mparser::mp_rot2d(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1);
  // Converts degrees to radians in double and then narrows to float, so the elements have single
  // precision: at 90 degrees the cosine comes out near -4.4e-8 instead of 0.
  const float t = static_cast<float>(static_cast<double>(static_cast<float>(mp.arg(2))) * 3.141592653589793 / 180);
  const float c = std::cos(t), s = std::sin(t);
  mem[r + 1] = c;
  mem[r + 2] = -s;
  mem[r + 3] = s;
  mem[r + 4] = c;
  return nan_value();
}

double mparser::mp_rot3d(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const Kelm<double> R =
      Kelm<double>::rotation_matrix(static_cast<float>(mp.arg(2)), static_cast<float>(mp.arg(3)),
                                    static_cast<float>(mp.arg(4)), static_cast<float>(mp.arg(5)), false);
  write_values(mem, mp.word(1), R);
  return nan_value();
}

}  // namespace kelm_library
