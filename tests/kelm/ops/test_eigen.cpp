// Eigen-decompositions: the 2 x 2 closed form and its quarter-turn twin, the
// symmetric decomposition through the SVD (signs, scaling, shifted retry),
// tensors at a pixel and whole tensor fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"
#include "tests/kelm/ops/matrix_helpers.h"

using namespace kelm_library;
using kelm_test::at;
using kelm_test::matrix;
using kelm_test::random_matrix;

namespace {

// max |A v_j - val_j v_j| over the columns, and max |V^T V - I|.
template<typename T>
void check_eigenpairs(const Kelm<T>& A, const Kelm<T>& val, const Kelm<T>& vec, double tol) {
  // Eigenvector j is column j of vec. The orthonormality check holds for symmetric matrices, so
  // don't pass the result of a general one. A failing ASSERT leaves this helper but not the test
  // that called it.
  const unsigned int n = A.width;
  ASSERT_EQ(val.size(), n);
  ASSERT_EQ(vec.width, n);
  ASSERT_EQ(vec.height, n);
  for (unsigned int j = 0; j < n; ++j) {
    for (unsigned int r = 0; r < n; ++r) {
      double s = 0;
      for (unsigned int k = 0; k < n; ++k) s += at(A, r, k) * at(vec, k, j);
      EXPECT_NEAR(s, static_cast<double>(val[j]) * at(vec, r, j), tol) << j << "," << r;
    }
    for (unsigned int i = 0; i < n; ++i) {
      double s = 0;
      for (unsigned int r = 0; r < n; ++r) s += at(vec, r, i) * at(vec, r, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << i << "," << j;
    }
    if (j) {
      // Decreasing order is checked without a tolerance; equal neighbours pass.
      EXPECT_GE(val[j - 1], val[j]);
    }
  }
}

template<typename T> std::vector<T> values(const Kelm<T>& m) { return std::vector<T>(m.begin(), m.end()); }

}  // namespace

TEST(Eigen, TwoByTwoCases) {
  // One matrix with the eigenvalues both methods share, then the vectors expected from eigen() and
  // from symmetric_eigen(), which differ in the second column.
  struct Case {
    std::vector<double> a, val, general, symmetric;
  };
  // vec as stored: row 0 then row 1, so columns (v[0], v[2]) and (v[1], v[3]).
  const Case cases[] = {
    { { 2, 0, 0, 1 }, { 2, 1 }, { 1, 0, 0, -1 }, { 1, -0.0, 0, 1 } },
    { { 1, 0, 0, 2 }, { 2, 1 }, { 0, 1, 1, 0 }, { 0, -1, 1, 0 } },
    { { 2, 1, 1, 2 }, { 3, 1 }, { std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5), -std::sqrt(0.5) },
      { std::sqrt(0.5), -std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5) } },
  };
  for (const Case& c : cases) {
    const Kelm<double> A = matrix<double>(2, 2, c.a);
    Kelm<double> val, vec;
    A.eigen(val, vec);
    EXPECT_EQ(val.width, 1u);
    EXPECT_EQ(values(val), c.val);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(vec[i], c.general[i], 1e-15) << i;
    // Here the second vector is the first one turned by a quarter, (x, y) to (-y, x). For diag(2,
    // 1) that takes (1, 0) to (-0.0, 1), which is where the negative zero in the table comes from.
    A.symmetric_eigen(val, vec);
    EXPECT_EQ(values(val), c.val);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(vec[i], c.symmetric[i], 1e-15) << i;
      // EXPECT_NEAR takes -0.0 and 0 as equal, so the sign bit needs its own check.
      EXPECT_EQ(std::signbit(vec[i]), std::signbit(c.symmetric[i])) << i;
    }
  }
  // Float instances follow the same closed form.
  Kelm<float> vf, wf;
  matrix<float>(2, 2, { 2, 0, 0, 1 }).symmetric_eigen(vf, wf);
  EXPECT_EQ(values(wf), (std::vector<float>{ 1, -0.0f, 0, 1 }));
  // The vector comparison above also accepts 0 for -0.0.
  EXPECT_TRUE(std::signbit(wf[1]));

  Kelm<float> one_val, one_vec;
  Kelm<float>(1, 1, 1, 1, { 5 }).eigen(one_val, one_vec);
  EXPECT_EQ(values(one_val), std::vector<float>{ 5 });
  EXPECT_EQ(values(one_vec), std::vector<float>{ 1 });
}

