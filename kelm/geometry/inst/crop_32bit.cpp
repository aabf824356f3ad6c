// Crop members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/geometry/crop_impl.h"

#define KELM_CROP(T) \
  template Kelm<T> Kelm<T>::get_crop(int, int, int, int, int, int, int, int, unsigned int) const; \
  template Kelm<T>& Kelm<T>::crop(int, int, int, int, int, int, int, int, unsigned int); \
  template Kelm<T> Kelm<T>::get_crop(int, int, int, int, unsigned int) const; \
  template Kelm<T>& Kelm<T>::columns(int, int); \
  template Kelm<T>& Kelm<T>::rows(int, int); \
  template Kelm<T>& Kelm<T>::slices(int, int); \
  template Kelm<T>& Kelm<T>::channels(int, int);

namespace kelm_library {
KELM_CROP(unsigned int)
KELM_CROP(int)
}  // namespace kelm_library
