// Resize members of Kelm<T> for unsigned int and int.
#include "kelm/geometry/resize_impl.h"

namespace kelm_library {
template Kelm<unsigned int> Kelm<unsigned int>::get_resize(int, int, int, int, int, unsigned int, float, float,
                                                           float, float) const;
template Kelm<unsigned int>& Kelm<unsigned int>::resize(int, int, int, int, int, unsigned int, float, float, float,
                                                        float);
template Kelm<int> Kelm<int>::get_resize(int, int, int, int, int, unsigned int, float, float, float, float) const;
template Kelm<int>& Kelm<int>::resize(int, int, int, int, int, unsigned int, float, float, float, float);
}  // namespace kelm_library
