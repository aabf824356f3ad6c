// Test helpers for 3D objects: buffers written value by value, primitive
// lists from index tuples, bit patterns of float slots.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kelm/core/list.h"

namespace kelm_test {

using kelm_library::Kelm;
using kelm_library::KelmList;

inline std::uint32_t bits_of(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
inline float float_of_bits(std::uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

// A column image holding the given values, bit for bit.
inline Kelm<float> column(const std::vector<float>& values) {
  return Kelm<float>(values.data(), 1, static_cast<unsigned int>(values.size()), 1, 1, false);
}
inline std::vector<float> values_of(const Kelm<float>& img) {
  return std::vector<float>(img.data, img.data + img.size());
}
// Same values, bit for bit (NaN patterns included).
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || !std::memcmp(a.data(), b.data(), a.size() * 4));
}

inline const std::vector<float> header(float V, float P) {
  return { 75.5f, 101.5f, 108.5f, 109.5f, 51.5f, 100.5f, V, P };
}
inline std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Primitives as unsigned int columns.
inline KelmList<unsigned int> primitives(std::initializer_list<std::vector<unsigned int>> prims) {
  KelmList<unsigned int> res;
  for (const std::vector<unsigned int>& p : prims)
    res.insert(Kelm<unsigned int>(p.empty() ? nullptr : p.data(), 1, static_cast<unsigned int>(p.size()), 1, 1,
                                  false));
  return res;
}

template<typename T> inline Kelm<T> image(unsigned int w, unsigned int h, unsigned int d, unsigned int s,
                                          std::initializer_list<T> values) {
  return Kelm<T>(values.begin(), w, h, d, s, false);
}

// "[instance(...)] Kelm<float>::" of an image.
inline std::string instance(const Kelm<float>& img) {
  char buf[256];
  std::snprintf(buf, sizeof(buf), "[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::", img.width, img.height,
                img.depth, img.spectrum, static_cast<const void*>(img.data), img.is_shared ? "" : "non-");
  return buf;
}

// "(%u,%u,%u,%u,%p)" of an image, as the messages name other images.
template<typename T> inline std::string dims(const Kelm<T>& img) {
  char buf[128];
  std::snprintf(buf, sizeof(buf), "(%u,%u,%u,%u,%p)", img.width, img.height, img.depth, img.spectrum,
                static_cast<const void*>(img.data));
  return buf;
}

}  // namespace kelm_test
