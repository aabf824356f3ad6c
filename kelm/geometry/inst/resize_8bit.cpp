// Resize members of Kelm<T> for char and unsigned char.
#include "kelm/geometry/resize_impl.h"

#define KELM_GET_RESIZE(T) \
  template Kelm<T> Kelm<T>::get_resize(int, int, int, int, int, unsigned int, float, float, float, float) const;
#define KELM_RESIZE(T) \
  template Kelm<T>& Kelm<T>::resize(int, int, int, int, int, unsigned int, float, float, float, float);

namespace kelm_library {
KELM_GET_RESIZE(char)
KELM_GET_RESIZE(unsigned char)
KELM_RESIZE(char)
KELM_RESIZE(unsigned char)
}  // namespace kelm_library
