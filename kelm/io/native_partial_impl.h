// Partial reading of native list files into float lists: a range of images
// and a box of values of each, everything else passed over with relative
// seeks. Included only by instantiation units.
#pragma once

#include <vector>

#include "kelm/core/files.h"
#include "kelm/core/list.h"
#include "kelm/io/native_detail.h"

namespace kelm_library {

// Walks a native list stream from its first image to the last requested one, because images have
// no index and only a size line tells how far to seek. Bounds are put in order and the header and
// image range are checked before the list is emptied, so a refusal up to that point leaves it
// unchanged. Each image's block is then checked against the bytes left, passed over whole, or cut
// to the box row by row, with every row converted to T. A later failure leaves the list without
// its old images and possibly partly filled.
template<typename T>
KelmList<T>& KelmList<T>::load_kelm(std::FILE* file, const char* filename, unsigned int i0, unsigned int i1,
                                    unsigned int x0, unsigned int y0, unsigned int z0, unsigned int c0,
                                    unsigned int x1, unsigned int y1, unsigned int z1, unsigned int c1) {
  using namespace kelm::native_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_kelm(): Specified filename is (null).",
                                KELM_LIST_INSTANCE_ARGS);
  // ~0U is the largest unsigned value, so after the swap it can only be the lower bound when both
  // bounds are ~0U, a range refused below.
  const unsigned int first = i0 < i1 ? i0 : i1, last_given = i0 < i1 ? i1 : i0;
  const unsigned int lx = x0 < x1 ? x0 : x1, ux = x0 < x1 ? x1 : x0, ly = y0 < y1 ? y0 : y1, uy = y0 < y1 ? y1 : y0,
                     lz = z0 < z1 ? z0 : z1, uz = z0 < z1 ? z1 : z0, lc = c0 < c1 ? c0 : c1, uc = c0 < c1 ? c1 : c0;
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  Stream_guard guard(nfile, !file);
  const char* const fname = filename ? filename : "(FILE*)";
  char line[256], keyword[256], endianness[256];
  read_line(nfile, line);  // no comment line is skipped here
  unsigned int count = 0;
  if (scan_header(line, count, keyword, endianness) < 2)
    throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Kelm header not found in file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, fname);
  const bool is_big = is_big_endian_word(endianness);
  // With a count of 0, count - 1 wraps to ~0U, which the next check still refuses.
  const unsigned int last = last_given == ~0U ? count - 1 : last_given;
  // A range that starts or ends beyond the file's images is refused before
  // anything else (the count of 0 included): nothing wraps around.
  if (last >= count || first >= count)
    throw KelmArgumentException(KELM_LIST_INSTANCE "load_kelm(): Invalid specified coordinates [%u](%u,%u,%u,%u) -> "
                                                   "[%u](%u,%u,%u,%u) because file '%s' contains only %u images.",
                                KELM_LIST_INSTANCE_ARGS, i0, x0, y0, z0, c0, i1, x1, y1, z1, c1, fname, count);
  // The walk seeks: a stream that cannot tell its length cannot seek either.
  const std::int64_t remaining = remaining_bytes(nfile);
  if (remaining < 0)
    throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Failed to seek in file '%s'.", KELM_LIST_INSTANCE_ARGS,
                          fname);
  const std::int64_t end_position = static_cast<std::int64_t>(ftello(nfile)) + remaining;
  const unsigned int slots = last - first + 1;
  assign();
  // May give fewer records than slots; the loop adds the others one at a time as their images are
  // reached.
  assign(initial_records(slots, remaining));
  const Stored_type st = find_stored_type(keyword, true);
  if (st == stored_none)
    throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Unsupported pixel type '%s' for file '%s'.",
                          KELM_LIST_INSTANCE_ARGS, keyword, fname);
  const unsigned int value_size = stored_size(st);
  // Shared by all rows and images; uint64 elements keep the raw bytes aligned for stored values of
  // up to 8 bytes.
  std::vector<uint64> row_storage;
  for (unsigned int j = 0; j <= last; ++j) {
    // Done before the size line is read, so an image that is empty or misses the box still keeps
    // its place as an empty record.
    if (j >= first && j - first >= width) insert(Kelm<T>());
    read_line(nfile, line);
    unsigned int s[4];
    unsigned long csize = 0;
    // A fifth field is the byte count of a compressed block.
    const int fields = scan_size_line(line, s, csize);
    if (fields < 4)
      throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Invalid specified size (%u,%u,%u,%u) of image %u in file "
                                               "'%s'",
                            KELM_LIST_INSTANCE_ARGS, s[0], s[1], s[2], s[3], j, fname);
    const unsigned int W = s[0], H = s[1], D = s[2], S = s[3];
    if (!W || !H || !D || !S) continue;
    const bool is_compressed = fields == 5;
    // Every block passed over or read must lie inside the file.
    const off_t pos = ftello(nfile);
    const uint64 left = pos >= 0 && pos <= end_position ? static_cast<uint64>(end_position - pos) : 0;
    uint64 n = 0, bytes = 0;
    // A seek beyond the end of a file can succeed, so truncation has to be found here. The check
    // also keeps the later skips, all within this block, from overflowing.
    if (!kelm::checked_size(W, H, D, S, n) || !checked_bytes(n, value_size, bytes) ||
        (is_compressed ? static_cast<uint64>(csize) : bytes) > left)
      throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Truncated data for image %u (%u,%u,%u,%u) in file '%s'.",
                            KELM_LIST_INSTANCE_ARGS, j, W, H, D, S, fname);
    // Relative seek over a number of values (of bytes for a compressed block).
    const auto skip = [&](uint64 nvalues, unsigned int size) {
      if (!nvalues) return;
      if (fseeko(nfile, static_cast<off_t>(nvalues * size), SEEK_CUR))
        throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Failed to seek in file '%s'.",
                              KELM_LIST_INSTANCE_ARGS, fname);
    };
    // A box that starts outside an image gives an empty record, while one that starts inside and
    // ends outside is an error: for W = 40, x from 50 is passed over, but x from 0 to 50 throws.
    if (j < first || lx >= W || ly >= H || lz >= D || lc >= S) {
      if (is_compressed) skip(csize, 1);
      else skip(n, value_size);
      continue;
    }
    // Boxes are cut from plain values only.
    if (is_compressed)
      throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Compressed image %u (%u,%u,%u,%u) in file '%s' cannot be "
                                               "loaded partially.",
                            KELM_LIST_INSTANCE_ARGS, j, W, H, D, S, fname);
    // ~0U is resolved for each image separately, so images of different sizes can each be read to
    // their own last index.
    const unsigned int ux1 = ux == ~0U ? W - 1 : ux, uy1 = uy == ~0U ? H - 1 : uy, uz1 = uz == ~0U ? D - 1 : uz,
                       uc1 = uc == ~0U ? S - 1 : uc;
    if (ux1 >= W || uy1 >= H || uz1 >= D || uc1 >= S)
      throw KelmArgumentException(KELM_LIST_INSTANCE "load_kelm(): Invalid specified coordinates [%u](%u,%u,%u,%u) -> "
                                                     "[%u](%u,%u,%u,%u) because image [%u] in file '%s' has size "
                                                     "(%u,%u,%u,%u).",
                                  KELM_LIST_INSTANCE_ARGS, i0, x0, y0, z0, c0, i1, x1, y1, z1, c1, j, fname, W, H, D, S);
    // Bounds are inclusive: x from 2 to 5 gives 4 columns. No difference wraps, since each lower
    // bound is already known to be inside the image.
    const unsigned int bw = ux1 - lx + 1, bh = uy1 - ly + 1, bd = uz1 - lz + 1, bs = uc1 - lc + 1;
    // Rounded up to whole 8-byte words: 3 values of 2 bytes take (6 + 7) / 8 = 1 word.
    row_storage.assign((static_cast<std::size_t>(bw) * value_size + 7) / 8, 0);
    void* const row = row_storage.data();
    Kelm<T> box(bw, bh, bd, bs);
    T* ptrd = box.data;
    const uint64 wh = static_cast<uint64>(W) * H, whd = wh * D;
    // The skips and reads must add up to exactly n values. For a 10x8x1x3 image and the box x 2-5,
    // y 1-3, c 1, that is 80 before the channel, 10 for row 0, 3 rows of 2 + 4 + 4, 40 for rows
    // 4-7 and 80 for the last channel: 240.
    skip(lc * whd, value_size);
    for (unsigned int c = lc; c <= uc1; ++c) {
      skip(lz * wh, value_size);
      for (unsigned int z = lz; z <= uz1; ++z) {
        skip(static_cast<uint64>(ly) * W, value_size);
        for (unsigned int y = ly; y <= uy1; ++y) {
          skip(lx, value_size);
          if (fread_stored(row, bw, st, nfile) != bw)
            throw KelmIOException(KELM_LIST_INSTANCE "load_kelm(): Truncated data for image %u (%u,%u,%u,%u) in file "
                                                     "'%s'.",
                                  KELM_LIST_INSTANCE_ARGS, j, W, H, D, S, fname);
          // Must come before the conversion, which takes the row as values of the stored type.
          if (is_big) reverse_bytes(row, bw, value_size);
          convert_stored(ptrd, row, bw, st);
          ptrd += bw;
          skip(W - 1 - ux1, value_size);
        }
        skip(static_cast<uint64>(H - 1 - uy1) * W, value_size);
      }
      skip((D - 1 - uz1) * wh, value_size);
    }
    // Leaves the stream at the next image's size line, where the next pass starts reading.
    skip((S - 1 - uc1) * whd, value_size);
    // Handed over only once complete, so a read that fails part way leaves no half-filled box in
    // the list.
    box.move_to(data[j - first]);
  }
  guard.close();
  return *this;
}

}  // namespace kelm_library
