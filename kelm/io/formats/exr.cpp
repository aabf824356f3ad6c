// Format table row of OpenEXR files, written by the library's own codec and
// read by it, else, for the compressions it does not decode, through the
// catch-all reader.
#include "kelm/io/formats/format.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/io/formats/exr_codec.h"

namespace kelm_library {
namespace kelm {
namespace formats {

namespace {
const char* const extensions[] = {"exr", nullptr};
const char* const magic = "\x76\x2f\x31\x01";

// The converter's image cut to the planes that hold the file's channels
// (it gives R, G, B and A whatever the file holds).
void keep_planes(Kelm<float>& img, const std::vector<unsigned int>& planes) {
  for (const unsigned int p : planes)
    if (p >= img.spectrum) return;
  Kelm<float> res(img.width, img.height, img.depth, static_cast<unsigned int>(planes.size()));
  const uint64 plane = static_cast<uint64>(img.width) * img.height * img.depth;
  for (unsigned int c = 0; c < res.spectrum; ++c)
    std::memcpy(res.data + c * plane, img.data + planes[c] * plane, sizeof(float) * plane);
  res.move_to(img);
}

// The library's own reader, else the converters (compressions it does not
// decode, subsampled channels); the reader's refusal is the error.
void read(Kelm<float>& img, const char* name) {
  std::string reason;
  std::vector<unsigned int> planes;
  switch (exr_codec::read(name, img, reason, &planes)) {
    case exr_codec::exr_ok: return;
    case exr_codec::exr_other:
      img.load_other(name);
      keep_planes(img, planes);
      return;
    case exr_codec::exr_invalid:
      throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::load(): Invalid OpenEXR file '%s' (%s).",
                            img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                            shared_word(img.is_shared), name, reason.c_str());
    case exr_codec::exr_unread:
      throw KelmIOException("[instance(%u,%u,%u,%u,%p,%sshared)] Kelm<float>::load(): Unable to read OpenEXR file "
                            "'%s': %s.",
                            img.width, img.height, img.depth, img.spectrum, static_cast<const void*>(img.data),
                            shared_word(img.is_shared), name, reason.c_str());
  }
}

// A file of the extension without the magic number is not OpenEXR: it goes
// on as one of no known extension.
bool claims(const char* name) {
  std::FILE* const file = std::fopen(name, "rb");
  if (!file) return true;
  char b[4];
  const bool is_short = std::fread(b, 1, 4, file) != 4;
  std::fclose(file);
  return is_short || !std::memcmp(b, magic, 4);
}

template<typename T> void write(const Kelm<T>& img, const char* name) { img.save_exr(name); }
const Output_check output[] = {
    {nullptr, "OpenEXR", "exr",
     {{0, 4, magic}, {0, 0, nullptr}}, {0, 0, nullptr}, "libmagickcore-6.q16-6-extra", true},
    {}};
}  // namespace

const Format& exr_format() {
  static const Format row = {"exr", extensions, extensions, {{{0, 4, magic}, {0, 0, nullptr}}, 0, nullptr},
                             &read, nullptr, KELM_FORMAT_WRITERS(write), {}, 0, output,
                             output_plain, input_plain, &claims};
  return row;
}

}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
