// The run-length text of a base font: each printable character is one run of
// background (0) or ink (255) values in buffer order. With the font's run
// offset M, the character 32 + M - n is a run of n zeros (1 <= n <= M) and
// 32 + M + n a run of n values 255 (1 <= n <= 94 - M); longer runs take
// several characters. Header-only, shared by tools/fontgen and the tests.
#pragma once

#include <cstddef>
#include <string>

namespace kelm_fontgen {

// The runs of values (each 0 or not 0, the latter written as ink).
inline std::string encode_runs(const unsigned char* values, std::size_t n, unsigned int run_offset) {
  std::string text;
  const std::size_t max_zeros = run_offset, max_ink = 94 - run_offset;
  std::size_t i = 0;
  while (i < n) {
    const bool is_ink = values[i] != 0;
    std::size_t j = i;
    while (j < n && (values[j] != 0) == is_ink) ++j;
    std::size_t run = j - i;
    while (run) {
      const std::size_t part = run < (is_ink ? max_ink : max_zeros) ? run : (is_ink ? max_ink : max_zeros);
      text += static_cast<char>(is_ink ? 32 + run_offset + part : 32 + run_offset - part);
      run -= part;
    }
    i = j;
  }
  return text;
}

}  // namespace kelm_fontgen
