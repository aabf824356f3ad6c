// Blit members of Kelm<uint64> and Kelm<int64>.
#include "kelm/draw/blit_impl.h"

namespace kelm_library {
template Kelm<uint64>& Kelm<uint64>::draw_image(int, int, int, int, const Kelm<uint64>&, float);
template Kelm<int64>& Kelm<int64>::draw_image(int, int, int, int, const Kelm<int64>&, float);
}  // namespace kelm_library
