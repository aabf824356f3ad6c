// Analyze 7.5: a 348-byte header (.hdr) and the raw values (.img), or one
// NIfTI-1 file (.nii: a 352-byte header with the magic "n+1", then the
// values). Values in buffer order (x fastest, then y, z, channel), in the
// host's byte order; the reader recognises the other order by the header
// length and swaps. A header with the NIfTI-1 magic ("n+1", or "ni1" for a
// pair) is read as NIfTI: its scaling (scl_slope, scl_inter), its own
// datatypes, and every dimension beyond the third as channels. Included only
// by instantiation units.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_impl.h"
#include "kelm/io/formats/volume_detail.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace analyze_detail {

// Datatype code (offset 70) and bits per value (offset 72) of a pixel type:
// the Analyze 7.5 code of its width (code 0 for the 64-bit integers, which
// Analyze cannot describe), and the NIfTI-1 code of the type itself.
template<typename T> struct Analyze_type {
  static const unsigned short code =
      std::is_floating_point<T>::value ? (sizeof(T) == 4 ? 16 : 64) : sizeof(T) == 1 ? 2 : sizeof(T) == 2 ? 4
                                                                                     : sizeof(T) == 4 ? 8 : 0;
  static const unsigned short nifti_code =
      std::is_floating_point<T>::value ? (sizeof(T) == 4 ? 16 : 64)
      : std::is_signed<T>::value       ? (sizeof(T) == 1 ? 256 : sizeof(T) == 2 ? 4 : sizeof(T) == 4 ? 8 : 1024)
                                       : (sizeof(T) == 1 ? 2 : sizeof(T) == 2 ? 512 : sizeof(T) == 4 ? 768 : 1280);
  static const unsigned short bits = static_cast<unsigned short>(8 * sizeof(T));
};

// Bytes of one value of a datatype code the reader takes (RGB24: the three
// bytes of a voxel), 0 for any other code. Analyze 7.5 knows 2, 4, 8, 16 and
// 64; NIfTI-1 adds its signed and unsigned integers and RGB24.
inline unsigned int value_bytes(unsigned int code, bool is_nifti) {
  switch (code) {
    case 2: return 1;
    case 4: return 2;
    case 8: case 16: return 4;
    case 64: return 8;
    default: break;
  }
  if (!is_nifti) return 0;
  switch (code) {
    case 256: return 1;
    case 512: return 2;
    case 768: return 4;
    case 1024: case 1280: return 8;
    case 128: return 3;
    default: return 0;
  }
}

// The value of a NIfTI-1 datatype code at p (one of the integer and float
// codes), in double precision.
inline double nifti_value(const unsigned char* p, unsigned int code) {
  switch (code) {
    case 2: return *p;
    case 256: return static_cast<signed char>(*p);
    case 4: { std::int16_t v; std::memcpy(&v, p, 2); return v; }
    case 512: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 8: { std::int32_t v; std::memcpy(&v, p, 4); return v; }
    case 768: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    case 1024: { std::int64_t v; std::memcpy(&v, p, 8); return static_cast<double>(v); }
    case 1280: { std::uint64_t v; std::memcpy(&v, p, 8); return static_cast<double>(v); }
    case 16: { float v; std::memcpy(&v, p, 4); return v; }
    default: { double v; std::memcpy(&v, p, 8); return v; }
  }
}

// The files a name gives the writer: the header and the data (empty for the
// one-file form). Only the first three characters of the extension count,
// in any case; a name without a known extension gets ".hdr" and ".img"
// added.
struct Names {
  std::string header, data;
};
inline Names writer_names(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  const std::string stem = name.size() >= 3 ? name.substr(0, name.size() - 3) : std::string();
  if (volume_detail::begins_with_word(ext.c_str(), "hdr")) return {name, stem + "img"};
  if (volume_detail::begins_with_word(ext.c_str(), "img")) return {stem + "hdr", name};
  if (volume_detail::begins_with_word(ext.c_str(), "nii")) return {name, std::string()};
  return {name + ".hdr", name + ".img"};
}

