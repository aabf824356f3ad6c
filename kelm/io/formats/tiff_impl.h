// TIFF without a codec library: the writers give each image (a list of
// several becomes numbered files) samples of the pixel type, 8 bits for
// unsigned char, 16 for unsigned short, 32-bit floats for the other types,
// which they hold (integers up to 2^24 exactly); an uncompressed file is
// written here, a compressed one (LZW, JPEG) by the converters. The
// readers refuse frame ranges and hand the file to the catch-all reader
// (floating-point samples kept as they are). Voxel sizes,
// descriptions and big TIFF are not written. A plain file is read here
// (tiff_codec.h), the others by the catch-all reader.
// Included only by instantiation units, after other_impl.h.
#pragma once

#include <string>
#include <type_traits>

#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/formats/tiff_codec.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace external {

// An uncompressed TIFF, written here: the samples as they are, without a
// converter's pass over them (and ImageMagick 6 fails on uncompressed
// floats: a predictor that libtiff refuses). bits: 8 or 16 (unsigned
// integers, values cut to their range and rounded, as the converters'
// intermediates) or 32 (floating point, SampleFormat 3). The first slice,
// at most four channels (grey, grey and alpha, RGB, RGBA; alpha
// unassociated), little endian, strips of about 1 MB. False, with nothing
// written, for a file beyond the 4 GB that offsets of 32 bits reach.
template<typename T> bool write_plain_tiff(const Kelm<T>& img, const char* filename, unsigned int bits) {
  const unsigned int channels = img.spectrum < 4 ? img.spectrum : 4, w = img.width, h = img.height;
  const uint64 row_bytes = static_cast<uint64>(w) * channels * (bits / 8);
  const unsigned int rows_per_strip = row_bytes >= (1u << 20) ? 1 : static_cast<unsigned int>((1u << 20) / row_bytes);
  const unsigned int strips = (h + rows_per_strip - 1) / rows_per_strip;
  // The samples padded to an even length: the directory and the arrays
  // begin on a word.
  const uint64 samples_bytes = row_bytes * h, data_bytes = samples_bytes + (samples_bytes & 1),
               arrays = 8 * static_cast<uint64>(strips) + 4 * channels;
  if (8 + data_bytes + arrays + 2 + 12 * 12 + 4 > 0xFFFFFFFFull) return false;
  Output_file out(nullptr, filename, "wb");
  std::vector<unsigned char> bytes;
  const auto put16 = [&](unsigned int v) {
    bytes.push_back(static_cast<unsigned char>(v));
    bytes.push_back(static_cast<unsigned char>(v >> 8));
  };
  const auto put32 = [&](uint64 v) {
    put16(static_cast<unsigned int>(v & 0xFFFF));
    put16(static_cast<unsigned int>((v >> 16) & 0xFFFF));
  };
  bytes.insert(bytes.end(), {'I', 'I', 42, 0});
  put32(8 + data_bytes + arrays);  // the directory follows the samples and the arrays
  kelm::fwrite(bytes.data(), bytes.size(), out.stream());
  const uint64 plane = static_cast<uint64>(w) * h;
  std::vector<float> row(static_cast<std::size_t>(w) * channels);
  std::vector<unsigned char> row8(bits == 8 ? row.size() : 0);
  std::vector<unsigned short> row16(bits == 16 ? row.size() : 0);
  const float top = bits == 8 ? 255.0f : 65535.0f;
  for (unsigned int y = 0; y < h; ++y) {
    for (unsigned int c = 0; c < channels; ++c) {
      const T* const src = img.data + c * plane + static_cast<uint64>(y) * w;
      for (unsigned int x = 0; x < w; ++x) row[static_cast<std::size_t>(x) * channels + c] = static_cast<float>(src[x]);
    }
    if (bits == 32) {
      kelm::fwrite(row.data(), row.size(), out.stream());
      continue;
    }
    // Selects and a conversion to int, which vectorise; NaN is 0.
    for (std::size_t i = 0; i < row.size(); ++i) {
      float v = row[i] > 0 ? row[i] : 0.0f;
      v = v < top ? v : top;
      const int u = static_cast<int>(v + 0.5f);
      if (bits == 8) row8[i] = static_cast<unsigned char>(u);
      else row16[i] = static_cast<unsigned short>(u);
    }
    if (bits == 8) kelm::fwrite(row8.data(), row8.size(), out.stream());
    else kelm::fwrite(row16.data(), row16.size(), out.stream());
  }
  if (samples_bytes & 1) {
    const unsigned char pad = 0;
    kelm::fwrite(&pad, 1, out.stream());
  }
  // The arrays: strip offsets, strip byte counts, bits per sample, sample
  // formats (two shorts each, so that one or two channels fit in an entry).
  bytes.clear();
  const uint64 offsets_at = 8 + data_bytes, counts_at = offsets_at + 4 * strips, bits_at = counts_at + 4 * strips,
               formats_at = bits_at + 2 * channels;
  for (unsigned int s = 0; s < strips; ++s) put32(8 + row_bytes * rows_per_strip * s);
  for (unsigned int s = 0; s < strips; ++s) {
    const unsigned int rows = s + 1 < strips ? rows_per_strip : h - rows_per_strip * s;
    put32(row_bytes * rows);
  }
  for (unsigned int c = 0; c < channels; ++c) put16(bits);
  for (unsigned int c = 0; c < channels; ++c) put16(bits == 32 ? 3 : 1);
  // The directory, its tags in ascending order.
  const bool has_alpha = channels == 2 || channels == 4;
  const auto entry = [&](unsigned int tag, unsigned int type, uint64 count, uint64 value) {
    put16(tag);
    put16(type);
    put32(count);
    if (type == 3 && count == 1) {
      put16(static_cast<unsigned int>(value));
      put16(0);
    } else {
      put32(value);
    }
  };
  const auto shorts = [&](unsigned int tag, uint64 at, unsigned int value) {
    // Up to two shorts stand in the entry itself.
    if (channels == 1) entry(tag, 3, 1, value);
    else if (channels == 2) entry(tag, 3, 2, value | (static_cast<uint64>(value) << 16));
    else entry(tag, 3, channels, at);
  };
  put16(has_alpha ? 12 : 11);
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  shorts(258, bits_at, bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, channels >= 3 ? 2 : 1);
  entry(273, 4, strips, strips == 1 ? 8 : offsets_at);
  entry(277, 3, 1, channels);
  entry(278, 4, 1, rows_per_strip);
  entry(279, 4, strips, strips == 1 ? samples_bytes : counts_at);
  entry(284, 3, 1, 1);
  if (has_alpha) entry(338, 3, 1, 2);
  shorts(339, formats_at, bits == 32 ? 3 : 1);
  put32(0);
  kelm::fwrite(bytes.data(), bytes.size(), out.stream());
  out.commit();
  return true;
}

