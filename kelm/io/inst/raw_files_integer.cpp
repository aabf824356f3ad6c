// Raw value files of the integer pixel types.
#include "kelm/io/raw_files_impl.h"

#define KELM_INSTANTIATE_RAW(T)                                                   \
  template const Kelm<T>& Kelm<T>::save_raw(std::FILE*, const char*, bool) const; \
  template Kelm<T>& Kelm<T>::load_raw(std::FILE*, const char*, unsigned int, unsigned int, unsigned int, \
                                      unsigned int, bool, bool, uint64);

namespace kelm_library {
KELM_INSTANTIATE_RAW(unsigned char)
KELM_INSTANTIATE_RAW(char)
KELM_INSTANTIATE_RAW(unsigned short)
KELM_INSTANTIATE_RAW(short)
KELM_INSTANTIATE_RAW(unsigned int)
KELM_INSTANTIATE_RAW(int)
KELM_INSTANTIATE_RAW(uint64)
KELM_INSTANTIATE_RAW(int64)
}
