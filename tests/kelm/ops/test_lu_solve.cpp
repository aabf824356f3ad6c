// Determinants, the LU decomposition, the inverse by its three paths, the
// matrix division and the linear and tridiagonal solvers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/ops/matrix_helpers.h"

using namespace kelm_library;
using kelm_test::at;
using kelm_test::matrix;
using kelm_test::random_matrix;

namespace {

// Determinant by cofactor expansion along the first row, in double.
double cofactor_det(const std::vector<double>& a, unsigned int n) {
  if (n == 1) return a[0];
  double res = 0;
  for (unsigned int j = 0; j < n; ++j) {
    std::vector<double> minor;
    for (unsigned int r = 1; r < n; ++r)
      for (unsigned int c = 0; c < n; ++c)
        if (c != j) minor.push_back(a[c + r * n]);
    res += (j % 2 ? -1 : 1) * a[j] * cofactor_det(minor, n - 1);
  }
  return res;
}

// max |A B - I| for square A and B.
template<typename T> double distance_to_identity(const Kelm<T>& a, const Kelm<T>& b) {
  const std::vector<double> p = kelm_test::product(a, b);
  double res = 0;
  for (unsigned int r = 0; r < a.height; ++r)
    for (unsigned int c = 0; c < a.height; ++c)
      res = std::max(res, std::abs(p[c + r * a.height] - (r == c ? 1.0 : 0.0)));
  return res;
}

}  // namespace

TEST(LuSolve, DeterminantTable) {
  EXPECT_EQ(matrix<float>(2, 2, { 1, 2, 3, 4 }).det(), -2.0);
  EXPECT_EQ(matrix<double>(1, 1, { -7.5 }).det(), -7.5);
  EXPECT_EQ(matrix<double>(3, 3, { 6, 1, 1, 4, -2, 5, 2, 8, 7 }).det(), -306.0);
  // 4 x 4 with an all-zero row; a permutation with one interchange.
  EXPECT_EQ(matrix<double>(4, 4, { 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3 }).det(), 0.0);
  EXPECT_EQ(matrix<float>(4, 4, { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }).det(), -1.0);
  // Triangular: the product of the diagonal.
  EXPECT_EQ(matrix<double>(4, 4, { 2, 5, 7, 1, 0, 3, 8, 2, 0, 0, -1, 4, 0, 0, 0, 0.5 }).det(), -3.0);
  for (unsigned int n = 4; n <= 6; ++n) {
    const Kelm<double> m = random_matrix<double>(n, n, n);
    const double ref = cofactor_det(std::vector<double>(m.begin(), m.end()), n);
    EXPECT_NEAR(m.det(), ref, 1e-12) << n;
    const Kelm<float> mf(m);
    EXPECT_NEAR(mf.det(), ref, 1e-5) << n;
  }
  const Kelm<float> empty, wide(3, 2, 1, 1, 0.0f);
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { (void)empty.det(); }),
            kelm_test::prefix(empty) + "det(): Instance is not a square matrix.");
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { (void)wide.det(); }),
            kelm_test::prefix(wide) + "det(): Instance is not a square matrix.");
}

TEST(LuSolve, DecompositionPivotsAndGuards) {
  // Equal scaled magnitudes in the pivot column: the later row wins.
  Kelm<float> m = matrix<float>(2, 2, { 1, 0, 1, 0.5 });
  Kelm<unsigned int> indices;
  bool is_even = true;
  m._lu_decompose(indices, is_even);
  EXPECT_FALSE(is_even);
  EXPECT_EQ(std::vector<unsigned int>(indices.begin(), indices.end()), (std::vector<unsigned int>{ 1, 1 }));
  EXPECT_EQ(std::vector<float>(m.begin(), m.end()), (std::vector<float>{ 1, 0.5f, 1, -0.5f }));

  // A zero pivot that survives pivoting becomes 1e-20.
  Kelm<double> z = matrix<double>(2, 2, { 0, 1, 0, 2 });
  Kelm<double> dindices;
  z._lu_decompose(dindices, is_even);
  EXPECT_FALSE(is_even);
  EXPECT_EQ(std::vector<double>(z.begin(), z.end()), (std::vector<double>{ 1e-20, 2, 0, 1 }));
  Kelm<float> zf = matrix<float>(2, 2, { 0, 1, 0, 2 });
  Kelm<float> findices;
  zf._lu_decompose(findices, is_even);
  EXPECT_EQ(zf[0], 1e-20f);
  // so the substitution divides by 1e-20, not by 0.
  Kelm<float> b(1, 2, 1, 1, { 4, 1 });
  b._lu_solve(zf, findices);
  EXPECT_TRUE(std::isfinite(b[0]));

  // A zero row zeroes the matrix and the indices.
  Kelm<double> zr = matrix<double>(3, 3, { 1, 2, 3, 0, 0, 0, 4, 5, 6 });
  Kelm<unsigned int> zi;
  zr._lu_decompose(zi, is_even);
  EXPECT_TRUE(is_even);
  for (double v : zr) EXPECT_EQ(v, 0.0);
  for (unsigned int v : zi) EXPECT_EQ(v, 0u);
}

