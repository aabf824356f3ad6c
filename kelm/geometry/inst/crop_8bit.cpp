// Crop members of Kelm<char>.
#include "kelm/geometry/crop_impl.h"

namespace kelm_library {
template Kelm<char> Kelm<char>::get_crop(int, int, int, int, int, int, int, int, unsigned int) const;
template Kelm<char>& Kelm<char>::crop(int, int, int, int, int, int, int, int, unsigned int);
}
