// Source-code arrays: a comment naming the image, its size and its type,
// then an array initialised with every value, 16 to a line. Included only
// by instantiation units.
#pragma once

#include <cinttypes>
#include <string>
#include <type_traits>

#include "kelm/core/mutex.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace detail {

// The value as the source-array writer prints it: integers exactly, float
// with 9 and double with 17 significant digits.
template<typename T> int print_source_value(char* text, std::size_t size, const T& v) {
  if constexpr (std::is_same<T, float>::value) return locked_snprintf(text, size, "%.9g", static_cast<double>(v));
  else if constexpr (std::is_same<T, double>::value) return locked_snprintf(text, size, "%.17g", v);
  else if constexpr (std::is_same<T, uint64>::value)
    return locked_snprintf(text, size, "%lu", static_cast<unsigned long>(v));
  else if constexpr (std::is_same<T, int64>::value) return locked_snprintf(text, size, "%ld", static_cast<long>(v));
  else if constexpr (std::is_signed<T>::value) return locked_snprintf(text, size, "%d", static_cast<int>(v));
  else return locked_snprintf(text, size, "%u", static_cast<unsigned int>(v));
}

}  // namespace detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_cpp(std::FILE* file, const char* filename) const {
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_cpp(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  kelm::Output_file out(file, filename, "w");
  std::FILE* const f = out.stream();
  // The array's name: the leading letters, digits and underscores of the
  // file name's last part.
  char name[1024] = {};
  if (filename) {
    const char* const slash = std::strrchr(filename, '/');
    kelm::locked_sscanf(slash ? slash + 1 : filename, "%1023[a-zA-Z0-9_]", name);
  }
  if (!*name) kelm::locked_snprintf(name, sizeof(name), "unnamed");
  const bool empty = is_empty();
  std::fprintf(f, "/* Define image '%s' of size %ux%ux%ux%u and type '%s' */\n%s data_%s[] = { %s\n  ", name, width,
               height, depth, spectrum, pixel_type(), pixel_type(), name, empty ? "};" : "");
  if (!empty) {
    const uint64 n = size();
    std::string text;
    char value[64];
    for (uint64 i = 0; i < n; ++i) {
      const int len = kelm::formats::detail::print_source_value(value, sizeof(value), data[i]);
      if (len > 0) text.append(value, static_cast<std::size_t>(len));
      text += i + 1 == n ? " };\n" : (i + 1) % 16 ? ", " : ",\n  ";
      if (text.size() > 65536) {
        std::fwrite(text.data(), 1, text.size(), f);
        text.clear();
      }
    }
    std::fwrite(text.data(), 1, text.size(), f);
  }
  out.commit();
  return *this;
}

}  // namespace kelm_library
