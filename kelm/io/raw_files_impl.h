// Raw value files: the values of one image and nothing else, in buffer order
// or multiplexed, written by save_raw() and read back by load_raw() at given
// sizes or as one column of the whole file. Included only by instantiation
// units.
#pragma once

#include <sys/stat.h>

#include <cstring>

#include "kelm/core/files.h"
#include "kelm/io/native_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

template<typename T>
const Kelm<T>& Kelm<T>::save_raw(std::FILE* file, const char* filename, bool is_multiplexed) const {
  using namespace kelm::native_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_raw(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  // A named file is written through a temporary file renamed over it.
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const nfile = out.stream();
  if (!is_multiplexed || spectrum == 1) {
    kelm::fwrite(data, static_cast<std::size_t>(size()), nfile);
  } else {
    Kelm<T> voxel(spectrum, 1, 1, 1);
    for (unsigned int z = 0; z < depth; ++z)
      for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x) {
          for (unsigned int c = 0; c < spectrum; ++c) voxel.data[c] = (*this)(x, y, z, c);
          kelm::fwrite(voxel.data, spectrum, nfile);
        }
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_raw(std::FILE* file, const char* filename, unsigned int size_x, unsigned int size_y,
                           unsigned int size_z, unsigned int size_c, bool is_multiplexed, bool invert_endianness,
                           uint64 offset) {
  using namespace kelm::native_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_raw(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  struct stat st;
  if (filename && *filename && !stat(filename, &st) && S_ISDIR(st.st_mode))
    throw KelmArgumentException(KELM_INSTANCE "load_raw(): Specified filename '%s' is a directory.",
                                KELM_INSTANCE_ARGS, filename);
  const char* const fname = filename ? filename : "(FILE*)";
  uint64 count = static_cast<uint64>(size_x) * size_y;
  count = size_z && size_c && count <= ~0ULL / size_z / size_c ? count * size_z * size_c : 0;
  unsigned int sx = size_x, sy = size_y, sz = size_z, sc = size_c;
  std::FILE* const nfile = file ? file : kelm::fopen(filename, "rb");
  Stream_guard guard(nfile, !file);
  if (!size_x || !size_y || !size_z || !size_c) {
    // The size comes from the whole file, whatever the offset.
    const off_t pos = ftello(nfile);
    if (pos < 0)
      throw KelmArgumentException(KELM_INSTANCE "load_raw(): Cannot determine size of input file '%s'.",
                                  KELM_INSTANCE_ARGS, fname);
    off_t end = -1;
    if (!fseeko(nfile, 0, SEEK_END)) end = ftello(nfile);
    if (end < 0 || fseeko(nfile, pos, SEEK_SET))
      throw KelmArgumentException(KELM_INSTANCE "load_raw(): Cannot determine size of input file '%s'.",
                                  KELM_INSTANCE_ARGS, fname);
    count = static_cast<uint64>(end) / sizeof(T);
    // The column's height is a 32-bit count: a larger file is not read.
    if (count > 0xFFFFFFFFULL)
      throw KelmArgumentException(KELM_INSTANCE "load_raw(): Input file '%s' holds %lu values, more than one image "
                                                "can hold.",
                                  KELM_INSTANCE_ARGS, fname, static_cast<unsigned long>(count));
    sx = 1;
    sy = static_cast<unsigned int>(count);
    sz = sc = 1;
  }
  // Reading always starts at the offset from the beginning of the file. A
  // stream that cannot seek there would give other values than asked for.
  if ((offset > static_cast<uint64>(INT64_MAX) || fseeko(nfile, static_cast<off_t>(offset), SEEK_SET)) && offset)
    throw KelmArgumentException(KELM_INSTANCE "load_raw(): Cannot seek to offset %lu of input file '%s'.",
                                KELM_INSTANCE_ARGS, static_cast<unsigned long>(offset), fname);
  assign(sx, sy, sz, sc);
  if (data) std::memset(static_cast<void*>(data), 0, static_cast<std::size_t>(size() * sizeof(T)));
  if (count) {
    if (!is_multiplexed || size_c == 1) {
      const std::size_t got = kelm::fread(data, static_cast<std::size_t>(count), nfile);
      if (invert_endianness) reverse_bytes(data, got, sizeof(T));
    } else {
      Kelm<T> voxel(spectrum, 1, 1, 1);
      bool is_short = false;
      for (unsigned int z = 0; z < depth && !is_short; ++z)
        for (unsigned int y = 0; y < height && !is_short; ++y)
          for (unsigned int x = 0; x < width && !is_short; ++x) {
            // After a short read the rest of the image keeps its zeros.
            const std::size_t got = kelm::fread(voxel.data, spectrum, nfile);
            is_short = got < spectrum;
            if (invert_endianness) reverse_bytes(voxel.data, got, sizeof(T));
            for (unsigned int c = 0; c < got; ++c) (*this)(x, y, z, c) = voxel.data[c];
          }
    }
  }
  guard.close();
  return *this;
}

}  // namespace kelm_library
