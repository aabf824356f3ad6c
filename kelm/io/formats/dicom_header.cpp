// The walk over a DICOM file's elements up to the pixel data: the file
// meta group (explicit VR, little endian) gives the transfer syntax, the
// data set is read in it; elements of undefined length (sequences) are
// passed over item by item, nested to a bounded depth. Every length is
// checked against the bytes left before the file is positioned past it.
#include "kelm/io/formats/dicom_header.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kelm_library {
namespace kelm {
namespace formats {
namespace dicom_detail {

namespace {

const std::uint32_t undefined_length = 0xFFFFFFFFu;
const std::uint32_t item = 0xFFFEE000u, item_end = 0xFFFEE00Du, sequence_end = 0xFFFEE0DDu;
const unsigned int max_depth = 16;

// The count of a decimal text (an IS value), saturated; 0 when it holds no
// number. A negative count is taken as the largest of 32 bits: medcon, as
// any reader that keeps it in 32 bits, takes it as a huge one.
std::uint64_t count_of(const char* text) {
  while (*text == ' ') ++text;
  const bool is_negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (v > (UINT64_MAX - 9) / 10) return UINT64_MAX;
    v = v * 10 + static_cast<unsigned int>(*text - '0');
  }
  return is_negative && v ? 0xFFFFFFFFu : v;
}

class Walker {
 public:
  Walker(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}

  // The file meta group, when the file has the preamble and "DICM"; else
  // the data set from the first byte, its VR told by its first element.
  bool begin() {
    unsigned char head[132];
    if (read(head, 132) && !std::memcmp(head + 128, "DICM", 4)) return read_meta();
    if (!seek(0)) return false;
    unsigned char first[6];
    if (!read(first, 6) || !seek(0)) return false;
    is_explicit_ = first[4] >= 'A' && first[4] <= 'Z' && first[5] >= 'A' && first[5] <= 'Z';
    return true;
  }

  bool is_compressed() const { return is_compressed_; }

  // The top-level data set up to its pixel data (of integers, floats or
  // doubles), whose length is cut to the file's.
  bool read_data_set(Header& h) {
    for (;;) {
      std::uint32_t tag, length;
      char vr[2];
      if (at_end()) {
        h.data_bytes = 0;
        h.is_read = true;
        return true;
      }
      if (!element(tag, vr, length)) return false;
      if ((tag >> 16) > 0x0028) h.is_read = true;
      if (tag == 0x7FE00010 || tag == 0x7FE00008 || tag == 0x7FE00009) {
        const std::uint64_t left = size_ - position();
        h.data_bytes = length == undefined_length || length > left ? left : length;
        return true;
      }
      if (length == undefined_length ? !skip_sequence(1) : !read_field(tag, length, h)) return false;
    }
  }

