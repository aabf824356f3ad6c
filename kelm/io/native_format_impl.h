// Native list files: the list writer and the full list reader of
// KelmList<T>, and the one-image forms of Kelm<T>. Included only by
// instantiation units.
#pragma once

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/list.h"
#include "kelm/core/mutex.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace native_detail {

// Largest number of plain values read in one block.
const uint64 plain_block_values = 25165824;  // 24 Mi
// Bytes read at a time from a stream whose length is not known, so that the
// memory grows only with the data actually there.
const uint64 unknown_block_bytes = 1 << 20;

// Outcome of reading one image. Truncated covers a stream with too few bytes and sizes whose count
// is refused; corrupt covers compressed data that cannot give the expected length. load_kelm turns
// each into its own exception.
enum Read_status { read_ok, read_truncated, read_corrupt };

// Reads n bytes of a stream: at once when its length is known (and was
// checked), else by blocks that grow the array as the data comes. False on a
// short read.
inline bool read_bytes(std::FILE* file, uint64 n, bool is_length_known, std::vector<unsigned char>& bytes) {
  bytes.clear();
  // The caller has already compared n with the bytes left, so the whole array can be made at once.
  if (is_length_known) {
    bytes.resize(static_cast<std::size_t>(n));
    return kelm::fread(bytes.data(), static_cast<std::size_t>(n), file) == n;
  }
  uint64 done = 0;
  while (done < n) {
    // For n = 2621440 the blocks are 1048576, 1048576 and 524288 bytes; a false length costs at
    // most one block beyond the data that came.
    const uint64 len = n - done < unknown_block_bytes ? n - done : unknown_block_bytes;
    bytes.resize(static_cast<std::size_t>(done + len));
    if (kelm::fread(bytes.data() + done, static_cast<std::size_t>(len), file) != len) return false;
    done += len;
  }
  return true;
}

