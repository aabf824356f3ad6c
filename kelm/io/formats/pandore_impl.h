// Pandore object files: a 36-byte header whose object id says the kind of
// object (grey, colour or multi-band image of one row, one slice or a
// volume, label images, points) and the byte order, 32-bit dimension words,
// then the values in buffer order as 8-bit, 32-bit integer or 32-bit float
// elements. Included only by instantiation units.
#pragma once

#include <vector>

#include "kelm/core/files.h"
#include "kelm/io/formats/format_detail.h"
#include "kelm/io/formats/pnm_impl.h"
#include "kelm/io/formats/volume_detail.h"
#include "kelm/io/output_file.h"

namespace kelm_library {

namespace kelm {
namespace formats {
namespace pandore_detail {

// Element type of the file for a pixel type: 0 unsigned 8-bit, 1 32-bit
// integer, 2 32-bit float.
template<typename T> struct Group {
  static const unsigned int value =
      std::is_same<T, unsigned char>::value ? 0 : std::is_floating_point<T>::value ? 2 : 1;
};

// The object id and the dimension words of an image of the group.
inline unsigned int object_id(unsigned int group, unsigned int w, unsigned int h, unsigned int d, unsigned int s,
                              unsigned int colour_space, unsigned int words[5], unsigned int& count) {
  static const unsigned int ids[8][3] = {{2, 3, 4},    {5, 6, 7},    {8, 9, 10},   {16, 17, 18},
                                         {19, 20, 21}, {22, 23, 25}, {26, 27, 29}, {30, 31, 33}};
  unsigned int kind;
  if (s == 1) {
    kind = d != 1 ? 2 : h == 1 ? 0 : 1;
    const unsigned int all[4] = {1, d, h, w};
    count = kind + 2;
    for (unsigned int k = 0; k < count; ++k) words[k] = k ? all[4 - count + k] : 1;
  } else if (s == 3) {
    kind = d != 1 ? 4 : 3;
    if (kind == 3) {
      words[0] = 3, words[1] = h, words[2] = w, words[3] = colour_space;
      count = 4;
    } else {
      words[0] = 3, words[1] = d, words[2] = h, words[3] = w, words[4] = colour_space;
      count = 5;
    }
  } else {
    kind = d != 1 ? 7 : h == 1 ? 5 : 6;
    const unsigned int all[4] = {s, d, h, w};
    count = kind - 3;
    for (unsigned int k = 0; k < count; ++k) words[k] = k ? all[4 - count + k] : s;
  }
  return ids[kind][group];
}

// A sample of the file made of a value: 8 bits, the low 32 bits of an
// integer, or the nearest float.
template<typename T> inline std::uint32_t sample_of(const T& v) {
  if constexpr (std::is_floating_point<T>::value) {
    const float f = static_cast<float>(v);
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  } else {
    return static_cast<std::uint32_t>(static_cast<uint64>(v));
  }
}

}  // namespace pandore_detail
}  // namespace formats
}  // namespace kelm

template<typename T>
const Kelm<T>& Kelm<T>::save_pandore(std::FILE* file, const char* filename, unsigned int colorspace) const {
  using namespace kelm::formats::pandore_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "save_pandore(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  if (is_empty()) {
    kelm::fempty(file, filename);
    return *this;
  }
  const unsigned int group = Group<T>::value;
  unsigned int words[5] = {}, count = 0;
  const unsigned int id = object_id(group, width, height, depth, spectrum, colorspace, words, count);
  unsigned char header[36] = {};
  std::memcpy(header, "PANDORE04", 9);
  std::memcpy(header + 12, &id, 4);
  std::memcpy(header + 16, "Kelm", 4);
  std::memcpy(header + 25, "No date", 7);
  kelm::Output_file out(file, filename, "wb");
  std::FILE* const f = out.stream();
  kelm::fwrite(header, 36, f);
  kelm::fwrite(words, count, f);
  const uint64 n = size(), chunk = 1048576;
  if (group == 0) {
    kelm::fwrite(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(n), f);
  } else {
    std::vector<std::uint32_t> samples(static_cast<std::size_t>(n < chunk ? n : chunk));
    for (uint64 i0 = 0; i0 < n; i0 += chunk) {
      const uint64 len = n - i0 < chunk ? n - i0 : chunk;
      for (uint64 i = 0; i < len; ++i) samples[i] = sample_of(data[i0 + i]);
      kelm::fwrite(samples.data(), static_cast<std::size_t>(len), f);
    }
  }
  out.commit();
  return *this;
}

