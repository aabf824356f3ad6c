// Statistics vectors of float, double and unsigned int images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "tests/kelm/core/capture.h"

using namespace kelm_library;

namespace {

std::vector<double> values_of(const Kelm<double>& st) {
  EXPECT_EQ(st.width, 1u);
  EXPECT_EQ(st.height, 14u);
  return std::vector<double>(st.begin(), st.end());
}

}  // namespace

TEST(Stats, LayoutAndFirstExtrema) {
  Kelm<float> img(5, 1, 1, 1, { 3, 1, 1, 5, 5 });
  // S = 15, S2 = 61, n = 5: method 1 (61 - 45) / 4 = 4; product 75.
  EXPECT_EQ(values_of(img.get_stats(1)),
            (std::vector<double>{ 1, 5, 3, 4, 1, 0, 0, 0, 3, 0, 0, 0, 15, 75 }));
  EXPECT_EQ(img.get_stats(0)[3], 16.0 / 5);

  // Only maximum at offset 6 of a 2 x 2 x 1 x 2 image: (0, 1, 0, 1).
  Kelm<double> d(2, 2, 1, 2, 0.0);
  d[6] = 9;
  d[3] = -1;
  const std::vector<double> st = values_of(d.get_stats(1));
  EXPECT_EQ(std::vector<double>(st.begin() + 4, st.begin() + 12),
            (std::vector<double>{ 1, 1, 0, 0, 0, 1, 0, 1 }));

  Kelm<unsigned int> u(3, 1, 1, 1, 4000000000u);
  u[1] = 7;
  const std::vector<double> su = values_of(u.get_stats(1));
  EXPECT_EQ(su[0], 7.0);
  EXPECT_EQ(su[1], 4e9);  // compared as unsigned
  EXPECT_EQ(su[8], 0.0);
  EXPECT_EQ(su[12], 8000000007.0);
}

TEST(Stats, SingleValueEveryMethod) {
  for (unsigned int method : { 0u, 1u, 2u, 3u, 7u }) {
    Kelm<float> img(1, 1, 1, 1, 2.5f);
    EXPECT_EQ(values_of(img.get_stats(method)),
              (std::vector<double>{ 2.5, 2.5, 2.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.5, 2.5 }))
        << method;
  }
}

TEST(Stats, VarianceMethods) {
  Kelm<float> img(4, 1, 1, 1, { 1, 2, 3, 4 });
  EXPECT_EQ(img.get_stats(0)[3], 1.25);
  EXPECT_EQ(img.get_stats(1)[3], 5.0 / 3);
  // Median absolute deviation: med 3, deviations 2 1 0 1, element 2 is 1.
  EXPECT_DOUBLE_EQ(img.get_stats(2)[3], 1.4828 * 1.4828);
  // Least trimmed squares: squares 1 4 9 16, the two smallest average 2.5.
  const double sigma = 2.6477 * std::sqrt(2.5);
  EXPECT_DOUBLE_EQ(img.get_stats(3)[3], sigma * sigma);
  double mean = 0;
  EXPECT_DOUBLE_EQ(img.variance_mean(2, mean), 1.4828 * 1.4828);
  EXPECT_EQ(mean, 2.5);
  // Cancellation that would go slightly negative is stored as 0.
  Kelm<double> same(3, 1, 1, 1, 0.1);
  EXPECT_EQ(same.get_stats(0)[3], 0.0);
  EXPECT_GE(same.get_stats(1)[3], 0.0);
}

TEST(Stats, NanAndEmpty) {
  Kelm<float> img(3, 1, 1, 1, { 1, 0, 4 });
  img[1] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<double> st = values_of(img.get_stats(1));
  EXPECT_EQ(st[0], 1.0);
  EXPECT_EQ(st[1], 4.0);
  EXPECT_EQ(st[8], 2.0);
  EXPECT_TRUE(std::isnan(st[2]) && std::isnan(st[12]) && std::isnan(st[13]));
  EXPECT_EQ(st[3], 0.0);

  EXPECT_TRUE(Kelm<float>().get_stats(1).is_empty());
  EXPECT_TRUE(Kelm<unsigned int>().get_stats(1).is_empty());
  kelm_test::Message_capture quiet(0);
  double mean = 0;
  try {
    Kelm<double>().variance_mean(1, mean);
    FAIL();
  } catch (const KelmInstanceException& e) {
    EXPECT_STREQ(e.what(),
                 "[instance(0,0,0,0,(nil),non-shared)] Kelm<double>::variance_mean(): Empty instance.");
  }
}

TEST(Stats, MinimumAndMaximumSearches) {
  Kelm<float> img(5, 1, 1, 1, { 3, 1, 1, 5, 5 });
  float& m = img.min();
  EXPECT_EQ(&m, img.data + 1);
  EXPECT_EQ(&img.max(), img.data + 3);
  float M = 0;
  EXPECT_EQ(&img.min_max(M), img.data + 1);
  EXPECT_EQ(M, 5.0f);
  double dm = 0;
  EXPECT_EQ(&img.max_min(dm), img.data + 3);
  EXPECT_EQ(dm, 1.0);
  float fm = 0;
  EXPECT_EQ(&img.max_min(fm), img.data + 3);
  EXPECT_EQ(fm, 1.0f);
  // The reference writes into the image.
  img.min() = -7;
  EXPECT_EQ(img[1], -7.0f);
  const Kelm<double> d(3, 1, 1, 1, { 2, 2, 2 });
  double dM = 0;
  EXPECT_EQ(&d.min_max(dM), d.data);
  EXPECT_EQ(&d.max(), d.data);
  EXPECT_EQ(&d.min(), d.data);
  // A NaN first value stays both extremes; later NaN values never win.
  const float nan_value = std::numeric_limits<float>::quiet_NaN();
  const Kelm<float> first(3, 1, 1, 1, { nan_value, 1, 2 }), later(3, 1, 1, 1, { 1, nan_value, 2 });
  EXPECT_TRUE(std::isnan(first.max()) && std::isnan(first.min()));
  EXPECT_EQ(later.max(), 2.0f);
  EXPECT_EQ(later.min(), 1.0f);

  kelm_test::Message_capture quiet(0);
  Kelm<float> empty;
  const char* names[] = { "min", "max", "min_max", "max_min" };
  for (unsigned int k = 0; k < 4; ++k) {
    try {
      if (k == 0) empty.min();
      if (k == 1) empty.max();
      if (k == 2) empty.min_max(M);
      if (k == 3) empty.max_min(dm);
      FAIL() << names[k];
    } catch (const KelmInstanceException& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("[instance(0,0,0,0,(nil),non-shared)] Kelm<float>::") + names[k] + "(): Empty instance.");
    }
  }
}

