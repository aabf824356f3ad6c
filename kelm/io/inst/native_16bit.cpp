// Native list files of unsigned short and short: the list writer and reader and the
// one-image forms.
#include "kelm/io/native_format_impl.h"

#define KELM_INSTANTIATE_NATIVE(T)                                                          \
  template const KelmList<T>& KelmList<T>::save_kelm(std::FILE*, const char*, bool) const; \
  template KelmList<T>& KelmList<T>::load_kelm(std::FILE*, const char*);                  \
  template const Kelm<T>& Kelm<T>::save_kelm(const char*, bool) const;

namespace kelm_library {
KELM_INSTANTIATE_NATIVE(unsigned short)
KELM_INSTANTIATE_NATIVE(short)
}
