// INRIMAGE-4: a text header of key lines from "#INRIMAGE-4#{" to a line
// "##}" (256 bytes as written), then the values, the channels of each voxel
// side by side, voxels x fastest, then y, then z. The writer refuses the
// 64-bit integer types, which the format cannot hold. Included only by
// instantiation units.
#pragma once

#include <string>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_impl.h"
#include "kelm/io/formats/volume_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace inr_detail {

// The TYPE text of a pixel type (with its PIXSIZE and SCALE lines), or null
// for the types the format cannot hold.
template<typename T> inline const char* type_text() {
  // Each text goes in after "TYPE=" and brings its own further lines with it: a short gives
  // "TYPE=fixed", "PIXSIZE=16 bits" and "SCALE=2**0".
  if (std::is_same<T, unsigned char>::value) return "unsigned fixed\nPIXSIZE=8 bits\nSCALE=2**0";
  if (std::is_same<T, char>::value) return "fixed\nPIXSIZE=8 bits\nSCALE=2**0";
  if (std::is_same<T, unsigned short>::value) return "unsigned fixed\nPIXSIZE=16 bits\nSCALE=2**0";
  if (std::is_same<T, short>::value) return "fixed\nPIXSIZE=16 bits\nSCALE=2**0";
  if (std::is_same<T, unsigned int>::value) return "unsigned fixed\nPIXSIZE=32 bits\nSCALE=2**0";
  if (std::is_same<T, int>::value) return "fixed\nPIXSIZE=32 bits\nSCALE=2**0";
  if (std::is_same<T, float>::value) return "float\nPIXSIZE=32 bits";
  if (std::is_same<T, double>::value) return "float\nPIXSIZE=64 bits";
  return nullptr;
}

// Header record: the eight values that read_inr_header fills.
enum Field { xdim, ydim, zdim, vdim, value_class, sign, pixsize, byte_order };
// The header reader accepts packed, but load_inr finds no value size for it and refuses the file.
// class_unset marks a header without a TYPE line.
enum Class { class_unset = -1, class_fixed = 0, class_float = 1, class_packed = 2 };

// Reads a header token as "%63s" does: white space skipped, then up to 63
// characters up to the next white space. Returns the count.
inline unsigned int read_token(std::FILE* f, char* token) {
  // token must have room for 64 characters: 63 and the closing zero.
  int c = std::getc(f);
  while (c == ' ' || (c >= '\t' && c <= '\r')) c = std::getc(f);
  unsigned int n = 0;
  while (c != EOF && !(c == ' ' || (c >= '\t' && c <= '\r')) && n < 63) {
    token[n++] = static_cast<char>(c);
    c = std::getc(f);
  }
  // The character that ended the token goes back to the stream, so that the next read starts
  // exactly after the token.
  if (c != EOF) std::ungetc(c, f);
  token[n] = 0;
  return n;
}

// Reads a header line as " %63[^\n]%*c" does: white space (empty lines
// included) skipped, up to 63 characters up to the line end, then one more
// character consumed. False at the end of the input with nothing read.
inline bool read_line(std::FILE* f, char* line) {
  int c = std::getc(f);
  while (c == ' ' || (c >= '\t' && c <= '\r')) c = std::getc(f);
  unsigned int n = 0;
  // A longer line comes back in pieces: of 70 characters the first call returns 63 and drops the
  // 64th, and the next call returns the last 6.
  while (c != EOF && c != '\n' && n < 63) {
    line[n++] = static_cast<char>(c);
    c = std::getc(f);
  }
  line[n] = 0;
  // c is the character after the 63 taken (or the line end): consumed.
  return n > 0;
}

}  // namespace inr_detail
}  // namespace formats
}  // namespace kelm

