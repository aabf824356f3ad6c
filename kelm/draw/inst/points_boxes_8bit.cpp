// Value-box member of Kelm<unsigned char>.
#include "kelm/draw/points_boxes_impl.h"

namespace kelm_library {
template Kelm<unsigned char>& Kelm<unsigned char>::draw_rectangle(int, int, int, int, int, int, int, int,
                                                                  unsigned char, float);
}  // namespace kelm_library
