// Named image lists (.nxz): the writer, which adds the names image behind the
// images and saves all of them compressed, and the reader, which checks the
// marker and splits the names back.
#include "kelm/io/nxz.h"

#include "kelm/core/convert.h"

namespace kelm_library {
namespace kelm {

namespace {

// Names as a reader splits them out of the values after the marker: one name
// per 0 value, and one more for characters after the last 0.
unsigned int count_names(const Kelm<char>& values) {
  const uint64 n = values.size();
  unsigned int count = 0;
  bool is_open = false;
  for (uint64 i = 4; i < n; ++i) {
    if (!values[i]) {
      ++count;
      is_open = false;
    } else {
      is_open = true;
    }
  }
  return count + (is_open ? 1 : 0);
}

}  // namespace

template<typename T>
const KelmList<T>& save_nxz(const char* filename, const KelmList<T>& images, const KelmList<char>& names) {
  const unsigned int n = images.width;
  // Names image: the marker, then every name's values one after the other.
  Kelm<char> marker("NXZ", 4, 1, 1, 1, false);
  uint64 length = 4;
  for (unsigned int l = 0; l < names.width; ++l) length += names[l].size();
  if (length > 0xFFFFFFFFULL)
    throw KelmArgumentException("kelm::save_nxz(): Specified names of %lu characters are too long for file '%s'.",
                                static_cast<unsigned long>(length - 4), filename ? filename : "(null)");
  {
    Kelm<char> joined = names.get_append('x', 0);
    marker.append(joined, 'x', 0);
  }
  const unsigned int found = count_names(marker);
  if (found != n)
    throw KelmArgumentException("kelm::save_nxz(): Specified lists of %u images and %u names do not match, for file "
                                "'%s'.",
                                n, found, filename ? filename : "(null)");
  const uint64 count = marker.size();
  marker.width = 1;
  marker.height = static_cast<unsigned int>(count);
  marker.depth = marker.spectrum = 1;
  KelmList<T> list(n + 1);
  for (unsigned int l = 0; l < n; ++l) {
    const Kelm<T>& img = images[l];
    list[l].assign(img.data, img.width, img.height, img.depth, img.spectrum, true);
  }
  marker.move_to(list[n]);
  list.save_kelm(nullptr, filename, true);
  return images;
}

Nxz_status load_nxz(const char* filename, KelmList<float>& images, KelmList<char>& names) {
  KelmList<float> list;
  list.load_kelm(nullptr, filename);
  return split_nxz(list, images, names);
}

Nxz_status split_nxz(KelmList<float>& list, KelmList<float>& images, KelmList<char>& names) {
  if (!list.width) return nxz_no_marker;
  const Kelm<float>& last = list.back();
  if (last.width != 1 || last.depth != 1 || last.spectrum != 1 || last.size() < 4 || !last.data ||
      kelm::cast<char>(last[0]) != 'N' || kelm::cast<char>(last[1]) != 'X' || kelm::cast<char>(last[2]) != 'Z' ||
      kelm::cast<char>(last[3]) != 0)
    return nxz_no_marker;
  const Kelm<char> text(last);
  const unsigned int found = count_names(text);
  if (found != list.width - 1) return nxz_count_mismatch;
  KelmList<char> res(found);
  uint64 start = 4;
  unsigned int k = 0;
  const uint64 total = text.size();
  for (uint64 i = 4; i <= total; ++i) {
    if (i < total && text[i]) continue;
    if (i == total && i == start) break;  // nothing after the last 0
    // The piece [start, i) and its terminating 0.
    Kelm<char>& name = res[k++];
    name.assign(static_cast<unsigned int>(i - start + 1), 1, 1, 1);
    for (uint64 j = start; j < i; ++j) name[j - start] = text[j];
    name[i - start] = 0;
    start = i + 1;
  }
  list.remove(list.width - 1);
  list.move_to(images);
  res.move_to(names);
  return nxz_ok;
}

#define KELM_INSTANTIATE_NXZ(T) \
  template const KelmList<T>& save_nxz<T>(const char*, const KelmList<T>&, const KelmList<char>&);
KELM_INSTANTIATE_NXZ(unsigned char)
KELM_INSTANTIATE_NXZ(char)
KELM_INSTANTIATE_NXZ(unsigned short)
KELM_INSTANTIATE_NXZ(short)
KELM_INSTANTIATE_NXZ(unsigned int)
KELM_INSTANTIATE_NXZ(int)
KELM_INSTANTIATE_NXZ(uint64)
KELM_INSTANTIATE_NXZ(int64)
KELM_INSTANTIATE_NXZ(float)
KELM_INSTANTIATE_NXZ(double)
#undef KELM_INSTANTIATE_NXZ

}  // namespace kelm
}  // namespace kelm_library
