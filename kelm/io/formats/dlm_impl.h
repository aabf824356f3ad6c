// Delimiter-separated values: one line per row, values separated by ','.
// The reader takes any delimiters (runs of characters that cannot belong to
// a number) and finds the table's size as it reads. Included only by
// instantiation units.
#pragma once

#include <algorithm>
#include <string>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::save_dlm(std::FILE* file, const char* filename) const {
  using kelm::formats::detail::label;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_dlm(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_dlm(): Instance is volumetric, values along Z will be unrolled in file "
                                      "'%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  if (spectrum > 1)
    kelm::print_warning(KELM_INSTANCE "save_dlm(): Instance is multispectral, values along C will be unrolled in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  kelm::Output_file out(file, filename, "w");
  std::FILE* const f = out.stream();
  const uint64 rows = static_cast<uint64>(height) * depth * spectrum;
  const T* p = data;
  std::string line;
  char text[64];
  for (uint64 r = 0; r < rows; ++r) {
    line.clear();
    for (unsigned int x = 0; x < width; ++x) {
      const int n = kelm::locked_snprintf(text, sizeof(text), "%.17g%s", static_cast<double>(*p++),
                                          x + 1 < width ? "," : "");
      if (n > 0) line.append(text, static_cast<std::size_t>(n));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_dlm(std::FILE* file, const char* filename) {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_dlm(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "r");
  kelm::native_detail::Stream_guard guard(nfile, !file);
  Text_scanner in(nfile);
  // The values of the rows ended so far, and of the row being read.
  std::vector<T> values;
  std::vector<uint64> row_ends;
  uint64 row_start = 0, widest = 0;
  char delimiters[256];
  double v = 0;
  while (in.read_number(v)) {
    values.push_back(kelm::cast<T>(v));
    // Only the first 255 characters of a run of delimiters are looked at
    // for a line end; a number followed at once by another ends no row.
    const bool is_line_end = in.read_while([](char c) { return !is_number_char(c); }, delimiters, 255) &&
                  std::strchr(delimiters, '\n') != nullptr;
    // The last row of a file counts even without a line end.
    if (is_line_end || in.at_end()) {
      const uint64 n = values.size() - row_start;
      if (n > widest) widest = n;
      row_ends.push_back(values.size());
      row_start = values.size();
    }
  }
  guard.close();
  values.resize(static_cast<std::size_t>(row_start));
  const uint64 rows = row_ends.size();
  uint64 count = 0;
  if (!widest || !rows || widest > 0xFFFFFFFFULL || rows > 0xFFFFFFFFULL ||
      !checked_values(widest, rows, 1, 1, count))
    throw KelmIOException(KELM_INSTANCE "load_dlm(): Invalid DLM file '%s'.", KELM_INSTANCE_ARGS, label(filename));
  Kelm<T> res(static_cast<unsigned int>(widest), static_cast<unsigned int>(rows), 1, 1, T(0));
  uint64 begin = 0;
  for (uint64 y = 0; y < rows; ++y) {
    const uint64 end = row_ends[y];
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(begin), values.begin() + static_cast<std::ptrdiff_t>(end),
              res.data + y * widest);
    begin = end;
  }
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