// Header lengths the reader takes, in either byte order.
const unsigned int min_header = 348, max_header = 4095;

}  // namespace analyze_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_analyze(const char* filename, const float* voxel_size) const {
  using namespace kelm::formats;
  using namespace kelm::formats::volume_detail;
  typedef analyze_detail::Analyze_type<T> type;
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_analyze(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  const analyze_detail::Names names = analyze_detail::writer_names(filename);
  const bool is_one_file = names.data.empty();
  // The pair keeps the Analyze code of the values' width, which has none of
  // 64-bit integers; NIfTI-1 has a code for each type.
  const unsigned short code = is_one_file ? type::nifti_code : type::code;
  if (!code)
    throw KelmIOException(KELM_INSTANCE "save_analyze(): Unsupported pixel type '%s' for file '%s'",
                          KELM_INSTANCE_ARGS, pixel_type(), filename);
  if (width > 65535 || height > 65535 || depth > 65535 || spectrum > 65535)
    throw KelmIOException(KELM_INSTANCE "save_analyze(): Image dimensions (%u,%u,%u,%u) exceed the largest size "
                                        "(65535) of the format, for file '%s'.",
                          KELM_INSTANCE_ARGS, width, height, depth, spectrum, filename);
  std::vector<unsigned char> h(is_one_file ? 352 : 348, 0);
  put32(h, 0, 348);
  std::memcpy(&h[4], "Kelm", 4);
  h[14] = ' ';
  put16(h, 36, 4096);
  h[38] = 'r';
  put16(h, 40, 4);
  put16(h, 42, static_cast<std::uint16_t>(width));
  put16(h, 44, static_cast<std::uint16_t>(height));
  put16(h, 46, static_cast<std::uint16_t>(depth));
  put16(h, 48, static_cast<std::uint16_t>(spectrum));
  put16(h, 70, code);
  put16(h, 72, type::bits);
  for (unsigned int k = 0; k < 3; ++k) put_float(h, 80 + 4 * k, voxel_size ? voxel_size[k] : 1.0f);
  put_float(h, 108, is_one_file ? 352.0f : 0.0f);
  put_float(h, 112, 1.0f);
  // The one-file form is NIfTI-1: its magic, then 4 bytes of extension
  // flag (none) before the values at byte 352.
  if (is_one_file) std::memcpy(&h[344], "n+1\0", 4);
  {
    kelm::Output_file out(nullptr, names.header.c_str(), "wb");
    kelm::fwrite(h.data(), h.size(), out.stream());
    if (is_one_file) kelm::fwrite(data, static_cast<std::size_t>(size()), out.stream());
    out.commit();
  }
  if (!is_one_file) {
    kelm::Output_file out(nullptr, names.data.c_str(), "wb");
    kelm::fwrite(data, static_cast<std::size_t>(size()), out.stream());
    out.commit();
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_analyze(std::FILE* file, const char* filename, float* voxel_size) {
  using namespace kelm::formats;
  using namespace kelm::formats::detail;
  using namespace kelm::formats::volume_detail;
  using kelm::native_detail::Stream_guard;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_analyze(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  const char* const name = label(filename);
  // The header and data files: the stream, a pair, or one file.
  Owned_file owned_header, owned_data;
  std::FILE *header_file = file, *data_file = file;
  if (!file) {
    const std::string ext = volume_detail::extension_of(filename), body = body_of(filename);
    if (is_extension(ext.c_str(), "hdr")) {
      header_file = owned_header.f = kelm::fopen(filename, "rb");
      data_file = owned_data.f = kelm::fopen((body + ".img").c_str(), "rb");
    } else if (is_extension(ext.c_str(), "img")) {
      data_file = owned_data.f = kelm::fopen(filename, "rb");
      header_file = owned_header.f = kelm::fopen((body + ".hdr").c_str(), "rb");
    } else {
      header_file = data_file = owned_header.f = kelm::fopen(filename, "rb");
    }
  }
  const bool is_one_file = header_file == data_file;
  const auto less_data = [&]() {
    return KelmIOException(KELM_INSTANCE "load_analyze(): File '%s' holds less data than its header announces.",
                           KELM_INSTANCE_ARGS, name);
  };
  // The header length tells the byte order: 4096 or more is the other one.
  unsigned char first[4];
  const std::int64_t start = std::ftell(header_file);
  if (std::fread(first, 1, 4, header_file) != 4) throw less_data();
  std::uint32_t length = get32(first, false);
  if (!length)
    throw KelmIOException(KELM_INSTANCE "load_analyze(): Invalid zero-size header in file '%s'.", KELM_INSTANCE_ARGS,
                          name);
  const bool swap = static_cast<std::int32_t>(length) >= 4096;
  if (swap) length = swap32(length);
  if (length < analyze_detail::min_header || length > analyze_detail::max_header)
    throw KelmIOException(KELM_INSTANCE "load_analyze(): Invalid header size %u in file '%s'.", KELM_INSTANCE_ARGS,
                          length, name);
  std::vector<unsigned char> h(length, 0);
  std::memcpy(h.data(), first, 4);
  if (std::fread(h.data() + 4, 1, length - 4, header_file) != length - 4) throw less_data();
  // NIfTI-2 (a header of 540 bytes, its magic "n+2" at offset 4) lays its
  // fields out otherwise: refused, not read as Analyze.
  if (length == 540 && !std::memcmp(&h[4], "n+2", 4))
    throw KelmIOException(KELM_INSTANCE "load_analyze(): File '%s' is a NIfTI-2 file, which is not read.",
                          KELM_INSTANCE_ARGS, name);
  // The NIfTI-1 magic, of one file or of a pair, at offset 344.
  const bool is_nifti = !std::memcmp(&h[344], "n+1", 4) || !std::memcmp(&h[344], "ni1", 4);
  const unsigned int n_dims = get16(&h[40], swap);
  const unsigned int w = n_dims >= 1 ? get16(&h[42], swap) : 1, ht = n_dims >= 2 ? get16(&h[44], swap) : 1,
                     d = n_dims >= 3 ? get16(&h[46], swap) : 1;
  // NIfTI: the sizes of dimensions 4 to 7 (time, then the components of
  // vectors) are all channels, in the order of the data; Analyze reads four.
  // Their product (times 3 for RGB24) can pass 2^64: counted in 128 bits.
  unsigned __int128 channels = n_dims >= 4 ? get16(&h[48], swap) : 1;
  if (is_nifti)
    for (unsigned int k = 5; k <= n_dims && k <= 7; ++k) channels *= get16(&h[40 + 2 * k], swap);
  const unsigned int code = get16(&h[70], swap);
  const unsigned int value_size = analyze_detail::value_bytes(code, is_nifti);
  if (!value_size)
    throw KelmIOException(KELM_INSTANCE "load_analyze(): Unable to load datatype %d in file '%s'", KELM_INSTANCE_ARGS,
                          static_cast<int>(code), name);
  if (is_nifti && n_dims > 7)
    throw KelmIOException(KELM_INSTANCE "load_analyze(): Invalid number of dimensions %u in file '%s'.",
                          KELM_INSTANCE_ARGS, n_dims, name);
  const bool is_rgb = code == 128;
  if (is_rgb) channels *= 3;
  uint64 n = 0;
  if (channels > 0xFFFFFFFFu || !checked_values(w, ht, d, static_cast<uint64>(channels), n))
    throw KelmIOException(KELM_INSTANCE "load_analyze(): Image dimensions (%u,%u,%u,%s) in file '%s' exceed the "
                                        "size limit.",
                          KELM_INSTANCE_ARGS, w, ht, d, decimal(channels).c_str(), name);
  const unsigned int s = static_cast<unsigned int>(channels);
  // Analyze: every value times the scale factor at offset 112 (0 counts as
  // 1). NIfTI: scl_slope there and scl_inter at 116, value * slope + inter,
  // unless the slope is 0 or not finite (no scaling, as the format says).
  float scale = get_float(&h[112], swap);
  if (scale == 0) scale = 1;
  const double slope = get_float(&h[112], swap), inter = get_float(&h[116], swap);
  const bool is_scaled = is_nifti && !is_rgb && slope != 0 && std::isfinite(slope);
  if (is_scaled && !std::isfinite(inter))
    throw KelmIOException(KELM_INSTANCE "load_analyze(): Invalid intercept %g in file '%s'.", KELM_INSTANCE_ARGS,
                          inter, name);
  // The data begins at the offset the header gives: from the start of the
  // stream in one file, from the start of the data file in a NIfTI pair
  // (an Analyze pair has its data at 0).
  if ((is_one_file || is_nifti) && n) {
    const float at = get_float(&h[108], swap);
    if (!(at >= 0 && at < 4294967296.0f))
      throw KelmIOException(KELM_INSTANCE "load_analyze(): Invalid data offset %g in file '%s'.", KELM_INSTANCE_ARGS,
                            static_cast<double>(at), name);
    const uint64 offset = static_cast<uint64>(at);
    if (!is_one_file) {
      if (offset && fseeko(data_file, static_cast<off_t>(offset), SEEK_SET)) throw less_data();
    } else if (start >= 0) {
      if (fseeko(data_file, static_cast<off_t>(offset), SEEK_SET)) throw less_data();
    } else {
      // A stream that cannot seek: skipped forward, as far as it reaches.
      if (offset < length)
        throw KelmIOException(KELM_INSTANCE "load_analyze(): Invalid data offset %g in file '%s'.",
                              KELM_INSTANCE_ARGS, static_cast<double>(at), name);
      std::vector<unsigned char> skipped;
      if (!read_exactly(data_file, offset - length, skipped)) throw less_data();
    }
  }
  if (n_dims == 0)
    kelm::print_warning(KELM_INSTANCE "load_analyze(): File '%s' defines an image with zero dimensions.",
                        KELM_INSTANCE_ARGS, name);
  if (n_dims >= 5 && !is_nifti)
    kelm::print_warning(KELM_INSTANCE "load_analyze(): File '%s' defines an image with %u dimensions, reading only "
                                      "the 4 first.",
                        KELM_INSTANCE_ARGS, name, n_dims);
  Kelm<T> res;
  if (n) {
    // RGB24: three channels of one byte per voxel.
    const uint64 voxels = is_rgb ? n / 3 : n, bytes = voxels * value_size;
    if (!may_hold(data_file, bytes)) throw less_data();
    kelm::formats::pnm_detail::Data_source source(data_file, remaining_bytes(data_file), bytes);
    if (!source.is_complete()) throw less_data();
    res.assign(w, ht, d, s);
    T* const out = res.data;
    const uint64 volume = static_cast<uint64>(w) * ht * d;
    const bool is_read = source.feed(value_size, [&](const unsigned char* src, uint64 len, uint64 at) {
      const uint64 count = len / value_size, i0 = at / value_size;
      std::vector<unsigned char> piece;
      if (swap && value_size > 1 && !is_rgb) {
        piece.assign(src, src + len);
        reverse_each(piece.data(), count, value_size);
        src = piece.data();
      }
      for (uint64 i = 0; i < count; ++i) {
        const unsigned char* const p = src + i * value_size;
        if (is_rgb) {
          // Voxel j of volume k: its red, green and blue in channels 3k to
          // 3k + 2.
          const uint64 j = (i0 + i) % volume, k = (i0 + i) / volume;
          for (unsigned int c = 0; c < 3; ++c) out[(3 * k + c) * volume + j] = p[c];
          continue;
        }
        if (is_nifti) {
          const double v = analyze_detail::nifti_value(p, code);
          out[i0 + i] = static_cast<T>(is_scaled ? v * slope + inter : v);
          continue;
        }
        switch (code) {
          case 2: out[i0 + i] = static_cast<T>(static_cast<float>(*p) * scale); break;
          case 4: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            out[i0 + i] = static_cast<T>(static_cast<float>(v) * scale);
            break;
          }
          case 8: {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            out[i0 + i] = static_cast<T>(static_cast<float>(v) * scale);
            break;
          }
          case 16: {
            float v;
            std::memcpy(&v, p, 4);
            out[i0 + i] = static_cast<T>(v * scale);
            break;
          }
          default: {
            double v;
            std::memcpy(&v, p, 8);
            out[i0 + i] = static_cast<T>(v * static_cast<double>(scale));
          }
        }
      }
    });
    if (!is_read) throw less_data();
  }
  if (voxel_size)
    for (unsigned int k = 0; k < 3; ++k) voxel_size[k] = get_float(&h[80 + 4 * k], swap);
  owned_header.close();
  owned_data.close();
  if (!n) res.assign(w, ht, d, s);  // a size 0: the empty image
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
