// Pieces shared by the volume formats of kelm/io/formats/ (Analyze,
// INRIMAGE-4, Pandore, PAR/REC, YUV): little-endian fields of binary headers
// and the reading of a data block that the header sizes, checked against the
// bytes the stream holds. Included by their implementation headers.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace volume_detail {

// Fields of a header held in a byte array, in the host's (little-endian)
// order, or reversed when swap is set.
inline void put16(std::vector<unsigned char>& h, std::size_t at, std::uint16_t v) { byte_order::put_le16(&h[at], v); }
inline void put32(std::vector<unsigned char>& h, std::size_t at, std::uint32_t v) { byte_order::put_le32(&h[at], v); }
inline void put_float(std::vector<unsigned char>& h, std::size_t at, float v) { std::memcpy(&h[at], &v, 4); }
using byte_order::get16;  // (h, swap): swapped is big-endian on this host
using byte_order::get32;
inline float get_float(const unsigned char* h, bool swap) {
  const std::uint32_t u = get32(h, swap);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// A stream that a reader opened: closed when the reader leaves by an
// exception, or by close() on its normal way out. The standard streams stay
// open.
struct Owned_file {
  std::FILE* f = nullptr;
  Owned_file() = default;
  Owned_file(const Owned_file&) = delete;
  Owned_file& operator=(const Owned_file&) = delete;
  ~Owned_file() {
    if (f && f != stdin && f != stdout) std::fclose(f);
  }
  void close() {
    std::FILE* const g = f;
    f = nullptr;
    if (g) kelm::fclose(g);
  }
};

using byte_order::reverse_each;

// Reads exactly n bytes into bytes (grown only with what comes); false when
// the stream holds fewer. A stream that can tell its length is checked
// before anything is read.
inline bool read_exactly(std::FILE* file, uint64 n, std::vector<unsigned char>& bytes) {
  const std::int64_t remaining = detail::remaining_bytes(file);
  if (remaining >= 0 && static_cast<uint64>(remaining) < n) return false;
  return detail::read_growing(file, n, bytes) == n;
}

// Does the stream hold at least n more bytes? Always true for a stream that
// cannot tell (a pipe): its reader finds out as the data comes.
inline bool may_hold(std::FILE* file, uint64 n) {
  const std::int64_t remaining = detail::remaining_bytes(file);
  return remaining < 0 || static_cast<uint64>(remaining) >= n;
}

// Text after the last '.' of a name (empty without one) and the text before.
inline std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
inline std::string body_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Do the first characters of text equal word, ignoring the case of A to Z?
inline bool begins_with_word(const char* text, const char* word) {
  for (; *word; ++text, ++word) {
    const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
    if (c != *word) return false;
  }
  return true;
}

// Numbers of the text headers, read as "%u" and "%f" read them (in the "C"
// locale) from a zero-terminated text: leading white space skipped; false,
// with p unmoved, when no number begins there. "%u" takes a sign and keeps
// the low 32 bits of the value ("-1" gives 4294967295), a value beyond 64
// bits giving 4294967295.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool scan_unsigned(const char*& p, unsigned int& value) {
  const char* q = p;
  while (is_space(*q)) ++q;
  const bool negative = *q == '-';
  if (*q == '+' || *q == '-') ++q;
  if (*q < '0' || *q > '9') return false;
  uint64 v = 0;
  for (; *q >= '0' && *q <= '9'; ++q) v = v > (~0ULL - 9) / 10 ? ~0ULL : v * 10 + static_cast<uint64>(*q - '0');
  if (negative) v = ~v + 1;
  value = static_cast<unsigned int>(v);
  p = q;
  return true;
}
inline locale_t c_numeric_locale() {
  static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
inline bool scan_float(const char*& p, float& value) {
  char* end = nullptr;
  const float v = strtof_l(p, &end, c_numeric_locale());
  if (end == p) return false;
  value = v;
  p = end;
  return true;
}

}  // namespace volume_detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