// Does the frame range ask for the whole file: bounds 0 and ~0U in either
// order, step 0 or 1?
inline bool is_whole_range(unsigned int first_frame, unsigned int last_frame, unsigned int step_frame) {
  const unsigned int lo = first_frame < last_frame ? first_frame : last_frame;
  const unsigned int hi = first_frame < last_frame ? last_frame : first_frame;
  return lo == 0 && hi == ~0U && step_frame <= 1;
}

}  // namespace external
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_tiff(const char* filename, unsigned int compression_type, const float* voxel_size,
                                  const char* description, bool use_bigtiff) const {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "save_tiff(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
    return *this;
  }
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_tiff(): File '%s', saving a volumetric image with an external call to "
                                      "ImageMagick or GraphicsMagick only writes the first image slice.",
                        KELM_INSTANCE_ARGS, filename);
  kelm::external::Write_request request;
  request.compression = compression_type == 2 ? "JPEG" : compression_type == 1 ? "LZW" : "None";
  // JPEG holds 8 bits.
  request.bits = std::is_same<T, unsigned char>::value || compression_type == 2 ? 8
                 : std::is_same<T, unsigned short>::value                    ? 16
                                                                             : 0;
  request.is_float = !request.bits;
  // Without compression, the library writes the file itself.
  if (compression_type != 1 && compression_type != 2 &&
      kelm::external::write_plain_tiff(*this, filename, request.is_float ? 32 : request.bits))
    return *this;
  kelm::external::save_through_converters(*this, filename, request, "save_tiff");
  return *this;
}

template<typename T>
const KelmList<T>& KelmList<T>::save_tiff(const char* filename, unsigned int compression_type,
                                          const float* voxel_size, const char* description,
                                          bool use_bigtiff) const {
  if (!filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_tiff(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(nullptr, filename);
  } else if (width == 1) {
    data[0].save_tiff(filename, compression_type, voxel_size, description, use_bigtiff);
  } else {
    for (unsigned int l = 0; l < width; ++l)
      data[l].save_tiff(kelm::formats::numbered_name(filename, static_cast<int>(l), 6).c_str(), compression_type,
                        voxel_size, description, use_bigtiff);
  }
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_tiff(const char* filename, unsigned int first_frame, unsigned int last_frame,
                            unsigned int step_frame, float* voxel_size, char** description) {
  if (!filename)
    throw KelmArgumentException(KELM_INSTANCE "load_tiff(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (!kelm::external::is_whole_range(first_frame, last_frame, step_frame))
    throw KelmArgumentException(KELM_INSTANCE "load_tiff(): Unable to read sub-images from file '%s' unless libtiff "
                                              "is enabled.",
                                KELM_INSTANCE_ARGS, filename);
  // A plain file (uncompressed strips, as our writer's) is read here.
  if constexpr (std::is_same<T, float>::value) {
    if (kelm::formats::tiff_codec::read_plain(filename, *this)) return *this;
  }
  return load_other(filename);
}

template<typename T>
KelmList<T>& KelmList<T>::load_tiff(const char* filename, unsigned int first_frame, unsigned int last_frame,
                                    unsigned int step_frame, float* voxel_size, char** description) {
  if (!kelm::external::is_whole_range(first_frame, last_frame, step_frame))
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_tiff(): Unable to load sub-images from file '%s' unless "
                                                   "libtiff is enabled.",
                                KELM_LIST_INSTANCE_ARGS, filename ? filename : "(null)");
  Kelm<T> img;
  img.load_tiff(filename, 0, ~0U, 1, nullptr, nullptr);
  assign(1);
  img.move_to(data[0]);
  return *this;
}

}  // namespace kelm_library
