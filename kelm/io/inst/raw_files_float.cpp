// Raw value files of float and double images.
#include "kelm/io/raw_files_impl.h"

#define KELM_INSTANTIATE_RAW(T)                                                   \
  template const Kelm<T>& Kelm<T>::save_raw(std::FILE*, const char*, bool) const; \
  template Kelm<T>& Kelm<T>::load_raw(std::FILE*, const char*, unsigned int, unsigned int, unsigned int, \
                                      unsigned int, bool, bool, uint64);

namespace kelm_library {
KELM_INSTANTIATE_RAW(float)
KELM_INSTANTIATE_RAW(double)
}
