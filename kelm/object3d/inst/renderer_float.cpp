// The renderer of Kelm<float>, with float and byte colour lists.
#include "kelm/object3d/renderer_impl.h"

namespace kelm_library {
#define KELM_RENDERER_COLOR(tc)                                                                                   \
  template Kelm<float>& Kelm<float>::_draw_object3d(void*, Kelm<float>&, float, float, float, const Kelm<float>&, \
                                                    const KelmList<unsigned int>&, const KelmList<tc>&,           \
                                                    const KelmList<float>&, unsigned int, bool, float, float,     \
                                                    float, float, float, float, float);
KELM_RENDERER_COLOR(float)
KELM_RENDERER_COLOR(unsigned char)
#undef KELM_RENDERER_COLOR
template float Kelm<float>::_object3d_opacity(const KelmList<float>&, unsigned int, Kelm<float>&);
}  // namespace kelm_library
