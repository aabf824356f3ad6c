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

#include "kelm/core/byte_order.h"
#include "kelm/core/convert.h"
#include "kelm/core/files.h"
#include "kelm/io/dispatch.h"
#include "kelm/io/formats/tiff_codec.h"
#include "kelm/io/formats/tiff_directory.h"
#include "kelm/io/formats/tiff_strips.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace external {

// The samples of an uncompressed TIFF for pixel type T: unsigned char and
// short as themselves, the other types as 32-bit floats.
template<typename T>
using Tiff_sample = typename std::conditional<
    std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value, T, float>::type;

// Little-endian fields appended to a byte array.
struct Tiff_bytes {
  std::vector<unsigned char> bytes;
  void put16(unsigned int v) {
    unsigned char b[2];
    byte_order::put_le16(b, static_cast<std::uint16_t>(v));
    bytes.insert(bytes.end(), b, b + 2);
  }
  void put32(uint64 v) {
    unsigned char b[4];
    byte_order::put_le32(b, static_cast<std::uint32_t>(v));
    bytes.insert(bytes.end(), b, b + 4);
  }
};

// Where each part of an uncompressed TIFF goes: the header, the samples
// (padded to an even length, so that what follows begins on a word), the
// arrays of the directory, the directory.
struct Tiff_plan {
  unsigned int width, height, channels, bits, rows_per_strip;
  uint64 strips, row_bytes, samples_bytes, data_bytes, offsets_at, counts_at, bits_at, formats_at, directory_at;
  Tiff_plan(unsigned int w, unsigned int h, unsigned int spectrum, unsigned int sample_bits)
      : width(w), height(h), channels(spectrum < 4 ? spectrum : 4), bits(sample_bits) {
    row_bytes = static_cast<uint64>(w) * channels * (bits / 8);
    rows_per_strip = row_bytes >= (1u << 20) ? 1 : static_cast<unsigned int>((1u << 20) / row_bytes);
    strips = (static_cast<uint64>(h) + rows_per_strip - 1) / rows_per_strip;
    samples_bytes = row_bytes * h;
    data_bytes = samples_bytes + (samples_bytes & 1);
    offsets_at = 8 + data_bytes;
    counts_at = offsets_at + 4 * strips;
    bits_at = counts_at + 4 * strips;
    formats_at = bits_at + 2 * channels;
    directory_at = formats_at + 2 * channels;
  }
  // Do the offsets of 32 bits reach the end of the file?
  bool fits() const { return directory_at + 2 + 12 * 12 + 4 <= 0xFFFFFFFFull; }
};

// The samples of the first slice, row by row, the channels side by side.
template<typename T> void write_tiff_samples(const Kelm<T>& img, const Tiff_plan& p, std::FILE* f) {
  typedef Tiff_sample<T> S;
  const uint64 plane = static_cast<uint64>(img.width) * img.height * img.depth;
  std::vector<S> row(static_cast<std::size_t>(p.width) * p.channels);
  for (unsigned int y = 0; y < p.height; ++y) {
    for (unsigned int c = 0; c < p.channels; ++c) {
      const T* const src = img.data + c * plane + static_cast<uint64>(y) * p.width;
      S* const dst = row.data() + c;
      for (unsigned int x = 0; x < p.width; ++x) dst[static_cast<std::size_t>(x) * p.channels] = kelm::cast<S>(src[x]);
    }
    kelm::fwrite(row.data(), row.size(), f);
  }
  if (p.samples_bytes & 1) {
    const unsigned char pad = 0;
    kelm::fwrite(&pad, 1, f);
  }
}

