// Point and box members of Kelm<float>.
#include "kelm/draw/points_boxes_impl.h"

namespace kelm_library {
template Kelm<float>& Kelm<float>::draw_point(int, int, int, const float*, float);
template Kelm<float>& Kelm<float>::draw_point(int, int, int, const unsigned char*, float);
template Kelm<float>& Kelm<float>::draw_rectangle(int, int, int, int, int, int, int, int, float, float);
template Kelm<float>& Kelm<float>::draw_rectangle(int, int, int, int, int, int, const float*, float);
template Kelm<float>& Kelm<float>::draw_rectangle(int, int, int, int, const float*, float);
}  // namespace kelm_library