TEST(LuSolve, InversePaths) {
  // Closed form (determinant 1): whole numbers come out exact.
  Kelm<float> m3 = matrix<float>(3, 3, { 1, 2, 3, 0, 1, 4, 5, 6, 0 });
  m3.invert();
  EXPECT_EQ(std::vector<float>(m3.begin(), m3.end()), (std::vector<float>{ -24, 18, 5, 20, -15, -4, -5, 4, 1 }));
  Kelm<double> m2 = matrix<double>(2, 2, { 4, 7, 2, 6 });
  m2.invert();
  EXPECT_EQ(std::vector<double>(m2.begin(), m2.end()), (std::vector<double>{ 6.0 / 10, -7.0 / 10, -2.0 / 10, 4.0 / 10 }));
  // 1 x 1 goes through the general method.
  Kelm<float> one(1, 1, 1, 1, { 4 });
  EXPECT_EQ(one.invert()[0], 0.25f);

  // A 3 x 3 with a determinant of exactly 0 is not divided by it.
  Kelm<float> singular = matrix<float>(3, 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
  ASSERT_EQ(singular.det(), 0.0);
  singular.invert();
  for (float v : singular) EXPECT_TRUE(std::isfinite(v));

  // LU and SVD paths for larger matrices.
  for (bool use_LU : { true, false }) {
    const Kelm<double> a = random_matrix<double>(5, 5, 11);
    Kelm<double> inv(a, false);
    inv.invert(use_LU);
    EXPECT_LT(distance_to_identity(a, inv), 1e-10) << use_LU;
    const Kelm<float> af = random_matrix<float>(4, 4, 12);
    Kelm<float> invf(af, false);
    invf.invert(use_LU);
    EXPECT_LT(distance_to_identity(af, invf), 1e-4) << use_LU;
  }
  // The SVD inverse leaves zero singular values at zero.
  Kelm<double> d = matrix<double>(2, 2, { 2, 0, 0, 0 });
  d.invert(false);
  EXPECT_EQ(std::vector<double>(d.begin(), d.end()), (std::vector<double>{ 0.5, 0, 0, 0 }));

  Kelm<float> tall(2, 3, 1, 1, 1.0f);
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { tall.invert(); }),
            kelm_test::prefix(tall) + "invert(): Instance is not a square matrix.");
  Kelm<double> empty;
  EXPECT_THROW(empty.invert(), KelmInstanceException);
}

TEST(LuSolve, MatrixDivision) {
  const Kelm<float> M = matrix<float>(2, 2, { 2, 1, 1, 3 });
  const Kelm<float> X0 = matrix<float>(2, 3, { 1, 2, 3, 4, 5, 6 });
  Kelm<float> X(X0, false);
  X /= M;
  const std::vector<double> back = kelm_test::product(X, M);
  for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], X0[i], 1e-5) << i;

  Kelm<float> Y(X0, false);
  const Kelm<float> wide(3, 2, 1, 1, 1.0f);
  const std::string msg = kelm_test::message_of<KelmInstanceException>([&] { Y /= wide; });
  EXPECT_NE(msg.find("Kelm<float>::invert(): Instance is not a square matrix."), std::string::npos) << msg;
  EXPECT_EQ(std::vector<float>(Y.begin(), Y.end()), std::vector<float>(X0.begin(), X0.end()));
}

