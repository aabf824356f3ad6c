// ASCII text files: a line of the four sizes, then every value as a decimal
// number, one line per row. Included only by instantiation units.
#pragma once

#include <string>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

// Turns an image into text and back. The writer sends the sizes and values through an output file
// that it commits last. The reader takes the header line, checks the sizes against the limit and,
// when the stream can tell its length, against the bytes left, then gathers the values in a
// vector. The instance is replaced only once a whole image has been built, so an earlier throw
// leaves it as it was.
template<typename T>
const Kelm<T>& Kelm<T>::save_ascii(std::FILE* file, const char* filename) const {
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_ascii(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  kelm::Output_file out(file, filename, "w");
  std::FILE* const f = out.stream();
  std::fprintf(f, "%u %u %u %u\n", width, height, depth, spectrum);
  if (!is_empty()) {
    const uint64 rows = static_cast<uint64>(height) * depth * spectrum;
    const T* p = data;
    std::string line;
    char text[64];
    for (uint64 r = 0; r < rows; ++r) {
      line.clear();
      for (unsigned int x = 0; x < width; ++x) {
        // Seventeen significant digits bring back any finite double exactly; 64-bit integers
        // beyond 2^53 may already be rounded by the cast to double.
        const int n = kelm::locked_snprintf(text, sizeof(text), "%.17g ", static_cast<double>(*p++));
        if (n > 0) line.append(text, static_cast<std::size_t>(n));
      }
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), f);
    }
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_ascii(std::FILE* file, const char* filename) {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_ascii(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  kelm::native_detail::Stream_guard guard(nfile, !file);
  // Taken before the header is read, so the count includes the header line.
  const std::int64_t remaining = remaining_bytes(nfile);
  Text_scanner in(nfile);
  char line[256];
  in.read_while([](char c) { return c != '\n'; }, line, 255);
  unsigned int w = 0, h = 1, d = 1, s = 1;
  // Each %*c passes over one character of any kind, so "64 48" and "64,48" both read as 64 x 48 x
  // 1 x 1. Sizes that are missing keep 1, but a missing width stays 0 and is refused below.
  kelm::locked_sscanf(line, "%u%*c%u%*c%u%*c%u", &w, &h, &d, &s);
  in.skip_while([](char c) { return !is_number_char(c); });
  uint64 n = 0;
  if (!w || !h || !d || !s) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_ascii(): Invalid ascii header in file '%s', image dimensions are set "
                                        "to (%u,%u,%u,%u).",
                          KELM_INSTANCE_ARGS, label(filename), w, h, d, s);
  }
  // Every value takes a byte at least: a header that announces more values
  // than the file has bytes is refused before anything is allocated.
  if (!checked_values(w, h, d, s, n)) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_ascii(): Image dimensions (%u,%u,%u,%u) in file '%s' exceed the size "
                                        "limit.",
                          KELM_INSTANCE_ARGS, w, h, d, s, label(filename));
  }
  if (remaining >= 0 && n > static_cast<uint64>(remaining)) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_ascii(): File '%s' holds less data than its header announces.",
                          KELM_INSTANCE_ARGS, label(filename));
  }
  std::vector<T> values;
  // Only a known length has bounded n; otherwise the vector grows with the values that really
  // arrive.
  if (remaining >= 0) values.reserve(static_cast<std::size_t>(n));
  double v = 0;
  // Ends at n values, ignoring any further text, or at the first number that cannot be read.
  while (values.size() < n && in.read_number(v)) {
    values.push_back(kelm::cast<T>(v));
    in.skip_while([](char c) { return !is_number_char(c); });
  }
  const uint64 got = values.size();
  guard.close();
  if (got < n) {
    // A stream of unknown length that ends early is not given the whole
    // size: nothing backs it.
    if (remaining < 0)
      throw KelmIOException(KELM_INSTANCE "load_ascii(): Only %lu/%lu values read from file '%s'.",
                            KELM_INSTANCE_ARGS, static_cast<unsigned long>(got), static_cast<unsigned long>(n),
                            label(filename));
    // A file of known length is filled up with zeros: "10 1 1 1", a line end and "1 2 3" make 14
    // bytes, which passes the check for 10 values, so 3 are read and 7 become 0.
    values.resize(static_cast<std::size_t>(n), T(0));
  }
  Kelm<T> res(values.data(), w, h, d, s, false);
  res.move_to(*this);
  if (got < n)
    kelm::print_warning(KELM_INSTANCE "load_ascii(): Only %lu/%lu values read from file '%s'.", KELM_INSTANCE_ARGS,
                        static_cast<unsigned long>(got), static_cast<unsigned long>(n), label(filename));
  return *this;
}

}  // namespace kelm_library
