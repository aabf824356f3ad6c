// Matrix basics: products and their shapes, transposition, diagonal and
// identity matrices, trace, dot and cross products, rotation matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/ops/matrix_helpers.h"

using namespace kelm_library;
using kelm_test::matrix;

namespace {

// Small matrices with results worked out by hand are run through the product, transposition,
// diagonal, trace, dot, cross and rotation members, and the values, the shapes and the exact error
// texts are compared. Both values overloads flatten an image in buffer order, x first and then y,
// so an expected list reads row by row, then slice by slice and channel by channel. Image
// constructors take the width before the height, so (3, 2) is two rows of three. The tests share
// no images and can run in any order.
std::vector<double> values(const Kelm<double>& m) { return std::vector<double>(m.begin(), m.end()); }
std::vector<float> values(const Kelm<float>& m) { return std::vector<float>(m.begin(), m.end()); }

}  // namespace

TEST(MatrixBasics, ProductShapesAndValues) {
  // A: 3 columns, 2 rows; B: 2 columns, 3 rows.
  const Kelm<double> A = matrix<double>(3, 2, { 1, 2, 3, 4, 5, 6 });
  const Kelm<double> B = matrix<double>(2, 3, { 7, 8, 9, 10, 11, 12 });
  const Kelm<double> AB = A * B;
  EXPECT_EQ(AB.width, 2u);
  EXPECT_EQ(AB.height, 2u);
  // The first row of A with the first column of B gives 1 * 7 + 2 * 9 + 3 * 11 = 58; the width
  // comes from B and the height from A.
  EXPECT_EQ(values(AB), (std::vector<double>{ 58, 64, 139, 154 }));
  const Kelm<double> BA = B * A;
  EXPECT_EQ(BA.width, 3u);
  EXPECT_EQ(BA.height, 3u);
  EXPECT_EQ(values(BA), kelm_test::product(B, A));

  // 2 x 2 times a column of 3 values.
  const Kelm<double> M = matrix<double>(2, 2, { 1, 2, 3, 4 }), v(1, 3, 1, 1, 1.0);
  EXPECT_EQ(kelm_test::message_of<KelmArgumentException>([&] { (void)(M * v); }),
            kelm_test::prefix(M) + "operator*(): Invalid multiplication of instance by specified matrix (1,3,1,1," +
                kelm_test::pointer_text(v.data) + ")");
  // An empty operand fails the test too.
  EXPECT_THROW((void)(Kelm<double>() * M), KelmArgumentException);

  // Depth 2: refused on the left; on the right only the first slice counts.
  const Kelm<float> deep(1, 1, 2, 1, { 3, 100 });
  const Kelm<float> one(1, 1, 1, 1, { 2 });
  EXPECT_THROW((void)(deep * one), KelmArgumentException);
  const Kelm<float> r = one * deep;
  // The result is 2 * 3 = 6 in one slice; the 100 in the second slice must not enter it.
  EXPECT_EQ(r.depth, 1u);
  EXPECT_EQ(values(r), std::vector<float>{ 6 });
}

TEST(MatrixBasics, FloatProductsSingleSumsDouble) {
  // a*a rounds to 1 + 2^-11 in single precision (exactly 1 + 2^-11 + 2^-24).
  const float a = 1.0f + 1.0f / 4096;
  const Kelm<float> row(2, 1, 1, 1, { a, -1 }), col(1, 2, 1, 1, { a, 1 });
  // Subtracting 1 from the rounded square leaves exactly 2^-11 = 1 / 2048. Products kept in double
  // would also leave the 2^-24, which a float can hold next to 2^-11, so the exact comparison
  // would fail.
  EXPECT_EQ((row * col)[0], 1.0f / 2048);
  // The sum is accumulated in double: 1e8 + 1 - 1e8 keeps the 1.
  const Kelm<float> big(3, 1, 1, 1, { 1e8, 1, -1e8 }), ones(1, 3, 1, 1, { 1, 1, 1 });
  // Floats near 1e8 are 8 apart, so a float sum would lose the 1 and end at 0.
  EXPECT_EQ((big * ones)[0], 1.0f);

  Kelm<float> m = matrix<float>(3, 2, { 1, 2, 3, 4, 5, 6 });
  // The in-place product changes the shape as well: 3 x 2 becomes 1 x 2, with 1 - 3 = -2 and 4 - 6
  // = -2.
  m *= matrix<float>(1, 3, { 1, 0, -1 });
  EXPECT_EQ(m.width, 1u);
  EXPECT_EQ(m.height, 2u);
  EXPECT_EQ(values(m), (std::vector<float>{ -2, -2 }));
}

