// Pieces shared by the writers and readers of kelm/io/formats/: the file
// label of messages, the samples of the integer formats, the size checks of
// the readers, a buffered text scanner and the byte swaps (of the one
// byte-order helper, kelm/core/byte_order.h).
// Included by the implementation headers of the formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/core/convert.h"
#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace detail {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file formats are written for a little-endian host");

// The name by which messages call the file.
inline const char* label(const char* filename) { return filename ? filename : "(FILE*)"; }

// A value as a sample of 8 or 16 bits: cut to the samples' range (NaN
// gives 0), truncated toward zero within it; never its low bits, which
// would make -1 white.
template<typename T> inline unsigned char sample8(const T& value) { return cast_saturate<unsigned char>(value); }
template<typename T> inline unsigned short sample16(const T& value) { return cast_saturate<unsigned short>(value); }

// The smallest and the largest of n > 0 values: strict comparisons in
// buffer order, so that a NaN is passed over unless it comes first (then
// both are NaN).
template<typename T> inline void value_range(const T* p, uint64 n, T& lo, T& hi) {
  // Eight running extremes, all starting at the first value: the same
  // result as one (a NaN is kept only when it comes first), in a loop that
  // vectorises.
  const unsigned int lanes = 8;
  T mn[lanes], mx[lanes];
  for (unsigned int k = 0; k < lanes; ++k) mn[k] = mx[k] = p[0];
  uint64 i = 1;
  for (; i + lanes <= n; i += lanes)
    for (unsigned int k = 0; k < lanes; ++k) {
      const T v = p[i + k];
      mx[k] = v > mx[k] ? v : mx[k];
      mn[k] = v < mn[k] ? v : mn[k];
    }
  T a = mn[0], b = mx[0];
  for (unsigned int k = 1; k < lanes; ++k) {
    b = mx[k] > b ? mx[k] : b;
    a = mn[k] < a ? mn[k] : a;
  }
  for (; i < n; ++i) {
    b = p[i] > b ? p[i] : b;
    a = p[i] < a ? p[i] : a;
  }
  lo = a;
  hi = b;
}

// The largest image a reader makes from a header: 2^34 bytes of float
// values. A header that asks for more is refused before anything is
// allocated.
const uint64 max_values = (1ULL << 34) / sizeof(float);

// Number of values of the four sizes, or false when the product is beyond
// max_values. Each step is checked against the limit, so that no factor can
// wrap the product of the others (a zero size gives 0 whatever they are).
inline bool checked_values(uint64 w, uint64 h, uint64 d, uint64 s, uint64& n) {
  if (!w || !h || !d || !s) {
    n = 0;
    return true;
  }
  unsigned __int128 p = 1;
  for (const uint64 f : {w, h, d, s}) {
    p *= f;
    if (p > max_values) return false;
  }
  n = static_cast<uint64>(p);
  return true;
}

// The decimal digits of a count too large for 64 bits, for messages.
inline std::string decimal(unsigned __int128 v) {
  std::string digits;
  do digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
  while (v /= 10);
  return digits;
}

// Bytes left from the stream's position to its end, or -1 when the stream
// cannot tell (a pipe).
std::int64_t remaining_bytes(std::FILE* file);

using byte_order::swap16;
using byte_order::swap32;

// Reads up to n bytes of a stream into a vector that grows only with the
// data actually read (for streams of unknown length); returns the count.
uint64 read_growing(std::FILE* file, uint64 n, std::vector<unsigned char>& bytes);

// A forward-only scanner over a stream, for the text formats: a buffer that
// always holds at least a number's length of look-ahead, so that numbers are
// read whole as the standard "%lf" conversion reads them (in the "C"
// locale, whatever the process's locale).
class Text_scanner {
 public:
  explicit Text_scanner(std::FILE* file);
  // The next character, or -1 at the end of the input.
  int peek();
  void skip() { if (peek() >= 0) ++pos_; }
  // Skips characters for which is_skipped holds.
  template<typename F> void skip_while(F is_skipped) {
    for (int c = peek(); c >= 0 && is_skipped(static_cast<char>(c)); c = peek()) ++pos_;
  }
  // Reads up to max characters for which keep holds into text (zero
  // terminated); returns the count.
  template<typename F> unsigned int read_while(F keep, char* text, unsigned int max) {
    unsigned int n = 0;
    for (int c = peek(); n < max && c >= 0 && keep(static_cast<char>(c)); c = peek()) {
      text[n++] = static_cast<char>(c);
      ++pos_;
    }
    text[n] = 0;
    return n;
  }
  // Reads a number as "%lf" does (leading white space skipped); false, with
  // nothing consumed but that white space, when none begins here.
  bool read_number(double& value);
  bool at_end() { return peek() < 0; }

 private:
  void fill();
  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t pos_, end_;
  bool is_eof_;
};

// Is c one of the characters that can belong to a number of the text
// formats (digits, '.', 'e', 'E', 'i', 'n', 'f', 'a', '+', '-')?
inline bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == 'i' || c == 'n' || c == 'f' ||
         c == 'a' || c == '+' || c == '-';
}

}  // namespace detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