TEST(LuSolve, LinearSystems) {
  // Square: several columns are solved one by one, as separate systems.
  const Kelm<double> A = matrix<double>(3, 3, { 4, -2, 1, -2, 4, -2, 1, -2, 4 });
  const Kelm<double> B = matrix<double>(2, 3, { 11, 1, -16, 2, 17, 3 });
  Kelm<double> X(B, false);
  X.solve(A);
  ASSERT_EQ(X.width, 2u);
  ASSERT_EQ(X.height, 3u);
  const std::vector<double> AX = kelm_test::product(A, X);
  for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(AX[i], B[i], 1e-12) << i;
  for (unsigned int c = 0; c < 2; ++c) {
    Kelm<double> col(1, 3, 1, 1, { at(B, 0, c), at(B, 1, c), at(B, 2, c) });
    col.solve(A);
    for (unsigned int r = 0; r < 3; ++r) EXPECT_EQ(col[r], at(X, r, c));
  }
  // A singular system raises nothing.
  Kelm<float> s(1, 2, 1, 1, { 1, 1 });
  EXPECT_NO_THROW(s.solve(matrix<float>(2, 2, { 0, 0, 0, 0 })));

  // Least squares: 4 equations, 2 unknowns, against the normal equations.
  const Kelm<double> L = matrix<double>(2, 4, { 1, 1, 1, 2, 1, 3, 1, 4 });
  const double y[4] = { 6, 5, 7, 10 };
  Kelm<double> b(1, 4, 1, 1, { y[0], y[1], y[2], y[3] });
  b.solve(L);
  ASSERT_EQ(b.width, 1u);
  ASSERT_EQ(b.height, 2u);
  // [[4, 10], [10, 30]] (c0, c1) = (28, 77): c1 = 1.4, c0 = 3.5.
  EXPECT_NEAR(b[0], 3.5, 1e-12);
  EXPECT_NEAR(b[1], 1.4, 1e-12);
  Kelm<float> bf(1, 4, 1, 1, { y[0], y[1], y[2], y[3] });
  bf.solve(Kelm<float>(L));
  EXPECT_NEAR(bf[0], 3.5, 1e-4);
  EXPECT_NEAR(bf[1], 1.4, 1e-4);

  Kelm<float> four(1, 4, 1, 1, 1.0f);
  const Kelm<float> A3 = matrix<float>(3, 3, { 1, 0, 0, 0, 1, 0, 0, 0, 1 });
  EXPECT_EQ(kelm_test::message_of<KelmArgumentException>([&] { four.solve(A3); }),
            kelm_test::prefix(four) + "solve(): Instance and specified matrix (3,3,1,1," +
                kelm_test::pointer_text(A3.data) + ") have incompatible dimensions.");
  Kelm<float> deep(1, 3, 2, 1, 1.0f);
  EXPECT_THROW(deep.solve(A3), KelmArgumentException);
}

TEST(LuSolve, Tridiagonal) {
  // A 5-equation system against a dense reference.
  const unsigned int n = 5;
  const double lower[n] = { 0, 1, -2, 0.5, 3 }, diag[n] = { 4, 5, 6, 4, 7 }, upper[n] = { 1, -1, 2, 1, 0 };
  Kelm<float> T3(3, n, 1, 1);
  Kelm<double> dense(n, n, 1, 1, 0.0);
  for (unsigned int i = 0; i < n; ++i) {
    T3(0, i) = static_cast<float>(lower[i]);
    T3(1, i) = static_cast<float>(diag[i]);
    T3(2, i) = static_cast<float>(upper[i]);
    dense(i, i) = diag[i];
    if (i) dense(i - 1, i) = lower[i];
    if (i + 1 < n) dense(i + 1, i) = upper[i];
  }
  Kelm<float> d(n, 1, 1, 1, { 1, 2, 3, 4, 5 });
  Kelm<double> ref(1, n, 1, 1, { 1, 2, 3, 4, 5 });
  ref.solve(dense);
  d.solve_tridiagonal(T3);
  EXPECT_EQ(d.width, n);
  for (unsigned int i = 0; i < n; ++i) EXPECT_NEAR(d[i], ref[i], 1e-6) << i;

  // diag[0] = 0 is replaced by 1e-4: w = 1 / 1e-4, so d'[1] = -1e4 and
  // x = (1 / 1e-4, -1e4 / 2).
  const Kelm<float> G = matrix<float>(3, 2, { 0, 0, 0, 1, 2, 0 });
  Kelm<float> g(1, 2, 1, 1, { 1, 0 });
  g.solve_tridiagonal(G);
  EXPECT_NEAR(g[0], 1e4, 1e-2);
  EXPECT_NEAR(g[1], -5e3, 1e-2);

  const Kelm<float> wide(4, 2, 1, 1, 1.0f);
  EXPECT_EQ(kelm_test::message_of<KelmArgumentException>([&] { g.solve_tridiagonal(wide); }),
            kelm_test::prefix(g) + "solve_tridiagonal(): Instance and tridiagonal matrix (4,2,1,1," +
                kelm_test::pointer_text(wide.data) + ") have incompatible dimensions.");
  EXPECT_THROW(g.solve_tridiagonal(Kelm<float>(3, 3, 1, 1, 1.0f)), KelmArgumentException);
}
