// Format table row of Analyze 7.5 pairs (.hdr and .img) and one-file NIfTI
// (.nii).
#include <cstdio>
#include <cstring>

#include "kelm/core/byte_order.h"
#include "kelm/io/formats/format.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"hdr", "nii", nullptr};
void read(Kelm<float>& img, const char* name) { img.load_analyze(nullptr, name); }
template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_analyze(name); }

// A header of this family begins with its length, 348 (Analyze, NIfTI-1)
// or 540 (NIfTI-2), in either byte order; other files of these extensions
// (a Radiance picture named .hdr) are left to the converters. A file too
// short to tell, or that cannot be read, is claimed.
bool claims(const char* name) {
  std::FILE* const file = std::fopen(name, "rb");
  if (!file) return true;
  unsigned char b[4];
  const bool is_short = std::fread(b, 1, 4, file) != 4;
  std::fclose(file);
  if (is_short) return true;
  const std::uint32_t little = byte_order::le32(b), big = byte_order::be32(b);
  return little == 348 || big == 348 || little == 540 || big == 540;
}
}  // namespace

const Format& analyze_format() {
  static const Format row = {"hdr", extensions, extensions, {{{0, 0, nullptr}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, nullptr,
                             output_plain, input_plain, &claims};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
