// Pieces shared by the writers and readers of the native list layout (files
// and serialized buffers): the stored value types and their keywords, header
// and size lines, the byte-order word, value conversion, checked inflation
// and the stream helpers. Included by the implementation headers of kelm/io.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "kelm/core/convert.h"
#include "kelm/core/image.h"

namespace kelm_library {
namespace kelm {
namespace native_detail {

// The layout's values are little-endian and written as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the native list writers store values as they lie in memory: a little-endian host is required");

// Value type stored in a stream, named by its header keyword.
enum Stored_type : unsigned int {
  stored_bool, stored_uchar, stored_char, stored_ushort, stored_short, stored_uint, stored_int,
  stored_uint64, stored_int64, stored_float, stored_double, stored_none
};

// Bytes per stored value.
unsigned int stored_size(Stored_type type);

// The stored type of a header keyword (any case, whole word). Files accept
// "unsigned_long", "ulong" and "long" as 64-bit types, serialized buffers do
// not. stored_none when the word is not known.
Stored_type find_stored_type(const char* keyword, bool accept_long);

// Does the byte-order word name big-endian values ("big..." in any case)?
bool is_big_endian_word(const char* word);

// Scans a header line into the count, the type keyword and the byte-order
// word (each text of 256 characters); returns the number of fields.
int scan_header(const char* line, unsigned int& count, char* keyword, char* endianness);

// Scans a size line into the four sizes and the compressed length (all set to
// 0 first); returns the number of fields.
int scan_size_line(const char* line, unsigned int sizes[4], unsigned long& compressed_size);

// Formats the header line of a list of count values of the named pixel type
// ("unsigned char" gives "unsigned_char") into buffer; returns its length.
unsigned int format_header(char* buffer, std::size_t size, unsigned int count, const char* type_word);

// Reads a line of a stream: up to a line feed (consumed, not kept) or the end
// of the stream, at most 255 characters kept (a 256th is read and dropped).
// Returns true when the reading stopped at the end of the stream.
bool read_line(std::FILE* file, char line[256]);

// Bytes left from the current position to the end of a stream that can seek,
// or -1 when the stream cannot tell (a pipe, a terminal).
std::int64_t remaining_bytes(std::FILE* file);

// Could a zlib stream of src_size bytes inflate to dst_size bytes at all?
// Deflate packs at most 1032 bytes into one: a longer claim is refused before
// anything is allocated for it.
inline bool may_inflate_to(uint64 src_size, uint64 dst_size) {
  return src_size && dst_size / 1032 <= src_size;
}

// Inflates exactly dst_size bytes: true when zlib reports success and the
// stream gave the full length, no less, no more.
bool inflate_exact(const unsigned char* src, uint64 src_size, void* dst, uint64 dst_size);

// Reads n values of a stored type with kelm::fread of that type (a short read
// warns); returns the number read.
std::size_t fread_stored(void* buffer, std::size_t n, Stored_type type, std::FILE* file);

// Reverses the bytes of each of n values of the given width (2, 4 or 8).
void reverse_bytes(void* values, uint64 n, unsigned int value_size);

// Byte count of n values of a width, or false when it does not fit in 64 bits.
inline bool checked_bytes(uint64 n, unsigned int value_size, uint64& bytes) {
  if (value_size && n > ~0ULL / value_size) return false;
  bytes = n * value_size;
  return true;
}

// Number of list records to make before the images are read: the count, but
// never more than the stream can hold (every image has a size line of at
// least 7 bytes); a stream of unknown length starts small and the list grows
// as its images come.
inline unsigned int initial_records(unsigned int count, std::int64_t remaining) {
  const uint64 room = remaining >= 0 ? static_cast<uint64>(remaining) / 7 + 1 : 4096;
  return count < room ? count : static_cast<unsigned int>(room);
}

// The stored type that holds values of T as they lie in memory.
template<typename T> struct stored_of { static const Stored_type value = stored_none; };
template<> struct stored_of<unsigned char> { static const Stored_type value = stored_uchar; };
template<> struct stored_of<char> { static const Stored_type value = stored_char; };
template<> struct stored_of<unsigned short> { static const Stored_type value = stored_ushort; };
template<> struct stored_of<short> { static const Stored_type value = stored_short; };
template<> struct stored_of<unsigned int> { static const Stored_type value = stored_uint; };
template<> struct stored_of<int> { static const Stored_type value = stored_int; };
template<> struct stored_of<uint64> { static const Stored_type value = stored_uint64; };
template<> struct stored_of<int64> { static const Stored_type value = stored_int64; };
template<> struct stored_of<float> { static const Stored_type value = stored_float; };
template<> struct stored_of<double> { static const Stored_type value = stored_double; };

// Converts n values of a stored type (in host order, at src, aligned for
// their type) into dst. Stored bool bytes go in as they are into integer
// types (2 stays 2) and as 0 or 1 into floating types; every other value by
// the library's conversion.
template<typename T, typename F> inline void convert_from(T* dst, const void* src, uint64 n) {
  const F* const s = static_cast<const F*>(src);
  for (uint64 i = 0; i < n; ++i) dst[i] = kelm::cast<T>(s[i]);
}

template<typename T> void convert_stored(T* dst, const void* src, uint64 n, Stored_type type) {
  switch (type) {
    case stored_bool: {
      const unsigned char* const s = static_cast<const unsigned char*>(src);
      if (std::is_floating_point<T>::value)
        for (uint64 i = 0; i < n; ++i) dst[i] = s[i] ? T(1) : T(0);
      else
        for (uint64 i = 0; i < n; ++i) dst[i] = kelm::cast<T>(s[i]);
      break;
    }
    case stored_uchar: convert_from<T, unsigned char>(dst, src, n); break;
    case stored_char: convert_from<T, char>(dst, src, n); break;
    case stored_ushort: convert_from<T, unsigned short>(dst, src, n); break;
    case stored_short: convert_from<T, short>(dst, src, n); break;
    case stored_uint: convert_from<T, unsigned int>(dst, src, n); break;
    case stored_int: convert_from<T, int>(dst, src, n); break;
    case stored_uint64: convert_from<T, uint64>(dst, src, n); break;
    case stored_int64: convert_from<T, int64>(dst, src, n); break;
    case stored_float: convert_from<T, float>(dst, src, n); break;
    case stored_double: convert_from<T, double>(dst, src, n); break;
    default: break;
  }
}

// A byte array sized from an input: allocated without throwing, so that the
// caller reports a refused size as the library's error. data is null when
// the memory cannot be had.
class Byte_array {
 public:
  explicit Byte_array(uint64 n)
      : data(n <= static_cast<uint64>(PTRDIFF_MAX) ? new (std::nothrow) unsigned char[n ? n : 1] : nullptr) {}
  ~Byte_array() { delete[] data; }
  Byte_array(const Byte_array&) = delete;
  Byte_array& operator=(const Byte_array&) = delete;
  unsigned char* const data;
};

// A stream that this operation opened is closed when the guard leaves its
// scope by an exception; close() closes it on the normal path (a failing
// close raises there). A caller's stream is never closed.
class Stream_guard {
 public:
  Stream_guard(std::FILE* file, bool is_owned) : file_(file), is_owned_(is_owned) {}
  ~Stream_guard() {
    if (is_owned_ && file_ && file_ != stdin && file_ != stdout) std::fclose(file_);
  }
  void close();
  Stream_guard(const Stream_guard&) = delete;
  Stream_guard& operator=(const Stream_guard&) = delete;

 private:
  std::FILE* file_;
  bool is_owned_;
};

}  // namespace native_detail
}  // namespace kelm
}  // namespace kelm_library
