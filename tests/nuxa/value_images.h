// Small images for the tests of the value-operation commands: rows and
// matrices from listed values, lists of them, and value checks that treat
// NaN as equal to NaN.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/nuxa/run_helper.h"

namespace nuxa_test {

typedef nuxa::Image<float> Fimage;
typedef nuxa::Images<float> Fimages;

// A w x h x d x s image holding the listed values in storage order.
inline Fimage image_of(unsigned int w, unsigned int h, std::initializer_list<double> v, unsigned int d = 1,
                       unsigned int s = 1) {
  return Fimage(w, h, d, s, v);
}
// A row of the listed values (an empty list gives an empty image).
inline Fimage row(std::initializer_list<double> v) {
  return v.size() ? Fimage(static_cast<unsigned int>(v.size()), 1, 1, 1, v) : Fimage();
}

inline Fimages list_of(std::initializer_list<Fimage> images) {
  Fimages list;
  for (const Fimage& img : images) list.insert(img);
  return list;
}

inline std::vector<float> values_of(const Fimage& img) {
  return img.is_empty() ? std::vector<float>() : std::vector<float>(img.data, img.data + img.size());
}

inline std::vector<unsigned int> sizes_of(const Fimage& img) {
  return {img.width, img.height, img.depth, img.spectrum};
}

// Values equal one by one (NaN equals NaN; with tolerance, within it).
inline ::testing::AssertionResult same_values(const Fimage& img, const std::vector<double>& expected,
                                              double tolerance = 0) {
  if (img.size() != expected.size() && !(img.is_empty() && expected.empty()))
    return ::testing::AssertionFailure() << "size " << img.size() << " instead of " << expected.size();
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const double a = img.data[k], b = static_cast<float>(expected[k]);
    const bool ok = (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= tolerance;
    if (!ok) return ::testing::AssertionFailure() << "value " << k << " is " << a << " instead of " << b;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace nuxa_test
