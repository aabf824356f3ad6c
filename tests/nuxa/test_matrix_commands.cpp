// The matrix commands: invert, solve and trisolve with a matrix given by
// reference (selected or not), svd and eigen with the results inserted after
// each source (indices shifted) or appended, messages and errors.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/nuxa/value_images.h"

using namespace nuxa_test;

namespace {

// a(x, y) of a matrix (x the column, y the row).
double at(const Fimage& a, unsigned int x, unsigned int y) { return a(x, y); }

// U diag(S) V^T, as a double reference of the decomposition.
::testing::AssertionResult reconstructs(const Fimage& a, const Fimage& U, const Fimage& S, const Fimage& V) {
  // The sizes come first because the loops below index by them. For a 3x2 source, U must be 3x2
  // like the source and V 3x3.
  if (U.width != a.width || U.height != a.height || S.width != 1 || V.width != a.width || V.height != a.width)
    return ::testing::AssertionFailure() << "sizes";
  for (unsigned int y = 0; y < a.height; ++y)
    for (unsigned int x = 0; x < a.width; ++x) {
      // Entry (x, y) is the sum over k of U's column k at row y, times S[k], times V's column k at
      // row x. Reading V by column is what applies the transpose. The sum is kept in double so
      // that only the error of the float results counts against the 1e-4 tolerance.
      double v = 0;
      for (unsigned int k = 0; k < S.height; ++k) v += at(U, k, y) * S[k] * at(V, k, x);
      if (std::fabs(v - at(a, x, y)) > 1e-4) return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << v;
    }
  // Singular values must not increase down the column; equal neighbours pass, and a single value
  // needs no check.
  for (unsigned int k = 1; k < S.height; ++k)
    if (S[k] > S[k - 1]) return ::testing::AssertionFailure() << "not sorted";
  return ::testing::AssertionSuccess();
}

TEST(MatrixCommands, Invert) {
  Runner runner;
  // The plain command replaces image 0 in place, while the "+" form keeps image 1 and appends its
  // inverse as image 2, named after its source.
  Run_result r = runner.run("invert[0] +invert[1]",
                            list_of({image_of(2, 2, {4, 7, 2, 6}),
                                     image_of(4, 4, {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4})}),
                            letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  // The determinant is 4*6 - 7*2 = 10, so the inverse is (6, -7, -2, 4) / 10.
  EXPECT_TRUE(same_values(r.images[0], {0.6, -0.7, -0.2, 0.4}, 1e-6));
  // The off-diagonal 2 changes sign, and the diagonal entries 2 and 4 become 0.5 and 0.25.
  EXPECT_TRUE(same_values(r.images[2], {1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.25}, 1e-6));
  EXPECT_EQ(r.names[2], "B~");
  EXPECT_TRUE(contains(r.console, "Invert matrix image [0].")) << r.console;
  // A 2x1 image is not square, so the library's own message must come back with the command name
  // in front.
  r = runner.run("invert", list_of({image_of(2, 1, {1, 2})}));
  EXPECT_TRUE(r.is_error);
  EXPECT_TRUE(contains(r.error, "Command 'invert': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "Instance is not a square matrix.")) << r.error;
}

TEST(MatrixCommands, Solve) {
  Runner runner;
  const Fimage A = image_of(2, 2, {2, 0, 0, 4});
  // Each column of B is a right-hand side.
  Run_result r = runner.run("solve[1,2] [0]", list_of({A, image_of(1, 2, {2, 8}), image_of(2, 2, {2, 4, 8, 4})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // 2x = 2 and 4y = 8 give (1, 2).
  EXPECT_TRUE(same_values(r.images[1], {1, 2}, 1e-6));
  // The columns of the second image are (2, 8) and (4, 4), with solutions (1, 2) and (2, 1);
  // stored row by row they read 1, 2, 2, 1.
  EXPECT_TRUE(same_values(r.images[2], {1, 2, 2, 1}, 1e-6));
  EXPECT_TRUE(contains(r.console, "Solve linear system AX = B, with B-vectors [1,2] and A-matrix [0].")) << r.console;
  // A selected matrix is solved against a copy of itself; the others use the
  // unchanged matrix.
  r = runner.run("solve[0,1] [0]", list_of({image_of(2, 2, {2, 1, 1, 3}), image_of(1, 2, {3, 4})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // Solving A X = A gives the identity, which replaces the matrix in the list.
  EXPECT_TRUE(same_values(r.images[0], {1, 0, 0, 1}, 1e-6));
  // 2+1 = 3 and 1+3 = 4, so (1, 1) needs the original matrix. Had the identity just written to
  // image 0 been used, the result would be (3, 4).
  EXPECT_TRUE(same_values(r.images[1], {1, 1}, 1e-6));
  // The "." refers to the last image, here A. The result is appended and takes its name from the
  // right-hand side, not from the matrix.
  r = runner.run("+solve[0] .", list_of({image_of(1, 2, {2, 8}), A}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  EXPECT_TRUE(same_values(r.images[2], {1, 2}, 1e-6));
  EXPECT_EQ(r.names[2], "A~");
  // Three rows on the right-hand side cannot match a matrix of two rows.
  r = runner.run("solve[1] [0]", list_of({A, image_of(1, 3, {1, 2, 3})}));
  EXPECT_TRUE(contains(r.error, "Command 'solve': ")) << r.error;
  EXPECT_TRUE(contains(r.error, "incompatible dimensions.")) << r.error;
  // The argument must refer to exactly one image: a plain number, no argument at all and a
  // selection of two images are each refused.
  for (const char* line : {"solve 3", "solve", "trisolve 3", "trisolve [0,1]"}) {
    r = runner.run(line, list_of({A, A}));
    // The name runs to the first space, or to the end of the line if there is none: "solve 3"
    // gives "solve" and "3".
    const std::string name(line, std::string(line).find(' ') == std::string::npos ? std::string(line).size()
                                                                                   : std::string(line).find(' '));
    // Without this size test, "solve" would give a pointer beyond the terminator of the literal;
    // an empty argument is expected in the message instead.
    const char* const arg = std::string(line).size() > name.size() ? line + name.size() + 1 : "";
    EXPECT_TRUE(contains(r.error, "Command '" + name + "': Invalid argument '" + arg + "'.")) << line << ": " << r.error;
  }
}

TEST(MatrixCommands, Trisolve) {
  Runner runner;
  // Rows (lower, main, upper) of [[2,1,0],[1,2,1],[0,1,2]]; X = (1,1,1).
  const Fimage A = image_of(3, 3, {0, 2, 1, 1, 2, 1, 1, 2, 0});
  const Run_result r = runner.run("trisolve[1] [0]", list_of({A, image_of(1, 3, {3, 4, 3})}));
  ASSERT_FALSE(r.is_error) << r.error;
  // With X = (1, 1, 1) the rows sum to 2+1 = 3, 1+2+1 = 4 and 1+2 = 3, the right-hand side given
  // above.
  EXPECT_TRUE(same_values(r.images[1], {1, 1, 1}, 1e-6));
  EXPECT_TRUE(contains(r.console, "Solve tridiagonal system AX = B, with B-vector [1] and tridiagonal A-matrix [0]."))
      << r.console;
}

TEST(MatrixCommands, Svd) {
  Runner runner;
  // The second matrix is wider than tall, which covers a source with fewer rows than columns.
  const Fimage a = image_of(2, 2, {3, 0, 0, -2}), b = image_of(3, 2, {1, 2, 3, 4, 5, 6});
  Run_result r = runner.run("svd", list_of({a, b}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 6U);
  // Each source gives way to U, S and V in that order, so the results of the second source start
  // at index 3. Only U keeps the plain name.
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "A~", "A~", "B", "B~", "B~"}));
  EXPECT_TRUE(reconstructs(a, r.images[0], r.images[1], r.images[2]));
  EXPECT_TRUE(reconstructs(b, r.images[3], r.images[4], r.images[5]));
  // Singular values are not negative: the -2 of the diagonal appears as 2, and its sign moves into
  // U or V.
  EXPECT_TRUE(same_values(r.images[1], {3, 2}, 1e-5));
  EXPECT_TRUE(contains(r.console, "Compute SVD decompositions of matrices [0,1].")) << r.console;
  r = runner.run("+svd", list_of({b}), letters(1));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 4U);
  // With "+", the source stays untouched at index 0 and all three results carry the copy name.
  EXPECT_EQ(values_of(r.images[0]), values_of(b));
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "A~", "A~", "A~"}));
  EXPECT_TRUE(reconstructs(b, r.images[1], r.images[2], r.images[3]));
  EXPECT_TRUE(contains(r.console, "Compute SVD decomposition of matrix [0].")) << r.console;
}

TEST(MatrixCommands, Eigen) {
  Runner runner;
  // A symmetric matrix: a 1x2 column of values, then the 2x2 vectors.
  const Fimage m = image_of(2, 2, {2, 1, 1, 2});
  Run_result r = runner.run("eigen", list_of({m, m}), letters(2));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 4U);
  EXPECT_EQ(r.names, (std::vector<std::string>{"A", "A~", "B", "B~"}));
  // The two images made from the first source push the second source's results to index 2, so the
  // values are at 0 and 2 and the vectors right after them.
  for (const unsigned int k : {0U, 2U}) {
    const Fimage &val = r.images[k], &vec = r.images[k + 1];
    EXPECT_EQ(sizes_of(val), (std::vector<unsigned int>{1, 2, 1, 1}));
    EXPECT_TRUE(same_values(val, {3, 1}, 1e-5));
    ASSERT_EQ(sizes_of(vec), (std::vector<unsigned int>{2, 2, 1, 1}));
    // Testing the product rather than fixed vectors leaves their sign free, since v and -v are
    // both eigenvectors.
    for (unsigned int j = 0; j < 2; ++j)  // m v = lambda v, v the column j
      for (unsigned int y = 0; y < 2; ++y)
        EXPECT_NEAR(at(m, 0, y) * at(vec, j, 0) + at(m, 1, y) * at(vec, j, 1), val[j] * at(vec, j, y), 1e-5);
  }
  EXPECT_TRUE(contains(r.console, "Compute eigen-values/vectors of symmetric matrice or matrix fields [0,1]."))
      << r.console;
  // A field of 2x2 tensors (xx, xy, yy): per-pixel results.
  r = runner.run("+eigen", list_of({image_of(2, 1, {2, 2, 0, 1, 1, 2}, 1, 3)}));
  ASSERT_FALSE(r.is_error) << r.error;
  ASSERT_EQ(r.images.width, 3U);
  EXPECT_EQ(sizes_of(r.images[1]), (std::vector<unsigned int>{2, 1, 1, 2}));
  // Pixel 0 holds the tensor (2, 0, 1) with values 2 and 1; pixel 1 holds (2, 1, 2) with values 3
  // and 1. The larger values fill channel 0, hence 2, 3 and then 1, 1.
  EXPECT_TRUE(same_values(r.images[1], {2, 3, 1, 1}, 1e-5));
  EXPECT_EQ(sizes_of(r.images[2]), (std::vector<unsigned int>{2, 1, 1, 2}));
  EXPECT_TRUE(contains(r.console, "Compute eigen-values/vectors of symmetric matrix or matrix field [0].")) << r.console;
  r = runner.run("eigen", list_of({image_of(2, 1, {1, 2})}));
  EXPECT_TRUE(contains(r.error, "Command 'eigen': ")) << r.error;
}

}  // namespace