TEST(Eigen, ComplexWarningAndErrors) {
  // A quarter turn has trace 0 and determinant 1, so the discriminant is 0 - 4 = -4 and there are
  // no real eigenvalues.
  const Kelm<double> rot = matrix<double>(2, 2, { 0, -1, 1, 0 });
  Kelm<double> val, vec;
  {
    kelm_test::Message_capture capture(1);
    rot.eigen(val, vec);
    EXPECT_NE(capture.text().find(kelm_test::prefix(rot) + "eigen(): Complex eigenvalues found."), std::string::npos)
        << capture.text();
  }
  // This case warns and returns NaN values; it does not throw.
  EXPECT_TRUE(std::isnan(val[0]) && std::isnan(val[1]));

  // three is square and fails on the size limit of eigen(), while tall is 3 wide and 2 high and
  // fails the square check in both methods.
  const Kelm<float> three(3, 3, 1, 1, 1.0f), tall(3, 2, 1, 1, 1.0f);
  Kelm<float> v, w;
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { three.eigen(v, w); }),
            kelm_test::prefix(three) + "eigen(): Eigenvalues computation of general matrices is limited to 2x2 matrices.");
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { tall.symmetric_eigen(v, w); }),
            kelm_test::prefix(tall) + "eigen(): Instance is not a square matrix.");
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { tall.eigen(v, w); }),
            kelm_test::prefix(tall) + "eigen(): Instance is not a square matrix.");
  // Both outputs get a size first, so finding them empty afterwards proves that the call cleared
  // them.
  v.assign(2, 2, 1, 1);
  w.assign(2, 2, 1, 1);
  Kelm<float>().symmetric_eigen(v, w);
  EXPECT_TRUE(v.is_empty() && w.is_empty());

  // A vector image too narrow for its columns is given the n x n shape.
  Kelm<double> flat(4, 1, 1, 1, 0.0), col_val;
  matrix<double>(2, 2, { 2, 0, 0, 1 }).eigen(col_val, flat);
  EXPECT_EQ(flat.width, 2u);
  EXPECT_EQ(flat.height, 2u);
}

TEST(Eigen, SymmetricMatrices) {
  // diag(1, -2, 3): values decreasing, unit vectors.
  const Kelm<double> D = matrix<double>(3, 3, { 1, 0, 0, 0, -2, 0, 0, 0, 3 });
  Kelm<double> val, vec;
  D.symmetric_eigen(val, vec);
  EXPECT_EQ(val.width, 1u);
  // Order follows the signed value. By magnitude, as singular values are ordered, -2 would come
  // before 1.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(val[i], (std::vector<double>{ 3, 1, -2 })[i], 1e-14);
  // Row of the unit entry in each column: 3 sits in row 2 of D, 1 in row 0 and -2 in row 1. The
  // comparison uses absolute values because an eigenvector may point either way.
  const unsigned int axis[3] = { 2, 0, 1 };
  for (unsigned int j = 0; j < 3; ++j)
    for (unsigned int r = 0; r < 3; ++r) EXPECT_NEAR(std::abs(at(vec, r, j)), r == axis[j] ? 1.0 : 0.0, 1e-14);
  check_eigenpairs(D, val, vec, 1e-14);

  // Eigenvalues 1, 1, -1 with all singular values 1: the shifted retry.
  const Kelm<double> P = matrix<double>(3, 3, { 0, 1, 0, 1, 0, 0, 0, 0, 1 });
  // P swaps the first two axes and keeps the third. Its singular values are all equal, so an SVD
  // may return any orthonormal basis, even the unit axes, two of which are no eigenvectors of P.
  P.symmetric_eigen(val, vec);
  EXPECT_NEAR(val[0], 1, 1e-12);
  EXPECT_NEAR(val[1], 1, 1e-12);
  EXPECT_NEAR(val[2], -1, 1e-12);
  // The eigenvalue 1 is double, so its vectors are not unique; the defining equations are tested
  // instead of fixed numbers.
  check_eigenpairs(P, val, vec, 1e-12);
  const Kelm<float> Pf(P);
  Kelm<float> valf, vecf;
  Pf.symmetric_eigen(valf, vecf);
  check_eigenpairs(Pf, valf, vecf, 1e-5);

  // Random symmetric matrices, values within [-1, 1] or scaled up.
  for (double scale : { 1.0, 250.0 }) {
    for (unsigned int n = 3; n <= 6; ++n) {
      Kelm<double> S = random_matrix<double>(n, n, n + 40);
      // The random fill is not symmetric, so the upper triangle is copied onto the lower one. S(x,
      // y) takes the column first.
      for (unsigned int r = 0; r < n; ++r)
        for (unsigned int c = 0; c < r; ++c) S(c, r) = S(r, c);
      for (double& v : S) v *= scale;
      S.symmetric_eigen(val, vec);
      // Rounding errors grow with the entries, so the tolerance is scaled too: 2.5e-9 for a scale
      // of 250.
      check_eigenpairs(S, val, vec, 1e-11 * scale);
      // The eigenvalues sum to the trace.
      double sum = 0;
      for (double v : val) sum += v;
      EXPECT_NEAR(sum, S.trace(), 1e-11 * scale);
    }
  }
}

