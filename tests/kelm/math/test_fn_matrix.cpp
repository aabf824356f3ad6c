// Complex-number and matrix functions: values against hand-worked results
// and reconstructions (inverse, solution, SVD, eigenvectors up to sign), the
// complex power thresholds, and the shape and type messages.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "helpers.h"

using namespace kelm_test;
// Matrices are flat lists in row order throughout, so only the sizes passed alongside them give
// their shape.
typedef std::vector<double> V;

namespace {

// The size check comes first because b is indexed up to a.size(). A failed ASSERT_EQ leaves only
// this helper, so the calling test goes on to its next statement.
void expect_near(const V& a, const V& b, double tolerance, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tolerance) << what << " at " << k;
}

// Product of an r x q and a q x p matrix, row by row.
V product(const V& a, const V& b, std::size_t r, std::size_t q, std::size_t p) {
  // Starts at zero because the loops accumulate into it. With r=2, q=2, p=1, [1,2,3,4] times [5,6]
  // gives 1*5+2*6=17 and 3*5+4*6=39.
  V res(r * p, 0);
  for (std::size_t i = 0; i < r; ++i)
    for (std::size_t j = 0; j < p; ++j)
      for (std::size_t k = 0; k < q; ++k) res[i * p + j] += a[i * q + k] * b[k * p + j];
  return res;
}

}  // namespace

TEST(MathFnMatrix, ComplexNumbers) {
  const double pi = 3.141592653589793;
  EXPECT_EQ(ev("cabs([3,4])"), 5);
  EXPECT_EQ(ev("cabs([0,0])"), 0);
  EXPECT_EQ(ev("cabs([-3,0])"), 3);
  // Squaring 1e300 directly would overflow a double, so this fails if the modulus is computed as a
  // plain sqrt(x*x+y*y).
  EXPECT_EQ(ev("cabs([1e300,1e300])"), 1e300 * std::sqrt(2.0));
  EXPECT_EQ(ev("carg([0,1])"), pi / 2);
  EXPECT_EQ(ev("carg([-1,0])"), pi);
  EXPECT_EQ(evv("cconj([1,2])"), (V{1, -2}));
  // The double nearest to pi is not exactly pi, so its sine is a tiny nonzero number; the expected
  // value is computed rather than written as 0.
  EXPECT_EQ(evv("cexp([0,pi])"), (V{-1, std::sin(pi)}));
  EXPECT_EQ(evv("clog([1,0])"), (V{0, 0}));
  EXPECT_EQ(evv("clog([0,1])"), (V{0, pi / 2}));
  const V zero_log = evv("clog([0,0])");
  // The real part is the logarithm of a zero modulus, hence minus infinity; the argument of zero
  // is taken as 0.
  EXPECT_TRUE(std::isinf(zero_log[0]) && zero_log[0] < 0);
  EXPECT_EQ(zero_log[1], 0);
  // The argument stays as it was.
  EXPECT_EQ(evv("z=[1,2];w=cconj(z);z"), (V{1, 2}));
  for (const char* text : {"cabs(1)", "cconj([1,2,3])", "clog(1)"})
    EXPECT_NE(error_of(text).find("Argument has invalid type"), std::string::npos) << text;
  EXPECT_NE(error_of("cabs(1)").find("(should be 'vector2')"), std::string::npos);
  // Powers of reals, with the thresholds at 1e-15.
  EXPECT_EQ(evv("0^^0"), (V{1, 0}));
  EXPECT_EQ(evv("0^^2"), (V{0, 0}));
  // Base and exponent are both under the threshold, so this counts as 0^^0 and gives 1. On the
  // next line the exponent 1e-14 is above it, so the result is 0, although the true power is very
  // close to 1.
  EXPECT_EQ(evv("1e-16^^1e-16"), (V{1, 0}));
  EXPECT_EQ(evv("1e-16^^1e-14"), (V{0, 0}));
  EXPECT_EQ(evv("4^^0.5"), (V{2, 0}));
  expect_near(evv("(-1)^^0.5"), V{0, 1}, 1e-15, "(-1)^^0.5");
  // Complex division: 2/i = -2i.
  EXPECT_EQ(evv("2//[0,1]"), (V{0, -2}));
}

