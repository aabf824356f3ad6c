// Blit members of Kelm<char> and Kelm<unsigned char>.
#include "kelm/draw/blit_impl.h"

namespace kelm_library {
template Kelm<char>& Kelm<char>::draw_image(int, int, int, int, const Kelm<char>&, float);
template Kelm<unsigned char>& Kelm<unsigned char>::draw_image(int, int, int, int, const Kelm<unsigned char>&, float);
}  // namespace kelm_library
