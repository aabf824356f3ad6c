// Character classes and small text helpers of the expression compiler:
// blanks (codes below 33 read as signed bytes), digits, name characters,
// trimming of ranges and the exchange of code lists for init() and end().
#pragma once

#include <cstring>
#include <utility>

#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {
namespace compile_text {

inline bool is_blank(char c) { return static_cast<signed char>(c) < 33; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_name_char(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }
inline bool is_one_of(char c, const char* set) { return c && std::strchr(set, c); }

// The range [s, e) without its blanks at both ends.
template<typename C> inline void trim(C*& s, C*& e) {
  while (s < e && is_blank(*s)) ++s;
  while (e > s && is_blank(e[-1])) --e;
}

// Does [s, e) begin with the text t?
inline bool starts_with(const char* s, const char* e, const char* t) {
  const std::size_t n = std::strlen(t);
  return static_cast<std::size_t>(e - s) >= n && !std::strncmp(s, t, n);
}

// Exchanges the contents of two code lists.
inline void swap_lists(KelmList<uint64>& a, KelmList<uint64>& b) {
  std::swap(a.width, b.width);
  std::swap(a.allocated_width, b.allocated_width);
  std::swap(a.data, b.data);
}

}  // namespace compile_text
}  // namespace kelm
}  // namespace kelm_library