template<typename T>
Kelm<T>& Kelm<T>::load_pandore(std::FILE* file, const char* filename) {
  using namespace kelm::formats::detail;
  using namespace kelm::formats::volume_detail;
  if (!file && !filename)
    throw KelmArgumentException(KELM_INSTANCE "load_pandore(): Specified filename is (null).", KELM_INSTANCE_ARGS);
  const char* const name = label(filename);
  Owned_file owned;
  std::FILE* const f = file ? file : (owned.f = kelm::fopen(filename, "rb"));
  const auto less_data = [&]() {
    return KelmIOException(KELM_INSTANCE "load_pandore(): File '%s' holds less data than its header announces.",
                           KELM_INSTANCE_ARGS, name);
  };
  unsigned char header[36];
  const std::size_t got = std::fread(header, 1, 12, f);
  if (got < 7 || !begins_with_word(reinterpret_cast<const char*>(header), "pandore"))
    throw KelmIOException(KELM_INSTANCE "load_pandore(): PANDORE header not found in file '%s'.", KELM_INSTANCE_ARGS,
                          name);
  if (got < 12 || std::fread(header + 12, 1, 24, f) != 24) throw less_data();
  // Every valid id is below 256: a larger one is in the other byte order.
  std::uint32_t id = get32(header + 12, false);
  const bool swap = id >= 256;
  if (swap) id = swap32(id);
  // Dimension words and element type of the id (0 u8, 1 s32, 2 u32, 3 f32,
  // 4 chosen by the labels value, 5 point coordinates).
  unsigned int count = 0, element = 0;
  if (id >= 2 && id <= 10) {
    count = 2 + (id - 2) / 3;
    element = (id - 2) % 3 == 0 ? 0 : (id - 2) % 3 == 1 ? 1 : 3;
  } else if (id >= 11 && id <= 13) {
    count = id - 8, element = 4;
  } else if (id >= 16 && id <= 21) {
    count = id <= 18 ? 4 : 5;
    element = (id - 16) % 3 == 0 ? 0 : (id - 16) % 3 == 1 ? 1 : 3;
  } else if (id >= 22 && id <= 33) {
    count = 2 + (id - 22) / 4;
    element = (id - 22) % 4;
  } else if (id >= 34 && id <= 36) {
    count = id - 33, element = 5;
  } else {
    throw KelmIOException(KELM_INSTANCE "load_pandore(): Unable to load data with ID_type %u in file '%s'.",
                          KELM_INSTANCE_ARGS, id, name);
  }
  unsigned char block[20];
  if (std::fread(block, 4, count, f) != count) throw less_data();
  std::uint32_t v[5] = {};
  for (unsigned int k = 0; k < count; ++k) v[k] = get32(block + 4 * k, swap);
  Kelm<T> res;
  if (element == 5) {
    // Points: the coordinates in reverse order.
    res.assign(count, 1, 1, 1);
    for (unsigned int k = 0; k < count; ++k)
      res[k] = static_cast<T>(static_cast<float>(static_cast<std::int32_t>(v[count - 1 - k])));
    owned.close();
    res.move_to(*this);
    return *this;
  }
  // Sizes (width, height, depth, spectrum) from the words.
  unsigned int w = 1, h = 1, d = 1, s = 1;
  if (id <= 10 || (id >= 22 && id <= 33)) {
    const unsigned int dims = count - 1;  // after the bands word
    w = v[count - 1];
    if (dims >= 2) h = v[count - 2];
    if (dims >= 3) d = v[count - 3];
    if (id >= 22) s = v[0];
  } else if (id <= 13) {
    const unsigned int labels = v[count - 1], dims = count - 2;
    w = v[count - 2];
    if (dims >= 2) h = v[count - 3];
    if (dims >= 3) d = v[count - 4];
    element = labels <= 255 ? 6 : labels <= 65535 ? 7 : 2;  // 6 u8 labels, 7 u16 labels, 2 u32
  } else {
    s = 3;
    w = v[count - 2], h = v[count - 3];
    if (count == 5) d = v[1];
  }
  if (element == 6) element = 0;
  const unsigned int element_size = element == 0 ? 1 : element == 7 ? 2 : 4;
  uint64 n = 0;
  if (!checked_values(w, h, d, s, n))
    throw KelmIOException(KELM_INSTANCE "load_pandore(): Image dimensions (%u,%u,%u,%u) in file '%s' exceed the "
                                        "size limit.",
                          KELM_INSTANCE_ARGS, w, h, d, s, name);
  if (n) {
    if (!may_hold(f, n * element_size)) throw less_data();
    kelm::formats::pnm_detail::Data_source source(f, remaining_bytes(f), n * element_size);
    if (!source.is_complete()) throw less_data();
    res.assign(w, h, d, s);
    T* const out = res.data;
    const bool is_read = source.feed(element_size, [&](const unsigned char* src, uint64 len, uint64 at) {
      const uint64 i0 = at / element_size, m = len / element_size;
      for (uint64 i = 0; i < m; ++i) {
        const unsigned char* const q = src + i * element_size;
        float value;
        switch (element) {
          case 0: value = static_cast<float>(*q); break;
          case 7: value = static_cast<float>(get16(q, swap)); break;
          case 1: value = static_cast<float>(static_cast<std::int32_t>(get32(q, swap))); break;
          case 2: value = static_cast<float>(get32(q, swap)); break;
          default: value = get_float(q, swap);
        }
        out[i0 + i] = static_cast<T>(value);
      }
    });
    if (!is_read) throw less_data();
  }
  owned.close();
  if (!n) res.assign(w, h, d, s);
  res.move_to(*this);
  return *this;
}

}  // namespace kelm_library
