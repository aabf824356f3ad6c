// Resize members of Kelm<T> for unsigned short and short (no in-place form).
#include "kelm/geometry/resize_impl.h"

#define KELM_GET_RESIZE(T) \
  template Kelm<T> Kelm<T>::get_resize(int, int, int, int, int, unsigned int, float, float, float, float) const;
#define KELM_RESIZE(T) \
  template Kelm<T>& Kelm<T>::resize(int, int, int, int, int, unsigned int, float, float, float, float);

namespace kelm_library {
KELM_GET_RESIZE(unsigned short)
KELM_GET_RESIZE(short)
}  // namespace kelm_library