// Longer images, whose values the searches take several at a time: the
// extremes found at the offsets of a search value by value that keeps the
// first strict improvement, on ties, signed zeros (the first zero of
// either sign stands for both), NaN values anywhere but first, a NaN first
// (both extremes at 0) and every length around a multiple of eight.
TEST(Stats, LongSearchesKeepTheFirstExtremes) {
  const float nan_value = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> values;
  };
  std::vector<float> ramp(37), ties(40, 2.0f), zeros(30, 1.0f), nans(29, 3.0f), nan_first(41, 5.0f);
  for (unsigned int k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>((k * 11) % 37) - 18;
  ties[13] = ties[29] = 9;   // the first maximum is the 13th, not the 29th
  ties[21] = ties[5] = -4;   // the first minimum the 5th
  zeros[17] = 0.0f;          // the minimum: +0 at 17 before -0 at 25 (another lane)
  zeros[25] = -0.0f;
  zeros[9] = 7;
  nans[3] = nans[12] = nans[28] = nan_value;
  nans[20] = -1;
  nans[27] = 8;
  nan_first[0] = nan_value;
  nan_first[10] = -50;
  nan_first[33] = 50;
  const Case cases[] = { { "ramp", ramp }, { "ties", ties }, { "zeros", zeros }, { "nans", nans },
                         { "nan first", nan_first } };
  for (const Case& c : cases) {
    for (std::size_t n = 1; n <= c.values.size(); ++n) {
      Kelm<float> img(static_cast<unsigned int>(n), 1, 1, 1);
      std::copy(c.values.begin(), c.values.begin() + static_cast<std::ptrdiff_t>(n), img.data);
      std::size_t om = 0, oM = 0;
      for (std::size_t k = 1; k < n; ++k) {
        if (c.values[k] < c.values[om]) om = k;
        if (c.values[k] > c.values[oM]) oM = k;
      }
      float M = 0;
      EXPECT_EQ(&img.min_max(M), img.data + om) << c.name << ", " << n << " values";
      EXPECT_EQ(&img.max(), img.data + oM) << c.name << ", " << n << " values";
      const Kelm<double> st = img.get_stats(1);
      EXPECT_EQ(st[4], static_cast<double>(om)) << c.name << ", " << n << " values";
      EXPECT_EQ(st[8], static_cast<double>(oM)) << c.name << ", " << n << " values";
    }
  }
  Kelm<double> b(19, 1, 1, 1);
  std::fill(b.data, b.data + 19, 7.0);
  b[11] = 200;
  b[16] = 200;
  b[14] = 1;
  EXPECT_EQ(&b.max(), b.data + 11);
  EXPECT_EQ(&b.min(), b.data + 14);
}

TEST(Stats, MeanSquaredError) {
  const Kelm<float> a(2, 3, 1, 1, { 1, 2, 3, 4, 5, 6 }), b(3, 2, 1, 1, { 1, 0, 3, 4, 8, 6 });
  EXPECT_EQ(a.MSE(b), (4.0 + 9.0) / 6);
  EXPECT_EQ(Kelm<float>().MSE(Kelm<float>()), 0.0);
  kelm_test::Message_capture quiet(0);
  const Kelm<float> c(5, 1, 1, 1, 0.0f);
  try {
    a.MSE(c);
    FAIL();
  } catch (const KelmArgumentException& e) {
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[instance(2,3,1,1,%p,non-shared)] Kelm<float>::MSE(): Instance and specified image "
                  "(5,1,1,1,%p) have different dimensions.",
                  static_cast<const void*>(a.data), static_cast<const void*>(c.data));
    EXPECT_STREQ(e.what(), expected);
  }
}

TEST(Stats, ValueString) {
  const unsigned int v[] = { 1, 2, 3 };
  const Kelm<unsigned int> img(v, 3, 1, 1, 1, false);
  const struct { unsigned int max_size; const char* expected; } cases[] = {
    { 0, "1,2,3" }, { 4, "1,2" }, { 3, "1," }, { 2, "1" }, { 1, "" }, { 100, "1,2,3" },
  };
  for (const auto& c : cases) {
    const Kelm<char> text = img.value_string(',', c.max_size, nullptr);
    EXPECT_STREQ(text.data, c.expected) << c.max_size;
    EXPECT_EQ(text.size(), std::strlen(c.expected) + 1) << c.max_size;
  }
  EXPECT_STREQ(img.value_string(';', 0, "<%u>").data, "<1>;<2>;<3>");
  EXPECT_STREQ(Kelm<unsigned int>().value_string(',', 0, nullptr).data, "");
  // Variance method 1 of the unsigned int statistics, as the command store asks.
  EXPECT_EQ(img.get_stats(1)[3], 1.0);
}
