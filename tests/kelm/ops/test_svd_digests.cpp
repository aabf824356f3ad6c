// The singular value decomposition against digests of U, S and V recorded
// before it was cut into its stages: float and double, square, tall and
// wide shapes, rank-deficient, zero and badly scaled matrices, with and
// without sorting, a shift on the diagonal, capped iterations, results
// that keep their own shapes, and the pseudo-inverse. test_svd.cpp checks
// the decompositions against their definition; these say that no bit
// changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/ops/matrix_helpers.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;
using kelm_test::random_matrix;
using vector_forms_test::digest;

namespace {

struct Shape {
  unsigned int w, h;
  std::uint64_t seed;
};
const Shape shapes[] = { { 1, 1, 1 }, { 2, 2, 2 }, { 3, 5, 3 }, { 5, 3, 4 }, { 7, 7, 5 },
                         { 10, 4, 6 }, { 4, 10, 7 }, { 16, 16, 8 }, { 1, 6, 9 }, { 6, 1, 10 } };

// Matrices of the shape: random; of rank 1 (an outer product); zero but
// one value; with rows scaled from 1e-6 to 1e6.
template<typename T> std::vector<Kelm<T>> matrices(const Shape& s) {
  std::vector<Kelm<T>> res;
  res.push_back(random_matrix<T>(s.w, s.h, s.seed));
  const Kelm<T> u = random_matrix<T>(1, s.h, s.seed + 100), v = random_matrix<T>(s.w, 1, s.seed + 200);
  Kelm<T> rank1(s.w, s.h, 1, 1), sparse(s.w, s.h, 1, 1, T(0)), scaled = random_matrix<T>(s.w, s.h, s.seed + 300);
  for (unsigned int r = 0; r < s.h; ++r)
    for (unsigned int c = 0; c < s.w; ++c) {
      rank1(c, r) = u(0, r) * v(c, 0);
      scaled(c, r) *= static_cast<T>(r % 3 == 0 ? 1e-6 : r % 3 == 1 ? 1 : 1e6);
    }
  sparse(s.w / 2, s.h / 2) = T(3);
  res.push_back(rank1);
  res.push_back(sparse);
  res.push_back(scaled);
  return res;
}

template<typename T> void decompositions(digest& d, const Shape& s) {
  for (const Kelm<T>& A : matrices<T>(s)) {
    for (const bool sorting : { true, false })
      for (const float lambda : { 0.0f, 0.25f })
        for (const unsigned int iterations : { 40U, 1U }) {
          Kelm<T> U, S, V;
          A.SVD(U, S, V, sorting, iterations, lambda);
          d.add(U);
          d.add(S);
          d.add(V);
        }
    // Results that keep their shapes: a longer S, a V larger than n x n.
    Kelm<T> U, S(1, s.w + 3, 1, 1, T(7)), V(s.w + 2, s.h + s.w, 1, 1, T(5));
    A.SVD(U, S, V);
    d.add(U);
    d.add(S);
    d.add(V);
    d.add(A.get_pseudoinvert());
  }
}

}  // namespace

// One row per shape: float, then double.
TEST(SvdDigests, EveryShapeAndSetting) {
  const std::uint64_t expected[2][10] = {
    { 0xddccfd181dcf6e96ULL, 0x93ff612a0a21abeeULL, 0x4372c97e00b0c629ULL, 0x650ce97bfdbb110eULL,
      0xc9fa26c977a8bfc4ULL, 0xc16cdfd7d9573363ULL, 0x52159e3e3558c8c4ULL,
      0xd93eb101eebd2319ULL, 0x853afcbc0e9a00e3ULL, 0xd7750b0e50aa5314ULL },
    { 0x3ad1b0f6cc4b3caULL, 0xe2b054138e602ad9ULL, 0x18b422fd2d1c12baULL, 0x1707d60be9a249dbULL,
      0x3a00b23080054f89ULL, 0xcf3f6aa5662a69feULL, 0x588824b1758b654eULL,
      0x45fd34225193a7acULL, 0x21e0b242d997ddfdULL, 0x39c7060a0c025459ULL },
  };
  std::vector<std::string> names;
  for (const char* type : { "float", "double" })
    for (const Shape& s : shapes)
      names.push_back(std::string(type) + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
  std::vector<vector_forms_test::recorded_case> table;
  for (unsigned int t = 0; t < 2; ++t)
    for (unsigned int k = 0; k < 10; ++k) {
      const Shape s = shapes[k];
      table.push_back({ names[t * 10 + k].c_str(), expected[t][k], [s, t](digest& d) {
                         if (t) decompositions<double>(d, s);
                         else decompositions<float>(d, s);
                       } });
    }
  vector_forms_test::check_recorded(table);
}
