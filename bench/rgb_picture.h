// The 4000x3000 RGB float picture the image benchmarks share: the same
// values planar for this library and interleaved for the peer libraries,
// each made once.
#pragma once

#include <cstddef>
#include <vector>

#include "kelm/core/image.h"

namespace bench_picture {

const unsigned int W = 4000, H = 3000, S = 3;

inline float value_at(unsigned int x, unsigned int y, unsigned int c) {
  return static_cast<float>((x * 7919u + y * 104729u + c * 31u) % 1000u) * 0.255f;
}

inline const kelm_library::Kelm<float>& planar() {
  static const kelm_library::Kelm<float> img = [] {
    kelm_library::Kelm<float> r(W, H, 1, S);
    for (unsigned int c = 0; c < S; ++c)
      for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) r(x, y, 0, c) = value_at(x, y, c);
    return r;
  }();
  return img;
}

inline const std::vector<float>& interleaved() {
  static const std::vector<float> v = [] {
    std::vector<float> r(static_cast<std::size_t>(W) * H * S);
    for (unsigned int y = 0; y < H; ++y)
      for (unsigned int x = 0; x < W; ++x)
        for (unsigned int c = 0; c < S; ++c) r[(static_cast<std::size_t>(y) * W + x) * S + c] = value_at(x, y, c);
    return r;
  }();
  return v;
}

}  // namespace bench_picture
