// The converting members in each form of the vector kernels against the
// value conversion kelm::cast applied value by value (its own table is
// worked by hand in test_convert.cpp): floating values with the special
// floats, the edges of the 32-bit range and values far outside it, and
// integers over their whole range, at every position of the kernels'
// blocks and of the values after them.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/vector_forms.h"

using namespace kelm_library;

namespace {

// Values whose truncation sits at an edge of the 32-bit range, or of the
// low 8 and 16 bits.
const double edges[] = { 2147483647.9, 2147483648.0, 2147483520.0, -2147483648.0, -2147483648.9, -2147483649.0,
                         -2147483904.0, 4294967296.5, 1e300, -1e300, 65535.9, 65536.0, -65536.5, 255.99, 256.0,
                         -0.99, -1.0, 32767.5, -32768.9, 1e-310 };

// 16 * 6 + 9 values: six blocks and a tail.
const unsigned int count = 105;

template<typename S> Kelm<S> source(std::uint32_t seed) {
  Kelm<S> img = vector_forms_test::fixture<S>(count, 1, 1, 1, seed, -70000, 70000, 7, 11);
  if constexpr (std::is_floating_point<S>::value)
    for (unsigned int i = 0; i < count; i += 5) img[i] = static_cast<S>(edges[(i / 5 + seed) % (sizeof edges / sizeof *edges)]);
  return img;
}

// The bits of each converted value against kelm::cast's, through the
// converting constructor and the converting move.
template<typename T, typename S> void check_pair(const char* name) {
  vector_forms_test::for_each_form([&](bool) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      const Kelm<S> src = source<S>(seed);
      const Kelm<T> dst(src);
      Kelm<S> moved(src);
      Kelm<T> into;
      moved.move_to(into);
      ASSERT_EQ(dst.size(), src.size());
      ASSERT_EQ(into.size(), src.size());
      for (unsigned int i = 0; i < count; ++i) {
        const T expected = kelm::cast<T>(src[i]);
        ASSERT_EQ(std::memcmp(&dst[i], &expected, sizeof(T)), 0) << name << ", seed " << seed << ", value " << i;
        ASSERT_EQ(std::memcmp(&into[i], &expected, sizeof(T)), 0) << name << ", seed " << seed << ", value " << i;
      }
    }
  });
}

}  // namespace

TEST(ConvertVectorForms, FloatingToIntegers) {
  check_pair<unsigned char, float>("float to unsigned char");
  check_pair<char, float>("float to char");
  check_pair<unsigned short, float>("float to unsigned short");
  check_pair<short, float>("float to short");
  check_pair<int, float>("float to int");
  check_pair<unsigned char, double>("double to unsigned char");
  check_pair<char, double>("double to char");
  check_pair<unsigned short, double>("double to unsigned short");
  check_pair<short, double>("double to short");
  check_pair<int, double>("double to int");
}

TEST(ConvertVectorForms, IntegersToFloating) {
  check_pair<float, unsigned char>("unsigned char to float");
  check_pair<float, char>("char to float");
  check_pair<float, unsigned short>("unsigned short to float");
  check_pair<float, short>("short to float");
  check_pair<float, int>("int to float");  // rounded: beyond 2^24 in magnitude
  check_pair<double, unsigned char>("unsigned char to double");
  check_pair<double, char>("char to double");
  check_pair<double, unsigned short>("unsigned short to double");
  check_pair<double, short>("short to double");
  check_pair<double, int>("int to double");
}

TEST(ConvertVectorForms, FloatAndDouble) {
  check_pair<double, float>("float to double");
  check_pair<float, double>("double to float");  // beyond the float range, subnormals, NaN
}
