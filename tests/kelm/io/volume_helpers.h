// Test helpers of the volume formats: the bytes a writer puts on a stream,
// hexadecimal texts, little-endian fields built and read by hand, the files
// of a folder, the messages of exceptions and the warnings printed.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/exception.h"
#include "kelm/core/list.h"
#include "tests/kelm/io/native_helpers.h"

namespace kelm_test {

// The bytes written to a temporary stream by write(stream).
template<typename F> std::string written(F write) {
  std::FILE* const t = std::tmpfile();
  write(t);
  const long n = std::ftell(t);
  std::rewind(t);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (n && std::fread(&bytes[0], 1, bytes.size(), t) != bytes.size()) bytes = "<short>";
  std::fclose(t);
  return bytes;
}

inline std::string hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof(b), "%02X ", c);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Little-endian fields, as a test writes or reads them.
inline std::string le16(unsigned int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)}; }
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(v >> (8 * k) & 255);
  return s;
}
inline std::string le_float(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return le32(u);
}
inline std::uint32_t get_le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}
inline unsigned int get_le16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
inline float get_le_float(const std::string& s, std::size_t at) {
  const std::uint32_t u = get_le32(s, at);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// Bytes with each run of width bytes (from offset at, n runs) reversed.
inline std::string reversed(std::string s, std::size_t at, std::size_t n, std::size_t width) {
  for (std::size_t k = 0; k < n; ++k) std::reverse(s.begin() + at + k * width, s.begin() + at + (k + 1) * width);
  return s;
}

// An Analyze header worked field by field (everything 0 but these), of a
// length (348 as written; one file: 352 bytes) and a dimension count.
struct Analyze_fields {
  unsigned int w = 1, h = 1, d = 1, s = 1, code = 2, bits = 8, dims = 4, length = 348, size = 348;
  float vx = 1, vy = 1, vz = 1, offset = 0, scale = 1;
};
inline std::string analyze_header(const Analyze_fields& f) {
  std::string b(f.size, '\0');
  const auto put = [&](std::size_t at, const std::string& v) { b.replace(at, v.size(), v); };
  put(0, le32(f.length));
  put(4, "Kelm");
  put(14, " ");
  put(36, le16(4096));
  put(38, "r");
  put(40, le16(f.dims));
  put(42, le16(f.w) + le16(f.h) + le16(f.d) + le16(f.s));
  put(70, le16(f.code) + le16(f.bits));
  put(80, le_float(f.vx) + le_float(f.vy) + le_float(f.vz));
  put(108, le_float(f.offset));
  put(112, le_float(f.scale));
  return b;
}

// The names in a folder, sorted.
inline std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The message of the library exception f throws after its prefix ("...():
// "), or "<no exception>".
template<typename F> std::string error_of(F f) {
  try {
    f();
  } catch (const kelm_library::KelmException& e) {
    const std::string m = e.what();
    const std::size_t at = m.find("(): ");
    return at == std::string::npos ? m : m.substr(at + 4);
  }
  return "<no exception>";
}

// The warnings printed while f runs (exception mode 1).
template<typename F> std::string warnings_of(F f) {
  kelm_library::kelm::Exception_mode_scope loud(1);
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

template<typename T> kelm_library::Kelm<T> image_of(unsigned int w, unsigned int h, unsigned int d, unsigned int s,
                                                    std::initializer_list<double> values) {
  kelm_library::Kelm<T> img(w, h, d, s, T(0));
  unsigned int i = 0;
  for (double v : values) img[i++] = static_cast<T>(v);
  return img;
}

}  // namespace kelm_test
