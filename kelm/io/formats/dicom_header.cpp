// The walk over a DICOM file's elements up to the end of group 0028: the
// file meta group (explicit VR, little endian) gives the transfer syntax,
// the data set is read in it; elements of undefined length (sequences) are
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

  // The top-level data set up to the end of group 0028.
  bool read_data_set(Header& h) {
    for (;;) {
      std::uint32_t tag, length;
      char vr[2];
      if (at_end()) return true;
      if (!element(tag, vr, length)) return false;
      if ((tag >> 16) > 0x0028) return true;
      if (length == undefined_length) {
        if (!skip_sequence(1)) return false;
        continue;
      }
      if (tag == 0x00280004 && length <= 64) {
        char text[65] = {};
        if (!read(text, length)) return false;
        std::size_t n = length;
        while (n && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
        h.photometric.assign(text, n);
      } else if ((tag == 0x00280002 || tag == 0x00280100) && length == 2) {
        unsigned char v[2];
        if (!read(v, 2)) return false;
        const unsigned int value = is_big_ ? v[0] << 8 | v[1] : v[1] << 8 | v[0];
        (tag == 0x00280002 ? h.samples : h.bits_allocated) = value;
      } else if (!skip(length)) {
        return false;
      }
    }
  }

 private:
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
    return true;
  }

  std::FILE* f_;
  std::uint64_t size_;
  bool is_explicit_ = true, is_big_ = false;
};

}  // namespace

Header read_header(const char* filename) {
  Header h;
  std::FILE* const f = std::fopen(filename, "rb");
  if (!f) return h;
  struct stat st;
  if (!fstat(fileno(f), &st) && S_ISREG(st.st_mode)) {
    Walker walker(f, static_cast<std::uint64_t>(st.st_size));
    h.is_read = walker.begin() && walker.read_data_set(h);
  }
  std::fclose(f);
  return h;
}

}  // namespace dicom_detail
}  // namespace formats
}  // namespace kelm
}  // namespace kelm_library