TEST(MatrixBasics, Transpose) {
  Kelm<float> col(1, 5, 1, 1, { 1, 2, 3, 4, 5 });
  // Kept to show that transposing a vector changes only its dimensions: the order of the values is
  // the same for a row and a column, so the buffer must stay where it is.
  const float* const buffer = col.data;
  col.transpose();
  EXPECT_EQ(col.width, 5u);
  EXPECT_EQ(col.height, 1u);
  EXPECT_EQ(col.data, buffer);
  col.transpose();
  EXPECT_EQ(col.width, 1u);
  EXPECT_EQ(col.height, 5u);

  Kelm<double> m = matrix<double>(3, 2, { 1, 2, 3, 4, 5, 6 });
  m.transpose();
  EXPECT_EQ(m.width, 2u);
  EXPECT_EQ(m.height, 3u);
  EXPECT_EQ(values(m), (std::vector<double>{ 1, 4, 2, 5, 3, 6 }));
  m.transpose();
  EXPECT_EQ(values(m), (std::vector<double>{ 1, 2, 3, 4, 5, 6 }));

  // Square: every slice of every channel, in place.
  Kelm<float> sq(2, 2, 2, 2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
  const float* const sq_buffer = sq.data;
  sq.transpose();
  EXPECT_EQ(sq.data, sq_buffer);
  EXPECT_EQ(values(sq), (std::vector<float>{ 1, 3, 2, 4, 5, 7, 6, 8, 9, 11, 10, 12, 13, 15, 14, 16 }));
  // Non-square with two slices.
  Kelm<float> deep(3, 1, 2, 1, { 1, 2, 3, 4, 5, 6 });
  Kelm<float> tall(2, 3, 1, 2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
  tall.transpose();
  EXPECT_EQ(tall.width, 3u);
  EXPECT_EQ(tall.spectrum, 2u);
  // Each channel is transposed by itself: 1 to 6 in rows of two become 1, 3, 5 and 2, 4, 6, and
  // the second channel repeats this with 7 to 12.
  EXPECT_EQ(values(tall), (std::vector<float>{ 1, 3, 5, 2, 4, 6, 7, 9, 11, 8, 10, 12 }));
  deep.transpose();
  EXPECT_EQ(deep.width, 1u);
  EXPECT_EQ(deep.height, 3u);
  EXPECT_EQ(deep.depth, 2u);
}

TEST(MatrixBasics, DiagonalAndIdentity) {
  Kelm<double> col(1, 3, 1, 1, { 1, 2, 3 });
  EXPECT_EQ(values(col.get_diagonal()), (std::vector<double>{ 1, 0, 0, 0, 2, 0, 0, 0, 3 }));
  Kelm<float> sq = matrix<float>(2, 2, { 1, 2, 3, 4 });
  // The source need not be a vector: its four values, taken in buffer order, become the diagonal
  // of a 4 x 4 matrix.
  sq.diagonal();
  EXPECT_EQ(sq.width, 4u);
  EXPECT_EQ(sq.height, 4u);
  for (unsigned int r = 0; r < 4; ++r)
    for (unsigned int c = 0; c < 4; ++c) EXPECT_EQ(sq(c, r), r == c ? r + 1.0f : 0.0f);
  EXPECT_TRUE(Kelm<float>().get_diagonal().is_empty());

  // The side of the identity is the larger of width and height, here max(2, 5) = 5. Depth and
  // spectrum drop to 1, and the fill value 7 must not survive anywhere.
  Kelm<double> id(2, 5, 3, 2, 7.0);
  id.identity_matrix();
  EXPECT_EQ(id.width, 5u);
  EXPECT_EQ(id.height, 5u);
  EXPECT_EQ(id.depth, 1u);
  EXPECT_EQ(id.spectrum, 1u);
  for (unsigned int r = 0; r < 5; ++r)
    for (unsigned int c = 0; c < 5; ++c) EXPECT_EQ(id(c, r), r == c ? 1.0 : 0.0);
  Kelm<double> none;
  EXPECT_TRUE(none.identity_matrix().is_empty());
}

TEST(MatrixBasics, TraceDotCross) {
  EXPECT_EQ(matrix<double>(3, 3, { 1, 9, 9, 9, 2, 9, 9, 9, 3 }).trace(), 6.0);
  // Not square: the leading min(width, height) diagonal, never past the buffer.
  EXPECT_EQ(matrix<double>(3, 1, { 4, 5, 6 }).trace(), 4.0);
  // Two columns and three rows: the diagonal stops after 1 + 4 = 5, and the third row adds
  // nothing.
  EXPECT_EQ(matrix<double>(2, 3, { 1, 2, 3, 4, 5, 6 }).trace(), 5.0);
  EXPECT_EQ(matrix<double>(3, 2, { 1, 2, 3, 4, 5, 6 }).trace(), 6.0);
  const Kelm<double> empty;
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { (void)empty.trace(); }),
            kelm_test::prefix(empty) + "trace(): Empty instance.");

  const Kelm<double> a(1, 3, 1, 1, { 1, 2, 3 }), b(1, 2, 1, 1, { 4, 5 });
  // Only the common length counts: 1 * 4 + 2 * 5 = 14 in either order, and the 3 has no partner.
  EXPECT_EQ(a.dot(b), 14.0);
  EXPECT_EQ(b.dot(a), 14.0);
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { (void)empty.dot(a); }),
            kelm_test::prefix(empty) + "dot(): Empty instance.");
  EXPECT_EQ(kelm_test::message_of<KelmArgumentException>([&] { (void)a.dot(empty); }),
            kelm_test::prefix(a) + "dot(): Empty specified image.");

  Kelm<double> x(1, 3, 1, 1, { 1, 0, 0 });
  x.cross(Kelm<double>(1, 3, 1, 1, { 0, 1, 0 }));
  EXPECT_EQ(values(x), (std::vector<double>{ 0, 0, 1 }));
  Kelm<double> four(1, 4, 1, 1, { 2, 3, 4, 9 });
  // The cross product uses and replaces the first three values; the fourth, 9, is left as it was.
  four.cross(Kelm<double>(1, 3, 1, 1, { 5, 6, 7 }));
  EXPECT_EQ(values(four), (std::vector<double>{ 3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5, 9 }));
  four.cross(four);  // with itself: from the values before the call
  EXPECT_EQ(values(four), (std::vector<double>{ 0, 0, 0, 9 }));
  Kelm<double> row(3, 1, 1, 1, { 1, 2, 3 });
  // Three values in a row are refused, since a 3d vector here is a column. The check after it
  // refuses a column of only two values.
  EXPECT_EQ(kelm_test::message_of<KelmInstanceException>([&] { row.cross(a); }),
            kelm_test::prefix(row) + "cross(): Instance and/or specified image (1,3,1,1," +
                kelm_test::pointer_text(a.data) + ") are not 3d vectors.");
  EXPECT_THROW(x.cross(b), KelmInstanceException);
}