// Reads the values of one image of sizes s, stored as F (unsigned char for
// bool) under the stored type st, into res. remaining is the number of bytes
// left in the stream, or -1 when not known. Nothing is allocated for more
// values than the stream can still give; res is set only on success.
template<typename T, typename F>
Read_status read_stream_values(std::FILE* file, std::int64_t remaining, const unsigned int s[4], bool is_compressed,
                               uint64 compressed_size, bool is_big, Stored_type st, Kelm<T>& res) {
  // No pixel type maps to stored_bool, so bool values always take the converting path. Single
  // bytes have no order to swap.
  const bool is_known = remaining >= 0, is_same = st == stored_of<T>::value, is_swapped = is_big && sizeof(F) > 1;
  uint64 n = 0, bytes = 0;
  // A count that cannot be represented is reported as truncated data, before any allocation.
  if (!kelm::checked_size(s[0], s[1], s[2], s[3], n) || !checked_bytes(n, sizeof(F), bytes)) return read_truncated;
  Kelm<T> tmp;
  if (is_compressed) {
    if (is_known && compressed_size > static_cast<uint64>(remaining)) return read_truncated;
    // With 10 compressed bytes claimed to give 20000, 20000 / 1032 = 19 exceeds 10 and the image
    // is refused; a compressed length of 0 is refused too.
    if (!may_inflate_to(compressed_size, bytes)) return read_corrupt;
    std::vector<unsigned char> stream;
    if (!read_bytes(file, compressed_size, is_known, stream)) return read_truncated;
    // Same type: the stream inflates straight into the image and no second buffer is needed.
    if (is_same) {
      tmp.assign(s[0], s[1], s[2], s[3]);
      if (!inflate_exact(stream.data(), compressed_size, tmp.data, bytes)) return read_corrupt;
      if (is_swapped) reverse_bytes(tmp.data, n, sizeof(F));
    } else {
      Kelm<F> raw(s[0], s[1], s[2], s[3]);
      if (!inflate_exact(stream.data(), compressed_size, raw.data, bytes)) return read_corrupt;
      // Frees the compressed bytes before the image is allocated, which lowers the peak memory;
      // clear() would keep the capacity.
      stream = std::vector<unsigned char>();
      // The swap comes before the conversion, which reads its source as values in host order.
      if (is_swapped) reverse_bytes(raw.data, n, sizeof(F));
      tmp.assign(s[0], s[1], s[2], s[3]);
      convert_stored(tmp.data, raw.data, n, st);
    }
  } else if (is_known) {
    // This check has to stay ahead of the assign below, so that a false size cannot cause a large
    // allocation.
    if (bytes > static_cast<uint64>(remaining)) return read_truncated;
    tmp.assign(s[0], s[1], s[2], s[3]);
    Kelm<F> row;
    for (uint64 done = 0; done < n;) {
      // An image of 60000000 values is read as 25165824, 25165824 and 9668352; the bound also
      // keeps len within the unsigned int used for row.
      const uint64 len = n - done < plain_block_values ? n - done : plain_block_values;
      if (is_same) {
        if (fread_stored(tmp.data + done, static_cast<std::size_t>(len), st, file) != len) return read_truncated;
        if (is_swapped) reverse_bytes(tmp.data + done, len, sizeof(F));
      } else {
        // The scratch row is made anew only when the block length changes, in practice for the
        // first block and a shorter last one.
        if (row.size() != len) row.assign(static_cast<unsigned int>(len), 1, 1, 1);
        if (fread_stored(row.data, static_cast<std::size_t>(len), st, file) != len) return read_truncated;
        if (is_swapped) reverse_bytes(row.data, len, sizeof(F));
        convert_stored(tmp.data + done, row.data, len, st);
      }
      done += len;
    }
  } else {
    // Length unknown: the values are gathered as they come, and only then
    // does the image get its buffer.
    const uint64 block = unknown_block_bytes / sizeof(F);
    // Sized for the longest block, 262144 values for float; a shorter last block fills only its
    // front.
    Kelm<F> row(static_cast<unsigned int>(n < block ? n : block), 1, 1, 1);
    std::vector<T> values;
    for (uint64 done = 0; done < n;) {
      const uint64 len = n - done < block ? n - done : block;
      if (fread_stored(row.data, static_cast<std::size_t>(len), st, file) != len) return read_truncated;
      if (is_swapped) reverse_bytes(row.data, len, sizeof(F));
      // Grows only after the block has been read in full, so the memory follows the data and not
      // the sizes in the file.
      values.resize(static_cast<std::size_t>(done + len));
      convert_stored(values.data() + done, row.data, len, st);
      done += len;
    }
    tmp.assign(values.data(), s[0], s[1], s[2], s[3]);
  }
  // The only place where res changes: every failure above returns with the caller's image as it
  // was.
  tmp.move_to(res);
  return read_ok;
}

// Turns the stored type known at run time into the template type F that read_stream_values needs.
// Bool shares the unsigned char reader, but st is passed on unchanged so that convert_stored can
// still apply its rule for bool. All other arguments go through as they are.
template<typename T>
Read_status read_stored_values(std::FILE* file, std::int64_t remaining, const unsigned int s[4], bool is_compressed,
                               uint64 compressed_size, bool is_big, Stored_type st, Kelm<T>& res) {
  switch (st) {
    case stored_bool:
    case stored_uchar:
      return read_stream_values<T, unsigned char>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_char:
      return read_stream_values<T, char>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_ushort:
      return read_stream_values<T, unsigned short>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_short:
      return read_stream_values<T, short>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_uint:
      return read_stream_values<T, unsigned int>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_int:
      return read_stream_values<T, int>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_uint64:
      return read_stream_values<T, uint64>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_int64:
      return read_stream_values<T, int64>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_float:
      return read_stream_values<T, float>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    case stored_double:
      return read_stream_values<T, double>(file, remaining, s, is_compressed, compressed_size, is_big, st, res);
    // Reached for stored_none, which load_kelm refuses before it comes here.
    default: return read_corrupt;
  }
}

}  // namespace native_detail
}  // namespace kelm

//--- Writer --------------------------------------------------------------------