TEST(MathFnMatrix, SquareMatrices) {
  EXPECT_EQ(ev("det([1,2,3,4])"), -2);
  EXPECT_EQ(ev("trace([1,2,3,4])"), 5);
  EXPECT_EQ(evv("diag([1,2])"), (V{1, 0, 0, 2}));
  EXPECT_EQ(ev("diag(7)"), 7);
  EXPECT_EQ(evv("eye(2)"), (V{1, 0, 0, 1}));
  EXPECT_EQ(evv("inv([2,0,0,4])"), (V{0.5, 0, 0, 0.25}));
  EXPECT_EQ(ev("inv(4)"), 0.25);
  EXPECT_EQ(ev("inv(x)", 8), 0.125);
  // A 4 x 4 inverse times the matrix is the identity.
  const V a{4, 1, 2, 0, 1, 5, 1, 2, 2, 1, 6, 1, 0, 2, 1, 7};
  const V ai = evv("inv([4,1,2,0,1,5,1,2,2,1,6,1,0,2,1,7])");
  expect_near(product(a, ai, 4, 4, 4), V{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-12, "inv");
  EXPECT_NEAR(ev("det([4,1,2,0,1,5,1,2,2,1,6,1,0,2,1,7])"), 567, 1e-9);
  // Eigenvalues decreasing; each row an eigenvector (up to sign).
  const V e = evv("eig([2,1,1,2])");
  // Two eigenvalues followed by two eigenvectors of two values each; stops here if the indices
  // used below would not exist.
  ASSERT_EQ(e.size(), 6U);
  EXPECT_NEAR(e[0], 3, 1e-12);
  EXPECT_NEAR(e[1], 1, 1e-12);
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(std::fabs(e[2]), h, 1e-12);
  // The product of a row's two components is unchanged when the whole row flips sign: (h,h) gives
  // 0.5 and (h,-h) gives -0.5.
  EXPECT_NEAR(e[2] * e[3], 0.5, 1e-12);
  EXPECT_NEAR(e[4] * e[5], -0.5, 1e-12);
  const V e2 = evv("eig([2,0,0,1])");
  EXPECT_EQ(e2[0], 2);
  EXPECT_EQ(e2[1], 1);
  EXPECT_EQ(std::fabs(e2[2]), 1);
  EXPECT_EQ(std::fabs(e2[5]), 1);
  EXPECT_NE(error_of("det([1,2,3])").find("Function 'det()': First argument (of type 'vector3') cannot be "
                                          "considered as a square matrix"),
            std::string::npos);
  EXPECT_NE(error_of("det(5)").find("Function 'det()': First argument has invalid type 'scalar'"),
            std::string::npos);
  // Zero, a fraction and a variable are each refused.
  for (const char* text : {"eye(0)", "eye(1.5)", "eye(x)"})
    EXPECT_NE(error_of(text).find("is not a strictly positive integer constant"), std::string::npos) << text;
}

TEST(MathFnMatrix, ShapedMatrices) {
  // The last argument is the column count of the second matrix: [5,6] with 1 column is 2 x 1.
  EXPECT_EQ(evv("mul([1,2,3,4],[5,6],1)"), (V{17, 39}));
  EXPECT_EQ(evv("mul([1,2,3,4],[1,2,3,4,5,6],3)"), product(V{1, 2, 3, 4}, V{1, 2, 3, 4, 5, 6}, 2, 2, 3));
  EXPECT_EQ(evv("transp([1,2,3,4,5,6],3)"), (V{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(evv("solve([2,0,0,4],[2,4])"), (V{1, 1}));
  // A 3 x 3 system with two right-hand sides: A X = B.
  const V A{3, 1, 0, 1, 4, 1, 0, 1, 5}, B{1, 2, 3, 4, 5, 6};
  expect_near(product(A, evv("solve([3,1,0,1,4,1,0,1,5],[1,2,3,4,5,6],2)"), 3, 3, 2), B, 1e-12, "solve");
  // SVD: U S V^T gives the matrix back, S decreasing.
  const V M{3, 1, 1, -1, 3, 1, 0, 2};  // 4 rows, 2 columns
  const V svd = evv("svd([3,1,1,-1,3,1,0,2],2)");
  ASSERT_EQ(svd.size(), 8U + 2 + 4);
  // The 14 values are U (4 x 2), then the 2 singular values, then V (2 x 2), which is not
  // transposed.
  const V U(svd.begin(), svd.begin() + 8), S(svd.begin() + 8, svd.begin() + 10), Vm(svd.begin() + 10, svd.end());
  EXPECT_GE(S[0], S[1]);
  V US(8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j) US[i * 2 + j] = U[i * 2 + j] * S[j];
  // Swapping the two middle values transposes a 2 x 2 matrix stored by rows.
  const V Vt{Vm[0], Vm[2], Vm[1], Vm[3]};
  expect_near(product(US, Vt, 4, 2, 2), M, 1e-12, "svd");
  const V s2 = evv("svd([3,0,0,2],2)");
  // U takes the first four values here, so S starts at index 4.
  EXPECT_NEAR(s2[4], 3, 1e-12);
  EXPECT_NEAR(s2[5], 2, 1e-12);
  // For a single column v the pseudo-inverse is v transposed over v.v, here 1+4+9=14.
  expect_near(evv("pseudoinv([1,2,3],1)"), V{1.0 / 14, 2.0 / 14, 3.0 / 14}, 1e-15, "pseudoinv");
  // Rotations: the 2D one in single precision.
  const float t = static_cast<float>(90.0 * 3.141592653589793 / 180);
  EXPECT_EQ(evv("rot(90)"), (V{std::cos(t), -std::sin(t), std::sin(t), std::cos(t)}));
  expect_near(evv("rot(0,0,1,90)"), V{0, -1, 0, 1, 0, 0, 0, 0, 1}, 1e-7, "rot3d");
  EXPECT_EQ(evv("rot(0,0,1,90)"), evv("rot([0,0,1],90)"));
  EXPECT_NE(error_of("rot([0,0],90)").find("Function 'rot()': First argument has invalid type 'vector2'"),
            std::string::npos);
  // One column makes [1,2] a 2 x 1 matrix, so the first needs two columns, which three values
  // cannot fill evenly.
  EXPECT_NE(error_of("mul([1,2,3],[1,2],1)").find("Function 'mul()': Types of first and second arguments "
                                                  "('vector3' and 'vector2') do not match with third argument "
                                                  "'nb_colsB=1'"),
            std::string::npos);
  EXPECT_NE(error_of("transp([1,2,3],2)").find("Function 'transp()': Size of first argument ('vector3') does not "
                                               "match second argument 'nb_cols=2'"),
            std::string::npos);
  EXPECT_NE(error_of("svd([1,2,3],2)").find("Type of first argument ('vector3') does not match with second "
                                            "argument 'nb_colsA=2'"),
            std::string::npos);
  EXPECT_NE(error_of("transp([1,2,3])").find("Function 'transp()': Missing argument"), std::string::npos);
}
