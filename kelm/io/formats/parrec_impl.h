// PAR/REC pairs: a text description (PAR) of one line per slice (slice
// number, pixel size, width, height and the three scaling factors among its
// fields) and the raw unsigned pixels of the slices one after another (REC).
// Slices are grouped into volumes by their numbers. Included only by
// instantiation units.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/volume_detail.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace parrec_detail {

struct Slice {
  unsigned int number, bits, width, height;
  float intercept, slope, scale_slope;
  unsigned int volume;  // ~0U: a slice numbered 0, read past
};
struct Volume {
  unsigned int width, height, depth;
};

// The slice lines of a PAR text: after the header lines (first character
// '#' or '.') and blank lines, records of fourteen fields (eleven unsigned
// numbers, three reals) until one cannot be read whole; line breaks count as
// white space between fields, the rest of a record's last line is skipped.
inline std::vector<Slice> slice_lines(const std::string& text) {
  using volume_detail::is_space;
  std::vector<Slice> slices;
  const char* p = text.c_str();
  const char* const end = p + text.size();
  // The header: whole lines, judged by their first character.
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\n' && is_space(*q)) ++q;
    const bool is_blank = q == end || *q == '\n';
    if (!is_blank && *p != '#' && *p != '.') break;
    while (p < end && *p != '\n') ++p;
    if (p < end) ++p;
  }
  for (;;) {
    unsigned int u[11];
    float r[3];
    bool is_read = true;
    for (unsigned int k = 0; k < 11 && is_read; ++k) is_read = volume_detail::scan_unsigned(p, u[k]);
    for (unsigned int k = 0; k < 3 && is_read; ++k) is_read = volume_detail::scan_float(p, r[k]);
    if (!is_read) break;
    slices.push_back({u[0], u[7], u[9], u[10], r[0], r[1], r[2], 0});
    while (p < end && *p != '\n') ++p;
  }
  return slices;
}

}  // namespace parrec_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
KelmList<T>& KelmList<T>::load_parrec(const char* filename) {
  using namespace kelm::formats::volume_detail;
  using kelm::formats::parrec_detail::Slice;
  using kelm::formats::parrec_detail::Volume;
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_parrec(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  // The other file of the pair, by the exact case of the extension.
  const std::string name(filename), ext = extension_of(name), body = body_of(name);
  std::string par, rec;
  if (ext == "par") par = name, rec = body + ".rec";
  else if (ext == "PAR") par = name, rec = body + ".REC";
  else if (ext == "rec") par = body + ".par", rec = name;
  else if (ext == "REC") par = body + ".PAR", rec = name;
  Owned_file par_file, rec_file;
  par_file.f = kelm::fopen(par.c_str(), "r");
  std::string text;
  {
    std::vector<unsigned char> bytes;
    kelm::formats::detail::read_growing(par_file.f, ~0ULL, bytes);
    text.assign(bytes.begin(), bytes.end());
  }
  par_file.close();
  std::vector<Slice> slices = kelm::formats::parrec_detail::slice_lines(text);
  if (slices.empty())
    throw KelmIOException(KELM_LIST_INSTANCE "load_parrec(): Failed to recognize valid PAR-REC data in file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, filename);
  // Every slice line is checked before the REC file is read: pixel sizes,
  // slice sizes, and slice numbers, none beyond the number of slices the
  // file lists (a volume is never deeper than that).
  const unsigned int count = static_cast<unsigned int>(slices.size() < 0xFFFFFFFFu ? slices.size() : 0xFFFFFFFFu);
  unsigned __int128 rec_bytes = 0, slice_values = 0;
  for (const Slice& s : slices) {
    if (s.bits != 8 && s.bits != 16 && s.bits != 32)
      throw KelmIOException(KELM_LIST_INSTANCE "load_parrec(): Unsupported %d-bits pixel type for file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, static_cast<int>(s.bits), filename);
    uint64 n = 0;
    if (!kelm::formats::detail::checked_values(s.width, s.height, 1, 1, n))
      throw KelmIOException(KELM_LIST_INSTANCE "load_parrec(): Slice size (%u,%u) in file '%s' exceeds the size "
                                               "limit.",
                            KELM_LIST_INSTANCE_ARGS, s.width, s.height, filename);
    if (s.number > count)
      throw KelmIOException(KELM_LIST_INSTANCE "load_parrec(): File '%s' numbers a slice %u, beyond the %u slices "
                                               "it lists.",
                            KELM_LIST_INSTANCE_ARGS, filename, s.number, count);
    rec_bytes += static_cast<unsigned __int128>(n) * (s.bits / 8);
    slice_values += n;
  }
  // Grouping: a slice joins the first volume whose last slice number is
  // below its own, else starts a new one. A slice numbered 0 has no plane.
  std::vector<Volume> volumes;
  for (unsigned int l = 0; l < slices.size(); ++l) {
    Slice& s = slices[l];
    if (!s.number) {
      s.volume = ~0U;
      kelm::print_warning(KELM_LIST_INSTANCE "load_parrec(): File '%s' holds a slice numbered 0 (slice line %u), "
                                             "skipped.",
                          KELM_LIST_INSTANCE_ARGS, filename, l + 1);
      continue;
    }
    unsigned int v = 0;
    while (v < volumes.size() && volumes[v].depth >= s.number) ++v;
    if (v == volumes.size()) volumes.push_back({s.width, s.height, s.number});
    Volume& vol = volumes[v];
    if (s.width > vol.width) vol.width = s.width;
    if (s.height > vol.height) vol.height = s.height;
    vol.depth = s.number;
    s.volume = v;
  }
  if (volumes.empty())
    throw KelmIOException(KELM_LIST_INSTANCE "load_parrec(): Failed to recognize valid PAR-REC data in file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, filename);
  // The volumes hold the slices and zeros where no slice is: at most eight
  // times the values of the slices (and 65536 more), so that a few small
  // slices of crossed sizes or far numbers cannot ask for a huge volume.
  const unsigned __int128 allowed = 8 * slice_values + 65536;
  uint64 total = 0;
  for (const Volume& vol : volumes) {
    uint64 n = 0;
    if (!kelm::formats::detail::checked_values(vol.width, vol.height, vol.depth, 1, n) ||
        n > kelm::formats::detail::max_values - total || total + n > allowed)
      throw KelmIOException(KELM_LIST_INSTANCE "load_parrec(): Volume size (%u,%u,%u) in file '%s' exceeds the size "
                                               "limit.",
                            KELM_LIST_INSTANCE_ARGS, vol.width, vol.height, vol.depth, filename);
    total += n;
  }
  rec_file.f = kelm::fopen(rec.c_str(), "rb");
  const auto less_data = [&]() {
    return KelmIOException(KELM_LIST_INSTANCE "load_parrec(): File '%s' holds less data than file '%s' announces.",
                           KELM_LIST_INSTANCE_ARGS, rec.c_str(), par.c_str());
  };
  const std::int64_t remaining = kelm::formats::detail::remaining_bytes(rec_file.f);
  if (remaining >= 0 && static_cast<unsigned __int128>(remaining) < rec_bytes) throw less_data();
  // Planes that no slice writes hold 0.
  KelmList<T> res(static_cast<unsigned int>(volumes.size()));
  for (unsigned int v = 0; v < volumes.size(); ++v)
  {
    Kelm<T>& vol = res[v].assign(volumes[v].width, volumes[v].height, volumes[v].depth, 1);
    if (vol.data) std::memset(static_cast<void*>(vol.data), 0, static_cast<std::size_t>(vol.size() * sizeof(T)));
  }
  std::vector<unsigned char> bytes;
  for (const Slice& s : slices) {
    const uint64 n = static_cast<uint64>(s.width) * s.height, size = s.bits / 8;
    if (!read_exactly(rec_file.f, n * size, bytes)) throw less_data();
    if (s.volume == ~0U) continue;
    Kelm<T>& vol = res[s.volume];
    if (!vol.width || !vol.height) continue;
    const float divisor = s.slope * s.scale_slope;
    for (unsigned int y = 0; y < s.height; ++y) {
      T* const row = vol.data + static_cast<uint64>(vol.width) * (y + static_cast<uint64>(vol.height) * (s.number - 1));
      const unsigned char* const src = bytes.data() + static_cast<uint64>(s.width) * y * size;
      for (unsigned int x = 0; x < s.width; ++x) {
        float raw;
        if (size == 1) {
          raw = static_cast<float>(src[x]);
        } else if (size == 2) {
          std::uint16_t u;
          std::memcpy(&u, src + 2 * x, 2);
          raw = static_cast<float>(u);
        } else {
          std::uint32_t u;
          std::memcpy(&u, src + 4 * static_cast<uint64>(x), 4);
          raw = static_cast<float>(u);
        }
        row[x] = static_cast<T>((raw * s.slope + s.intercept) / divisor);
      }
    }
  }
  rec_file.close();
  res.move_to(*this, width);
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_parrec(const char* filename, char axis, float align) {
  KelmList<T> volumes;
  volumes.load_parrec(filename);
  if (volumes.width == 1) volumes[0].move_to(*this);
  else volumes.get_append(axis, align).move_to(*this);
  return *this;
}

}  // namespace kelm_library
