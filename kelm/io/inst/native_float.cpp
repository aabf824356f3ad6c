// Native list files of float and double: the list writer and reader and the
// one-image forms,
// and the partial reader of float lists.
#include "kelm/io/native_format_impl.h"
#include "kelm/io/native_partial_impl.h"

#define KELM_INSTANTIATE_NATIVE(T)                                                          \
  template const KelmList<T>& KelmList<T>::save_kelm(std::FILE*, const char*, bool) const; \
  template KelmList<T>& KelmList<T>::load_kelm(std::FILE*, const char*);                  \
  template const Kelm<T>& Kelm<T>::save_kelm(const char*, bool) const;
#define KELM_INSTANTIATE_NATIVE_LOAD(T)                            \
  template Kelm<T>& Kelm<T>::load_kelm(const char*, char, float); \
  template Kelm<T>& Kelm<T>::load_kelm(std::FILE*, char, float);

namespace kelm_library {
KELM_INSTANTIATE_NATIVE(float)
KELM_INSTANTIATE_NATIVE(double)
KELM_INSTANTIATE_NATIVE_LOAD(float)
template KelmList<float>& KelmList<float>::load_kelm(std::FILE*, const char*, unsigned int, unsigned int,
                                                     unsigned int, unsigned int, unsigned int, unsigned int,
                                                     unsigned int, unsigned int, unsigned int, unsigned int);
}
