// Resize members of Kelm<T> for uint64 and int64 (no in-place form for int64).
#include "kelm/geometry/resize_impl.h"

#define KELM_GET_RESIZE(T) \
  template Kelm<T> Kelm<T>::get_resize(int, int, int, int, int, unsigned int, float, float, float, float) const;
#define KELM_RESIZE(T) \
  template Kelm<T>& Kelm<T>::resize(int, int, int, int, int, unsigned int, float, float, float, float);

namespace kelm_library {
KELM_GET_RESIZE(uint64)
KELM_GET_RESIZE(int64)
KELM_RESIZE(uint64)
}  // namespace kelm_library
