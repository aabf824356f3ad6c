// Crop members of Kelm<uint64> and Kelm<int64>.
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
KELM_CROP(uint64)
KELM_CROP(int64)
}  // namespace kelm_library