// The arrays (strip offsets, strip byte counts, bits per sample, sample
// formats: two shorts each, so that one or two channels fit in an entry),
// then the directory, its tags in ascending order.
inline void write_tiff_directory(const Tiff_plan& p, std::FILE* f) {
  namespace tiff = formats::tiff_codec;
  using tiff::Tag;
  const unsigned int short_field = tiff::short_field, long_field = tiff::long_field;
  const unsigned int format = p.bits == 32 ? tiff::float_samples : tiff::unsigned_samples;
  Tiff_bytes out;
  for (uint64 s = 0; s < p.strips; ++s) out.put32(8 + p.row_bytes * p.rows_per_strip * s);
  for (uint64 s = 0; s < p.strips; ++s)
    out.put32(p.row_bytes * (s + 1 < p.strips ? p.rows_per_strip : p.height - p.rows_per_strip * s));
  for (unsigned int c = 0; c < p.channels; ++c) out.put16(p.bits);
  for (unsigned int c = 0; c < p.channels; ++c) out.put16(format);
  const bool has_alpha = p.channels == 2 || p.channels == 4;
  const auto entry = [&](Tag tag, unsigned int type, uint64 count, uint64 value) {
    out.put16(static_cast<unsigned int>(tag));
    out.put16(type);
    out.put32(count);
    if (type == short_field && count == 1) {
      out.put16(static_cast<unsigned int>(value));
      out.put16(0);
    } else {
      out.put32(value);
    }
  };
  // Up to two shorts stand in the entry itself.
  const auto shorts = [&](Tag tag, uint64 at, unsigned int value) {
    if (p.channels == 1) entry(tag, short_field, 1, value);
    else if (p.channels == 2) entry(tag, short_field, 2, value | (static_cast<uint64>(value) << 16));
    else entry(tag, short_field, p.channels, at);
  };
  out.put16(has_alpha ? 12 : 11);
  entry(Tag::image_width, long_field, 1, p.width);
  entry(Tag::image_length, long_field, 1, p.height);
  shorts(Tag::bits_per_sample, p.bits_at, p.bits);
  entry(Tag::compression, short_field, 1, tiff::no_compression);
  entry(Tag::photometric, short_field, 1, p.channels >= 3 ? tiff::rgb : tiff::min_is_black);
  entry(Tag::strip_offsets, long_field, p.strips, p.strips == 1 ? 8 : p.offsets_at);
  entry(Tag::samples_per_pixel, short_field, 1, p.channels);
  entry(Tag::rows_per_strip, long_field, 1, p.rows_per_strip);
  entry(Tag::strip_byte_counts, long_field, p.strips, p.strips == 1 ? p.samples_bytes : p.counts_at);
  entry(Tag::planar_configuration, short_field, 1, tiff::contiguous);
  if (has_alpha) entry(Tag::extra_samples, short_field, 1, tiff::unassociated_alpha);
  shorts(Tag::sample_format, p.formats_at, format);
  out.put32(0);
  kelm::fwrite(out.bytes.data(), out.bytes.size(), f);
}

// An uncompressed TIFF, written here: the samples as they are, without a
// converter's pass over them (and ImageMagick 6 fails on uncompressed
// floats: a predictor that libtiff refuses). Samples of Tiff_sample<T>
// (floats: SampleFormat 3). The first slice, at most four channels (grey,
// grey and alpha, RGB, RGBA; alpha unassociated), little endian, strips of
// about 1 MB. False, with nothing written, for a file beyond the 4 GB that
// offsets of 32 bits reach.
template<typename T> bool write_plain_tiff(const Kelm<T>& img, const char* filename) {
  const Tiff_plan plan(img.width, img.height, img.spectrum, 8 * sizeof(Tiff_sample<T>));
  if (!plan.fits()) return false;
  Output_file out(nullptr, filename, "wb");
  Tiff_bytes head;
  head.bytes = {'I', 'I', 42, 0};
  head.put32(plan.directory_at);  // the directory follows the samples and the arrays
  kelm::fwrite(head.bytes.data(), head.bytes.size(), out.stream());
  write_tiff_samples(img, plan, out.stream());
  write_tiff_directory(plan, out.stream());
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
  if (spectrum > 4)
    kelm::print_warning(KELM_INSTANCE "save_tiff(): Instance is multispectral, only the four first channels will be "
                                      "saved in file '%s'.",
                        KELM_INSTANCE_ARGS, filename);
  kelm::external::Write_request request;
  request.compression = compression_type == 2 ? "JPEG" : compression_type == 1 ? "LZW" : "None";
  // JPEG holds 8 bits.
  request.bits = std::is_same<T, unsigned char>::value || compression_type == 2 ? 8
                 : std::is_same<T, unsigned short>::value                    ? 16
                                                                             : 0;
  request.is_float = !request.bits;
  // Without compression, the library writes the file itself.
  if (compression_type != 1 && compression_type != 2 && kelm::external::write_plain_tiff(*this, filename))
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
