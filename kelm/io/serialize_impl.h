// Serialized buffers: an image list in the native list layout held in a
// column of bytes, its writer get_serialize() and its reader
// get_unserialize(). Included only by instantiation units.
#pragma once

#include <zlib.h>

#include <cstring>
#include <new>

#include "kelm/core/list.h"
#include "kelm/core/mutex.h"
#include "kelm/io/native_detail.h"

namespace kelm_library {

namespace kelm {
namespace native_detail {

// Largest serialized buffer: its height is a 32-bit count.
const uint64 serialized_limit = 0xFFFFFFFFULL;

// Reads the elements of a buffer as the bytes of the layout. An element of a
// byte buffer is the byte; an element of a float buffer is truncated to a
// 32-bit integer whose low 8 bits give the byte (and it ends a line only when
// that integer is 10).
template<typename t> struct Buffer_reader {
  const t* data;
  uint64 size, position;

  Buffer_reader(const t* values, uint64 n) : data(values), size(n), position(0) {}
  static unsigned char byte_of(const t& e) { return kelm::cast<unsigned char>(e); }
  static bool is_line_feed(const t& e) { return kelm::cast<int>(e) == 10; }
  uint64 remaining() const { return size - position; }

  // A line: up to a line feed (consumed) or the end, at most 255 characters
  // kept (a 256th is consumed and dropped).
  void read_line(char line[256]) {
    unsigned int k = 0;
    while (position < size) {
      const t& e = data[position++];
      if (is_line_feed(e) || k == 255) break;
      line[k++] = static_cast<char>(byte_of(e));
    }
    line[k] = 0;
  }

  // Copies n elements as bytes.
  void copy_bytes(unsigned char* dst, uint64 n) {
    if (sizeof(t) == 1) {
      std::memcpy(dst, data + position, static_cast<std::size_t>(n));
    } else {
      for (uint64 i = 0; i < n; ++i) dst[i] = byte_of(data[position + i]);
    }
    position += n;
  }
};

enum Unserialize_status { unserialize_ok, unserialize_truncated, unserialize_corrupt };

// Reads the values of one image of sizes s, stored as F (unsigned char for
// bool) under the stored type st, into res. Every length is checked against
// the elements left before anything is allocated; res is set only on success.
template<typename T, typename t, typename F>
Unserialize_status unserialize_values(Buffer_reader<t>& reader, const unsigned int s[4], bool is_compressed,
                                      uint64 compressed_size, bool is_big, Stored_type st, Kelm<T>& res) {
  const bool is_same = st == stored_of<T>::value, is_swapped = is_big && sizeof(F) > 1;
  uint64 n = 0, bytes = 0;
  if (!kelm::checked_size(s[0], s[1], s[2], s[3], n) || !checked_bytes(n, sizeof(F), bytes))
    return unserialize_truncated;
  Kelm<T> tmp;
  if (is_compressed) {
    if (compressed_size > reader.remaining()) return unserialize_truncated;
    if (!may_inflate_to(compressed_size, bytes)) return unserialize_corrupt;
    // A byte buffer is inflated where it lies; a float buffer is copied into
    // bytes first.
    const unsigned char* stream = nullptr;
    Byte_array copy(sizeof(t) == 1 ? 0 : compressed_size);
    if (sizeof(t) == 1) {
      stream = reinterpret_cast<const unsigned char*>(reader.data + reader.position);
      reader.position += compressed_size;
    } else {
      if (!copy.data) throw std::bad_alloc();
      reader.copy_bytes(copy.data, compressed_size);
      stream = copy.data;
    }
    if (is_same) {
      tmp.assign(s[0], s[1], s[2], s[3]);
      if (!inflate_exact(stream, compressed_size, tmp.data, bytes)) return unserialize_corrupt;
      if (is_swapped) reverse_bytes(tmp.data, n, sizeof(F));
    } else {
      Kelm<F> raw(s[0], s[1], s[2], s[3]);
      if (!inflate_exact(stream, compressed_size, raw.data, bytes)) return unserialize_corrupt;
      if (is_swapped) reverse_bytes(raw.data, n, sizeof(F));
      tmp.assign(s[0], s[1], s[2], s[3]);
      convert_stored(tmp.data, raw.data, n, st);
    }
  } else if (sizeof(F) == sizeof(t) && (sizeof(t) == 1 || st == stored_of<t>::value)) {
    // Values of the buffer's own kind are read in place, one per element.
    if (n > reader.remaining()) return unserialize_truncated;
    const t* const values = reader.data + reader.position;
    tmp.assign(s[0], s[1], s[2], s[3]);
    if (is_swapped) {
      Kelm<F> raw(s[0], s[1], s[2], s[3]);
      std::memcpy(static_cast<void*>(raw.data), static_cast<const void*>(values), static_cast<std::size_t>(bytes));
      reverse_bytes(raw.data, n, sizeof(F));
      convert_stored(tmp.data, raw.data, n, st);
    } else {
      convert_stored(tmp.data, values, n, st);
    }
    reader.position += n;
  } else {
    if (bytes > reader.remaining()) return unserialize_truncated;
    Kelm<F> raw(s[0], s[1], s[2], s[3]);
    reader.copy_bytes(reinterpret_cast<unsigned char*>(raw.data), bytes);
    if (is_swapped) reverse_bytes(raw.data, n, sizeof(F));
    tmp.assign(s[0], s[1], s[2], s[3]);
    convert_stored(tmp.data, raw.data, n, st);
  }
  tmp.move_to(res);
  return unserialize_ok;
}

template<typename T, typename t>
Unserialize_status unserialize_stored(Buffer_reader<t>& r, const unsigned int s[4], bool is_compressed, uint64 csize,
                                      bool is_big, Stored_type st, Kelm<T>& res) {
  switch (st) {
    case stored_bool:
    case stored_uchar: return unserialize_values<T, t, unsigned char>(r, s, is_compressed, csize, is_big, st, res);
    case stored_char: return unserialize_values<T, t, char>(r, s, is_compressed, csize, is_big, st, res);
    case stored_ushort: return unserialize_values<T, t, unsigned short>(r, s, is_compressed, csize, is_big, st, res);
    case stored_short: return unserialize_values<T, t, short>(r, s, is_compressed, csize, is_big, st, res);
    case stored_uint: return unserialize_values<T, t, unsigned int>(r, s, is_compressed, csize, is_big, st, res);
    case stored_int: return unserialize_values<T, t, int>(r, s, is_compressed, csize, is_big, st, res);
    case stored_uint64: return unserialize_values<T, t, uint64>(r, s, is_compressed, csize, is_big, st, res);
    case stored_int64: return unserialize_values<T, t, int64>(r, s, is_compressed, csize, is_big, st, res);
    case stored_float: return unserialize_values<T, t, float>(r, s, is_compressed, csize, is_big, st, res);
    case stored_double: return unserialize_values<T, t, double>(r, s, is_compressed, csize, is_big, st, res);
    default: return unserialize_corrupt;
  }
}

}  // namespace native_detail
}  // namespace kelm

//--- Writer --------------------------------------------------------------------------

template<typename T>
Kelm<unsigned char> KelmList<T>::get_serialize(bool is_compressed) const {
  using namespace kelm::native_detail;
  // The buffer is built as a list of byte columns, joined at the end: header
  // and size lines, compressed streams, and views of uncompressed values.
  KelmList<unsigned char> pieces;
  uint64 total = 0;
  const auto count = [&](uint64 n) {
    total += n;
    if (n > serialized_limit || total > serialized_limit)
      throw KelmArgumentException(KELM_LIST_INSTANCE "get_serialize(): Serialized buffer exceeds the limit of "
                                                     "4294967295 bytes.",
                                  KELM_LIST_INSTANCE_ARGS);
  };
  const auto add_text = [&](const char* text, unsigned int len) {
    count(len);
    pieces.insert(Kelm<unsigned char>());
    Kelm<char>(text, 1, len, 1, 1, false).move_to(pieces.back());
  };
  char line[128];
  add_text(line, format_header(line, sizeof(line), width, pixel_type()));
  for (unsigned int l = 0; l < width; ++l) {
    const Kelm<T>& img = data[l];
    add_text(line, static_cast<unsigned int>(kelm::locked_snprintf(line, sizeof(line), "%u %u %u %u", img.width,
                                                                   img.height, img.depth, img.spectrum)));
    if (img.is_empty()) {
      add_text("\n", 1);
      continue;
    }
    const uint64 n = img.size() * sizeof(T);
    if (is_compressed) {
      const uLong capacity = compressBound(static_cast<uLong>(n));
      Byte_array buffer(capacity);
      if (!buffer.data) throw std::bad_alloc();
      uLongf csize = capacity;
      if (compress(buffer.data, &csize, reinterpret_cast<const Bytef*>(img.data), static_cast<uLong>(n)) == Z_OK) {
        add_text(line, static_cast<unsigned int>(
                           kelm::locked_snprintf(line, sizeof(line), " #%lu\n", static_cast<unsigned long>(csize))));
        count(csize);
        pieces.insert(Kelm<unsigned char>());
        pieces.back().assign(buffer.data, 1, static_cast<unsigned int>(csize), 1, 1);
        continue;
      }
      kelm::print_warning(KELM_LIST_INSTANCE "get_serialize(): Failed to save compressed data, saving them "
                                             "uncompressed.",
                          KELM_LIST_INSTANCE_ARGS);
    }
    add_text("\n", 1);
    count(n);
    // A view of the values, copied only by the join.
    pieces.insert(Kelm<unsigned char>());
    pieces.back().assign(reinterpret_cast<const unsigned char*>(img.data), 1, static_cast<unsigned int>(n), 1, 1,
                         true);
  }
  return pieces.get_append('y', 0);
}

//--- Reader --------------------------------------------------------------------------

template<typename T> template<typename t>
KelmList<T> KelmList<T>::get_unserialize(const Kelm<t>& buffer) {
  using namespace kelm::native_detail;
  if (buffer.is_empty())
    throw KelmArgumentException("KelmList<%s>::get_unserialize(): Specified serialized buffer is (null).",
                                pixel_type());
  Buffer_reader<t> reader(buffer.data, buffer.size());
  char line[256], keyword[256], endianness[256];
  reader.read_line(line);
  while (*line == '#' && reader.remaining()) reader.read_line(line);
  unsigned int count = 0;
  if (scan_header(line, count, keyword, endianness) < 2)
    throw KelmArgumentException("KelmList<%s>::get_unserialize(): Kelm header not found in serialized buffer.",
                                pixel_type());
  const bool is_big = is_big_endian_word(endianness);
  KelmList<T> res(initial_records(count, static_cast<std::int64_t>(reader.remaining())));
  const Stored_type st = find_stored_type(keyword, false);
  if (st == stored_none)
    throw KelmArgumentException("KelmList<%s>::get_unserialize(): Unsupported pixel type '%s' defined in serialized "
                                "buffer.",
                                pixel_type(), keyword);
  for (unsigned int i = 0; i < count; ++i) {
    if (i >= res.width) res.insert(Kelm<T>());
    reader.read_line(line);
    unsigned int s[4];
    unsigned long csize = 0;
    const int fields = scan_size_line(line, s, csize);
    if (fields < 4)
      throw KelmArgumentException("KelmList<%s>::unserialize(): Invalid specified size (%u,%u,%u,%u) for image #%u in "
                                  "serialized buffer.",
                                  pixel_type(), s[0], s[1], s[2], s[3], i);
    if (!s[0] || !s[1] || !s[2] || !s[3]) continue;
    const Unserialize_status status = unserialize_stored(reader, s, fields == 5, csize, is_big, st, res.data[i]);
    if (status == unserialize_truncated)
      throw KelmArgumentException("KelmList<%s>::get_unserialize(): Truncated data for image #%u (%u,%u,%u,%u) in "
                                  "serialized buffer.",
                                  pixel_type(), i, s[0], s[1], s[2], s[3]);
    if (status == unserialize_corrupt)
      throw KelmArgumentException("KelmList<%s>::get_unserialize(): Failed to decompress data of image #%u "
                                  "(%u,%u,%u,%u) in serialized buffer.",
                                  pixel_type(), i, s[0], s[1], s[2], s[3]);
  }
  return res;
}

}  // namespace kelm_library
