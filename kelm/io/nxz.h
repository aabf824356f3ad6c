// Named image lists (.nxz): a compressed native list file whose last image
// holds the names of the others behind the marker 'N', 'X', 'Z', 0.
#pragma once

#include "kelm/core/list.h"

namespace kelm_library {
namespace kelm {

// Writes images and their names (texts with their terminating zero) as a
// named list file of pixel type T. A names list that does not give exactly
// one name per image, as a reader would split it, is refused with
// KelmArgumentException before anything is written. Returns images.
template<typename T>
const KelmList<T>& save_nxz(const char* filename, const KelmList<T>& images, const KelmList<char>& names);

// What load_nxz() found.
enum Nxz_status {
  nxz_ok = 0,              // images and names filled
  nxz_no_marker = 1,       // no named list: the marker was not found
  nxz_count_mismatch = 2,  // the numbers of images and names differ
};

// Reads a named list file as float images and their names. The lists are
// changed only when the result is nxz_ok; failures to read the file are the
// exceptions of KelmList<float>::load_kelm().
Nxz_status load_nxz(const char* filename, KelmList<float>& images, KelmList<char>& names);

// The same for a list already read: with nxz_ok, the list's images but the
// last go to images (list is emptied) and the names to names; otherwise
// nothing changes.
Nxz_status split_nxz(KelmList<float>& list, KelmList<float>& images, KelmList<char>& names);

}  // namespace kelm
}  // namespace kelm_library
