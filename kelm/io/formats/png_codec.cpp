// The libpng calls of the PNG writer and reader (libpng as Debian ships it,
// with the version string of its own headers). libpng reports an error by a
// long jump back to the recovery point set in the armed functions below;
// those hold no object with a destructor, and the structures belong to a
// frame of the caller that destroys them on every way out.
#include "kelm/io/formats/png_codec.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "kelm/core/exception.h"
#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"

namespace kelm_library {
namespace kelm {
namespace formats {
namespace png_codec {

namespace {

// Largest width and height accepted from a header.
const png_uint_32 max_side = 1U << 24;

// libpng errors end the call at the recovery point, their text (and the
// system's reason when a read or write of the stream failed) kept in the
// frame's error record for the caller's message; warnings go to the
// library's warnings (silent where the caller is quiet).
struct Error_record {
  char text[512] = {};
  int system_error = 0;
};

void on_error(png_structp png, png_const_charp message) {
  Error_record* const record = static_cast<Error_record*>(png_get_error_ptr(png));
  if (record) {
    std::snprintf(record->text, sizeof(record->text), "%s", message ? message : "");
    record->system_error = errno;
  }
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp message) {
  try {
    kelm::print_warning("libpng: %s", message ? message : "");
  } catch (...) {
  }
}

// The bytes of a stream that cannot tell its length, read whole first so
// that the sizes of the header can be checked against them.
struct Memory_source {
  const unsigned char* data;
  std::size_t size, pos;
};

void read_memory(png_structp png, png_bytep out, png_size_t n) {
  Memory_source* const m = static_cast<Memory_source*>(png_get_io_ptr(png));
  if (n > m->size - m->pos) png_error(png, "Read Error");
  std::memcpy(out, m->data + m->pos, n);
  m->pos += n;
}

// libpng's text, with the system's reason of a failed read or write of the
// stream.
std::string reason_of(const Error_record& record) {
  std::string reason = record.text;
  if (!reason.empty() && record.system_error && (reason == "Write Error" || reason == "Read Error"))
    reason += std::string(" (") + std::strerror(record.system_error) + ")";
  return reason;
}

// Writes through the stream, a failure seen at once: a short count or the
// stream's error flag (a buffered write that failed before).
void write_stream(png_structp png, png_bytep data, png_size_t n) {
  std::FILE* const f = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, n, f) != n || std::ferror(f)) png_error(png, "Write Error");
}
void flush_stream(png_structp png) {
  std::FILE* const f = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fflush(f) || std::ferror(f)) png_error(png, "Write Error");
}

struct Write_frame {
  Error_record error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Write_frame() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

struct Read_frame {
  Error_record error;
  png_structp png = nullptr;
  png_infop info = nullptr, end = nullptr;
  std::vector<png_bytep> rows;
  std::unique_ptr<unsigned char[]> pixels;
  ~Read_frame() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
  }
};

Status write_armed(Write_frame* frame, std::FILE* file, unsigned int width, unsigned int height, int bit_depth,
                   int color_type, unsigned char* const* rows) {
  png_structp const png = frame->png;
  if (setjmp(png_jmpbuf(png))) return png_libpng_error;
  png_set_write_fn(png, file, &write_stream, &flush_stream);
  png_set_IHDR(png, frame->info, width, height, bit_depth, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, frame->info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, frame->info);
  return png_ok;
}

Status read_armed(Read_frame* frame, std::FILE* file, Memory_source* memory, std::int64_t remaining,
                  std::uint64_t max_values, Header* out, Row_sink* sink) {
  png_structp const png = frame->png;
  png_infop const info = frame->info;
  if (setjmp(png_jmpbuf(png))) return png_libpng_error;
  png_set_user_limits(png, max_side, max_side);
  if (memory) png_set_read_fn(png, memory, &read_memory);
  else png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
  out->header_bit_depth = static_cast<unsigned int>(bit_depth);
  out->width = width;
  out->height = height;
  // The image's raw rows must be within the library's limit and within what
  // the file's compressed bytes can inflate to (deflate packs at most 1032
  // bytes into one).
  const std::uint64_t raw = static_cast<std::uint64_t>(height) * (png_get_rowbytes(png, info) + 1);
  if (static_cast<std::uint64_t>(width) * height * 4 > max_values ||
      (remaining >= 0 && raw / 1032 > static_cast<std::uint64_t>(remaining) + 1))
    return png_too_large;
  // Palettes become colour, bit depths below 8 become 8, a transparency
  // chunk becomes an alpha channel; grey stays grey.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  else if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  out->color_type = png_get_color_type(png, info);
  out->channels = png_get_channels(png, info);
  if (out->bit_depth != 8 && out->bit_depth != 16) return png_bad_bit_depth;
  if (out->channels < 1 || out->channels > 4 || (out->color_type & PNG_COLOR_MASK_PALETTE)) return png_bad_color_type;
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != static_cast<std::size_t>(width) * out->channels * (out->bit_depth / 8)) return png_libpng_error;
  sink->begin(*out);
  if (passes > 1) {
    // Interlaced: the passes fill the whole image before any row is whole.
    frame->pixels.reset(new unsigned char[row_bytes * height]);
    frame->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) frame->rows[y] = frame->pixels.get() + row_bytes * y;
    png_read_image(png, frame->rows.data());
    for (png_uint_32 y = 0; y < height; ++y) sink->row(y, frame->rows[y]);
  } else {
    frame->pixels.reset(new unsigned char[row_bytes]);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, frame->pixels.get(), nullptr);
      sink->row(y, frame->pixels.get());
    }
  }
  png_read_end(png, frame->end);
  return png_ok;
}

}  // namespace

Status write(std::FILE* file, unsigned int width, unsigned int height, int bit_depth, int color_type,
             unsigned char* const* rows, std::string& reason) {
  Write_frame frame;
  frame.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &frame.error, &on_error, &on_warning);
  if (!frame.png) return png_no_png_struct;
  frame.info = png_create_info_struct(frame.png);
  if (!frame.info) return png_no_info_struct;
  errno = 0;
  const Status status = write_armed(&frame, file, width, height, bit_depth, color_type, rows);
  reason = reason_of(frame.error);
  return status;
}

Status read(std::FILE* file, std::int64_t remaining, std::uint64_t max_values, Header& header, Row_sink& sink,
            std::string& reason) {
  unsigned char signature[8] = {};
  kelm::fread(signature, 8, file);
  if (png_sig_cmp(signature, 0, 8)) return png_no_signature;
  Read_frame frame;
  frame.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &frame.error, &on_error, &on_warning);
  if (!frame.png) return png_no_png_struct;
  frame.info = png_create_info_struct(frame.png);
  if (!frame.info) return png_no_info_struct;
  frame.end = png_create_info_struct(frame.png);
  if (!frame.end) return png_no_end_info_struct;
  std::vector<unsigned char> whole;
  Memory_source memory = {nullptr, 0, 0};
  if (remaining < 0) {
    detail::read_growing(file, std::uint64_t(1) << 34, whole);
    memory = {whole.data(), whole.size(), 0};
    remaining = static_cast<std::int64_t>(whole.size());
  } else {
    remaining = remaining >= 8 ? remaining - 8 : 0;
  }
  errno = 0;
  const Status status =
      read_armed(&frame, file, memory.data ? &memory : nullptr, remaining, max_values, &header, &sink);
  reason = reason_of(frame.error);
  return status;
}

}  // namespace png_codec
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
