// Blit members of Kelm<float> (float, double and unsigned char sprites, and
// the masked forms) and Kelm<double>.
#include "kelm/draw/blit_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<float>&, float);
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<double>&, float);
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<unsigned char>&, float);
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<float>&, const Kelm<float>&, float,
                                              float);
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<float>&, const Kelm<unsigned char>&,
                                              float, float);
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<double>&, const Kelm<double>&, float,
                                              float);
template Kelm<float>& Kelm<float>::draw_image(int, int, int, int, const Kelm<unsigned char>&, const Kelm<float>&,
                                              float, float);
template Kelm<double>& Kelm<double>::draw_image(int, int, int, int, const Kelm<double>&, float);
}  // namespace kelm_library