TEST(Eigen, TensorFields) {
  Kelm<float> field2(4, 3, 1, 3);
  for (unsigned int y = 0; y < 3; ++y)
    for (unsigned int x = 0; x < 4; ++x) {
      // Channels 0, 1 and 2 hold a, b and c of the tensor [[a, b], [b, c]]. At (1, 2) they are 3,
      // 1 and 0, hence 3, 1, 1, 0 below.
      field2(x, y, 0, 0) = 2.0f + x;
      field2(x, y, 0, 1) = 0.5f * y;
      field2(x, y, 0, 2) = 1.0f - x;
    }
  const Kelm<float> t = field2.get_tensor_at(1, 2);
  EXPECT_EQ(values(t), (std::vector<float>{ 3, 1, 1, 0 }));
  Kelm<float> val, vec;
  field2.symmetric_eigen_field(val, vec);
  ASSERT_EQ(val.width, 4u);
  ASSERT_EQ(val.height, 3u);
  ASSERT_EQ(val.spectrum, 2u);
  // Two channels hold just the first eigenvector; the second is its quarter turn.
  ASSERT_EQ(vec.spectrum, 2u);
  for (unsigned int y = 0; y < 3; ++y)
    for (unsigned int x = 0; x < 4; ++x) {
      Kelm<float> v, e;
      field2.get_tensor_at(x, y).symmetric_eigen(v, e);
      EXPECT_EQ(val(x, y, 0, 0), v[0]);
      EXPECT_EQ(val(x, y, 0, 1), v[1]);
      // e holds the vectors here: e(0, r) is row r of the first column. Equality is exact because
      // the field must give the same result as a decomposition of the single tensor.
      EXPECT_EQ(vec(x, y, 0, 0), e(0, 0));
      EXPECT_EQ(vec(x, y, 0, 1), e(0, 1));
    }

  Kelm<float> field3(2, 1, 2, 6);
  for (uint64 i = 0; i < field3.size(); ++i) field3[i] = static_cast<float>((i * 7) % 5) - 1.5f;
  field3.symmetric_eigen_field(val, vec);
  ASSERT_EQ(val.spectrum, 3u);
  // Six channels hold the first two eigenvectors, three components each; the third is
  // perpendicular to both and is not stored.
  ASSERT_EQ(vec.spectrum, 6u);
  for (unsigned int z = 0; z < 2; ++z)
    for (unsigned int x = 0; x < 2; ++x) {
      const Kelm<float> T3 = field3.get_tensor_at(x, 0, z);
      EXPECT_EQ(T3(1, 0), T3(0, 1));
      // The six channels are the upper triangle row by row, so channel 4 is row 1, column 2.
      EXPECT_EQ(T3(2, 1), field3(x, 0, z, 4));
      Kelm<float> v, e;
      T3.symmetric_eigen(v, e);
      for (unsigned int c = 0; c < 3; ++c) {
        EXPECT_EQ(val(x, 0, z, c), v[c]);
        EXPECT_EQ(vec(x, 0, z, c), e(0, c));
        EXPECT_EQ(vec(x, 0, z, c + 3), e(1, c));
      }
    }

  // Any other spectrum: the image is one matrix.
  const Kelm<float> plain = matrix<float>(3, 3, { 1, 0, 0, 0, -2, 0, 0, 0, 3 });
  // val and vec still have the shape of the field above, so the checks also show that they are
  // resized.
  plain.symmetric_eigen_field(val, vec);
  EXPECT_EQ(val.height, 3u);
  EXPECT_EQ(vec.width, 3u);
  EXPECT_NEAR(val[0], 3, 1e-6);
}
