// The image-form addition of Kelm<T>, for every pixel type.
#include "kelm/ops/arithmetic_impl.h"

namespace kelm_library {
#define KELM_ADD(T) template Kelm<T>& Kelm<T>::operator+=(const Kelm<T>&);
KELM_FOR_EACH_PIXEL_TYPE(KELM_ADD)
#undef KELM_ADD
}  // namespace kelm_library
