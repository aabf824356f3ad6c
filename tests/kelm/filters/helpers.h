// Test helpers of the filters: random images, value access along an axis
// or with clamped coordinates, bitwise comparison, and the check of an
// argument error's message.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/image.h"
#include "kelm/core/simd.h"

namespace filters_test {

using kelm_library::Kelm;

// Deterministic values in [lo, hi).
inline Kelm<float> random_image(unsigned int w, unsigned int h, unsigned int d, unsigned int s, std::uint32_t seed,
                                float lo = -1, float hi = 1) {
  Kelm<float> img(w, h, d, s);
  std::uint64_t state = seed * 2654435761u + 1;
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 40) / 16777216.0;
    img[k] = static_cast<float>(lo + (hi - lo) * u);
  }
  return img;
}

// The value at (x, y, z, c), each coordinate clamped to the image: the
// nearest pixel inside for neighbours outside it.
inline float clamped_at(const Kelm<float>& img, int x, int y, int z, int c) {
  x = std::clamp(x, 0, static_cast<int>(img.width) - 1);
  y = std::clamp(y, 0, static_cast<int>(img.height) - 1);
  z = std::clamp(z, 0, static_cast<int>(img.depth) - 1);
  return img(x, y, z, c);
}

// Offset of position m of line (a, b, c) along axis, and the line length:
// the other three coordinates in their usual order.
struct axis_walk {
  std::uint64_t stride, n, lines;
  std::vector<std::uint64_t> starts;
  axis_walk(const Kelm<float>& img, char axis) {
    const std::uint64_t W = img.width, H = img.height, D = img.depth, S = img.spectrum;
    const std::uint64_t dims[4] = { W, H, D, S };
    const int a = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : 3;
    const std::uint64_t strides[4] = { 1, W, W * H, W * H * D };
    stride = strides[a];
    n = dims[a];
    for (std::uint64_t c = 0; c < S; ++c)
      for (std::uint64_t z = 0; z < D; ++z)
        for (std::uint64_t y = 0; y < H; ++y)
          for (std::uint64_t x = 0; x < W; ++x) {
            const std::uint64_t co[4] = { x, y, z, c };
            if (co[a]) continue;
            starts.push_back(x * strides[0] + y * strides[1] + z * strides[2] + c * strides[3]);
          }
    lines = starts.size();
  }
};

// Runs f() with the AVX2 form of the filter kernels (where the processor
// has it) and with the base form.
template<typename F>
void for_each_kernel_form(F&& f) {
  for (bool base : { false, true }) {
    SCOPED_TRACE(base ? "base kernels" : "default kernels");
    kelm_library::kelm::simd::base_form_only() = base;
    f();
  }
  kelm_library::kelm::simd::base_form_only() = false;
}

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every value equal bit for bit, sizes equal.
inline ::testing::AssertionResult identical(const Kelm<float>& a, const Kelm<float>& b) {
  if (a.width != b.width || a.height != b.height || a.depth != b.depth || a.spectrum != b.spectrum)
    return ::testing::AssertionFailure() << "sizes differ: (" << a.width << "," << a.height << "," << a.depth << ","
                                         << a.spectrum << ") vs (" << b.width << "," << b.height << "," << b.depth
                                         << "," << b.spectrum << ")";
  for (std::uint64_t k = 0; k < a.size(); ++k)
    if (!same_bits(a[k], b[k]))
      return ::testing::AssertionFailure() << "value " << k << ": " << a[k] << " vs " << b[k];
  return ::testing::AssertionSuccess();
}

// f() must throw an argument error whose message holds text.
template<typename F>
void expect_argument_error(F&& f, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const kelm_library::KelmArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
  }
}

// Largest absolute difference.
inline double max_difference(const Kelm<float>& a, const Kelm<float>& b) {
  double m = 0;
  for (std::uint64_t k = 0; k < a.size(); ++k) m = std::fmax(m, std::fabs(static_cast<double>(a[k]) - b[k]));
  return m;
}

}  // namespace filters_test
