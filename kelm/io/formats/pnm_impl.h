// PNM files: the PGM and PPM writer (P5 and P6, 8-bit or 16-bit samples),
// the PNK writer (P5 volumes, P8 32-bit integers, P9 32-bit floats) and the
// reader of P1 to P9. Included only by instantiation units.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "kelm/core/byte_order.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_detail.h"
#include "kelm/io/formats/pnm_pam.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace pnm_detail {

// Samples go out through a staging buffer of at most this many samples.
const uint64 staging_samples = 1048576;

// Reads a header line: up to a line feed (left in the stream) or the end, at
// most size - 1 characters; skip_space first passes over white space (line
// feeds included). Returns false at the end of the input with nothing read.
inline bool read_header_line(std::FILE* f, char* line, unsigned int size, bool skip_space) {
  int c = std::getc(f);
  // The range from tab to carriage return includes the line feed, so blank lines and the line feed
  // left by the previous call are passed over here.
  if (skip_space)
    while (c == ' ' || (c >= '\t' && c <= '\r')) c = std::getc(f);
  unsigned int n = 0;
  // One place is kept for the closing zero. A longer line is cut, and its next character stays in
  // the stream.
  while (c != EOF && c != '\n' && n + 1 < size) {
    line[n++] = static_cast<char>(c);
    c = std::getc(f);
  }
  if (c != EOF) std::ungetc(c, f);
  line[n] = 0;
  // An empty line still counts as read, since c is then the line feed; false is left for the end
  // of the input, and lets callers tell the two apart.
  return n || c != EOF;
}

// The next header line that is neither empty nor a comment.
inline void read_significant_line(std::FILE* f, char* line, unsigned int size, bool skip_space) {
  for (;;) {
    const bool is_read = read_header_line(f, line, size, skip_space);
    // Stops at the end of the input too, with an empty line; the callers notice it because their
    // sscanf then finds no number.
    if (!is_read || (*line && *line != '#')) return;
    if (std::getc(f) == EOF) return;  // the line feed
  }
}

// A decimal integer as "%d" reads it; false when none begins here.
inline bool read_decimal(std::FILE* f, int& value) {
  // White space before the number is skipped, line feeds included, so text samples may be laid out
  // over lines in any way.
  int c = std::getc(f);
  while (c == ' ' || (c >= '\t' && c <= '\r')) c = std::getc(f);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(f);
  }
  // The character that is no digit goes back to the stream, but a sign read before it does not.
  if (c < '0' || c > '9') {
    if (c != EOF) std::ungetc(c, f);
    return false;
  }
  std::int64_t v = 0;
  // Digits beyond the int range are consumed but no longer added, so v cannot overflow 64 bits.
  // For 99999999999, v stops at 9999999999 and the last digit is only passed over; the clamp below
  // then gives 2147483647.
  for (; c >= '0' && c <= '9'; c = std::getc(f))
    if (v < 0x80000000LL) v = v * 10 + (c - '0');
  // The character after the number is put back, so the next call starts exactly there.
  if (c != EOF) std::ungetc(c, f);
  if (negative) v = -v;
  value = v > 2147483647LL ? 2147483647 : v < -2147483648LL ? static_cast<int>(-2147483647 - 1) : static_cast<int>(v);
  return true;
}


// Why the PAM reader refused a file, after "load_pnm(): ".
inline std::string pam_refusal(pam::Status status, const pam::Header& h, const char* label) {
  const std::string file = std::string("file '") + label + "'";
  // Called only for a status other than pam_ok; those without a case of their own get the message
  // about missing data.
  switch (status) {
    case pam::pam_no_sizes: return "WIDTH and HEIGHT fields undefined in " + file + ".";
    case pam::pam_bad_field: return "PAM " + file + " has no DEPTH of 1 or more, or no MAXVAL of 1 to 65535.";
    case pam::pam_no_end: return "PAM header of " + file + " has no ENDHDR line.";
    case pam::pam_too_large:
      return "Image dimensions (" + std::to_string(h.width) + "," + std::to_string(h.height) + ",1," +
             std::to_string(h.depth) + ") in " + file + " exceed the size limit.";
    default: return "File '" + std::string(label) + "' holds less data than its header announces.";
  }
}

}  // namespace pnm_detail
}  // namespace formats
}  // namespace kelm

