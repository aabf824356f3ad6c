// Resize members of Kelm<T> for unsigned int and int.
#include "kelm/geometry/resize_impl.h"

#define KELM_GET_RESIZE(T) \
  template Kelm<T> Kelm<T>::get_resize(int, int, int, int, int, unsigned int, float, float, float, float) const;
#define KELM_RESIZE(T) \
  template Kelm<T>& Kelm<T>::resize(int, int, int, int, int, unsigned int, float, float, float, float);

namespace kelm_library {
KELM_GET_RESIZE(unsigned int)
KELM_GET_RESIZE(int)
KELM_RESIZE(unsigned int)
KELM_RESIZE(int)
}  // namespace kelm_library
