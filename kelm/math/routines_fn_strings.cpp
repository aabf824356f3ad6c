// Opcode routines on strings, files and dates: the concatenation of strings,
// the reading and writing of numbers as text, the fields of dates and the
// size of a file (from its status: the file is never opened).
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "kelm/core/mutex.h"
#include "kelm/core/random.h"
#include "kelm/math/parser.h"

namespace kelm_library {

typedef Kelm<float>::_kelm_math_parser mparser;

namespace {

using kelm::math_detail::int32_of;
using kelm::math_detail::int64_of;
using kelm::math_detail::nan_value;

// A value as a character: truncated, its low 8 bits kept.
inline char char_of(double v) { return static_cast<char>(static_cast<uint64>(int64_of(v)) & 0xFF); }

// The text held in the record from row first, up to its first 0 or row L - 1.
std::string record_text(const mparser& mp, unsigned int first) {
  const unsigned int L = static_cast<unsigned int>(mp.word(2));
  std::string res;
  for (unsigned int k = first; k < L; ++k) {
    const char c = static_cast<char>(mp.word(k));
    if (!c) break;
    res.push_back(c);
  }
  return res;
}

// Writes the first min(length + 1, N) codes of text (with its terminating 0)
// into the elements of the vector r.
void write_codes(double* mem, uint64 r, uint64 N, const char* text, std::size_t length) {
  const uint64 n = length + 1 < N ? length + 1 : N;
  for (uint64 k = 0; k < n; ++k) mem[r + 1 + k] = static_cast<double>(static_cast<signed char>(text[k]));
}

}  // namespace

double mparser::mp_cats(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), N = mp.word(2), L = mp.word(3);
  std::string text;
  for (uint64 k = 4; k + 1 < L; k += 2) {
    const uint64 slot = mp.word(static_cast<unsigned int>(k)), n = mp.word(static_cast<unsigned int>(k + 1));
    if (!n) {
      text.push_back(char_of(mem[slot]));
      continue;
    }
    for (uint64 j = 1; j <= n; ++j) {
      const char c = char_of(mem[slot + j]);
      if (!c) break;
      text.push_back(c);
    }
  }
  write_codes(mem, r, N, text.c_str(), text.size());
  return nan_value();
}

double mparser::mp_stov(mparser& mp) {
  const double* const mem = mp.slot_values.data;
  const uint64 s = mp.word(2), S = mp.word(3);
  // A scalar is one character: a digit gives its value.
  if (!S) {
    const double v = mem[s];
    return v >= 48 && v <= 57 && v == static_cast<double>(int32_of(v)) ? v - 48 : nan_value();
  }
  const std::int64_t p = int64_of(mp.arg(4));
  if (p < 0 || static_cast<uint64>(p) >= S) return nan_value();
  std::string text;
  for (uint64 k = static_cast<uint64>(p); k < S; ++k) text.push_back(char_of(mem[s + 1 + k]));
  double value = nan_value();
  char c = 0;
  const int n = kelm::locked_sscanf(text.c_str(), "%lf%c", &value, &c);
  if (n == 1) return value;
  if (mp.arg(5) == 0) return n >= 1 ? value : nan_value();
  return nan_value();
}

double mparser::mp_vtos(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), N = mp.word(2), v = mp.word(3), n = mp.word(4);
  // Format by the digits: 0 all 17 digits, -1 or below the short form, else
  // that many significant digits (at most 64).
  const std::int32_t d = int32_of(mp.arg(5));
  char format[16];
  if (!d) std::strcpy(format, "%.17g");
  else if (d < 0) std::strcpy(format, "%g");
  else kelm::locked_snprintf(format, sizeof(format), "%%.%dg", d > 64 ? 64 : d);
  if (!n) {
    std::string buffer(static_cast<std::size_t>(N) + 1, '\0');
    kelm::locked_snprintf(&buffer[0], buffer.size(), format, mem[v]);
    write_codes(mem, r, N, buffer.c_str(), std::strlen(buffer.c_str()));
  } else {
    const Kelm<double> values(mem + v + 1, static_cast<unsigned int>(n), 1, 1, 1, true);
    const uint64 limit = N + 1 > 0xFFFFFFFFULL ? 0xFFFFFFFFULL : N + 1;
    const Kelm<char> text = values.values_to_string(',', static_cast<unsigned int>(limit), format);
    write_codes(mem, r, N, text.data, std::strlen(text.data));
  }
  return nan_value();
}

double mparser::mp_date(mparser& mp) {
  double* const mem = mp.slot_values.data;
  const uint64 r = mp.word(1), code_slot = mp.word(3), c = mp.word(4);
  const std::string path = record_text(mp, 5);
  double scalar = 0;
  double* const codes = c ? mem + r + 1 : &scalar;
  const unsigned int n = c ? static_cast<unsigned int>(c) : 1;
  for (unsigned int k = 0; k < n; ++k)
    codes[k] = code_slot == 4294967295ULL ? k : c ? mem[code_slot + 1 + k] : mem[code_slot];
  if (!path.empty()) kelm::file_date(path.c_str(), codes, n);
  else kelm::current_date(codes, n);
  return c ? nan_value() : scalar;
}

double mparser::mp_fsize(mparser& mp) {
  const std::string path = record_text(mp, 3);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<double>(st.st_size);
}

}  // namespace kelm_library