TEST(MatrixBasics, RotationMatrices) {
  const double pi = 3.141592653589793;
  const Kelm<double> r = Kelm<double>::rotation_matrix(0, 0, 1, 90, false);
  const double expected[9] = { 0, -1, 0, 1, 0, 0, 0, 0, 1 };
  // A quarter turn about z, row by row. The tolerance is needed because the cosine of a rounded pi
  // / 2 is not exactly 0.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], expected[i], 1e-15) << i;
  // An axis of length zero cannot be normalized; the z axis takes its place, so the values equal
  // those of r exactly.
  EXPECT_EQ(values(Kelm<double>::rotation_matrix(0, 0, 0, 90, false)), values(r));

  const std::vector<double> identity = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
  EXPECT_EQ(values(Kelm<double>::rotation_matrix(1, 0, 0, 0, true)), identity);
  // A quaternion of length 2 gives the same matrix as the unit one, so callers need not normalize
  // it first.
  EXPECT_EQ(values(Kelm<double>::rotation_matrix(2, 0, 0, 0, true)), identity);
  // A zero quaternion is no rotation at all, not a half turn.
  EXPECT_EQ(values(Kelm<double>::rotation_matrix(0, 0, 0, 0, true)), identity);
  EXPECT_EQ(values(Kelm<float>::rotation_matrix(0, 0, 0, 0, true)), (std::vector<float>{ 1, 0, 0, 0, 1, 0, 0, 0, 1 }));

  // The quaternion (cos t/2, sin t/2 * axis) turns like the axis and angle,
  // and the result is orthonormal.
  const double axis[3] = { 0.3, -0.5, 0.8 }, angle = 37;
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // The angle is in degrees, so h, half of it in radians, is angle * pi / 360, about 0.323 for 37.
  // Dividing by n here scales the axis to length 1.
  const double h = angle * pi / 360, s = std::sin(h) / n;
  const Kelm<double> ra = Kelm<double>::rotation_matrix(0.3f, -0.5f, 0.8f, 37, false);
  const Kelm<double> rq = Kelm<double>::rotation_matrix(static_cast<float>(std::cos(h)),
                                                        static_cast<float>(s * axis[0]),
                                                        static_cast<float>(s * axis[1]),
                                                        static_cast<float>(s * axis[2]), true);
  // The quaternion parts are rounded to float before the call, so the two matrices agree only to
  // about float precision, even though both hold doubles.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(ra[i], rq[i], 1e-6) << i;
  Kelm<double> rt(ra, false);
  rt.transpose();
  const std::vector<double> rrt = kelm_test::product(ra, rt);
  // A rotation times its transpose is the identity whatever the rounding of the axis was, so this
  // bound can be far tighter than the one above.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(rrt[i], identity[i], 1e-14) << i;
  // The axis (0.3, -0.5, 0.8) is left in place.
  const Kelm<double> ax(1, 3, 1, 1, { 0.3, -0.5, 0.8 });
  const std::vector<double> turned = kelm_test::product(ra, ax);
  // The matrix was built from the float axis while ax holds the double values, which differ by
  // float rounding; hence 1e-7 and not 1e-14.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], ax[i], 1e-7) << i;
}
