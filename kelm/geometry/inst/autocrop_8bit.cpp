// Autocrop members of Kelm<char>.
#include "kelm/geometry/autocrop_impl.h"

namespace kelm_library {
template Kelm<int> Kelm<char>::autocrop_bounds(const char&, char) const;
template Kelm<char>& Kelm<char>::autocrop(const char&, const char*);
}  // namespace kelm_library
