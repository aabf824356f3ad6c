// Byte order of the fields and samples of files: unsigned values of 2, 4
// or 8 bytes read from and put into byte arrays in little- or big-endian
// order, byte swaps, and the reversal of each value of an array. The one
// place where the library turns bytes of a stated order into numbers; the
// host is little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "kelm/core/types.h"

namespace kelm_library {
namespace kelm {
namespace byte_order {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte order helpers are written for a little-endian host");

inline std::uint16_t swap16(std::uint16_t v) { return __builtin_bswap16(v); }
inline std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t swap64(std::uint64_t v) { return __builtin_bswap64(v); }

// Values at p, which need not be aligned.
inline std::uint16_t le16(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline std::uint32_t le32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint64_t le64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint16_t be16(const unsigned char* p) { return swap16(le16(p)); }
inline std::uint32_t be32(const unsigned char* p) { return swap32(le32(p)); }
inline std::uint64_t be64(const unsigned char* p) { return swap64(le64(p)); }

// In the order a flag gives (is_big: big-endian).
inline std::uint16_t get16(const unsigned char* p, bool is_big) { return is_big ? be16(p) : le16(p); }
inline std::uint32_t get32(const unsigned char* p, bool is_big) { return is_big ? be32(p) : le32(p); }
inline std::uint64_t get64(const unsigned char* p, bool is_big) { return is_big ? be64(p) : le64(p); }

// A field of 1, 2, 4 or 8 bytes (0 for another width).
inline std::uint64_t get(const unsigned char* p, unsigned int bytes, bool is_big) {
  switch (bytes) {
    case 1: return *p;
    case 2: return get16(p, is_big);
    case 4: return get32(p, is_big);
    case 8: return get64(p, is_big);
    default: return 0;
  }
}

inline void put_le16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline void put_le32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline void put_be16(unsigned char* p, std::uint16_t v) { put_le16(p, swap16(v)); }
inline void put_be32(unsigned char* p, std::uint32_t v) { put_le32(p, swap32(v)); }

// A field of 1, 2, 4 or 8 bytes (the low bytes of v) in the order given;
// nothing for another width.
inline void put(unsigned char* p, unsigned int bytes, std::uint64_t v, bool is_big) {
  switch (bytes) {
    case 1: *p = static_cast<unsigned char>(v); break;
    case 2: is_big ? put_be16(p, static_cast<std::uint16_t>(v)) : put_le16(p, static_cast<std::uint16_t>(v)); break;
    case 4: is_big ? put_be32(p, static_cast<std::uint32_t>(v)) : put_le32(p, static_cast<std::uint32_t>(v)); break;
    case 8: {
      const std::uint64_t w = is_big ? swap64(v) : v;
      std::memcpy(p, &w, 8);
      break;
    }
    default: break;
  }
}

// Reverses the bytes of each of n values of width bytes (nothing for a
// width below 2).
inline void reverse_each(void* values, uint64 n, unsigned int width) {
  if (width < 2) return;
  unsigned char* p = static_cast<unsigned char*>(values);
  for (uint64 i = 0; i < n; ++i, p += width)
    for (unsigned int a = 0, b = width - 1; a < b; ++a, --b) {
      const unsigned char t = p[a];
      p[a] = p[b];
      p[b] = t;
    }
}

}  // namespace byte_order
}  // namespace kelm
}  // namespace kelm_library
