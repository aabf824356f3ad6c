// What the libFuzzer targets of the file readers share: the input as a
// seekable memory stream and as a stream that can neither seek nor tell its
// length (a pipe), and a sum over the values read, so that every value of a
// result is looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kelm/core/list.h"

namespace fuzz_input {

struct Cursor {
  const std::uint8_t* data;
  std::size_t size, pos;
};

inline ssize_t cursor_read(void* cookie, char* buf, std::size_t n) {
  Cursor* c = static_cast<Cursor*>(cookie);
  const std::size_t k = n < c->size - c->pos ? n : c->size - c->pos;
  std::memcpy(buf, c->data + c->pos, k);
  c->pos += k;
  return static_cast<ssize_t>(k);
}

inline unsigned int checksum(const kelm_library::Kelm<float>& img) {
  unsigned int sum = img.width * 31 + img.height * 17 + img.depth * 7 + img.spectrum;
  for (std::uint64_t k = 0; k < img.size(); ++k) {
    std::uint32_t bits;
    std::memcpy(&bits, img.data + k, 4);
    sum = sum * 31 + bits;
  }
  return sum;
}

inline volatile unsigned int sink = 0;

// Calls read(image, stream) on the bytes, from a memory stream and from a
// stream without seek; library exceptions are the expected failures.
template<typename F> void read_both_ways(const std::uint8_t* data, std::size_t size, F read) {
  void* const bytes = const_cast<std::uint8_t*>(data);
  if (std::FILE* f = fmemopen(bytes, size, "rb")) {
    try {
      kelm_library::Kelm<float> img;
      read(img, f);
      sink = checksum(img);
    } catch (const kelm_library::KelmException&) {
    }
    std::fclose(f);
  }
  Cursor cursor = {data, size, 0};
  cookie_io_functions_t io = {cursor_read, nullptr, nullptr, nullptr};
  if (std::FILE* f = fopencookie(&cursor, "rb", io)) {
    try {
      kelm_library::Kelm<float> img;
      read(img, f);
      sink = checksum(img);
    } catch (const kelm_library::KelmException&) {
    }
    std::fclose(f);
  }
}

}  // namespace fuzz_input