// Builds the whole header in memory, then writes the values through a buffer of one row.
// voxel_size, when given, must point to three values; without it the header has no VX, VY and VZ
// lines.
template<typename T>
const Kelm<T>& Kelm<T>::save_inr(std::FILE* file, const char* filename, const float* voxel_size) const {
  using namespace kelm::formats::detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_inr(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  const char* const type = kelm::formats::inr_detail::type_text<T>();
  // Checked before the output is opened, so a refused pixel type does not touch the target.
  if (!type)
    throw KelmIOException(KELM_INSTANCE "save_inr(): Unsupported pixel type '%s' for file '%s'", KELM_INSTANCE_ARGS,
                          pixel_type(), label(filename));
  char text[257] = {};
  int len = kelm::locked_snprintf(text, sizeof(text), "#INRIMAGE-4#{\nXDIM=%u\nYDIM=%u\nZDIM=%u\nVDIM=%u\n", width,
                                  height, depth, spectrum);
  if (voxel_size)
    len += kelm::locked_snprintf(text + len, sizeof(text) - len, "VX=%g\nVY=%g\nVZ=%g\n",
                                 static_cast<double>(voxel_size[0]), static_cast<double>(voxel_size[1]),
                                 static_cast<double>(voxel_size[2]));
  // The values are written in the byte order of memory. The reader swaps only when the CPU text
  // begins with "sun", so "decm" is read back as little-endian.
  len += kelm::locked_snprintf(text + len, sizeof(text) - len, "TYPE=%s\nCPU=%s\n", type, "decm");
  // The text holds at most 182 characters: newlines fill the header up to
  // its end line at bytes 252 to 255.
  char header[256];
  // The reader skips white space before each line, so the newlines used as filling are never seen
  // as header lines.
  std::memset(header, '\n', sizeof(header));
  std::memcpy(header, text, static_cast<std::size_t>(len < 252 ? len : 252));
  // These 4 bytes end the header at byte 256. The reader consumes the newline after "##}", which
  // leaves its stream on the first value.
  std::memcpy(header + 252, "##}\n", 4);
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  kelm::fwrite(header, 256, f);
  // One row of voxels at a time, each voxel's channels side by side.
  const uint64 whd = static_cast<uint64>(width) * height * depth;
  // The product is taken in 64 bits, since width times spectrum can overflow 32.
  std::vector<T> row(static_cast<std::size_t>(static_cast<uint64>(width) * spectrum));
  for (unsigned int z = 0; z < depth; ++z)
    for (unsigned int y = 0; y < height; ++y) {
      const T* const src = data + static_cast<uint64>(width) * (y + static_cast<uint64>(height) * z);
      for (unsigned int c = 0; c < spectrum; ++c) {
        const T* const channel = src + whd * c;
        // With 3 channels, the value of x = 2 in channel 1 goes to row[2 * 3 + 1], the eighth
        // place.
        for (unsigned int x = 0; x < width; ++x) row[static_cast<std::size_t>(x) * spectrum + c] = channel[x];
      }
      kelm::fwrite(row.data(), row.size(), f);
    }
  // Reached only when every write has returned; an exception on the way leaves the output
  // uncommitted.
  out.commit();
  return *this;
}

// Fills header, eight values indexed by Field, and leaves the stream at the first value of the
// data. Entries of voxel_size change only where a VX, VY or VZ line is found, so the caller sets
// their defaults beforehand.
template<typename T>
const Kelm<T>& Kelm<T>::read_inr_header(std::FILE* file, int* header, float* voxel_size) const {
  using namespace kelm::formats::inr_detail;
  using kelm::formats::volume_detail::begins_with_word;
  char line[64] = {}, word1[64] = {}, word2[64] = {};
  read_token(file, line);
  // In the order of Field: a dimension without a line counts as 1 and values are signed unless the
  // header says otherwise. The class, PIXSIZE and byte order start as unset, so that the checks
  // after the loop can tell that they are missing.
  const int initial[8] = {1, 1, 1, 1, class_unset, 1, -1, -1};
  std::memcpy(header, initial, sizeof(initial));
  if (!begins_with_word(line, "#inrimage-4#{"))
    throw KelmIOException("Kelm<%s>::load_inr(): INRIMAGE-4 header not found.", pixel_type());
  bool is_line = read_line(file, line);
  // The end of the input also stops the loop; a header cut short is then refused only if a
  // required field is still unset.
  while (is_line && std::strncmp(line, "##}", 3)) {
    // Every line is tried against every key, and a scan that does not match leaves its value
    // alone. The skipped part takes all up to the first digit, so "XDIM=64" and "XDIM = 64" both
    // give 64.
    kelm::locked_sscanf(line, " XDIM%*[^0-9]%d", header + xdim);
    kelm::locked_sscanf(line, " YDIM%*[^0-9]%d", header + ydim);
    kelm::locked_sscanf(line, " ZDIM%*[^0-9]%d", header + zdim);
    kelm::locked_sscanf(line, " VDIM%*[^0-9]%d", header + vdim);
    kelm::locked_sscanf(line, " PIXSIZE%*[^0-9]%d", header + pixsize);
    if (voxel_size) {
      kelm::locked_sscanf(line, " VX%*[^0-9.+-]%f", voxel_size);
      kelm::locked_sscanf(line, " VY%*[^0-9.+-]%f", voxel_size + 1);
      kelm::locked_sscanf(line, " VZ%*[^0-9.+-]%f", voxel_size + 2);
    }
    if (kelm::locked_sscanf(line, " CPU%*[ =]%63s", word1)) header[byte_order] = begins_with_word(word1, "sun") ? 1 : 0;
    const int n_type = kelm::locked_sscanf(line, " TYPE%*[ =]%63s %63s", word1, word2);
    if (n_type) {
      // Zero means a line of another key; a negative count means that the line ended before any
      // word, as in "TYPE=".
      if (n_type != 1 && n_type != 2)
        throw KelmIOException("Kelm<%s>::load_inr(): Invalid pixel type '%s' defined in header.", pixel_type(), "");
      // Of two words the first gives the sign and the second the class: "unsigned fixed" sets sign
      // to 0 and goes on as "fixed". A single word such as "float" keeps the sign already set.
      if (n_type == 2) {
        header[sign] = begins_with_word(word1, "unsigned") ? 0 : 1;
        std::strcpy(word1, word2);
      }
      if (begins_with_word(word1, "fixed") || begins_with_word(word1, "int")) header[value_class] = class_fixed;
      else if (begins_with_word(word1, "double") || begins_with_word(word1, "float")) header[value_class] = class_float;
      else if (begins_with_word(word1, "packed")) header[value_class] = class_packed;
      if (header[value_class] == class_unset)
        throw KelmIOException("Kelm<%s>::load_inr(): Invalid pixel type '%s' defined in header.", pixel_type(),
                              word1);
    }
    is_line = read_line(file, line);
  }
  // load_inr casts the dimensions to unsigned and relies on this check. Zero passes.
  if (header[xdim] < 0 || header[ydim] < 0 || header[zdim] < 0 || header[vdim] < 0)
    throw KelmIOException("Kelm<%s>::load_inr(): Invalid dimensions (%d,%d,%d,%d) defined in header.", pixel_type(),
                          header[xdim], header[ydim], header[zdim], header[vdim]);
  if (header[value_class] == class_unset)
    throw KelmIOException("Kelm<%s>::load_inr(): Incomplete pixel type defined in header.", pixel_type());
  if (header[pixsize] == -1)
    throw KelmIOException("Kelm<%s>::load_inr(): Incomplete PIXSIZE field defined in header.", pixel_type());
  if (header[byte_order] == -1)
    throw KelmIOException("Kelm<%s>::load_inr(): Big/Little Endian coding type undefined in header.", pixel_type());
  return *this;
}

// Decodes into a separate image and moves it into this one as the last step, so a failure before
// that leaves the instance and voxel_size as they were.
template<typename T>
Kelm<T>& Kelm<T>::load_inr(std::FILE* file, const char* filename, float* voxel_size) {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::inr_detail;
  using kelm::formats::volume_detail::Owned_file;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_inr(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  const char* const name = label(filename);
  Owned_file owned;
  // Only a file opened here goes into owned; the caller's stream is not closed by this function.
  std::FILE* const f = file ? file : (owned.f = kelm::fopen(filename, "rb"));
  float sizes[3] = {1, 1, 1};
  int header[8];
  read_inr_header(f, header, voxel_size ? sizes : nullptr);
  // The value types of the format: (bytes, is_float, is_signed).
  const int bits = header[pixsize], cls = header[value_class];
  unsigned int value_size = 0;
  // The size stays 0, and the file is refused, for any other pair, such as fixed with 64 bits or
  // float with 16.
  if (cls == class_fixed && (bits == 8 || bits == 16 || bits == 32)) value_size = static_cast<unsigned int>(bits) / 8;
  else if (cls == class_float && (bits == 32 || bits == 64)) value_size = static_cast<unsigned int>(bits) / 8;
  if (!value_size)
    throw KelmIOException(KELM_INSTANCE "load_inr(): Unknown pixel type defined in file '%s'.", KELM_INSTANCE_ARGS,
                          name);
  const bool is_float = cls == class_float, is_signed = header[sign] != 0;
  const bool swap = header[byte_order] == 1 && value_size > 1;  // the host is little-endian
  const unsigned int w = static_cast<unsigned int>(header[xdim]), h = static_cast<unsigned int>(header[ydim]),
                     d = static_cast<unsigned int>(header[zdim]), s = static_cast<unsigned int>(header[vdim]);
  uint64 n = 0;
  if (!checked_values(w, h, d, s, n))
    throw KelmIOException(KELM_INSTANCE "load_inr(): Image dimensions (%u,%u,%u,%u) in file '%s' exceed the size "
                                        "limit.",
                          KELM_INSTANCE_ARGS, w, h, d, s, name);
  const auto less_data = [&]() {
    return KelmIOException(KELM_INSTANCE "load_inr(): File '%s' holds less data than its header announces.",
                           KELM_INSTANCE_ARGS, name);
  };
  Kelm<T> res;
  if (n) {
    // Tested before res is allocated, so a short file with huge dimensions in its header is
    // refused without claiming that memory.
    if (!kelm::formats::volume_detail::may_hold(f, n * value_size)) throw less_data();
    kelm::formats::pnm_detail::Data_source source(f, remaining_bytes(f), n * value_size);
    if (!source.is_complete()) throw less_data();
    res.assign(w, h, d, s);
    // A row in the file holds all channels of one line of voxels: 4 voxels of 3 channels in 2
    // bytes each are 12 values, 24 bytes.
    const uint64 row_values = static_cast<uint64>(w) * s, row_bytes = row_values * value_size;
    const uint64 wh = static_cast<uint64>(w) * h, whd = wh * d;
    std::vector<unsigned char> swapped;
    const bool is_read = source.feed(row_bytes, [&](const unsigned char* src, uint64 len, uint64 at) {
      if (swap) {
        // The source bytes are const, so the swap works on a copy of the block.
        swapped.assign(src, src + len);
        kelm::formats::volume_detail::reverse_each(swapped.data(), len / value_size, value_size);
        src = swapped.data();
      }
      for (uint64 r = 0, r0 = at / row_bytes; r < len / row_bytes; ++r) {
        // Rows are counted through y and then z: with h = 5, row 12 is y = 2, z = 2.
        const uint64 row = r0 + r, y = row % h, z = row / h;
        T* const dst = res.data + w * y + wh * z;
        const unsigned char* const p = src + r * row_bytes;
        for (uint64 i = 0; i < row_values; ++i) {
          const unsigned char* const q = p + i * value_size;
          float v;
          if (is_float) {
            if (value_size == 4) {
              std::memcpy(&v, q, 4);
            } else {
              double dv;
              std::memcpy(&dv, q, 8);
              v = static_cast<float>(dv);
            }
          } else if (value_size == 1) {
            // The byte 0xFF becomes -1 when signed and 255 when unsigned.
            v = is_signed ? static_cast<float>(static_cast<signed char>(*q)) : static_cast<float>(*q);
          } else if (value_size == 2) {
            std::uint16_t u;
            std::memcpy(&u, q, 2);
            v = is_signed ? static_cast<float>(static_cast<std::int16_t>(u)) : static_cast<float>(u);
          } else {
            std::uint32_t u;
            std::memcpy(&u, q, 4);
            v = is_signed ? static_cast<float>(static_cast<std::int32_t>(u)) : static_cast<float>(u);
          }
          // Undoes the interleaving of the writer: with s = 3, value 7 is x = 2 of channel 1, and
          // channels lie whd values apart.
          dst[i / s + whd * (i % s)] = static_cast<T>(v);
        }
      }
    });
    if (!is_read) throw less_data();
  }
  owned.close();
  if (voxel_size) std::memcpy(voxel_size, sizes, sizeof(sizes));
  // A zero dimension leaves no values to read, so the reading above, with its assign, was skipped.
  if (!n) res.assign(w, h, d, s);
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
