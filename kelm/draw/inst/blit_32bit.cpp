// Blit members of Kelm<unsigned int> and Kelm<int>.
#include "kelm/draw/blit_impl.h"

namespace kelm_library {
template Kelm<unsigned int>& Kelm<unsigned int>::draw_image(int, int, int, int, const Kelm<unsigned int>&, float);
template Kelm<int>& Kelm<int>::draw_image(int, int, int, int, const Kelm<int>&, float);
}  // namespace kelm_library
