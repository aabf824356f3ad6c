// Helpers of the drawing tests: images of one value, the sets of pixels that
// a drawing changed, and the check of a library message with the target's
// prefix.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "kelm/core/image.h"

namespace kelm_test {

typedef std::set<std::pair<int, int>> Pixels;

inline kelm_library::Kelm<float> constant(unsigned int w, unsigned int h, unsigned int d, unsigned int s, float v) {
  return kelm_library::Kelm<float>(w, h, d, s, v);
}

// The pixels (x, y) of slice 0 whose channel c differs from v.
inline Pixels changed(const kelm_library::Kelm<float>& img, float v = 0, unsigned int c = 0) {
  Pixels p;
  for (unsigned int y = 0; y < img.height; ++y)
    for (unsigned int x = 0; x < img.width; ++x)
      if (img(x, y, 0, c) != v) p.insert({static_cast<int>(x), static_cast<int>(y)});
  return p;
}

// The message of a library error on img: the instance prefix, then the method
// and text ("draw_line(): Specified color is (null).").
inline std::string message_of(const kelm_library::Kelm<float>& img, const char* method_text) {
  char prefix[160];
  std::snprintf(prefix, sizeof(prefix), "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::", img.width, img.height,
                img.depth, img.spectrum, static_cast<const void*>(img.data), img.is_shared ? "" : "non-");
  return std::string(prefix) + method_text;
}

// Runs f, which must throw KelmArgumentException with that message.
template<typename F> void expect_message(F&& f, const std::string& expected) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << expected;
  } catch (const kelm_library::KelmArgumentException& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

// Is every value of the image equal to v?
inline bool all_equal(const kelm_library::Kelm<float>& img, float v) {
  for (const float x : img)
    if (!(x == v)) return false;
  return true;
}

}  // namespace kelm_test
