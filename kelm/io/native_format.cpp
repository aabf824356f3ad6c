// The parts of the native list layout that do not depend on a pixel type:
// type keywords, header and size lines, the byte-order word, line reading,
// the bytes left in a stream, checked inflation and byte reversal.
#include <zlib.h>

#include "kelm/core/byte_order.h"
#include "kelm/core/files.h"
#include "kelm/core/mutex.h"
#include "kelm/io/native_detail.h"

namespace kelm_library {
namespace kelm {
namespace native_detail {

namespace {

// Parses and formats the text of the native list layout and brings its values from a stream into
// memory. A header goes through read_line and scan_header, then find_stored_type and
// is_big_endian_word; each size line goes through read_line and scan_size_line, and its values
// through fread_stored or inflate_exact, with reverse_bytes for big-endian data. No state is held
// between calls: the stream position links them, so lines and values must be read in file order.
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole-word comparison, ASCII letters in any case.
bool is_word(const char* text, const char* word) {
  // Only text is folded to lower case, so word itself must be given in lower case.
  for (; *text && *word; ++text, ++word)
    if (lower(*text) != *word) return false;
  // Both must end together: "int64" against "int" stops with "64" left over and does not match.
  return !*text && !*word;
}

// Does text begin with prefix, ASCII letters in any case?
bool has_prefix(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text || lower(*text) != *prefix) return false;
  return true;
}

}  // namespace

unsigned int stored_size(Stored_type type) {
  switch (type) {
    case stored_bool: case stored_uchar: case stored_char: return 1;
    case stored_ushort: case stored_short: return 2;
    case stored_uint: case stored_int: case stored_float: return 4;
    case stored_uint64: case stored_int64: case stored_double: return 8;
    // stored_none has no width.
    default: return 0;
  }
}

Stored_type find_stored_type(const char* keyword, bool accept_long) {
  // In the order of the format's table: the first match wins.
  static const struct {
    const char* word;
    Stored_type type;
    // Set for the keywords that count only when accept_long is true; without it "ulong" gives
    // stored_none while "uint64" still matches.
    bool is_long;
  } table[] = {
    { "bool", stored_bool, false },
    { "unsigned_char", stored_uchar, false }, { "uchar", stored_uchar, false },
    { "char", stored_char, false },
    { "unsigned_short", stored_ushort, false }, { "ushort", stored_ushort, false },
    { "short", stored_short, false },
    { "unsigned_int", stored_uint, false }, { "uint", stored_uint, false },
    { "int", stored_int, false },
    { "unsigned_long", stored_uint64, true }, { "ulong", stored_uint64, true },
    { "long", stored_int64, true },
    { "unsigned_int64", stored_uint64, false }, { "uint64", stored_uint64, false },
    { "int64", stored_int64, false },
    { "float", stored_float, false },
    { "double", stored_double, false },
  };
  for (const auto& e : table)
    if ((accept_long || !e.is_long) && is_word(keyword, e.word)) return e.type;
  return stored_none;
}

bool is_big_endian_word(const char* word) {
  if (has_prefix(word, "little")) return false;
  // Any other word, an empty one included, reads as little-endian.
  return has_prefix(word, "big");
}

int scan_header(const char* line, unsigned int& count, char* keyword, char* endianness) {
  // sscanf leaves the targets it does not reach untouched, so they are cleared first; a header
  // without a byte-order word then gives an empty one.
  count = 0;
  *keyword = *endianness = 0;
  // Suppressed separators are not counted: "2 float little_endian" returns 3 and "2 float" returns
  // 2. The digits 6 and 4 in the keyword set let "int64" through whole, and the width 255 leaves
  // room for the final null.
  return locked_sscanf(line, "%u%*c%255[A-Za-z64_]%*c%255[sA-Za-z_ ]", &count, keyword, endianness);
}

int scan_size_line(const char* line, unsigned int sizes[4], unsigned long& compressed_size) {
  sizes[0] = sizes[1] = sizes[2] = sizes[3] = 0;
  compressed_size = 0;
  // The fifth field is the mark of compressed data: "64 48 1 3" returns 4 and "64 48 1 3 #5120"
  // returns 5.
  return locked_sscanf(line, "%u %u %u %u #%lu", sizes, sizes + 1, sizes + 2, sizes + 3, &compressed_size);
}

unsigned int format_header(char* buffer, std::size_t size, unsigned int count, const char* type_word) {
  int len;
  // The space must become an underscore, since the keyword set of scan_header has no space and
  // would stop after "unsigned".
  if (!std::strncmp(type_word, "unsigned ", 9))
    len = locked_snprintf(buffer, size, "%u unsigned_%s %s_endian\n", count, type_word + 9, "little");
  else
    len = locked_snprintf(buffer, size, "%u %s %s_endian\n", count, type_word, "little");
  // snprintf returns the length it wanted to write, so a cut line is clamped to the characters
  // really in the buffer; a failure gives 0.
  return len < 0 ? 0U : static_cast<std::size_t>(len) < size ? static_cast<unsigned int>(len)
                                                              : static_cast<unsigned int>(size - 1);
}

bool read_line(std::FILE* file, char line[256]) {
  unsigned int k = 0;
  // An int, so that EOF stays distinct from a byte of value 255.
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
    if (k == 255) break;  // the 256th character is read and dropped
    line[k++] = static_cast<char>(c);
  }
  line[k] = 0;
  // The text before the end is still in line: true does not mean that nothing was read.
  return c == EOF;
}

std::int64_t remaining_bytes(std::FILE* file) {
  const off_t pos = ftello(file);
  if (pos < 0) return -1;
  if (fseeko(file, 0, SEEK_END)) return -1;
  const off_t end = ftello(file);
  // The caller goes on reading from here, so the position is put back before the result is judged.
  if (fseeko(file, pos, SEEK_SET)) return -1;
  if (end < 0) return -1;
  return end > pos ? static_cast<std::int64_t>(end - pos) : 0;
}

bool inflate_exact(const unsigned char* src, uint64 src_size, void* dst, uint64 dst_size) {
  // Holds the room in dst on entry and the inflated length on return.
  uLongf len = static_cast<uLongf>(dst_size);
  const int err = uncompress(static_cast<Bytef*>(dst), &len, src, static_cast<uLong>(src_size));
  // A stream that inflates to less still reports Z_OK, hence the comparison of lengths; one that
  // inflates to more fails for lack of room.
  return err == Z_OK && static_cast<uint64>(len) == dst_size;
}

std::size_t fread_stored(void* buffer, std::size_t n, Stored_type type, std::FILE* file) {
  switch (type) {
    case stored_bool: case stored_uchar: return kelm::fread(static_cast<unsigned char*>(buffer), n, file);
    case stored_char: return kelm::fread(static_cast<char*>(buffer), n, file);
    case stored_ushort: return kelm::fread(static_cast<unsigned short*>(buffer), n, file);
    case stored_short: return kelm::fread(static_cast<short*>(buffer), n, file);
    case stored_uint: return kelm::fread(static_cast<unsigned int*>(buffer), n, file);
    case stored_int: return kelm::fread(static_cast<int*>(buffer), n, file);
    case stored_uint64: return kelm::fread(static_cast<uint64*>(buffer), n, file);
    case stored_int64: return kelm::fread(static_cast<int64*>(buffer), n, file);
    case stored_float: return kelm::fread(static_cast<float*>(buffer), n, file);
    case stored_double: return kelm::fread(static_cast<double*>(buffer), n, file);
    default: return 0;
  }
}

void reverse_bytes(void* values, uint64 n, unsigned int value_size) {
  byte_order::reverse_each(values, n, value_size);
}

void Stream_guard::close() {
  if (!is_owned_) return;
  // Ownership is dropped before the close: if that raises, the destructor leaves the stream alone
  // instead of closing it a second time.
  is_owned_ = false;
  kelm::fclose(file_);
}

}  // namespace native_detail
}  // namespace kelm
}  // namespace kelm_library