template<typename T>
const KelmList<T>& KelmList<T>::save_kelm(std::FILE* file, const char* filename, bool is_compressed) const {
  using namespace kelm::native_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "save_kelm(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  // A named file is written through a temporary file renamed over it.
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const nfile = out.stream();
  char line[128];
  unsigned int len = format_header(line, sizeof(line), width, pixel_type());
  kelm::fwrite(line, len, nfile);
  for (unsigned int l = 0; l < width; ++l) {
    const Kelm<T>& img = data[l];
    // The line is left without its line feed, because what follows decides its end: a bare feed
    // before plain values, or " #5120" and a feed before 5120 compressed bytes.
    len = static_cast<unsigned int>(kelm::locked_snprintf(line, sizeof(line), "%u %u %u %u", img.width, img.height,
                                                          img.depth, img.spectrum));
    kelm::fwrite(line, len, nfile);
    // An empty image is its size line alone; the reader likewise expects no values after a size of
    // zero.
    if (img.is_empty()) {
      kelm::fwrite("\n", 1, nfile);
      continue;
    }
    const uint64 n = img.size(), bytes = n * sizeof(T);
    if (is_compressed) {
      // Data that do not shrink come out slightly larger, so the buffer gets 1 percent and 16
      // bytes more: 36864 bytes get 37248.
      const uint64 capacity = bytes + bytes / 100 + 16;
      Byte_array buffer(capacity);
      if (!buffer.data) throw std::bad_alloc();
      uLongf csize = static_cast<uLongf>(capacity);
      // csize enters as the capacity and returns as the compressed length. The length stands in
      // the file ahead of the data, so compression must finish before the size line can be ended.
      if (compress(buffer.data, &csize, reinterpret_cast<const Bytef*>(img.data), static_cast<uLong>(bytes)) == Z_OK) {
        len = static_cast<unsigned int>(
            kelm::locked_snprintf(line, sizeof(line), " #%lu\n", static_cast<unsigned long>(csize)));
        kelm::fwrite(line, len, nfile);
        kelm::fwrite(buffer.data, static_cast<std::size_t>(csize), nfile);
        continue;
      }
      kelm::print_warning(KELM_LIST_INSTANCE "save_kelm(): Failed to save compressed data for file '%s', saving them "
                                             "uncompressed.",
                          KELM_LIST_INSTANCE_ARGS, filename ? filename : "(FILE*)");
    }
    // Also reached when compression failed: nothing has been added to the size line yet, so a bare
    // feed makes it a valid uncompressed entry.
    kelm::fwrite("\n", 1, nfile);
    kelm::fwrite(img.data, static_cast<std::size_t>(n), nfile);
  }
  // An exception in any write above skips this call.
  out.commit();
  return *this;
}

//--- Full reader -------------------------------------------------------------------