 private:
  // An element of group 0028 that the reader needs, or any other passed over.
  bool read_field(std::uint32_t tag, std::uint32_t length, Header& h) {
    if ((tag == 0x00280004 || tag == 0x00280008) && length <= 64) {
      char text[65] = {};
      if (!read(text, length)) return false;
      std::size_t n = length;
      while (n && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
      text[n] = 0;
      if (tag == 0x00280004) h.photometric.assign(text, n);
      else h.frames = count_of(text);
      return true;
    }
    unsigned int* const number = tag == 0x00280002   ? &h.samples
                                 : tag == 0x00280010 ? &h.rows
                                 : tag == 0x00280011 ? &h.columns
                                 : tag == 0x00280100 ? &h.bits_allocated
                                                     : nullptr;
    if (number && (length == 2 || length == 4)) {
      unsigned char v[4];
      if (!read(v, length)) return false;
      *number = word(v, length);
      return true;
    }
    return skip(length);
  }

  bool read(void* p, std::uint64_t n) {
    return n <= size_ - position() && std::fread(p, 1, static_cast<std::size_t>(n), f_) == n;
  }
  std::uint64_t position() const {
    const off_t at = ftello(f_);
    return at < 0 ? size_ : static_cast<std::uint64_t>(at);
  }
  bool at_end() const { return position() >= size_; }
  bool seek(std::uint64_t at) { return at <= size_ && !fseeko(f_, static_cast<off_t>(at), SEEK_SET); }
  bool skip(std::uint64_t n) { return n <= size_ - position() && seek(position() + n); }

  std::uint32_t word(const unsigned char* p, unsigned int bytes) const {
    std::uint32_t v = 0;
    for (unsigned int k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(p[is_big_ ? bytes - 1 - k : k]) << (8 * k);
    return v;
  }

  // One element's tag and length (and VR in an explicit syntax); items and
  // delimiters have no VR in any syntax.
  bool element(std::uint32_t& tag, char vr[2], std::uint32_t& length) {
    unsigned char b[8];
    if (!read(b, 8)) return false;
    tag = word(b, 2) << 16 | word(b + 2, 2);
    vr[0] = vr[1] = 0;
    if ((tag >> 16) == 0xFFFE || !is_explicit_) {
      length = word(b + 4, 4);
      return true;
    }
    vr[0] = static_cast<char>(b[4]);
    vr[1] = static_cast<char>(b[5]);
    static const char* const long_forms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                             "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* form : long_forms)
      if (!std::memcmp(vr, form, 2)) {
        unsigned char l[4];
        if (!read(l, 4)) return false;
        length = word(l, 4);
        return true;
      }
    length = word(b + 6, 2);
    return true;
  }

  // The items of a sequence of undefined length, to its delimiter.
  bool skip_sequence(unsigned int depth) {
    if (depth > max_depth) return false;
    for (;;) {
      std::uint32_t tag, length;
      char vr[2];
      if (!element(tag, vr, length)) return false;
      if (tag == sequence_end) return true;
      if (tag != item) return false;
      if (length != undefined_length) {
        if (!skip(length)) return false;
        continue;
      }
      // An item of undefined length: its elements, to its delimiter.
      for (;;) {
        if (!element(tag, vr, length)) return false;
        if (tag == item_end) break;
        if (length == undefined_length ? !skip_sequence(depth + 1) : !skip(length)) return false;
      }
    }
  }

  // Group 0002, whose transfer syntax sets how the data set is read.
  bool read_meta() {
    is_explicit_ = true;
    is_big_ = false;
    char syntax[65] = {};
    for (;;) {
      const std::uint64_t at = position();
      std::uint32_t tag, length;
      char vr[2];
      if (!element(tag, vr, length)) return false;
      if ((tag >> 16) != 0x0002) {
        if (!seek(at)) return false;
        break;
      }
      if (length == undefined_length) return false;
      if (tag == 0x00020010 && length < sizeof(syntax)) {
        if (!read(syntax, length)) return false;
      } else if (!skip(length)) {
        return false;
      }
    }
    std::size_t n = std::strlen(syntax);
    while (n && syntax[n - 1] == ' ') syntax[--n] = 0;
    if (!std::strcmp(syntax, "1.2.840.10008.1.2.1.99")) return false;  // deflated
    is_explicit_ = std::strcmp(syntax, "1.2.840.10008.1.2") != 0;
    is_big_ = !std::strcmp(syntax, "1.2.840.10008.1.2.2");
    // Any other syntax than the three of plain samples compresses them.
    is_compressed_ = *syntax && is_explicit_ && !is_big_ && std::strcmp(syntax, "1.2.840.10008.1.2.1");
    return true;
  }


  std::FILE* f_;
  std::uint64_t size_;
  bool is_explicit_ = true, is_big_ = false, is_compressed_ = false;
};

}  // namespace

Header read_header(const char* filename) {
  Header h;
  std::FILE* const f = std::fopen(filename, "rb");
  if (!f) return h;
  struct stat st;
  if (!fstat(fileno(f), &st) && S_ISREG(st.st_mode)) {
    Walker walker(f, static_cast<std::uint64_t>(st.st_size));
    h.data_bytes = static_cast<std::uint64_t>(st.st_size);
    if (walker.begin()) {
      h.is_compressed = walker.is_compressed();
      walker.read_data_set(h);
    }
  }
  std::fclose(f);
  return h;
}

unsigned __int128 pixel_bytes(const Header& h) {
  const unsigned __int128 most = ~static_cast<unsigned __int128>(0);
  unsigned __int128 bits = 1;
  for (const std::uint64_t factor : {std::uint64_t(h.rows), std::uint64_t(h.columns), h.frames,
                                     std::uint64_t(h.samples), std::uint64_t(h.bits_allocated ? h.bits_allocated : 1)})
    bits = factor && bits > most / factor ? most : bits * factor;
  return bits / 8 + (bits % 8 != 0);
}

}  // namespace dicom_detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
