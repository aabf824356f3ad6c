// Blit members of Kelm<unsigned short> and Kelm<short>.
#include "kelm/draw/blit_impl.h"

namespace kelm_library {
template Kelm<unsigned short>& Kelm<unsigned short>::draw_image(int, int, int, int, const Kelm<unsigned short>&,
                                                                float);
template Kelm<short>& Kelm<short>::draw_image(int, int, int, int, const Kelm<short>&, float);
}  // namespace kelm_library