template<typename T>
KelmList<T>& KelmList<T>::load_kelm(std::FILE* file, const char* filename) {
  using namespace kelm::native_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_kelm(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  // Only a stream opened here is owned; one passed by the caller stays open on success and on
  // failure.
  Stream_guard guard(nfile, !file);
  const char* const fname = filename ? filename : "(FILE*)";
  char line[256], keyword[256], endianness[256];
  bool is_at_end;
  // Skips lines that begin with '#'. The end test stops the loop on a stream of such lines alone,
  // whose last line then fails as a header.
  do is_at_end = read_line(nfile, line);
  while (*line == '#' && !is_at_end);
  unsigned int count = 0;
  // Two fields, count and type keyword, are enough: the byte-order word may be missing, and the
  // values are then taken as little-endian.
  if (scan_header(line, count, keyword, endianness) < 2)
    throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Kelm header not found in file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, fname);
  const bool is_big = is_big_endian_word(endianness);
  const std::int64_t remaining = remaining_bytes(nfile);
  // The end is kept as an absolute position, so the bytes left for each image follow from ftello
  // alone without seeking to the end again.
  const std::int64_t end_position = remaining >= 0 ? static_cast<std::int64_t>(ftello(nfile)) + remaining : -1;
  // Images held before the read do not survive it.
  assign();
  // A header that claims 1000000 images with 700 bytes left makes 700 / 7 + 1 = 101 records, not a
  // million.
  assign(initial_records(count, remaining));
  const Stored_type st = find_stored_type(keyword, true);
  // The list was already reset above, so a caller that catches this does not get its former images
  // back.
  if (st == stored_none)
    throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Unsupported pixel type '%s' for file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, keyword, fname);
  for (unsigned int i = 0; i < count; ++i) {
    // Past the records made in advance, one is added per image so that data[i] exists when the
    // values are read.
    if (i >= width) insert(Kelm<T>());
    // The result can be ignored: at the end of the stream the line is empty, and the field count
    // below refuses it.
    read_line(nfile, line);
    unsigned int s[4];
    unsigned long csize = 0;
    const int fields = scan_size_line(line, s, csize);
    if (fields < 4)
      throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Invalid specified size (%u,%u,%u,%u) of image %u in file "
                                               "'%s'.",
                            KELM_LIST_INSTANCE_ARGS, s[0], s[1], s[2], s[3], i, fname);
    // No values follow such a line; the record stays empty and the next size line comes at once.
    if (!s[0] || !s[1] || !s[2] || !s[3]) continue;
    std::int64_t left = -1;
    if (end_position >= 0) {
      const off_t pos = ftello(nfile);
      // With the end at 10000 and the position at 9000, 1000 bytes are left. A position that
      // cannot be told or lies past the end gives 0, so the image counts as truncated instead of
      // as one of unknown length.
      left = pos >= 0 && pos <= end_position ? end_position - pos : 0;
    }
    // Five fields mean that a compressed length was given, which selects inflation.
    const Read_status status = read_stored_values(nfile, left, s, fields == 5, csize, is_big, st, data[i]);
    if (status == read_truncated)
      throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Truncated data for image %u (%u,%u,%u,%u) in file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, i, s[0], s[1], s[2], s[3], fname);
    if (status == read_corrupt)
      throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Failed to decompress data of image %u (%u,%u,%u,%u) in "
                                               "file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, i, s[0], s[1], s[2], s[3], fname);
  }
  // Closing here and not in the destructor lets a failing close reach the caller.
  guard.close();
  return *this;
}

//--- One-image forms ------------------------------------------------------------------

template<typename T>
const Kelm<T>& Kelm<T>::save_kelm(const char* filename, bool is_compressed) const {
  // A list of one view of this image: no value is copied.
  KelmList<T> list(1);
  // An empty image skips the view and leaves the record empty, so the file still holds a list of
  // one image.
  if (!is_empty()) list[0].assign(data, width, height, depth, spectrum, true);
  list.save_kelm(nullptr, filename, is_compressed);
  return *this;
}

namespace kelm {
namespace native_detail {
template<typename T> Kelm<T>& take_single_or_joined(KelmList<T>& list, char axis, float align, Kelm<T>& img) {
  // A single image is handed over as it is, and axis and align have no effect; with any other
  // count, zero included, the list goes through get_append.
  if (list.width == 1) return list[0].move_to(img);
  return list.get_append(axis, align).move_to(img);
}
}  // namespace native_detail
}  // namespace kelm

template<typename T>
Kelm<T>& Kelm<T>::load_kelm(const char* filename, char axis, float align) {
  // The file is read into a local list first, so an exception during the read leaves this image
  // unchanged.
  KelmList<T> list;
  list.load_kelm(nullptr, filename);
  return kelm::native_detail::take_single_or_joined(list, axis, align, *this);
}

template<typename T>
Kelm<T>& Kelm<T>::load_kelm(std::FILE* file, char axis, float align) {
  KelmList<T> list;
  // Without a filename, messages name the source "(FILE*)". The caller's stream is left open,
  // positioned after the list.
  list.load_kelm(file, nullptr);
  return kelm::native_detail::take_single_or_joined(list, axis, align, *this);
}

}  // namespace kelm_library
