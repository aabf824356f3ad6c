// Test helpers for the matrix tests: small matrices from value lists, a
// fixed pseudo-random fill, a double-precision product and exception texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kelm/core/image.h"

namespace kelm_test {

// A w x h matrix from its values row by row.
template<typename T> kelm_library::Kelm<T> matrix(unsigned int w, unsigned int h, std::vector<double> v) {
  kelm_library::Kelm<T> res(w, h, 1, 1);
  for (unsigned int i = 0; i < w * h; ++i) res[i] = static_cast<T>(v.at(i));
  return res;
}

// Values in [-1, 1) from a fixed linear congruential sequence.
template<typename T> kelm_library::Kelm<T> random_matrix(unsigned int w, unsigned int h, std::uint64_t seed) {
  kelm_library::Kelm<T> res(w, h, 1, 1);
  std::uint64_t s = seed * 2862933555777941757ULL + 3037000493ULL;
  for (unsigned int i = 0; i < w * h; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    res[i] = static_cast<T>(static_cast<double>(s >> 11) / 9007199254740992.0 * 2 - 1);
  }
  return res;
}

// Element (row r, column c) of a matrix stored with the given width.
template<typename T> double at(const kelm_library::Kelm<T>& m, unsigned int r, unsigned int c) {
  return static_cast<double>(m[c + static_cast<std::uint64_t>(r) * m.width]);
}

// Reference product in double precision (first slice of each operand).
template<typename T> std::vector<double> product(const kelm_library::Kelm<T>& a, const kelm_library::Kelm<T>& b) {
  std::vector<double> res(static_cast<std::size_t>(b.width) * a.height, 0.0);
  for (unsigned int r = 0; r < a.height; ++r)
    for (unsigned int c = 0; c < b.width; ++c) {
      double s = 0;
      for (unsigned int k = 0; k < a.width; ++k) s += at(a, r, k) * at(b, k, c);
      res[c + static_cast<std::size_t>(r) * b.width] = s;
    }
  return res;
}

// The message of the exception that f throws as E ("" when none).
template<typename E> std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

// "[instance(w,h,d,s,ptr,non-shared)] Kelm<type>::" for an image.
template<typename T> std::string prefix(const kelm_library::Kelm<T>& img) {
  char buf[256];
  std::snprintf(buf, sizeof(buf), "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<%s>::", img.width, img.height, img.depth,
                img.spectrum, static_cast<const void*>(img.data), img.is_shared ? "" : "non-",
                kelm_library::Kelm<T>::pixel_type());
  return buf;
}

inline std::string pointer_text(const void* p) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%p", p);
  return buf;
}

}  // namespace kelm_test
