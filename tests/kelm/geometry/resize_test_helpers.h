// Small helpers of the resize and discard tests: images from value lists,
// value lists from images, and the ten pixel types that have a resize.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kelm/core/image.h"

namespace resize_test {
using namespace kelm_library;

template<typename T> Kelm<T> image(const std::vector<double>& v, unsigned int w, unsigned int h = 1,
                                   unsigned int d = 1, unsigned int s = 1) {
  Kelm<T> img(w, h, d, s);
  for (std::size_t i = 0; i < v.size() && i < img.size(); ++i) img[i] = static_cast<T>(v[i]);
  return img;
}
// One row along x (or along another axis: 'y', 'z' or 'c').
template<typename T> Kelm<T> line(const std::vector<double>& v, char axis = 'x') {
  const unsigned int n = static_cast<unsigned int>(v.size());
  return image<T>(v, axis == 'x' ? n : 1, axis == 'y' ? n : 1, axis == 'z' ? n : 1, axis == 'c' ? n : 1);
}
template<typename T> std::vector<double> values(const Kelm<T>& img) {
  std::vector<double> r;
  for (uint64 i = 0; i < img.size(); ++i) r.push_back(static_cast<double>(img[i]));
  return r;
}
template<typename T> std::vector<T> raw_values(const Kelm<T>& img) { return std::vector<T>(img.begin(), img.end()); }
template<typename T> void expect_sizes(const Kelm<T>& img, unsigned w, unsigned h, unsigned d, unsigned s) {
  EXPECT_EQ(img.width, w);
  EXPECT_EQ(img.height, h);
  EXPECT_EQ(img.depth, d);
  EXPECT_EQ(img.spectrum, s);
}
// Exact comparison that also accepts NaN against NaN.
inline ::testing::AssertionResult same_values(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "size " << got.size() << " instead of " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool ok = (std::isnan(got[i]) && std::isnan(want[i])) || got[i] == want[i];
    if (!ok) return ::testing::AssertionFailure() << "at " << i << ": " << got[i] << " instead of " << want[i];
  }
  return ::testing::AssertionSuccess();
}

// Calls f.template operator()<T>() for each of the ten pixel types with a resize.
template<typename F> void for_each_type(F&& f) {
  f.template operator()<unsigned char>();
  f.template operator()<char>();
  f.template operator()<unsigned short>();
  f.template operator()<short>();
  f.template operator()<unsigned int>();
  f.template operator()<int>();
  f.template operator()<uint64>();
  f.template operator()<int64>();
  f.template operator()<float>();
  f.template operator()<double>();
}
}  // namespace resize_test