// Writes the first slice as P5 for one channel and as P6 for more, converting batch by batch so
// that the staging memory stays bounded. bytes_per_pixel 0 picks the sample width from the largest
// value, 1 forces 8 bits and any other number 16 bits.
template<typename T>
const Kelm<T>& Kelm<T>::save_pnm(std::FILE* file, const char* filename, unsigned int bytes_per_pixel) const {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_pnm(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  T tlo, thi;
  // Covers every slice and channel, so values that are not written can still widen the samples or
  // raise the warning.
  value_range(data, size(), tlo, thi);
  const double lo = static_cast<double>(tlo), hi = static_cast<double>(thi);
  if (depth > 1)
    kelm::print_warning(KELM_INSTANCE "save_pnm(): Instance is volumetric, only the first slice will be saved in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  if (spectrum > 3)
    kelm::print_warning(KELM_INSTANCE "save_pnm(): Instance is multispectral, only the three first channels will be "
                                      "saved in file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  if (lo < 0 || hi >= 65536 || (bytes_per_pixel == 1 && hi >= 256))
    kelm::print_warning(KELM_INSTANCE "save_pnm(): Instance has pixel values in [%g,%g], probable type overflow in "
                                      "file '%s'.",
                        KELM_INSTANCE_ARGS, lo, hi, label(filename));
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  // Written as !(hi < 256) so that a maximum that is not a number also selects 16 bits, in step
  // with the maxval chosen below.
  const bool is_16 = bytes_per_pixel == 1 ? false : bytes_per_pixel ? true : !(hi < 256);
  if (!bytes_per_pixel && is_16)
    kelm::print_warning(KELM_INSTANCE "save_pnm(): Instance %s", KELM_INSTANCE_ARGS,
                        kelm::formats::sixteen_bit_samples(hi, label(filename)).c_str());
  // A maximum of 200 gives 255, 300 gives 4095 and 5000 gives 65535. The samples are not rescaled
  // to it.
  unsigned int maxval = hi < 256 ? 255 : hi < 4096 ? 4095 : 65535;
  // A forced sample width keeps the maxval that tells it to a reader.
  if (!is_16) maxval = 255;
  else if (maxval == 255) maxval = 65535;
  // load_pnm takes one byte per sample for a maxval below 256 and two from 256 on, so this number
  // must agree with is_16 or the data would be read at the wrong width.
  std::fprintf(f, "P%c\n%u %u\n%u\n", spectrum == 1 ? '5' : '6', width, height, maxval);
  const uint64 wh = static_cast<uint64>(width) * height, plane = wh * depth;
  // P6 always has three samples per pixel, so an image of two channels is written with a third one
  // of zeros.
  const unsigned int k = spectrum == 1 ? 1 : 3;
  const uint64 most = kelm::formats::pnm_detail::staging_samples;
  const uint64 staging = wh * k < most ? wh * k : most;
  // A batch is counted in whole pixels: a large colour image gets 1048576 / 3 = 349525 pixels per
  // pass. It is at least 1, since the image is not empty and staging is never below k.
  const uint64 batch = staging / k;
  const T* const c0 = data;
  const T* const c1 = spectrum > 1 ? data + plane : nullptr;
  // Null for a two-channel image; the loops below then write 0 for blue.
  const T* const c2 = spectrum > 2 ? data + 2 * plane : nullptr;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(is_16 ? 2 * batch * k : batch * k));
  for (uint64 i0 = 0; i0 < wh; i0 += batch) {
    // The last batch may be shorter than the buffer; only n pixels of it are converted and
    // written.
    const uint64 n = wh - i0 < batch ? wh - i0 : batch;
    if (!is_16) {
      unsigned char* const b = bytes.data();
      if (k == 1) {
        for (uint64 i = 0; i < n; ++i) b[i] = sample8(c0[i0 + i]);
      } else {
        for (uint64 i = 0; i < n; ++i) {
          b[3 * i] = sample8(c0[i0 + i]);
          b[3 * i + 1] = sample8(c1[i0 + i]);
          b[3 * i + 2] = c2 ? sample8(c2[i0 + i]) : 0;
        }
      }
    } else {
      unsigned char* const b = bytes.data();
      // Stores sample number at of the batch in two bytes, high byte first, as the format has it
      // and as load_pnm reads it back through be16.
      const auto put = [b](uint64 at, unsigned int v) {
        b[2 * at] = static_cast<unsigned char>(v >> 8);
        b[2 * at + 1] = static_cast<unsigned char>(v);
      };
      if (k == 1) {
        for (uint64 i = 0; i < n; ++i) put(i, sample16(c0[i0 + i]));
      } else {
        for (uint64 i = 0; i < n; ++i) {
          put(3 * i, sample16(c0[i0 + i]));
          put(3 * i + 1, sample16(c1[i0 + i]));
          put(3 * i + 2, c2 ? sample16(c2[i0 + i]) : 0);
        }
      }
    }
    kelm::fwrite(bytes.data(), static_cast<std::size_t>((is_16 ? 2 : 1) * n * k), f);
  }
  // Reached only when no write has thrown.
  out.commit();
  return *this;
}

// Chooses the PNM type from the pixel type: one-byte types give P5, floating-point types P9 and
// the other types P8. Only the first channel is written, with all its slices.
template<typename T>
const Kelm<T>& Kelm<T>::save_pnk(std::FILE* file, const char* filename) const {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_pnk(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  if (spectrum > 1)
    kelm::print_warning(KELM_INSTANCE "save_pnk(): Instance is multispectral, only the first channel will be saved "
                                      "in file '%s'.",
                        KELM_INSTANCE_ARGS, label(filename));
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  // A single slice of bytes is a plain PGM, so the work is left to save_pnm before any output is
  // opened here.
  if (sizeof(T) == 1 && depth == 1) {
    if (spectrum == 1) return save_pnm(file, filename, 0);
    // Passing only channel 0 makes save_pnm see one channel and write P5; the full image would
    // become a P6 colour file.
    get_shared_channels(0, 0).save_pnm(file, filename, 0);
    return *this;
  }
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  const uint64 most = kelm::formats::pnm_detail::staging_samples;
  const uint64 chunk = whd < most ? whd : most;
  if constexpr (sizeof(T) == 1) {
    // One-byte images of a single slice have already returned, so depth is above 1 here and the
    // size line always has three numbers.
    std::fprintf(f, "P5\n%u %u %u\n255\n", width, height, depth);
    std::vector<unsigned char> b(static_cast<std::size_t>(chunk));
    for (uint64 i0 = 0; i0 < whd; i0 += chunk) {
      const uint64 n = whd - i0 < chunk ? whd - i0 : chunk;
      for (uint64 i = 0; i < n; ++i) b[i] = sample8(data[i0 + i]);
      kelm::fwrite(b.data(), static_cast<std::size_t>(n), f);
    }
  } else if constexpr (std::is_floating_point<T>::value) {
    T lo, hi;
    value_range(data, size(), lo, hi);
    // The depth is written only for volumes; load_pnm takes a missing third number as depth 1. The
    // maximum is informative: for P9 the reader uses four bytes per sample whatever it says.
    if (depth > 1) std::fprintf(f, "P9\n%u %u %u\n%g\n", width, height, depth, static_cast<double>(hi));
    else std::fprintf(f, "P9\n%u %u\n%g\n", width, height, static_cast<double>(hi));
    std::vector<float> b(static_cast<std::size_t>(chunk));
    for (uint64 i0 = 0; i0 < whd; i0 += chunk) {
      const uint64 n = whd - i0 < chunk ? whd - i0 : chunk;
      // Wider floating-point types are narrowed to 32-bit floats, so a double loses precision in
      // the file.
      for (uint64 i = 0; i < n; ++i) b[i] = static_cast<float>(data[i0 + i]);
      kelm::fwrite(b.data(), static_cast<std::size_t>(n), f);
    }
  } else {
    T lo, hi;
    value_range(data, size(), lo, hi);
    // 32-bit samples: wider values cut to their range.
    const int maxv = kelm::cast_saturate<int>(hi);
    if (depth > 1) std::fprintf(f, "P8\n%u %u %u\n%d\n", width, height, depth, maxv);
    else std::fprintf(f, "P8\n%u %u\n%d\n", width, height, maxv);
    std::vector<int> b(static_cast<std::size_t>(chunk));
    for (uint64 i0 = 0; i0 < whd; i0 += chunk) {
      const uint64 n = whd - i0 < chunk ? whd - i0 : chunk;
      // A value of 3000000000, for example, is stored as 2147483647 instead of wrapping to a
      // negative number.
      for (uint64 i = 0; i < n; ++i) b[i] = kelm::cast_saturate<int>(data[i0 + i]);
      kelm::fwrite(b.data(), static_cast<std::size_t>(n), f);
    }
  }
  out.commit();
  return *this;
}

// Parses the header line by line, checks the announced size against the limit and the bytes left,
// then decodes into a local image that replaces this one at the end. A refused file thus leaves
// this image unchanged.
template<typename T>
Kelm<T>& Kelm<T>::load_pnm(std::FILE* file, const char* filename) {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::pnm_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_pnm(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  // The second argument tells whether the stream was opened here or belongs to the caller.
  kelm::native_detail::Stream_guard guard(nfile, !file);
  std::vector<char> line(16384, 0);
  const unsigned int line_size = static_cast<unsigned int>(line.size());

  read_significant_line(nfile, line.data(), line_size, false);
  unsigned int type = 0;
  if (kelm::locked_sscanf(line.data(), " P%u", &type) != 1) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pnm(): PNM header not found in file '%s'.", KELM_INSTANCE_ARGS,
                          label(filename));
  }
  // Skipping white space is needed here: the previous call left the line feed of the type line in
  // the stream.
  read_significant_line(nfile, line.data(), line_size, true);
  // P7 of fields (WIDTH, HEIGHT, ...) is PAM; P7 of sizes is a PNK volume.
  if (type == 7 && kelm::formats::pam::is_field_line(line.data())) {
    // Only float images take the PAM branch; for other pixel types the line goes on to the parsing
    // of sizes below.
    if constexpr (std::is_same<T, float>::value) {
      kelm::formats::pam::Header header;
      Kelm<float> res;
      const kelm::formats::pam::Status status = kelm::formats::pam::read_after_type(nfile, line.data(), header, res);
      guard.close();
      if (status != kelm::formats::pam::pam_ok)
        throw KelmIOException(KELM_INSTANCE "load_pnm(): %s", KELM_INSTANCE_ARGS,
                              pam_refusal(status, header, label(filename)).c_str());
      return res.move_to(*this);
    }
  }
  unsigned int w = 0, h = 0, d = 1, maxval = 255;
  unsigned int third = 0, fourth = 0;
  // Two to four numbers may stand on this line; what the third and fourth mean depends on the type
  // and is settled below.
  const int fields = kelm::locked_sscanf(line.data(), " %u %u %u %u", &w, &h, &third, &fourth);
  if (fields < 2) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pnm(): WIDTH and HEIGHT fields undefined in file '%s'.",
                          KELM_INSTANCE_ARGS, label(filename));
  }
  if (type < 1 || type > 9) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pnm(): PNM type 'P%d' found, but type is not supported.",
                          KELM_INSTANCE_ARGS, static_cast<int>(type));
  }
  const bool is_bitmap = type == 1 || type == 4, is_grey_volume = type == 5 || type == 7 || type == 8 || type == 9;
  bool has_maxval_line = !is_bitmap;
  // The third number is a depth for bitmaps and grey types, but a maxval for the others. A line
  // "64 64 10" means ten slices under P5, with a maxval line to follow, and a maxval of 10 under
  // P6, with none.
  if (fields >= 3) {
    if (is_bitmap || is_grey_volume) d = third;
    else if (fields == 3) {
      maxval = third;
      has_maxval_line = false;
    }
  }
  // With four numbers the last one is the maxval, as in "64 64 10 255", so no further header line
  // is read.
  if (fields == 4 && !is_bitmap) {
    maxval = fourth;
    has_maxval_line = false;
  }
  if (has_maxval_line) {
    read_significant_line(nfile, line.data(), line_size, true);
    if (kelm::locked_sscanf(line.data(), "%u", &maxval) != 1) {
      maxval = 255;
      kelm::print_warning(KELM_INSTANCE "load_pnm(): COLORMAX field is undefined in file '%s'.", KELM_INSTANCE_ARGS,
                          label(filename));
    }
  }
  // Exactly one character is taken: binary samples follow at once, and their first bytes may have
  // the values of white space, so skipping more would shift the data.
  std::getc(nfile);  // the line feed that ends the header

  const bool uses_depth = type == 4 || is_grey_volume;  // P1, P2, P3 and P6 take no depth
  if (!uses_depth) d = 1;
  const unsigned int s = type == 3 || type == 6 ? 3 : 1;
  uint64 n = 0;
  // A zero size is no error: it empties this image. For types without a depth d was reset to 1
  // just above, so a stray 0 there has no effect.
  if (!w || !h || !d) {
    guard.close();
    assign();
    return *this;
  }
  if (!checked_values(w, h, d, s, n)) {
    guard.close();
    throw KelmIOException(KELM_INSTANCE "load_pnm(): Image dimensions (%u,%u,%u,%u) in file '%s' exceed the size "
                                        "limit.",
                          KELM_INSTANCE_ARGS, w, h, d, s, label(filename));
  }
  // Measured after the header has been consumed, so it counts the sample data alone; a negative
  // number means that the stream cannot tell.
  const std::int64_t remaining = remaining_bytes(nfile);
  // Closes the stream and returns the exception for the caller to throw.
  const auto truncated = [&]() {
    guard.close();
    return KelmIOException(KELM_INSTANCE "load_pnm(): File '%s' holds less data than its header announces.",
                           KELM_INSTANCE_ARGS, label(filename));
  };

  Kelm<T> res;
  if (type <= 3) {
    // Text samples: each takes a byte at least.
    if (remaining >= 0 && n > static_cast<uint64>(remaining)) throw truncated();
    std::vector<T> values;
    // Reserved only when the check above has bounded n by the bytes left; otherwise the vector
    // grows with the samples that really arrive.
    if (remaining >= 0) values.reserve(static_cast<std::size_t>(n));
    int v = 0;
    while (values.size() < n && read_decimal(nfile, v))
      values.push_back(type == 1 ? (v ? T(0) : T(255)) : kelm::cast<T>(v));
    if (values.size() < n) {
      // A stream of unknown length gets no filling with zeros, because its announced size was
      // never checked against anything.
      if (remaining < 0) throw truncated();
      values.resize(static_cast<std::size_t>(n), T(0));  // what a short file does not give is 0
    }
    res.assign(w, h, 1, s);
    const uint64 wh = static_cast<uint64>(w) * h;
    if (s == 1) {
      std::copy(values.begin(), values.end(), res.data);
    } else {
      // The text holds the samples pixel by pixel, the image plane by plane: value 16 is channel 1
      // of pixel 5 and goes to position 5 + wh.
      for (uint64 i = 0; i < wh; ++i)
        for (unsigned int c = 0; c < 3; ++c) res.data[i + c * wh] = values[3 * i + c];
    }
  } else {
    const uint64 wh = static_cast<uint64>(w) * h;
    // Rows of bits are padded to whole bytes: 10 pixels take 2 bytes, of which the last 6 bits are
    // unused.
    const uint64 row_bytes = (static_cast<uint64>(w) + 7) / 8;
    const unsigned int bps = type == 8 || type == 9 ? 4 : maxval >= 256 ? 2 : 1;
    const uint64 bytes = type == 4 ? row_bytes * h * d : n * bps;
    // Only a shortage is refused; bytes after the announced data are ignored.
    if (remaining >= 0 && bytes > static_cast<uint64>(remaining)) throw truncated();
    Data_source source(nfile, remaining, bytes);
    // Checked before the image is allocated, so a header announcing a huge size costs no image
    // memory when the data does not come.
    if (!source.is_complete()) throw truncated();
    res.assign(w, h, d, s);
    T* const dst = res.data;
    bool is_read = false;
    if (type == 4) {
      // With a row as the unit, a piece never splits one. Rows are counted through all slices, so
      // r * w finds the place in the volume; with 2 bytes per row and a piece at offset 100, row
      // 53 starts at byte 6 of the piece.
      is_read = source.feed(row_bytes, [&](const unsigned char* src, uint64 len, uint64 at) {
        for (uint64 r = at / row_bytes, r1 = (at + len) / row_bytes; r < r1; ++r) {
          const unsigned char* const row = src + (r * row_bytes - at);
          T* const out = dst + r * w;
          unpack_bilevel_row(row, w, out);
        }
      });
    } else if (type == 8) {
      is_read = source.feed(4, [&](const unsigned char* src, uint64 len, uint64 at) {
        for (uint64 i = 0, m = len / 4; i < m; ++i) {
          std::int32_t v;
          // Copied byte by byte in the machine's own order, with no swap as for the 16-bit
          // samples.
          std::memcpy(&v, src + 4 * i, 4);
          dst[at / 4 + i] = static_cast<T>(v);
        }
      });
    } else if (type == 9) {
      is_read = source.feed(4, [&](const unsigned char* src, uint64 len, uint64 at) {
        for (uint64 i = 0, m = len / 4; i < m; ++i) {
          float v;
          std::memcpy(&v, src + 4 * i, 4);
          dst[at / 4 + i] = static_cast<T>(v);
        }
      });
    } else if (s == 1) {
      if (bps == 1)
        is_read = source.feed(1, [&](const unsigned char* src, uint64 len, uint64 at) {
          for (uint64 i = 0; i < len; ++i) dst[at + i] = static_cast<T>(src[i]);
        });
      else
        is_read = source.feed(2, [&](const unsigned char* src, uint64 len, uint64 at) {
          for (uint64 i = 0, m = len / 2; i < m; ++i)
            dst[at / 2 + i] = static_cast<T>(kelm::byte_order::be16(src + 2 * i));
        });
    } else {
      T* const r = dst;
      T* const g = dst + wh;
      T* const b = dst + 2 * wh;
      // The unit of 3 bytes keeps each pixel whole within a piece, so at / 3 is exactly the index
      // of the piece's first pixel; 16-bit colour uses 6 for the same reason.
      if (bps == 1)
        is_read = source.feed(3, [&](const unsigned char* src, uint64 len, uint64 at) {
          const uint64 p0 = at / 3, m = len / 3;
          for (uint64 i = 0; i < m; ++i) {
            r[p0 + i] = static_cast<T>(src[3 * i]);
            g[p0 + i] = static_cast<T>(src[3 * i + 1]);
            b[p0 + i] = static_cast<T>(src[3 * i + 2]);
          }
        });
      else
        is_read = source.feed(6, [&](const unsigned char* src, uint64 len, uint64 at) {
          const uint64 p0 = at / 6, m = len / 6;
          // Gives 16-bit sample number k of the piece; pixel i owns samples 3 * i to 3 * i + 2.
          const auto be = [src](uint64 k) { return static_cast<unsigned int>(kelm::byte_order::be16(src + 2 * k)); };
          for (uint64 i = 0; i < m; ++i) {
            r[p0 + i] = static_cast<T>(be(3 * i));
            g[p0 + i] = static_cast<T>(be(3 * i + 1));
            b[p0 + i] = static_cast<T>(be(3 * i + 2));
          }
        });
    }
    // The length check cannot cover a read that fails later, so a short read while feeding ends
    // here, with res discarded.
    if (!is_read) throw truncated();
  }
  guard.close();
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
