// PNG files through libpng: the writer of the first slice (1 to 4 channels,
// 8 or 16 bits, the values cut to the samples' range) and the
// reader of every PNG colour type into 1 to 4 float channels, values as the
// file holds them. Included only by instantiation units.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/png_codec.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

// Turns the planar image into one buffer of interleaved rows and hands pointers to them to the
// codec in a single call. bytes_per_pixel counts the bytes of one sample: 0 picks the width from
// the largest value, 1 and 2 force 8 and 16 bits, and any other number is refused below, when the
// output is already open. An empty image goes to fempty and never reaches libpng.
template<typename T>
const Kelm<T>& Kelm<T>::save_png(std::FILE* file, const char* filename, unsigned int bytes_per_pixel) const {
  using namespace kelm::formats::detail;
  namespace codec = kelm::formats::png_codec;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_png(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  kelm::Output_file out(file, filename, "wb");
  T tlo, thi;
  // The range is taken over the whole image, so a large value in a slice or channel that is not
  // written still counts for the warnings and for the automatic sample width.
  value_range(data, size(), tlo, thi);
  const double lo = static_cast<double>(tlo), hi = static_cast<double>(thi);
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_png(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  if (spectrum > 4)
    kelm::print_warning(KELM_INSTANCE "save_png(): Instance is multispectral, only the four first channels will be "
                                      "saved in file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  // With bytes_per_pixel 0, a maximum from 256 up to but not including 65536 gives no warning,
  // because 16-bit samples are then chosen. This only warns: the save goes on.
  if (lo < 0 || (bytes_per_pixel == 1 && hi >= 256) || hi >= 65536)
    kelm::print_warning(KELM_INSTANCE "save_png(): Instance has pixel values in [%g,%g], probable type overflow in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, lo, hi, label(filename));
  // For bytes_per_pixel 0, a maximum of 255 gives 8 bits and one of 256 gives 16. An explicit 3
  // gives 24, which the check further down rejects.
  const int bit_depth = bytes_per_pixel ? static_cast<int>(8 * bytes_per_pixel) : hi >= 256 ? 16 : 8;
  if (!bytes_per_pixel && bit_depth == 16)
    kelm::print_warning(KELM_INSTANCE "save_png(): Instance %s", KELM_INSTANCE_ARGS,
                        kelm::formats::sixteen_bit_samples(hi, label(filename)).c_str());
  // PNG colour types indexed by channel count less one: 0 is grey, 4 grey with alpha, 2 RGB. Four
  // or more channels take 6, RGB with alpha.
  static const int color_types[] = {0, 4, 2};
  const int color_type = spectrum <= 3 ? color_types[spectrum - 1] : 6;
  const unsigned int channels = spectrum < 4 ? spectrum : 4;
  if (bit_depth != 8 && bit_depth != 16)
    throw KelmIOException(KELM_INSTANCE "save_png(): Encountered unknown fatal error in libpng when saving file "
                                        "'%s'.",
                          KELM_INSTANCE_ARGS, label(filename));
  // Channels lie a whole volume apart in memory, so the step between them includes depth although
  // only slice 0 is written.
  const uint64 wh = static_cast<uint64>(width) * height, plane = wh * depth;
  // For example, 10 pixels of 3 channels at 16 bits take 10 * 3 * 2 = 60 bytes; rows follow each
  // other without padding.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * channels * static_cast<std::size_t>(bit_depth / 8);
  // The converted slice, allocated as an image so that a refusal is the
  // library's allocation error.
  Kelm<unsigned char> pixels(channels * static_cast<unsigned int>(bit_depth / 8), width, height, 1);
  // Holds pointers into pixels, which must therefore stay alive and unmoved until codec::write
  // returns.
  std::vector<unsigned char*> rows(height);
  // Locals, not members: the byte stores could alias the image's fields.
  const unsigned int w = width, k = channels;
  for (unsigned int y = 0; y < height; ++y) {
    unsigned char* const row = pixels.data + row_bytes * y;
    rows[y] = row;
    for (unsigned int c = 0; c < k; ++c) {
      // Start of row y of channel c in the first slice; the z offset is left out because it is 0.
      const T* const src = data + c * plane + static_cast<uint64>(y) * w;
      if (bit_depth == 8) {
        for (unsigned int x = 0; x < w; ++x) row[x * k + c] = sample8(src[x]);
      } else {
        for (unsigned int x = 0; x < w; ++x) {
          const unsigned int v = sample16(src[x]);
          // PNG wants the high byte first whatever the machine's order: 0x1234 is stored as 0x12,
          // 0x34. With 3 channels, channel 1 of pixel 2 is sample 7, so it fills bytes 14 and 15.
          row[2 * (x * k + c)] = static_cast<unsigned char>(v >> 8);
          row[2 * (x * k + c) + 1] = static_cast<unsigned char>(v);
        }
      }
    }
  }
  std::string reason;
  switch (codec::write(out.stream(), width, height, bit_depth, color_type, rows.data(), reason)) {
    case codec::png_ok: break;
    case codec::png_no_png_struct:
      throw KelmIOException(KELM_INSTANCE "save_png(): Failed to initialize 'png_ptr' structure when saving file "
                                          "'%s'.",
                            KELM_INSTANCE_ARGS, label(filename));
    case codec::png_no_info_struct:
      throw KelmIOException(KELM_INSTANCE "save_png(): Failed to initialize 'info_ptr' structure when saving file "
                                          "'%s'.",
                            KELM_INSTANCE_ARGS, label(filename));
    default:
      // libpng's text comes first because it is the most specific; the stream's error is consulted
      // only when there is none.
      if (!reason.empty())
        throw KelmIOException(KELM_INSTANCE "save_png(): Failed to save file '%s': libpng: %s.", KELM_INSTANCE_ARGS,
                              label(filename), reason.c_str());
      // Without libpng's reason, the stream's own.
      out.raise_write_error();
      // Reached only if raise_write_error() returned without throwing.
      throw KelmIOException(KELM_INSTANCE "save_png(): Encountered unknown fatal error in libpng when saving file "
                                          "'%s'.",
                            KELM_INSTANCE_ARGS, label(filename));
  }
  // Every failure above leaves by an exception, so the output is committed only after libpng has
  // written the complete image.
  out.commit();
  return *this;
}

namespace kelm {
namespace formats {
namespace png_detail {

// Makes the float image of a PNG as libpng decodes its rows: channel c of
// pixel x from sample c of the row.
template<typename T> class Image_sink final : public png_codec::Row_sink {
 public:
  // Kept apart from the caller's image; load_png moves it out only once the whole read has
  // succeeded.
  Kelm<T> result;
  // Must run before row(), which relies on the size, channel count and sample width set here.
  void begin(const png_codec::Header& header) override {
    result.assign(header.width, header.height, 1, header.channels);
    channels_ = header.channels;
    is_16_ = header.bit_depth == 16;
  }
  // Spreads one interleaved row over the channel planes. In a 3-channel image, sample x * 3 + 1
  // goes to position x of row y in the second plane.
  void row(unsigned int y, const unsigned char* p) override {
    const uint64 wh = static_cast<uint64>(result.width) * result.height;
    const unsigned int w = result.width, k = channels_;
    for (unsigned int c = 0; c < k; ++c) {
      T* const dst = result.data + c * wh + static_cast<uint64>(y) * w;
      if (!is_16_)
        for (unsigned int x = 0; x < w; ++x) dst[x] = static_cast<T>(p[x * k + c]);
      else
        for (unsigned int x = 0; x < w; ++x)
          dst[x] = static_cast<T>(kelm::byte_order::be16(p + 2 * (x * k + c)));
    }
  }

 private:
  unsigned int channels_ = 0;
  // True when each sample takes two bytes, high byte first; otherwise a sample is one byte.
  bool is_16_ = false;
};

}  // namespace png_detail
}  // namespace formats
}  // namespace kelm

// Decodes into a local sink and replaces this image only at the end, so a refused file leaves it
// as it was. The codec reports failures as a status, which is turned into the library's exceptions
// here.
template<typename T>
Kelm<T>& Kelm<T>::load_png(std::FILE* file, const char* filename, unsigned int* bits_per_value) {
  using namespace kelm::formats::detail;
  namespace codec = kelm::formats::png_codec;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_png(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  kelm::native_detail::Stream_guard guard(nfile, !file);
  // Filled even when the read fails part way, which is why the error messages below can quote its
  // sizes, bit depth and colour type.
  codec::Header img;
  kelm::formats::png_detail::Image_sink<T> sink;
  codec::Status status;
  std::string reason;
  try {
    status = codec::read(nfile, remaining_bytes(nfile), max_values, img, sink, reason);
  } catch (const std::bad_alloc&) {
    guard.close();
    throw KelmInstanceException(KELM_INSTANCE "load_png(): Failed to allocate memory for the rows of file '%s'.",
                                KELM_INSTANCE_ARGS, label(filename));
  }
  // Done before the status check, so a file refused after its header still reports its depth; 0
  // means the header was not reached. The value is the file's own: a palette image of 4 bits gives
  // 4, although its rows are expanded to 8.
  if (bits_per_value && img.header_bit_depth) *bits_per_value = img.header_bit_depth;
  if (status != codec::png_ok) {
    guard.close();
    switch (status) {
      case codec::png_no_signature:
        throw KelmIOException(KELM_INSTANCE "load_png(): Invalid PNG file '%s'.", KELM_INSTANCE_ARGS, label(filename));
      case codec::png_no_png_struct:
        throw KelmIOException(KELM_INSTANCE "load_png(): Failed to initialize 'png_ptr' structure for file '%s'.",
                              KELM_INSTANCE_ARGS, label(filename));
      case codec::png_no_info_struct:
        throw KelmIOException(KELM_INSTANCE "load_png(): Failed to initialize 'info_ptr' structure for file '%s'.",
                              KELM_INSTANCE_ARGS, label(filename));
      case codec::png_no_end_info_struct:
        throw KelmIOException(KELM_INSTANCE "load_png(): Failed to initialize 'end_info' structure for file '%s'.",
                              KELM_INSTANCE_ARGS, label(filename));
      case codec::png_bad_bit_depth:
        throw KelmIOException(KELM_INSTANCE "load_png(): Invalid bit depth %u in file '%s'.", KELM_INSTANCE_ARGS,
                              img.bit_depth, label(filename));
      case codec::png_bad_color_type:
        throw KelmIOException(KELM_INSTANCE "load_png(): Invalid color coding type %u in file '%s'.",
                              KELM_INSTANCE_ARGS, img.color_type, label(filename));
      // The message names four channels because the limit is counted with four values per pixel,
      // whatever the file holds.
      case codec::png_too_large:
        throw KelmIOException(KELM_INSTANCE "load_png(): Image dimensions (%u,%u,1,4) in file '%s' exceed the size "
                                            "limit.",
                              KELM_INSTANCE_ARGS, img.width, img.height, label(filename));
      default:
        if (!reason.empty())
          throw KelmIOException(KELM_INSTANCE "load_png(): Failed to load file '%s': libpng: %s.", KELM_INSTANCE_ARGS,
                                label(filename), reason.c_str());
        throw KelmIOException(KELM_INSTANCE "load_png(): Encountered unknown fatal error in libpng for file '%s'.",
                              KELM_INSTANCE_ARGS, label(filename));
    }
  }
  guard.close();
  sink.result.move_to(*this);
  return *this;
}

}  // namespace kelm_library
