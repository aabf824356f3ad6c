// Singular value decomposition (reconstruction, ordering, iteration cap,
// shift) and the pseudo-inverse.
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

// max |U diag(S) V^T - A| over the m x n entries.
template<typename T>
double reconstruction_error(const Kelm<T>& A, const Kelm<T>& U, const Kelm<T>& S, const Kelm<T>& V) {
  double res = 0;
  for (unsigned int r = 0; r < A.height; ++r)
    for (unsigned int c = 0; c < A.width; ++c) {
      double s = 0;
      for (unsigned int k = 0; k < A.width; ++k) s += at(U, r, k) * static_cast<double>(S[k]) * at(V, c, k);
      res = std::max(res, std::abs(s - at(A, r, c)));
    }
  return res;
}

// max |V^T V - I|.
template<typename T> double orthogonality_error(const Kelm<T>& V) {
  double res = 0;
  for (unsigned int i = 0; i < V.width; ++i)
    for (unsigned int j = 0; j < V.width; ++j) {
      double s = 0;
      for (unsigned int r = 0; r < V.height; ++r) s += at(V, r, i) * at(V, r, j);
      res = std::max(res, std::abs(s - (i == j ? 1.0 : 0.0)));
    }
  return res;
}

}  // namespace

TEST(Svd, OneByOne) {
  const Kelm<float> a(1, 1, 1, 1, { -3 });
  Kelm<float> U, S, V;
  a.SVD(U, S, V);
  EXPECT_EQ(std::vector<float>(U.begin(), U.end()), std::vector<float>{ -1 });
  EXPECT_EQ(std::vector<float>(S.begin(), S.end()), std::vector<float>{ 3 });
  EXPECT_EQ(std::vector<float>(V.begin(), V.end()), std::vector<float>{ 1 });
  EXPECT_EQ(S.width, 1u);

  Kelm<double> Ue(3, 3, 1, 1, 1.0), Se(Ue), Ve(Ue);
  Kelm<double>().SVD(Ue, Se, Ve);
  EXPECT_TRUE(Ue.is_empty() && Se.is_empty() && Ve.is_empty());
}

TEST(Svd, ReconstructsRandomShapes) {
  const unsigned int shapes[][2] = { { 3, 5 }, { 5, 3 }, { 4, 4 }, { 4, 1 }, { 1, 6 }, { 7, 2 } };  // (n, m)
  for (const auto& sh : shapes) {
    const unsigned int n = sh[0], m = sh[1];
    for (bool sorting : { true, false }) {
      const Kelm<double> A = random_matrix<double>(n, m, n * 10 + m);
      Kelm<double> U, S, V;
      A.SVD(U, S, V, sorting, 40, 0);
      ASSERT_EQ(U.width, n);
      ASSERT_EQ(U.height, m);
      ASSERT_EQ(S.width, 1u);
      ASSERT_EQ(S.height, n);
      ASSERT_EQ(V.width, n);
      ASSERT_EQ(V.height, n);
      EXPECT_LT(reconstruction_error(A, U, S, V), 1e-12) << n << "x" << m;
      EXPECT_LT(orthogonality_error(V), 1e-12) << n << "x" << m;
      for (unsigned int i = 0; i < n; ++i) {
        EXPECT_GE(S[i], 0.0);
        if (sorting && i) {
          EXPECT_GE(S[i - 1], S[i]);
        }
      }
      // Fewer rows than columns: the values beyond m are 0.
      if (m < n) {
        unsigned int zeros = 0;
        for (unsigned int i = 0; i < n; ++i) zeros += std::abs(S[i]) < 1e-14;
        EXPECT_GE(zeros, n - m);
      }

      const Kelm<float> Af(A);
      Kelm<float> Uf, Sf, Vf;
      Af.SVD(Uf, Sf, Vf, sorting, 40, 0);
      EXPECT_LT(reconstruction_error(Af, Uf, Sf, Vf), 1e-5) << n << "x" << m;
    }
  }
}

TEST(Svd, IterationCapAndShift) {
  // Without any QR pass S is the diagonal of the bidiagonal form, with its
  // signs: the Householder steps turn 3 into -3 and -2 into 2.
  const Kelm<float> D = matrix<float>(2, 2, { 3, 0, 0, -2 });
  Kelm<float> U, S, V;
  D.SVD(U, S, V, false, 0, 0);
  EXPECT_EQ(std::vector<float>(S.begin(), S.end()), (std::vector<float>{ -3, 2 }));
  D.SVD(U, S, V, false, 40, 0);
  EXPECT_EQ(std::vector<float>(S.begin(), S.end()), (std::vector<float>{ 3, 2 }));

  // lambda adds to the leading diagonal before decomposing.
  const Kelm<double> A = random_matrix<double>(3, 4, 5);
  Kelm<double> shifted(A, false);
  for (unsigned int i = 0; i < 3; ++i) shifted(i, i) += static_cast<double>(0.75f);
  Kelm<double> U1, S1, V1, U2, S2, V2;
  A.SVD(U1, S1, V1, true, 40, 0.75f);
  shifted.SVD(U2, S2, V2, true, 40, 0);
  EXPECT_EQ(std::vector<double>(S1.begin(), S1.end()), std::vector<double>(S2.begin(), S2.end()));
  EXPECT_LT(reconstruction_error(shifted, U1, S1, V1), 1e-12);
}

TEST(Svd, PseudoInverse) {
  const Kelm<float> rank1 = matrix<float>(2, 2, { 1, 0, 0, 0 });
  const Kelm<float> p = rank1.get_pseudoinvert();
  EXPECT_EQ(std::vector<float>(p.begin(), p.end()), (std::vector<float>{ 1, 0, 0, 0 }));

  const Kelm<double> row = matrix<double>(2, 1, { 1, 2 });
  const Kelm<double> pr = row.get_pseudoinvert();
  ASSERT_EQ(pr.width, 1u);
  ASSERT_EQ(pr.height, 2u);
  EXPECT_NEAR(pr[0], 0.2, 1e-14);
  EXPECT_NEAR(pr[1], 0.4, 1e-14);

  // A rank-deficient 3 x 2 matrix: the Moore-Penrose conditions A P A = A
  // and P A P = P hold, and P has 2 rows and 3 columns.
  const Kelm<double> A = matrix<double>(2, 3, { 1, 2, 2, 4, 3, 6 });
  const Kelm<double> P = A.get_pseudoinvert();
  ASSERT_EQ(P.width, 3u);
  ASSERT_EQ(P.height, 2u);
  const Kelm<double> APA = A * P * A, PAP = P * A * P;
  for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(APA[i], A[i], 1e-12) << i;
  for (unsigned int i = 0; i < 6; ++i) EXPECT_NEAR(PAP[i], P[i], 1e-12) << i;
  // For a matrix of rank 1, P = A^T / |A|^2 (|A|^2 = 70).
  for (unsigned int r = 0; r < 2; ++r)
    for (unsigned int c = 0; c < 3; ++c) EXPECT_NEAR(at(P, r, c), at(A, c, r) / 70, 1e-14);

  const Kelm<float> empty;
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { (void)empty.get_pseudoinvert(); }),
            "[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::max(): Empty instance.");
}
